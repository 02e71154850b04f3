#pragma once

#include <QString>
#include <QStringList>

// The words the windows show: titles, captions, labels, tooltips, the names screen readers speak,
// menu items and button captions, one window a group. The messages themselves are worded in
// app/user_texts.h, which includes this file. A text here is written once; a window that shows the
// same words for the same thing calls the same function.

// Shared by several windows.
QString ProgramVersionText(); // "Tervane1.6": the main window's title (the update check reads it) and the about box's product line
QString ApplicationTitle();   // "Tervane1.4": the title of message boxes that have none of their own
QString OkButtonText();       // "确定"
QString CancelButtonText();   // "取消"
QString YesButtonText();      // "是(&Y)", Y as its key
QString NoButtonText();       // "否(&N)", N as its key
QString TestButtonText();     // "测试": the mail settings' and each push channel's
QString NotesBoxTitle();      // "说明": the notes of the about box and the feedback form
QString OpenPageActionText(); // "打开网页": the reminder window's button and the desktop notification's action

// The main window: the settings fields and their labels.
QString SoundFileLabel();     // "音乐文件："
QString BrowseButtonText();   // "浏览"
QString SoundFileFilter();    // "mp3文件(*.mp3)|*.mp3|wav文件(*.wav)|*.wav": the "浏览" dialog's filter pairs
QString MailGroupTitle();     // "短信配置"
QString RecipientLabel();     // "收件箱："
QString SenderLabel();        // "发件箱："
QString PasswordLabel();      // "密码："
QString RevealPasswordText(); // "显示"
QString RevealPasswordName(); // "显示密码"
QString RevealPasswordTip();  // "显示或隐藏密码"
QString SmtpHostLabel();      // "SMTP："
QString SendOnceLabel();      // "是否只发送一次："
QString SendOnceText();       // "是"
QString SendOnceTip();        // "建议选上！"
QString TestButtonTip();      // "必须安装Jmail程序！"
QString RefreshPeriodLabel(); // "刷新频率（秒）："
QString TimeoutLabel();       // "超时设置（秒）："
QString TimeoutTip();         // "不可过大或过小，建议6秒！规则：超时设置(秒钟) x 同时监控网页个数 < 刷新频率(秒钟)"
QString LogoText();           // "Kestrio"
QString LogoTip();            // "Kestrio之作 明智之选"
// The main window: the commands, the list and the log.
QString StartButtonText();        // "开始"
QString StartButtonRunningText(); // "监控中.", the start button while monitoring runs
QString StopButtonText();         // "停止"
QString AddButtonText();          // "增加"
QString ModifyButtonText();       // "修改"
QString DeleteButtonText();       // "删除"
QString IndicatorRunningName();   // "监控中", what the moving star says to screen readers
QString IndicatorStoppedName();   // "停止"
QString WatchListName();          // "监控列表"
QString WatchListTipText();       // "双击打开对应网页！"
QString StopSoundButtonText();    // "发现关键词,点我关闭声音"
QString LogName();                // "日志"
QString LogTip();                 // "日志文件！"
QString ClearLogButtonText();     // "清空日志"
// The log panel's last line when it shows only the newest part of a huge log.
QString EarlierLogLinesText(qsizetype lines); // "……（较早的N行日志没有在这里显示，它们仍在日志中，退出时照样保存）" LF
// The main window: the menu bar and the status bar.
QString HelpMenuText();       // "帮助"
QString AboutMenuText();      // "关于"
QString HomePageMenuText();   // "官网"
QString FeedbackMenuText();   // "反馈"
QString NotifyMenuText();     // "通知"
QString RunningTimeText(int minutes); // "运行时间：N分钟"
QString ContactText();        // "Kestrio 出品　意见和建议请用菜单“反馈”告诉我们"
// The language menu: both names always, whichever language the window speaks.
QString LanguageMenuText();    // "语言 / Language"
QString ChineseLanguageText(); // "中文"
QString EnglishLanguageText(); // "English"
// The language chosen in that menu holds from the next start on.
QString LanguageChosenText(bool english);

// The list's rows, as screen readers hear them.
QString HitRowMarkText();           // "发现关键词": a row marked red
QString RowDescriptionSeparator(); // "；", between the parts of a row's description

