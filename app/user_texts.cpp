#include "app/user_texts.h"

#include "engine/log_text.h"
#include "engine/watch_list.h"

using namespace Qt::StringLiterals;

QString FileFaultText(FileFault fault, const QString &path, const QString &detail)
{
    switch (fault) {
    case FileFault::Missing:
        return u"无法读取文件“%1”：文件不存在。"_s.arg(path);
    case FileFault::NotRegularFile:
        return u"无法读取“%1”：它不是普通文件。"_s.arg(path);
    case FileFault::TooLarge:
        return u"文件“%1”太大（%2 MB），没有读取；退出时也不会覆盖它。"_s.arg(path, detail);
    case FileFault::GrewTooLarge:
        return u"文件“%1”太大，没有读取；退出时也不会覆盖它。"_s.arg(path);
    case FileFault::ReadFailed:
        return u"无法读取文件“%1”：%2"_s.arg(path, detail);
    case FileFault::UndecodableBytes:
        return u"文件“%1”中有不能按GBK识别的字节，显示为“\uFFFD”；其余内容都已读出。"_s.arg(path);
    case FileFault::SaveFailed:
        return u"无法保存文件“%1”：%2。原来的文件没有改动。"_s.arg(path, detail);
    case FileFault::KeptUnread:
        return u"没有保存文件“%1”：启动时没能读取它，为了不丢失其中的内容，它保持原样。"_s.arg(path);
    }
    return path;
}

QString CopyFailedText(const QString &source, const QString &target, const QString &reason)
{
    return u"无法把“%1”复制到“%2”：%3"_s.arg(source, target, reason);
}

QString RefreshPeriodZeroText()
{
    return u"频率不能为0"_s;
}

QString TimeoutNotNumberText()
{
    return u"超时设置必须是-32768到32767之间的数字（秒）"_s;
}

QString TooManyMonitoredText(int marked, int slotCount)
{
    return u"标为“是”的网页有%1个，一次最多监控%2个：只监控前%2个，其余%3个不会被监控。"_s.arg(
        QString::number(marked), QString::number(slotCount), QString::number(marked - slotCount));
}

QString CloseWhileMonitoringText()
{
    return u"程序正在监控中，请先停止监控再退出！"_s;
}

QString AlreadyRunsText(const QString &folder)
{
    return u"Tervane 已经在这个文件夹上运行：%1"_s.arg(folder);
}

QString StillStartingText(const QString &folder)
{
    return u"Tervane 正在这个文件夹上启动，等待它的窗口：%1"_s.arg(folder);
}

QString StillEndingText(const QString &folder)
{
    return u"Tervane 正在这个文件夹上退出，等它结束后重新启动：%1"_s.arg(folder);
}

QString OwnSettingsUnusableText(const QString &path)
{
    return u"无法读写文件“%1”，使用默认设置。"_s.arg(path);
}

QString HelpMissingText()
{
    return u"帮助文件不存在！"_s;
}

QString UpdateQuestionText()
{
    return u"有更新发布，点击确定开始下载最新版本！"_s;
}

QString UpdateSavedText()
{
    return u"最新版已下载至原程序的安装文件夹,最新版解压可用,老版本请删除.点击确定打开文件夹！"_s;
}

QString UpdateSavedTitle()
{
    return u"最新版已下载成功"_s;
}

QString DownloadFailedText()
{
    return u"下载失败，有可能是服务器故障，请你稍候重新下载！"_s;
}

QString MailFailedText()
{
    return u"邮件参数不正确或不支持SMTP"_s;
}

QString HitMailSubject()
{
    return u"Tervane提醒你"_s;
}

QString HitMailBody(const QString &url, const QString &found)
{
    return u"注意:你所监控的网页中出现关键词！网页地址："_s + url + u"出现的关键词："_s + found;
}

QString TestMailBody()
{
    return u"测试短信是否能正常接收！如果你收到此短信，说明你的配置是正确的！"_s;
}

QString FeedbackEmptyText()
{
    return u"主题和正文不能为空！"_s;
}

QString FeedbackSentText()
{
    return u"邮件发送成功，谢谢你的反馈！"_s;
}

QString JmailSavedQuestion()
{
    return u"Jmail已下载至原程序的安装文件夹。是否打开文件夹？"_s;
}

QString JmailSavedTitle()
{
    return u"Jmail已下载"_s;
}

QString ProgramStartedEntry()
{
    return u"启动程序\r\n"_s;
}

QString ProgramEndedEntry()
{
    return u"退出程序\r\n"_s;
}

QString MonitoringStartedEntry()
{
    return u"开始监控\r\n"_s;
}

QString MonitoringStoppedEntry()
{
    return u"停止监控\r\n"_s;
}

QString ModifiedRowGoneText()
{
    return u"要修改的项目已不存在，没有作任何修改。可以取消后用“增加”重新添加。"_s;
}

QString BrowserSwitchQuestion()
{
    return u"是否运行脚本："_s;
}

QString BrowserSwitchCaption()
{
    return u"启用"_s;
}

