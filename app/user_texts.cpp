/*
 * Builds the messages the program shows or logs, each function returning one text through
 * UserText::tr with its details filled in by QString::arg. Most are fixed sentences; the others
 * choose a wording from a fault kind, a push outcome, a timing value or a row's last read. A few
 * call one another, as PushFailedEntryHead calls PushChannelName and PushOutcomeText, and
 * PushOutcomeText calls AppriseMissingText. The texts meant for the log end in CR LF. No function
 * keeps state, so they can be called in any order.
 */
#include "app/user_texts.h"

#include "engine/user_text.h"

#include "engine/log_text.h"
#include "engine/watch_list.h"

using namespace Qt::StringLiterals;

// Where a case fills both the path and the detail, one multi-argument arg() does it in a single
// pass, so a '%2' inside the path is kept as written rather than replaced by the detail.
QString FileFaultText(FileFault fault, const QString &path, const QString &detail)
{
    switch (fault) {
    case FileFault::Missing:
        return UserText::tr("无法读取文件“%1”：文件不存在。").arg(path);
    case FileFault::NotRegularFile:
        return UserText::tr("无法读取“%1”：它不是普通文件。").arg(path);
    case FileFault::TooLarge:
        return UserText::tr("文件“%1”太大（%2 MB），没有读取；退出时也不会覆盖它。").arg(path, detail);
    case FileFault::GrewTooLarge:
        return UserText::tr("文件“%1”太大，没有读取；退出时也不会覆盖它。").arg(path);
    case FileFault::ReadFailed:
        return UserText::tr("无法读取文件“%1”：%2").arg(path, detail);
    case FileFault::UndecodableBytes:
        // The replacement character in the sentence is the same one the decoder puts in place of
        // bytes it cannot read, so the user can find those spots in the text.
        return UserText::tr("文件“%1”中有不能按GBK识别的字节，显示为“�”；其余内容都已读出。").arg(path);
    case FileFault::SaveFailed:
        return UserText::tr("无法保存文件“%1”：%2。原来的文件没有改动。").arg(path, detail);
    case FileFault::KeptUnread:
        return UserText::tr("没有保存文件“%1”：启动时没能读取它，为了不丢失其中的内容，它保持原样。").arg(path);
    }
    // Reached only for a value outside the enumerators, since every case returns; the message is
    // then the bare path.
    return path;
}

QString CopyFailedText(const QString &source, const QString &target, const QString &reason)
{
    return UserText::tr("无法把“%1”复制到“%2”：%3").arg(source, target, reason);
}

QString RefreshPeriodZeroText()
{
    return UserText::tr("频率不能为0");
}

QString TimeoutNotNumberText()
{
    return UserText::tr("超时设置必须是-32768到32767之间的数字（秒）");
}

QString TooManyMonitoredText(int marked, int slotCount)
{
    // The one-pass arg() fills both '%2' markers with slotCount: marked 15 and slotCount 12 give
    // 15, 12, 12 and 3. The third number is marked - slotCount, so the sentence reads right only
    // when marked exceeds slotCount.
    return UserText::tr("标为“是”的网页有%1个，一次最多监控%2个：只监控前%2个，其余%3个不会被监控。").arg(
        QString::number(marked), QString::number(slotCount), QString::number(marked - slotCount));
}

QString CloseWhileMonitoringText()
{
    return UserText::tr("程序正在监控中，请先停止监控再退出！");
}

QString AlreadyRunsText(const QString &folder)
{
    return UserText::tr("Tervane 已经在这个文件夹上运行：%1").arg(folder);
}

QString StillStartingText(const QString &folder)
{
    return UserText::tr("Tervane 正在这个文件夹上启动，等待它的窗口：%1").arg(folder);
}

QString StillEndingText(const QString &folder)
{
    return UserText::tr("Tervane 正在这个文件夹上退出，等它结束后重新启动：%1").arg(folder);
}

QString OwnSettingsUnusableText(const QString &path)
{
    return UserText::tr("无法读写文件“%1”，使用默认设置。").arg(path);
}

QString HelpMissingText()
{
    return UserText::tr("帮助文件不存在！");
}

