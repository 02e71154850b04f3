#include "app/user_texts_window.h"

using namespace Qt::StringLiterals;

// Shared by several windows.

QString ProgramVersionText()
{
    return u"Tervane1.6"_s;
}

QString ApplicationTitle()
{
    return u"Tervane1.4"_s;
}

QString OkButtonText()
{
    return u"确定"_s;
}

QString CancelButtonText()
{
    return u"取消"_s;
}

QString YesButtonText()
{
    return u"是(&Y)"_s;
}

QString NoButtonText()
{
    return u"否(&N)"_s;
}

QString TestButtonText()
{
    return u"测试"_s;
}

QString NotesBoxTitle()
{
    return u"说明"_s;
}

QString OpenPageActionText()
{
    return u"打开网页"_s;
}

// The main window: the settings fields and their labels.

QString SoundFileLabel()
{
    return u"音乐文件："_s;
}

QString BrowseButtonText()
{
    return u"浏览"_s;
}

QString SoundFileFilter()
{
    return u"mp3文件(*.mp3)|*.mp3|wav文件(*.wav)|*.wav"_s;
}

QString MailGroupTitle()
{
    return u"短信配置"_s;
}

QString RecipientLabel()
{
    return u"收件箱："_s;
}

QString SenderLabel()
{
    return u"发件箱："_s;
}

QString PasswordLabel()
{
    return u"密码："_s;
}

QString RevealPasswordText()
{
    return u"显示"_s;
}

QString RevealPasswordName()
{
    return u"显示密码"_s;
}

QString RevealPasswordTip()
{
    return u"显示或隐藏密码"_s;
}

QString SmtpHostLabel()
{
    return u"SMTP："_s;
}

QString SendOnceLabel()
{
    return u"是否只发送一次："_s;
}

QString SendOnceText()
{
    return u"是"_s;
}

QString SendOnceTip()
{
    return u"建议选上！"_s;
}

QString TestButtonTip()
{
    return u"必须安装Jmail程序！"_s;
}

QString RefreshPeriodLabel()
{
    return u"刷新频率（秒）："_s;
}

QString TimeoutLabel()
{
    return u"超时设置（秒）："_s;
}

QString TimeoutTip()
{
    return u"不可过大或过小，建议6秒！规则：超时设置(秒钟) x 同时监控网页个数 < 刷新频率(秒钟)"_s;
}

QString LogoText()
{
    return u"Kestrio"_s;
}

QString LogoTip()
{
    return u"Kestrio之作 明智之选"_s;
}

// The main window: the commands, the list and the log.

QString StartButtonText()
{
    return u"开始"_s;
}

QString StartButtonRunningText()
{
    return u"监控中."_s;
}

QString StopButtonText()
{
    return u"停止"_s;
}

QString AddButtonText()
{
    return u"增加"_s;
}

QString ModifyButtonText()
{
    return u"修改"_s;
}

QString DeleteButtonText()
{
    return u"删除"_s;
}

QString IndicatorRunningName()
{
    return u"监控中"_s;
}

QString IndicatorStoppedName()
{
    return u"停止"_s;
}

QString WatchListName()
{
    return u"监控列表"_s;
}

QString WatchListTipText()
{
    return u"双击打开对应网页！"_s;
}

QString StopSoundButtonText()
{
    return u"发现关键词,点我关闭声音"_s;
}

QString LogName()
{
    return u"日志"_s;
}

QString LogTip()
{
    return u"日志文件！"_s;
}

QString ClearLogButtonText()
{
    return u"清空日志"_s;
}

QString EarlierLogLinesText(qsizetype lines)
{
    return u"……（较早的%1行日志没有在这里显示，它们仍在日志中，退出时照样保存）\n"_s.arg(lines);
}

// The main window: the menu bar and the status bar.

QString HelpMenuText()
{
    return u"帮助"_s;
}

QString AboutMenuText()
{
    return u"关于"_s;
}

QString HomePageMenuText()
{
    return u"官网"_s;
}

QString FeedbackMenuText()
{
    return u"反馈"_s;
}

QString NotifyMenuText()
{
    return u"通知"_s;
}

QString RunningTimeText(int minutes)
{
    return u"运行时间："_s + QString::number(minutes) + u"分钟"_s;
}

QString ContactText()
{
    return u"Kestrio 出品　意见和建议请用菜单“反馈”告诉我们"_s;
}

// The list's rows, as screen readers hear them.

QString HitRowMarkText()
{
    return u"发现关键词"_s;
}

QString RowDescriptionSeparator()
{
    return u"；"_s;
}

// The list's right-button menu.

QString ClearRedActionText()
{
    return u"取消标红"_s;
}

// The tray icon's menu.

QString TrayMenuTitle()
{
    return u"托盘"_s;
}

QString OpenWindowActionText()
{
    return u"打开窗口"_s;
}

