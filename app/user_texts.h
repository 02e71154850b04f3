#pragma once

#include "app/user_texts_window.h"
#include "notify/push_channels.h"

#include <QString>

struct RowReport;

// Every message the program shows its user about its files, its settings and refused commands is
// worded here, from the kind of fault and its details. New messages belong in this file too, so
// that the same fault always reads the same way wherever it is found.

enum class FileFault {
    Missing,          // there is no such file
    NotRegularFile,   // a folder, a FIFO, a device
    TooLarge,         // larger than the program reads; `detail` is the size in MB
    GrewTooLarge,     // grew beyond the limit while it was read
    ReadFailed,       // `detail` is the system's reason
    UndecodableBytes, // bytes that are no GBK: shown as U+FFFD, the rest was read
    SaveFailed,       // `detail` is the system's reason; the old file stays as it was
    KeptUnread,       // not saved because it could not be read at start-up
};

// The message for a fault of the file at `path`.
QString FileFaultText(FileFault fault, const QString &path, const QString &detail = {});

// A file that ships with the program could not be copied into the program's folder.
QString CopyFailedText(const QString &source, const QString &target, const QString &reason);

// Start refuses a refresh period that gives no whole number other than 0.
QString RefreshPeriodZeroText(); // "频率不能为0"
// Start refuses a timeout that gives no 16-bit whole number.
QString TimeoutNotNumberText();
// More rows are marked for monitoring than the twelve slots hold.
QString TooManyMonitoredText(int marked, int slotCount);
// A close asked for while monitoring runs.
QString CloseWhileMonitoringText(); // "程序正在监控中，请先停止监控再退出！"

// A second start on a program folder whose program could not be reached.
QString AlreadyRunsText(const QString &folder);
// A second start on a program folder whose program is still starting, while it waits for its window.
QString StillStartingText(const QString &folder);
// A second start on a program folder whose program is ending, while it waits to start afresh.
QString StillEndingText(const QString &folder);
// The own settings file (tervane.ini) could not be read or written, or is no INI file.
QString OwnSettingsUnusableText(const QString &path);
// "帮助" without 帮助.txt.
QString HelpMissingText(); // "帮助文件不存在！"
// The update check and the mail component's download.
QString UpdateQuestionText();      // "有更新发布，点击确定开始下载最新版本！"
QString UpdateSavedText();         // "最新版已下载至原程序的安装文件夹,…点击确定打开文件夹！"
QString UpdateSavedTitle();        // "最新版已下载成功"
QString DownloadFailedText();      // "下载失败，有可能是服务器故障，请你稍候重新下载！"
// A mail could not be sent (the test button, a hit's short message).
QString MailFailedText(); // "邮件参数不正确或不支持SMTP"
// The subject and body of the short-message mail for a hit; the test mail has the same subject.
QString HitMailSubject(); // "Tervane提醒你"
QString HitMailBody(const QString &url, const QString &found); // "注意:你所监控的网页中出现关键词！网页地址：" url "出现的关键词：" found
QString TestMailBody(); // "测试短信是否能正常接收！如果你收到此短信，说明你的配置是正确的！"

// The feedback form: a subject or text left empty, the thanks, the mail component downloaded.
QString FeedbackEmptyText();      // "主题和正文不能为空！"
QString FeedbackSentText();       // "邮件发送成功，谢谢你的反馈！"
QString JmailSavedQuestion();     // "Jmail已下载至原程序的安装文件夹。是否打开文件夹？"
QString JmailSavedTitle();        // "Jmail已下载"

// The log's own entries, each with its line end; the log puts the time below.
QString ProgramStartedEntry();    // "启动程序" CR LF
QString ProgramEndedEntry();      // "退出程序" CR LF
QString MonitoringStartedEntry(); // "开始监控" CR LF
QString MonitoringStoppedEntry(); // "停止监控" CR LF

// The entry editor was confirmed in modify mode after the list was emptied: nothing is written
// and the editor keeps what was typed.
QString ModifiedRowGoneText();