QString UpdateQuestionText()
{
    return UserText::tr("有更新发布，点击确定开始下载最新版本！");
}

QString UpdateSavedText()
{
    return UserText::tr("最新版已下载至原程序的安装文件夹,最新版解压可用,老版本请删除.点击确定打开文件夹！");
}

QString UpdateSavedTitle()
{
    return UserText::tr("最新版已下载成功");
}

QString DownloadFailedText()
{
    return UserText::tr("下载失败，有可能是服务器故障，请你稍候重新下载！");
}

QString MailFailedText()
{
    return UserText::tr("邮件参数不正确或不支持SMTP");
}

QString HitMailSubject()
{
    return UserText::tr("Tervane提醒你");
}

QString HitMailBody(const QString &url, const QString &found)
{
    // The url and found text are joined by concatenation rather than arg(), so a '%' sequence in
    // them is copied as it is and never taken for a placeholder.
    return UserText::tr("注意:你所监控的网页中出现关键词！网页地址：") + url + UserText::tr("出现的关键词：") + found;
}

QString TestMailBody()
{
    return UserText::tr("测试短信是否能正常接收！如果你收到此短信，说明你的配置是正确的！");
}

QString FeedbackEmptyText()
{
    return UserText::tr("主题和正文不能为空！");
}

QString FeedbackSentText()
{
    return UserText::tr("邮件发送成功，谢谢你的反馈！");
}

QString JmailSavedQuestion()
{
    return UserText::tr("Jmail已下载至原程序的安装文件夹。是否打开文件夹？");
}

QString JmailSavedTitle()
{
    return UserText::tr("Jmail已下载");
}

QString ProgramStartedEntry()
{
    // Like the other three log entries below, the text ends in CR LF, the line end of the
    // program's text files, so it can go into the log as it stands.
    return UserText::tr("启动程序\r\n");
}

QString ProgramEndedEntry()
{
    return UserText::tr("退出程序\r\n");
}

QString MonitoringStartedEntry()
{
    return UserText::tr("开始监控\r\n");
}

QString MonitoringStoppedEntry()
{
    return UserText::tr("停止监控\r\n");
}

QString ModifiedRowGoneText()
{
    return UserText::tr("要修改的项目已不存在，没有作任何修改。可以取消后用“增加”重新添加。");
}

QString BrowserSwitchQuestion()
{
    return UserText::tr("是否运行脚本：");
}

QString BrowserSwitchCaption()
{
    return UserText::tr("启用");
}

QString BrowserSwitchTip()
{
    return UserText::tr("在后台用浏览器打开网页并运行其中的脚本，较慢且占用更多资源。用于文字由脚本生成的网页（如价格、库存、公告列表）。");
}

QString BrowserMissingTip()
{
    return UserText::tr("未安装 chromium 浏览器，无法运行脚本。请先安装：apt install chromium");
}

QString BrowserRowText()
{
    return UserText::tr("通过浏览器读取（运行网页脚本）");
}

QString RowReportText(const RowReport &report)
{
    // A report with no read yet gives the empty text rather than a result line.
    if (!report.isRead())
        return {};
    QString result;
    // A failure wins over any found keywords. The found text is trimmed to drop blanks at either
    // end, such as the one after the last keyword.
    if (report.failed())
        result = UserText::tr("无法读取（") + FailureWords(report.failure) + UserText::tr("）");
    else if (report.found.isEmpty())
        result = UserText::tr("未发现关键词");
    else
        result = UserText::tr("发现关键词：") + report.found.trimmed();
    // Two lines: the time from LogTimestamp, then, after a newline, the result.
    return UserText::tr("上次读取：") + LogTimestamp(report.when) + UserText::tr("\n结果：") + result;
}

QString StoredWordText(const QString &stored)
{
    // Each stored word is compared exactly, and the same word is passed to tr, so only the shown
    // text is translated while set.ini keeps the stored word. Any other text comes back unchanged.
    if (stored == u"是"_s)
        return UserText::tr("是");
    if (stored == u"否"_s)
        return UserText::tr("否");
    if (stored == u"监控中"_s)
        return UserText::tr("监控中");
    if (stored == u"停止"_s)
        return UserText::tr("停止");
    return stored;
}