QString StartMonitoringActionText()
{
    return u"开始监控"_s;
}

QString StopMonitoringActionText()
{
    return u"停止监控"_s;
}

// The reminder window "Tervane-提醒".

QString ReminderTitle()
{
    return u"Tervane-提醒"_s;
}

QString ReminderHeading()
{
    return u"注 意"_s;
}

QString ReminderSentence()
{
    return u"网页中出现你所监控的关键词:"_s;
}

QString ReminderKeywords()
{
    return u"关键词"_s;
}

// The notification window "Tervane-通知".

QString NotifyDialogTitle()
{
    return u"Tervane-通知"_s;
}

QString DesktopNoticeLabel()
{
    return u"桌面通知："_s;
}

QString DesktopNoticeSwitchText()
{
    return u"发现关键词时在桌面显示通知"_s;
}

QString PushServerLabel()
{
    return u"服务器："_s;
}

QString PushTopicLabel()
{
    return u"主题："_s;
}

QString PushAccessTokenLabel()
{
    return u"访问令牌："_s;
}

QString PushDeviceKeyLabel()
{
    return u"设备密钥："_s;
}

QString PushSendKeyLabel()
{
    return u"SendKey："_s;
}

QString PushWebhookLabel()
{
    return u"Webhook 地址："_s;
}

QString PushSigningSecretLabel()
{
    return u"加签密钥："_s;
}

QString PushSignatureSecretLabel()
{
    return u"签名密钥："_s;
}

QString PushBotTokenLabel()
{
    return u"机器人令牌："_s;
}

QString PushChatIdLabel()
{
    return u"聊天 ID："_s;
}

QString PushAddressLabel()
{
    return u"地址："_s;
}

QString PushTemplateLabel()
{
    return u"消息模板："_s;
}

QString PushOptionalHint()
{
    return u"可不填"_s;
}

QString NtfyServerHint()
{
    return u"https://ntfy.sh"_s;
}

QString BarkServerHint()
{
    return u"https://api.day.app"_s;
}

QString PushTemplateHint()
{
    return u"JSON，可用 {title} {body} {keywords} {url} {context} {time}；不填则全部发送"_s;
}

QString ChannelTestButtonName(const QString &channel)
{
    return channel + u" 测试"_s;
}

QString ChannelTestAnswerName(const QString &channel)
{
    return channel + u" 测试结果"_s;
}

QString RevealSecretsText()
{
    return u"显示密钥"_s;
}

// The feedback form "Tervane-反馈".

QString FeedbackFormTitle()
{
    return u"Tervane-反馈"_s;
}

QString FeedbackSubjectLabel()
{
    return u"主题："_s;
}

QString FeedbackSubjectText()
{
    return u"主题"_s;
}

QString FeedbackSubjectName()
{
    return u"主题"_s;
}

QString FeedbackBodyLabel()
{
    return u"正文："_s;
}

QString FeedbackBodyName()
{
    return u"正文"_s;
}

QString FeedbackInitialBody()
{
    return u"详细内容：\r\n你的联系方式：\r\n"_s;
}

QString SendButtonText()
{
    return u"发送"_s;
}

QString DownloadJmailButtonText()
{
    return u"下载Jmail"_s;
}

QStringList FeedbackNotes()
{
    return {u"1.欢迎各位用户向我反馈你们在使用中发现的问题或建议，我会尽最大努力改善软件。"_s,
            u"2.你的反馈将以邮件的形式发送到我的邮箱，收到你的反馈我会在第一时间给你答复。"_s,
            u"3.发送前请确认你的电脑里已安装Jmail."_s,
            u"4.你也可以用你自己的邮箱发邮件至："_s};
}

// The about box "Tervane-关于".

QString AboutBoxTitle()
{
    return u"Tervane-关于"_s;
}

QString BuildTimeText()
{
    return u"Build Time: Oct 20 2011"_s;
}

QString MakerText()
{
    return u"Kestrio 出品"_s;
}

QString HomePageLineText(const QString &homePage)
{
    return u"Home Page:   "_s + homePage;
}

QString HomePageLineName(const QString &homePage)
{
    return u"Home Page: "_s + homePage;
}

QString HomePageLineTip()
{
    return u"点我进入官方主页..."_s;
}

QString MakerMailLineText(const QString &mail)
{
    return u"E-mail:   "_s + mail;
}

QString LargePictureName()
{
    return u"Tervane 图标"_s;
}

QString SmallPictureName()
{
    return u"Tervane 小图标"_s;
}

QStringList AboutNotes()
{
    return {u"1.本软件为免费软件，你的使用不受限制。"_s,
            u"2.欢迎你给本软件提出任何意见或建议，我们在   接到你的建议后会努力改善软件。"_s,
            u"3.如有建议，请发邮件至上述邮箱。"_s};
}