// The list's right-button menu.
QString ClearRedActionText(); // "取消标红"

// The tray icon's menu.
QString TrayMenuTitle();             // "托盘"
QString OpenWindowActionText();      // "打开窗口"
QString StartMonitoringActionText(); // "开始监控"
QString StopMonitoringActionText();  // "停止监控"

// The reminder window "Tervane-提醒".
QString ReminderTitle();    // "Tervane-提醒"
QString ReminderHeading();  // "注 意"
QString ReminderSentence(); // "网页中出现你所监控的关键词:"
QString ReminderKeywords(); // "关键词", until a hit's keywords replace it

// The notification window "Tervane-通知".
QString NotifyDialogTitle();        // "Tervane-通知"
QString DesktopNoticeLabel();       // "桌面通知："
QString DesktopNoticeSwitchText();  // "发现关键词时在桌面显示通知"
QString PushServerLabel();          // "服务器："
QString PushTopicLabel();           // "主题："
QString PushAccessTokenLabel();     // "访问令牌："
QString PushDeviceKeyLabel();       // "设备密钥："
QString PushSendKeyLabel();         // "SendKey："
QString PushWebhookLabel();         // "Webhook 地址："
QString PushSigningSecretLabel();   // "加签密钥："
QString PushSignatureSecretLabel(); // "签名密钥："
QString PushBotTokenLabel();        // "机器人令牌："
QString PushChatIdLabel();          // "聊天 ID："
QString PushAddressLabel();         // "地址："
QString PushTemplateLabel();        // "消息模板："
QString PushOptionalHint();         // "可不填"
QString NtfyServerHint();           // "https://ntfy.sh"
QString BarkServerHint();           // "https://api.day.app"
QString PushAppriseUrlsLabel();     // "URL："
QString AppriseUrlsHint();          // "一个或多个 Apprise URL，用空格分开，如 discord://… mailtos://…"
QString PushTemplateHint();         // "JSON，可用 {title} {body} {keywords} {url} {context} {time}；不填则全部发送"
QString ChannelTestButtonName(const QString &channel); // the channel's name and " 测试"
QString ChannelTestAnswerName(const QString &channel); // the channel's name and " 测试结果"
QString RevealSecretsText();        // "显示密钥"

// The feedback form "Tervane-反馈".
QString FeedbackFormTitle();     // "Tervane-反馈"
QString FeedbackSubjectLabel();  // "主题："
QString FeedbackSubjectText();   // "主题", what the subject field holds at first
QString FeedbackSubjectName();   // "主题"
QString FeedbackBodyLabel();     // "正文："
QString FeedbackBodyName();      // "正文"
QString FeedbackInitialBody();   // "详细内容：" CR LF "你的联系方式：" CR LF
QString SendButtonText();        // "发送"
QString DownloadJmailButtonText(); // "下载Jmail"
// "1.欢迎各位用户向我反馈你们在使用中发现的问题或建议，我会尽最大努力改善软件。",
// "2.你的反馈将以邮件的形式发送到我的邮箱，收到你的反馈我会在第一时间给你答复。",
// "3.发送前请确认你的电脑里已安装Jmail.", "4.你也可以用你自己的邮箱发邮件至："
QStringList FeedbackNotes();

// The about box "Tervane-关于".
QString AboutBoxTitle();       // "Tervane-关于"
QString BuildTimeText();       // "Build Time: Oct 20 2011"
QString MakerText();           // "Kestrio 出品"
QString HomePageLineText(const QString &homePage); // "Home Page:   " and the address
QString HomePageLineName(const QString &homePage); // "Home Page: " and the address
QString HomePageLineTip();     // "点我进入官方主页..."
QString MakerMailLineText(const QString &mail); // "E-mail:   " and the address
QString LargePictureName();    // "Tervane 图标"
QString SmallPictureName();    // "Tervane 小图标"
// "1.本软件为免费软件，你的使用不受限制。",
// "2.欢迎你给本软件提出任何意见或建议，我们在   接到你的建议后会努力改善软件。",
// "3.如有建议，请发邮件至上述邮箱。"
QStringList AboutNotes();