// The entry editor's fifth switch: pages whose text scripts make are read through a browser.
QString BrowserSwitchQuestion(); // "是否运行脚本："
QString BrowserSwitchCaption();  // "启用"
QString BrowserSwitchTip();
QString BrowserMissingTip();     // how to install chromium: "apt install chromium"
// A row's tooltip line when its page is read through the browser.
QString BrowserRowText();
// What came of a row's last read, one line each: when, and what was found or why it failed.
QString RowReportText(const RowReport &report);
// A word the list stores in its cells ("是", "否", "监控中", "停止") as the window shows it; any
// other text as it stands. set.ini keeps the stored words whatever the language.
QString StoredWordText(const QString &stored);
// The tray icon's tip while monitoring runs: how many pages, how many cannot be read.
QString MonitoringSummaryText(int pages, int failing);
// The notification channels by the names their users know them by.
QString PushChannelName(PushChannel channel);
// What a service answered to a push, in plain words: taken, or why not. Never holds a secret.
QString PushOutcomeText(const PushOutcome &outcome);
// The head of the log entry for a hit's push that did not go through: the channel and the reason.
QString PushFailedEntryHead(PushChannel channel, const PushOutcome &outcome);
// The Apprise channel without the apprise program: the disabled field's hint and the reason a send fails.
QString AppriseMissingText(); // "… apt install apprise"
// A channel's "测试" before its fields are filled in, and while the test is on its way.
QString PushChannelNotSetText();
QString PushTestSendingText();
// The message of the "测试" buttons.
QString PushTestTitle();
QString PushTestBody();
// The summary of a hit's desktop notification and the title of its push: "发现关键词：" and the
// found keywords, without the blank the log puts after the last one.
QString HitNoticeSummary(const QString &found);

// What a hit's reminder, mail and push show of what was found: the found keywords as they are
// for a row without conditions; for a row that compares a number, "数值：" and the number after
// them; for keywords gone, "已消失：" before them.
QString HitShownText(const QString &found, const QString &number, bool gone);

// A row that keeps failing, told on the desktop and through the channels, and its recovery.
QString OutageNoticeSummary(bool recovered); // "网页持续无法读取" / "网页恢复读取"
// "第N行：" and the address; for the outage, "原因：" and the reason on the next line.
QString OutageNoticeBody(int position, const QString &url, const QString &reason);
// The switch in "Tervane-通知".
QString FailingRowsSwitchText(); // "网页持续无法读取时通知"

// The editor's group of conditions.
QString ConditionsGroupTitle();     // "条件"
QString RegionLabel();              // "区域："
QString RegionTip();
QString NumberLabel();              // "数值："
QString NumberNoneText();           // "不比较"
QString NumberValueLabel();         // "数值"
QString TimingLabel();              // "提醒时机："
QString TimingText(int timing);     // "每次发现", "新出现时", "消失时"
QString IgnoreCaseText();           // "忽略大小写"
// The editor refuses what cannot be used: the reason, with the selector or value.
QString BadRegionText(const QString &selector);
QString BadNumberText(const QString &value);

// Logins: the editor's button, the login window's outcome, the list of sites with a login.
QString LoginButtonText();          // "登录网页…"
QString LoginButtonTip();
QString LoginMenuText();            // "登录信息"
QString LoginInfoTitle();           // "Tervane-登录信息"
QString LoginSiteColumnText();      // "网站"
QString LoginExpiryColumnText();    // "有效期至"
QString LoginSessionExpiryText();   // the expiry of a login that lasts a browser session
QString LoginNoSitesText();
QString LoginForgetText();          // "忘记所选网站"
QString LoginForgetAllText();       // "全部忘记"
QString LoginCloseText();           // "关闭"
QString LoginWindowOpenText();      // while the login window is open
QString LoginWindowAlreadyOpenText();
QString LoginProfileBusyText();
QString LoginNoDisplayText();
QString LoginBadAddressText(const QString &url);
QString LoginCannotStartText(const QString &reason);
// The window was closed: the sites with a login now, or none.
QString LoginFinishedText(const QStringList &sites);
QString LoginNotKeptText(const QString &reason);
QString LoginForgetFailedText(const QString &reason);
QString LoginStoreUnreadableText(const QString &path, const QString &reason);
// A row's tooltip line when its page is read with a login.
QString LoginRowText();
QString LoginSitesHeadText();       // above the list of sites
QString LoginForgetAllQuestion();
