/*
 * Supplies the fixed labels, titles, tips and notes of the program's windows, grouped by window,
 * one function per text and with no state. Most pass their source text through UserText::tr, so
 * the shown wording follows the chosen translation. Those returning a u""_s literal give the same
 * text in every language. A few join a value from the caller to a translated piece, placing it
 * before or after that piece.
 */
#include "app/user_texts_window.h"

#include "engine/user_text.h"

using namespace Qt::StringLiterals;

// Shared by several windows.

QString ProgramVersionText()
{
    // A literal outside tr, so the text is the same in every language; the same holds for
    // ApplicationTitle.
    return u"Tervane1.6"_s;
}

QString ApplicationTitle()
{
    return u"Tervane1.4"_s;
}

QString OkButtonText()
{
    return UserText::tr("确定");
}

QString CancelButtonText()
{
    return UserText::tr("取消");
}

QString YesButtonText()
{
    // In Qt the '&' before Y marks the button's keyboard mnemonic, so Alt+Y presses it; a
    // translation can keep or move the marker.
    return UserText::tr("是(&Y)");
}

QString NoButtonText()
{
    return UserText::tr("否(&N)");
}

QString TestButtonText()
{
    return UserText::tr("测试");
}

QString NotesBoxTitle()
{
    return UserText::tr("说明");
}

QString OpenPageActionText()
{
    return UserText::tr("打开网页");
}

// The main window: the settings fields and their labels.

QString SoundFileLabel()
{
    return UserText::tr("音乐文件：");
}

QString BrowseButtonText()
{
    return UserText::tr("浏览");
}

QString SoundFileFilter()
{
    return UserText::tr("mp3文件(*.mp3)|*.mp3|wav文件(*.wav)|*.wav");
}

QString MailGroupTitle()
{
    return UserText::tr("短信配置");
}

QString RecipientLabel()
{
    return UserText::tr("收件箱：");
}

QString SenderLabel()
{
    return UserText::tr("发件箱：");
}

QString PasswordLabel()
{
    return UserText::tr("密码：");
}

QString RevealPasswordText()
{
    return UserText::tr("显示");
}

QString RevealPasswordName()
{
    return UserText::tr("显示密码");
}

QString RevealPasswordTip()
{
    return UserText::tr("显示或隐藏密码");
}

QString SmtpHostLabel()
{
    return UserText::tr("SMTP：");
}

QString SendOnceLabel()
{
    return UserText::tr("是否只发送一次：");
}

QString SendOnceText()
{
    return UserText::tr("是");
}

QString SendOnceTip()
{
    return UserText::tr("建议选上！");
}

QString TestButtonTip()
{
    return UserText::tr("必须安装Jmail程序！");
}

QString RefreshPeriodLabel()
{
    return UserText::tr("刷新频率（秒）：");
}

QString TimeoutLabel()
{
    return UserText::tr("超时设置（秒）：");
}

QString TimeoutTip()
{
    return UserText::tr("不可过大或过小，建议6秒！规则：超时设置(秒钟) x 同时监控网页个数 < 刷新频率(秒钟)");
}

QString LogoText()
{
    return u"Kestrio"_s;
}

QString LogoTip()
{
    return UserText::tr("Kestrio之作 明智之选");
}

// The main window: the commands, the list and the log.

QString StartButtonText()
{
    return UserText::tr("开始");
}

QString StartButtonRunningText()
{
    return UserText::tr("监控中.");
}

QString StopButtonText()
{
    return UserText::tr("停止");
}

QString AddButtonText()
{
    return UserText::tr("增加");
}

QString ModifyButtonText()
{
    return UserText::tr("修改");
}

QString DeleteButtonText()
{
    return UserText::tr("删除");
}

QString IndicatorRunningName()
{
    return UserText::tr("监控中");
}

QString IndicatorStoppedName()
{
    return UserText::tr("停止");
}

QString WatchListName()
{
    return UserText::tr("监控列表");
}

QString WatchListTipText()
{
    return UserText::tr("双击打开对应网页！");
}

QString StopSoundButtonText()
{
    return UserText::tr("发现关键词,点我关闭声音");
}

QString LogName()
{
    return UserText::tr("日志");
}

QString LogTip()
{
    return UserText::tr("日志文件！");
}

QString ClearLogButtonText()
{
    return UserText::tr("清空日志");
}