QString MonitoringSummaryText(int pages, int failing)
{
    QString text = UserText::tr("监控中：%1 个网页").arg(pages);
    // A failing count of zero or below adds nothing: 5 pages with 2 failing give both clauses, and
    // 5 with 0 give only the first.
    if (failing > 0)
        text += UserText::tr("，%1 个无法读取").arg(failing);
    return text;
}

QString PushChannelName(PushChannel channel)
{
    // Names that stay the same in every language are literals; the three that users know by a
    // translatable name go through tr. The empty text after the switch is reached only for a value
    // outside the enumerators.
    switch (channel) {
    case PushChannel::Ntfy:
        return u"ntfy"_s;
    case PushChannel::Bark:
        return u"Bark"_s;
    case PushChannel::ServerChan:
        return UserText::tr("Server酱");
    case PushChannel::DingTalk:
        return UserText::tr("钉钉");
    case PushChannel::Feishu:
        return UserText::tr("飞书");
    case PushChannel::WeCom:
        return UserText::tr("企业微信");
    case PushChannel::Telegram:
        return u"Telegram"_s;
    case PushChannel::Webhook:
        return u"Webhook"_s;
    case PushChannel::Apprise:
        return u"Apprise"_s;
    }
    return {};
}

namespace {

QString networkErrorText(QNetworkReply::NetworkError error)
{
    // Maps the errors a user can act on to plain words, folding the two session failures into one
    // text and all five proxy errors into another. Any other error shows its numeric code, e.g. 99
    // for QNetworkReply::UnknownNetworkError.
    switch (error) {
    case QNetworkReply::HostNotFoundError:
        return UserText::tr("找不到服务器");
    case QNetworkReply::ConnectionRefusedError:
        return UserText::tr("服务器拒绝连接");
    case QNetworkReply::RemoteHostClosedError:
        return UserText::tr("服务器没有回应就关闭了连接");
    case QNetworkReply::SslHandshakeFailedError:
        return UserText::tr("无法建立安全连接：服务器的证书无效或不受信任");
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
        return UserText::tr("网络不可用");
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
    case QNetworkReply::ProxyAuthenticationRequiredError:
        return UserText::tr("无法通过代理服务器连接");
    default:
        return UserText::tr("网络错误（代码 %1）").arg(int(error));
    }
}

QString serviceWords(const PushOutcome &outcome)
{
    // Gives the service's own message after a colon, or nothing when there is none, so callers can
    // append it to any sentence without leaving a dangling colon.
    return outcome.serviceMessage.isEmpty() ? QString() : UserText::tr("：%1").arg(outcome.serviceMessage);
}

} // namespace