QString BrowserSwitchTip()
{
    return u"在后台用浏览器打开网页并运行其中的脚本，较慢且占用更多资源。用于文字由脚本生成的网页（如价格、库存、公告列表）。"_s;
}

QString BrowserMissingTip()
{
    return u"未安装 chromium 浏览器，无法运行脚本。请先安装：apt install chromium"_s;
}

QString BrowserRowText()
{
    return u"通过浏览器读取（运行网页脚本）"_s;
}

QString RowReportText(const RowReport &report)
{
    if (!report.isRead())
        return {};
    QString result;
    if (report.failed())
        result = u"无法读取（"_s + FailureWords(report.failure) + u"）"_s;
    else if (report.found.isEmpty())
        result = u"未发现关键词"_s;
    else
        result = u"发现关键词："_s + report.found.trimmed();
    return u"上次读取："_s + LogTimestamp(report.when) + u"\n结果："_s + result;
}

QString MonitoringSummaryText(int pages, int failing)
{
    QString text = u"监控中：%1 个网页"_s.arg(pages);
    if (failing > 0)
        text += u"，%1 个无法读取"_s.arg(failing);
    return text;
}

QString PushChannelName(PushChannel channel)
{
    switch (channel) {
    case PushChannel::Ntfy:
        return u"ntfy"_s;
    case PushChannel::Bark:
        return u"Bark"_s;
    case PushChannel::ServerChan:
        return u"Server酱"_s;
    case PushChannel::DingTalk:
        return u"钉钉"_s;
    case PushChannel::Feishu:
        return u"飞书"_s;
    case PushChannel::WeCom:
        return u"企业微信"_s;
    case PushChannel::Telegram:
        return u"Telegram"_s;
    case PushChannel::Webhook:
        return u"Webhook"_s;
    }
    return {};
}

namespace {

QString networkErrorText(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::HostNotFoundError:
        return u"找不到服务器"_s;
    case QNetworkReply::ConnectionRefusedError:
        return u"服务器拒绝连接"_s;
    case QNetworkReply::RemoteHostClosedError:
        return u"服务器没有回应就关闭了连接"_s;
    case QNetworkReply::SslHandshakeFailedError:
        return u"无法建立安全连接：服务器的证书无效或不受信任"_s;
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
        return u"网络不可用"_s;
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
    case QNetworkReply::ProxyAuthenticationRequiredError:
        return u"无法通过代理服务器连接"_s;
    default:
        return u"网络错误（代码 %1）"_s.arg(int(error));
    }
}

QString serviceWords(const PushOutcome &outcome)
{
    return outcome.serviceMessage.isEmpty() ? QString() : u"：%1"_s.arg(outcome.serviceMessage);
}

} // namespace

QString PushOutcomeText(const PushOutcome &outcome)
{
    if (outcome.accepted)
        return u"服务已接收（HTTP %1）"_s.arg(outcome.httpStatus);
    switch (outcome.fault) {
    case PushFault::None:
        break;
    case PushFault::AddressInvalid:
        return u"地址不是有效的 http 或 https 地址"_s;
    case PushFault::AddressNotSecure:
        return u"地址必须以 https 开头（只有本机或局域网中的服务器可以用 http）"_s;
    case PushFault::TemplateNotJson:
        return u"消息模板填入内容后不是有效的 JSON"_s;
    case PushFault::NetworkError:
        return networkErrorText(outcome.networkError);
    case PushFault::TimedOut:
        return u"在限定时间内没有收到服务的回应"_s;
    case PushFault::Redirected:
        return u"服务把请求转到了别处（HTTP %1，转到 %2），没有跟随；请检查地址"_s.arg(QString::number(outcome.httpStatus), outcome.redirectTo);
    case PushFault::HttpStatus:
        return u"服务拒绝了消息：HTTP %1"_s.arg(outcome.httpStatus) + serviceWords(outcome);
    case PushFault::ServiceRefused:
        return u"服务拒绝了消息（HTTP %1，错误码 %2）"_s.arg(QString::number(outcome.httpStatus), outcome.serviceCode) + serviceWords(outcome);
    case PushFault::AnswerUnreadable:
        return u"服务的回应（HTTP %1）没有说明消息是否被接收"_s.arg(outcome.httpStatus);
    }
    return u"消息没有送出"_s;
}

QString PushFailedEntryHead(PushChannel channel, const PushOutcome &outcome)
{
    return u"推送失败：%1\r\n原因：%2\r\n"_s.arg(PushChannelName(channel), PushOutcomeText(outcome));
}

QString PushChannelNotSetText()
{
    return u"请先填写这个通道的设置"_s;
}

QString PushTestSendingText()
{
    return u"正在发送测试消息…"_s;
}

QString PushTestTitle()
{
    return u"Tervane测试"_s;
}

QString PushTestBody()
{
    return u"测试推送是否能正常接收！如果你收到此消息，说明你的配置是正确的！"_s;
}

QString HitNoticeSummary(const QString &found)
{
    return u"发现关键词："_s + found.trimmed();
}