QString EarlierLogLinesText(qsizetype lines)
{
    // The count is filled by arg(qsizetype), e.g. 120 hidden lines show as 120 in the sentence.
    // The text ends in a newline, so whatever follows it starts on a line of its own.
    return UserText::tr("……（较早的%1行日志没有在这里显示，它们仍在日志中，退出时照样保存）\n").arg(lines);
}

// The main window: the menu bar and the status bar.

QString HelpMenuText()
{
    return UserText::tr("帮助");
}

QString AboutMenuText()
{
    return UserText::tr("关于");
}

QString HomePageMenuText()
{
    return UserText::tr("官网");
}

QString FeedbackMenuText()
{
    return UserText::tr("反馈");
}

QString NotifyMenuText()
{
    return UserText::tr("通知");
}

QString LanguageMenuText()
{
    // Kept as a bilingual literal outside tr, so the menu can be found whichever language is in
    // use. The two language names below are likewise each written in their own language.
    return u"语言 / Language"_s;
}

QString ChineseLanguageText()
{
    return u"中文"_s;
}

QString EnglishLanguageText()
{
    return u"English"_s;
}

QString LanguageChosenText(bool english)
{
    // The choice is only announced here, and the wording says that it takes effect from the next
    // start.
    return english ? UserText::tr("下次启动 Tervane 时窗口将使用英文（English）。")
                   : UserText::tr("下次启动 Tervane 时窗口将使用中文。");
}

QString RunningTimeText(int minutes)
{
    // The label and the unit are translated as separate pieces around the number, e.g. 95 minutes
    // gives the label, '95' and the unit.
    return UserText::tr("运行时间：") + QString::number(minutes) + UserText::tr("分钟");
}

QString ContactText()
{
    return UserText::tr("Kestrio 出品　意见和建议请用菜单“反馈”告诉我们");
}

// The list's rows, as screen readers hear them.

QString HitRowMarkText()
{
    return UserText::tr("发现关键词");
}

QString RowDescriptionSeparator()
{
    // Translated on its own, so a language can use its own punctuation between the parts of a
    // row's description.
    return UserText::tr("；");
}

// The list's right-button menu.

QString ClearRedActionText()
{
    return UserText::tr("取消标红");
}

// The tray icon's menu.

QString TrayMenuTitle()
{
    return UserText::tr("托盘");
}

QString OpenWindowActionText()
{
    return UserText::tr("打开窗口");
}

QString StartMonitoringActionText()
{
    return UserText::tr("开始监控");
}

QString StopMonitoringActionText()
{
    return UserText::tr("停止监控");
}

// The reminder window "Tervane-提醒".

QString ReminderTitle()
{
    return UserText::tr("Tervane-提醒");
}

QString ReminderHeading()
{
    return UserText::tr("注 意");
}

QString ReminderSentence()
{
    return UserText::tr("网页中出现你所监控的关键词:");
}

QString ReminderKeywords()
{
    return UserText::tr("关键词");
}

// The notification window "Tervane-通知".

QString NotifyDialogTitle()
{
    return UserText::tr("Tervane-通知");
}

QString DesktopNoticeLabel()
{
    return UserText::tr("桌面通知：");
}

QString DesktopNoticeSwitchText()
{
    return UserText::tr("发现关键词时在桌面显示通知");
}

QString PushServerLabel()
{
    return UserText::tr("服务器：");
}

QString PushTopicLabel()
{
    // The second tr argument is a disambiguation. It keeps this label apart from
    // FeedbackSubjectLabel, which has the same source text, so the two can be translated
    // differently.
    return UserText::tr("主题：", "ntfy topic");
}

QString PushAccessTokenLabel()
{
    return UserText::tr("访问令牌：");
}

QString PushDeviceKeyLabel()
{
    return UserText::tr("设备密钥：");
}

QString PushSendKeyLabel()
{
    return UserText::tr("SendKey：");
}

QString PushWebhookLabel()
{
    return UserText::tr("Webhook 地址：");
}

QString PushSigningSecretLabel()
{
    return UserText::tr("加签密钥：");
}

QString PushSignatureSecretLabel()
{
    return UserText::tr("签名密钥：");
}

QString PushBotTokenLabel()
{
    return UserText::tr("机器人令牌：");
}