QString PushOutcomeText(const PushOutcome &outcome)
{
    // accepted is tested before fault, so an accepted outcome never reports a fault. An accepted
    // outcome with HTTP status 0 reads as the Apprise delivery, which has no HTTP status; any
    // other accepted outcome shows its status, e.g. 200.
    if (outcome.accepted && outcome.httpStatus == 0)
        return UserText::tr("Apprise 已送出消息");
    if (outcome.accepted)
        return UserText::tr("服务已接收（HTTP %1）").arg(outcome.httpStatus);
    // PushFault::None on an outcome that was not accepted breaks out to the general not-sent text
    // at the end, as does a value outside the enumerators.
    switch (outcome.fault) {
    case PushFault::None:
        break;
    case PushFault::AddressInvalid:
        return UserText::tr("地址不是有效的 http 或 https 地址");
    case PushFault::AddressNotSecure:
        return UserText::tr("地址必须以 https 开头（只有本机或局域网中的服务器可以用 http）");
    case PushFault::TemplateNotJson:
        return UserText::tr("消息模板填入内容后不是有效的 JSON");
    case PushFault::NetworkError:
        return networkErrorText(outcome.networkError);
    case PushFault::TimedOut:
        return UserText::tr("在限定时间内没有收到服务的回应");
    case PushFault::Redirected:
        // The status is turned into a string first, so that status and redirect target are filled
        // by one multi-argument arg().
        return UserText::tr("服务把请求转到了别处（HTTP %1，转到 %2），没有跟随；请检查地址").arg(QString::number(outcome.httpStatus), outcome.redirectTo);
    case PushFault::HttpStatus:
        // serviceWords is appended after arg(), so a '%' sequence in the service's message is
        // never taken for a placeholder.
        return UserText::tr("服务拒绝了消息：HTTP %1").arg(outcome.httpStatus) + serviceWords(outcome);
    case PushFault::ServiceRefused:
        return UserText::tr("服务拒绝了消息（HTTP %1，错误码 %2）").arg(QString::number(outcome.httpStatus), outcome.serviceCode) + serviceWords(outcome);
    case PushFault::AppriseMissing:
        return AppriseMissingText();
    case PushFault::AppriseFailed:
        return UserText::tr("Apprise 没有送出消息（退出状态 %1）").arg(outcome.serviceCode) + serviceWords(outcome);
    case PushFault::AppriseCrashed:
        return UserText::tr("apprise 程序无法启动或意外结束") + serviceWords(outcome);
    case PushFault::AnswerUnreadable:
        return UserText::tr("服务的回应（HTTP %1）没有说明消息是否被接收").arg(outcome.httpStatus);
    }
    return UserText::tr("消息没有送出");
}

QString PushFailedEntryHead(PushChannel channel, const PushOutcome &outcome)
{
    // The head is two CR LF-ended lines, the channel's name and then the reason, filled in one
    // pass so that neither can alter the other.
    return UserText::tr("推送失败：%1\r\n原因：%2\r\n").arg(PushChannelName(channel), PushOutcomeText(outcome));
}

QString AppriseMissingText()
{
    return UserText::tr("未安装 apprise，无法使用这个通道。请先安装：apt install apprise");
}

QString PushChannelNotSetText()
{
    return UserText::tr("请先填写这个通道的设置");
}

QString PushTestSendingText()
{
    return UserText::tr("正在发送测试消息…");
}

QString PushTestTitle()
{
    return UserText::tr("Tervane测试");
}

QString PushTestBody()
{
    return UserText::tr("测试推送是否能正常接收！如果你收到此消息，说明你的配置是正确的！");
}

QString HitNoticeSummary(const QString &found)
{
    // trimmed() drops the blank after the last keyword, along with any blank at the start.
    return UserText::tr("发现关键词：") + found.trimmed();
}

QString HitShownText(const QString &found, const QString &number, bool gone)
{
    // The gone prefix is added only when something was found, so an empty found text stays empty
    // rather than showing a bare prefix.
    QString shown = gone && !found.isEmpty() ? UserText::tr("已消失：") + found : found;
    // The number follows the keywords with its label and a trailing blank: an empty found text and
    // number '12' give the label followed by '12 '.
    if (!number.isEmpty())
        shown += UserText::tr("数值：") + number + u' ';
    return shown;
}

QString OutageNoticeSummary(bool recovered)
{
    return recovered ? UserText::tr("网页恢复读取") : UserText::tr("网页持续无法读取");
}

QString OutageNoticeBody(int position, const QString &url, const QString &reason)
{
    // Position and url are filled in one pass. The reason line is added only for a non-empty
    // reason, so position 3 with no reason gives one line holding 3 and the address.
    QString body = UserText::tr("第%1行：%2").arg(QString::number(position), url);
    if (!reason.isEmpty())
        body += u'\n' + UserText::tr("原因：") + reason;
    return body;
}

QString FailingRowsSwitchText()
{
    return UserText::tr("网页持续无法读取时通知");
}

QString ConditionsGroupTitle()
{
    return UserText::tr("条件");
}

QString RegionLabel()
{
    return UserText::tr("区域：");
}

QString RegionTip()
{
    return UserText::tr("CSS 选择器，例如 .price 或 #stock；留空则搜索整个网页");
}

QString NumberLabel()
{
    return UserText::tr("数值：");
}

QString NumberNoneText()
{
    return UserText::tr("不比较");
}