QString PushChatIdLabel()
{
    return UserText::tr("聊天 ID：");
}

QString PushAddressLabel()
{
    return UserText::tr("地址：");
}

QString PushTemplateLabel()
{
    return UserText::tr("消息模板：");
}

QString PushOptionalHint()
{
    return UserText::tr("可不填");
}

QString NtfyServerHint()
{
    // A literal outside tr, so the hint is the same in every language; BarkServerHint works the
    // same way.
    return u"https://ntfy.sh"_s;
}

QString BarkServerHint()
{
    return u"https://api.day.app"_s;
}

QString PushAppriseUrlsLabel()
{
    return UserText::tr("URL：");
}

QString AppriseUrlsHint()
{
    return UserText::tr("一个或多个 Apprise URL，用空格分开，如 discord://… mailtos://…");
}

QString PushTemplateHint()
{
    return UserText::tr("JSON，可用 {title} {body} {keywords} {url} {context} {time}；不填则全部发送");
}

QString ChannelTestButtonName(const QString &channel)
{
    // The leading blank is part of the translated piece, so a translation decides the gap after
    // the channel's name; ChannelTestAnswerName builds its name the same way.
    return channel + UserText::tr(" 测试");
}

QString ChannelTestAnswerName(const QString &channel)
{
    return channel + UserText::tr(" 测试结果");
}

QString RevealSecretsText()
{
    return UserText::tr("显示密钥");
}

// The feedback form "Tervane-反馈".

QString FeedbackFormTitle()
{
    return UserText::tr("Tervane-反馈");
}

QString FeedbackSubjectLabel()
{
    return UserText::tr("主题：");
}

QString FeedbackSubjectText()
{
    // FeedbackSubjectText and FeedbackSubjectName share their source text and context with no
    // disambiguation, so they always get the same translation.
    return UserText::tr("主题");
}

QString FeedbackSubjectName()
{
    return UserText::tr("主题");
}

QString FeedbackBodyLabel()
{
    return UserText::tr("正文：");
}

QString FeedbackBodyName()
{
    return UserText::tr("正文");
}

QString FeedbackInitialBody()
{
    return UserText::tr("详细内容：\r\n你的联系方式：\r\n");
}

QString SendButtonText()
{
    return UserText::tr("发送");
}

QString DownloadJmailButtonText()
{
    return UserText::tr("下载Jmail");
}

QStringList FeedbackNotes()
{
    // One tr call per note, so each is translated on its own. The leading number is part of the
    // translated text, so a translation has to keep it.
    return {UserText::tr("1.欢迎各位用户向我反馈你们在使用中发现的问题或建议，我会尽最大努力改善软件。"),
            UserText::tr("2.你的反馈将以邮件的形式发送到我的邮箱，收到你的反馈我会在第一时间给你答复。"),
            UserText::tr("3.发送前请确认你的电脑里已安装Jmail."),
            UserText::tr("4.你也可以用你自己的邮箱发邮件至：")};
}

// The about box "Tervane-关于".

QString AboutBoxTitle()
{
    return UserText::tr("Tervane-关于");
}

QString BuildTimeText()
{
    return u"Build Time: Oct 20 2011"_s;
}

QString MakerText()
{
    return UserText::tr("Kestrio 出品");
}

QString HomePageLineText(const QString &homePage)
{
    // The prefix is a literal outside tr; the two home-page lines differ only in the spaces after
    // the colon.
    return u"Home Page:   "_s + homePage;
}

QString HomePageLineName(const QString &homePage)
{
    return u"Home Page: "_s + homePage;
}

QString HomePageLineTip()
{
    return UserText::tr("点我进入官方主页...");
}

QString MakerMailLineText(const QString &mail)
{
    return u"E-mail:   "_s + mail;
}

QString LargePictureName()
{
    return UserText::tr("Tervane 图标");
}

QString SmallPictureName()
{
    return UserText::tr("Tervane 小图标");
}

QStringList AboutNotes()
{
    // As in FeedbackNotes, each numbered note is its own translated text, in the order shown.
    return {UserText::tr("1.本软件为免费软件，你的使用不受限制。"),
            UserText::tr("2.欢迎你给本软件提出任何意见或建议，我们在   接到你的建议后会努力改善软件。"),
            UserText::tr("3.如有建议，请发邮件至上述邮箱。")};
}