QString NumberValueLabel()
{
    return UserText::tr("比较的数值");
}

QString TimingLabel()
{
    return UserText::tr("提醒时机：");
}

QString TimingText(int timing)
{
    // Only 1 and 2 have their own wording. 0, and any other value, reads as the every-time
    // wording, so an unknown stored timing still shows one of the three choices.
    switch (timing) {
    case 1:
        return UserText::tr("新出现时");
    case 2:
        return UserText::tr("消失时");
    default:
        return UserText::tr("每次发现");
    }
}

QString IgnoreCaseText()
{
    return UserText::tr("忽略大小写");
}

QString BadRegionText(const QString &selector)
{
    return UserText::tr("区域的选择器无法使用：%1").arg(selector);
}

QString BadNumberText(const QString &value)
{
    return UserText::tr("比较的数值不是一个数：“%1”").arg(value);
}

QString LoginButtonText()
{
    return UserText::tr("登录网页…");
}

QString LoginButtonTip()
{
    return UserText::tr("在浏览器窗口中登录这个网址所在的网站；关闭窗口后，以后读取该网站时都带着登录信息。");
}

QString LoginMenuText()
{
    return UserText::tr("登录信息");
}

QString LoginInfoTitle()
{
    return UserText::tr("Tervane-登录信息");
}

QString LoginSiteColumnText()
{
    return UserText::tr("网站");
}

QString LoginExpiryColumnText()
{
    return UserText::tr("有效期至");
}

QString LoginSessionExpiryText()
{
    return UserText::tr("直到网站结束会话");
}

QString LoginNoSitesText()
{
    return UserText::tr("还没有登录信息。在编辑网页时点“登录网页…”，在打开的浏览器窗口中登录。");
}

QString LoginForgetText()
{
    return UserText::tr("忘记所选网站");
}

QString LoginForgetAllText()
{
    return UserText::tr("全部忘记");
}

QString LoginCloseText()
{
    return UserText::tr("关闭");
}

QString LoginWindowOpenText()
{
    return UserText::tr("登录窗口已打开。登录后关闭浏览器窗口，登录信息就会保存下来。");
}

QString LoginWindowAlreadyOpenText()
{
    return UserText::tr("登录窗口已经打开，请先在其中登录并关闭它。");
}

QString LoginProfileBusyText()
{
    return UserText::tr("另一个程序正在使用登录用的浏览器资料（例如另一个登录窗口），请先关闭它。");
}

QString LoginNoDisplayText()
{
    return UserText::tr("没有图形界面，无法打开登录窗口。");
}

QString LoginBadAddressText(const QString &url)
{
    return UserText::tr("“%1”不是 http 或 https 网址，无法登录。").arg(url);
}

QString LoginCannotStartText(const QString &reason)
{
    return UserText::tr("无法打开登录窗口：%1").arg(reason);
}

QString LoginFinishedText(const QStringList &sites)
{
    // An empty list gets a sentence of its own instead of a bare heading; otherwise each site goes
    // on its own line under the heading.
    if (sites.isEmpty())
        return UserText::tr("登录窗口已关闭。没有任何网站的登录信息。");
    return UserText::tr("登录窗口已关闭。现在有登录信息的网站：\n%1").arg(sites.join(u'\n'));
}

QString LoginNotKeptText(const QString &reason)
{
    return UserText::tr("登录信息没能保存：%1").arg(reason);
}

QString LoginForgetFailedText(const QString &reason)
{
    return UserText::tr("无法忘记登录信息：%1").arg(reason);
}

QString LoginStoreUnreadableText(const QString &path, const QString &reason)
{
    return UserText::tr("无法读取登录信息“%1”：%2。读取网页时不带登录信息，文件保持原样。").arg(path, reason);
}

QString LoginRowText()
{
    return UserText::tr("带登录信息读取（如果读到的是登录页，请重新“登录网页…”）");
}

QString LoginSitesHeadText()
{
    return UserText::tr("读取这些网站的网页时带着登录信息：");
}

QString LoginForgetAllQuestion()
{
    return UserText::tr("忘记所有网站的登录信息吗？浏览器资料中的也会一并删除。");
}
