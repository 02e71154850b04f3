// The window's side of desktop notifications and push: a hit posts a notification on a real
// private session bus whose action opens the page, and the window "Tervane-通知" behind the menu
// item "通知": its fields, names and keyboard order, what it writes to tervane.ini, and the "测试"
// buttons answering truthfully from an HTTPS server on 127.0.0.1.
#include "app/language.h"
#include "app/log_store.h"
#include "app/monitor_control.h"
#include "app/own_settings.h"
#include "app/program_session.h"
#include "app/text_file.h"
#include "app/user_texts.h"
#include "gui/main_window.h"
#include "gui/message_box.h"
#include "gui/notify_dialog.h"
#include "gui/program_services.h"
#include "gui/reminder_window.h"
#include "notify/push_outbox.h"
#include "gui/support/accessibility_check.h"
#include "support/file_bytes.h"
#include "support/http_server.h"
#include "support/notification_service.h"
#include "support/opened_urls.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDesktopServices>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <memory>
#include <sys/stat.h>

using namespace Qt::StringLiterals;
using namespace accessibility_check;

namespace {

// Returns only the permission bits of the file at `path`, or -1 when stat fails; a file whose
// st_mode is 0100600 yields 0600, which is the form the tervane.ini check compares against.
int modeOf(const QString &path)
{
    struct stat status{};
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? int(status.st_mode & 07777) : -1;
}

} // namespace

class TestGuiNotifications : public QObject
{
    Q_OBJECT
public:
    // The bus is not owned: it is the one started in main, which outlives this test object and
    // every session connection made on it.
    explicit TestGuiNotifications(PrivateSessionBus *bus) : m_bus(bus) {}

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void aHitShowsANotificationThatOpensThePage();
    void theSwitchTurnsNotificationsOffAndOn();
    void anEnglishHitSpeaksEnglish();
    void dialogByMenuWithNamedFieldsInOrder();
    void dialogWritesTervaneIni();
    void appriseFieldWaitsForApprise();
    void testButtonsSayWhatTheServiceAnswered_data();
    void testButtonsSayWhatTheServiceAnswered();
    void aRowThatKeepsFailingIsToldOncePerOutage();
    void theFailingRowSwitchIsStored();

private:
    // A window over a session whose set.ini holds these rows ("<path> <keywords> <popup> <sound>
    // <sms>", all monitored) and whose tervane.ini holds `ini`.
    void open(const QStringList &rows, const QByteArray &ini = {});
    void runPass(bool first);
    NotifyDialog *openDialog();

    // Each init() opens a fresh connection on this bus for the notification service under a name
    // made unique by m_round.
    PrivateSessionBus *m_bus;
    // Holds the certificate and key files for the whole run, so it must live as long as
    // SSL_CERT_FILE points into it.
    QTemporaryDir m_files;
    TestCertificate m_certificate;
    // Collects every URL the program hands to QDesktopServices for http, https and file, in place
    // of a real browser.
    OpenedUrls m_opened;
    // Rebuilt in each init(), so calls() only ever holds the notifications of the current test.
    std::unique_ptr<TestNotificationService> m_service;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<TestHttpServer> m_server;
    std::unique_ptr<ProgramSession> m_session;
    std::unique_ptr<MainWindow> m_window;
    // Every message box the program would have shown during the current test, caught by the
    // interceptor set in init().
    QList<ShownMessage> m_messages;
    // Counts the tests run, giving connection names service1, service2 and so on, so no two tests'
    // services share a name on the bus.
    int m_round = 0;
};

void TestGuiNotifications::initTestCase()
{
    QVERIFY(m_files.isValid());
    // One self-signed certificate serves every test's TLS server; it is made once because the
    // trust setting below points at its file.
    m_certificate = MakeTestCertificate(m_files.path(), u"services"_s);
    QVERIFY(!m_certificate.certificate.isNull());
    // Set before any session exists, so the program's TLS connections trust the test server's
    // certificate when reaching it on 127.0.0.1.
    qputenv("SSL_CERT_FILE", m_certificate.certificateFile.toLocal8Bit());
    // Routing these schemes to m_opened's open slot makes "the page opens" observable and keeps
    // the tests from launching a browser.
    for (const char *scheme : {"http", "https", "file"})
        QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &m_opened, "open");
}

void TestGuiNotifications::cleanupTestCase()
{
    // The handlers point at m_opened, a member of this object, so they are removed before the
    // object is destroyed.
    for (const char *scheme : {"http", "https", "file"})
        QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
}

void TestGuiNotifications::init()
{
    // Messages and opened URLs from an earlier test would otherwise make the counts of zero or one
    // checked in later tests fail.
    m_messages.clear();
    m_opened.urls.clear();
    SetMessageInterceptor([this](const ShownMessage &message) { m_messages.append(message); });
    m_service = std::make_unique<TestNotificationService>();
    // A failed registration ends the test here, before any window exists, because every
    // notification check needs the service on the bus.
    QVERIFY(m_service->registerOn(m_bus->connect(u"service%1"_s.arg(++m_round))));
    m_dir = std::make_unique<QTemporaryDir>();
    m_server = std::make_unique<TestHttpServer>();
    QVERIFY(m_server->listenTls(m_certificate.certificate, m_certificate.key));
    // The page's text holds two spaces between "alpha" and "sale"; the first test expects the
    // notification body to read "Today: alpha sale" with one, so the text is collapsed before it
    // is shown.
    m_server->route("/a", TestResponse::html("<h1>Shop</h1><p>Today: alpha  sale</p>"));
}

void TestGuiNotifications::cleanup()
{
    // A reminder left open by a hit would otherwise survive into the next test, where
    // CurrentReminder() is checked again.
    if (ReminderWindow *reminder = CurrentReminder())
        delete reminder;
    // The window goes before the session it was built on, and both go before the server and the
    // folder they use.
    m_window.reset();
    m_session.reset();
    m_server.reset();
    m_dir.reset();
    // The service leaves the bus before it is destroyed, so the next test's service can register
    // the same interface on its own connection.
    m_service->unregister();
    m_service.reset();
    SetMessageInterceptor({});
}

void TestGuiNotifications::open(const QStringList &rows, const QByteArray &ini)
{
    // The header lines are the same for every test; only the monitored rows that follow differ.
    QString text = u"/none.mp3\r\nphone@example.cn\r\nme@example.com\r\n\r\n127.0.0.1:1\r\n1\r\n6\r\n"_s;
    for (const QString &row : rows) {
        const QStringList parts = row.split(u' ');
        // A row "/a alpha 是 否 否" splits into five parts and becomes "0 是 停止 " + the server's URL
        // for /a + " alpha 是 否 否" with CRLF, so each path is served by this test's TLS server.
        text += u"0 是 停止 "_s + m_server->url(parts.at(0)) + u' ' + parts.mid(1).join(u' ') + u"\r\n"_s;
    }
    // set.ini is written GB18030-encoded, while tervane.ini below is written as given and only
    // when the test supplies one.
    writeBytes(m_dir->filePath(u"set.ini"_s), EncodeGb18030(text));
    if (!ini.isEmpty())
        writeBytes(m_dir->filePath(u"tervane.ini"_s), ini);
    m_session = std::make_unique<ProgramSession>(m_dir->path());
    m_window = std::make_unique<MainWindow>(m_session.get());
    // setUp() reports its problems as a list; an empty list means both files were read without
    // complaint.
    QCOMPARE(m_session->setUp(), QStringList());
    m_window->show();
}

void TestGuiNotifications::runPass(bool first)
{
    // The spy is made before the pass starts, so a pass that finishes quickly cannot emit
    // passFinished before anyone listens.
    QSignalSpy finished(m_session->monitor(), &MonitorControl::passFinished);
    if (first)
        QTest::mouseClick(m_window->ui().start, Qt::LeftButton);
    else
        m_session->monitor()->tickExpired();
    QVERIFY(finished.wait(20000));
}

NotifyDialog *TestGuiNotifications::openDialog()
{
    // The menu action is triggered rather than the dialog built directly, so the menu's own path
    // to the window is what is tested.
    m_window->ui().notify->trigger();
    // Returns null when no dialog is open, which is how the tests tell that the dialog has closed.
    return m_window->services()->notifyDialog();
}

void TestGuiNotifications::aHitShowsANotificationThatOpensThePage()
{
    open({u"/a alpha 是 否 否"_s});
    runPass(true);
    // The reminder window appears at once, while the desktop notification is awaited, since it
    // arrives over D-Bus after the pass.
    QVERIFY(CurrentReminder()); // besides the reminder window
    QTRY_COMPARE_WITH_TIMEOUT(m_service->calls().size(), 1, 20000);
    const NotifyCall call = m_service->calls().constFirst();
    const QString page = m_server->url(u"/a"_s);
    QCOMPARE(call.appName, u"Tervane"_s);
    QCOMPARE(call.summary, u"发现关键词：alpha"_s);
    QCOMPARE(call.body, page + u"\nToday: alpha sale"_s);
    QCOMPARE(call.appIcon, u"org.kestrio.Tervane"_s);
    QCOMPARE(call.actions, (QStringList{u"default"_s, u"打开网页"_s}));
    // The notification carries the program's icon as pixel data in the "image-data" hint as well
    // as by name in appIcon.
    QVERIFY(call.hints.contains(u"image-data"_s));

    // The user clicks it: the page opens in the browser.
    m_service->invoke(call.id, u"default"_s);
    QTRY_COMPARE_WITH_TIMEOUT(m_opened.urls.size(), 1, 20000);
    QCOMPARE(m_opened.urls.constFirst().toString(), page);

    // The next pass's hit takes the place of this one.
    runPass(false);
    QTRY_COMPARE_WITH_TIMEOUT(m_service->calls().size(), 2, 20000);
    // The second notification names the first one's id in replacesId, so the desktop shows one
    // entry per row instead of piling them up.
    QCOMPARE(m_service->calls().at(1).replacesId, call.id);
    // No message box appeared during either pass.
    QCOMPARE(m_messages.size(), 0);
    QTest::mouseClick(m_window->ui().stop, Qt::LeftButton);
}

// With English chosen, a hit on a row with a reminder window and a short message: the reminder,
// the desktop notification, the push, the log entry and the mail's failure all read in English.
void TestGuiNotifications::anEnglishHitSpeaksEnglish()
{
    QVERIFY(UseLanguage(Language::English));
    // The guard restores Chinese even when a failed check returns from the test early, so the
    // tests that follow still see Chinese texts.
    const auto chinese = qScopeGuard([] { UseLanguage(Language::Chinese); });
    const auto hasChinese = [](const QString &text) {
        // Any character from U+3000 to U+9FFF, which spans CJK punctuation and the unified
        // ideographs, counts as Chinese; Latin letters and ASCII punctuation never match.
        return std::any_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() >= 0x3000 && c.unicode() <= 0x9FFF; });
    };
    m_server->route("/hook", TestResponse::json("{}"));
    // The row asks for a reminder and a short message, and the webhook section gives the hit a
    // push channel to this server's /hook route.
    open({u"/a alpha 是 否 是"_s}, "[webhook]\nurl=" + m_server->url(u"/hook"_s).toUtf8() + "\n");
    runPass(true);

    ReminderWindow *reminder = CurrentReminder();
    QVERIFY(reminder);
    QCOMPARE(reminder->windowTitle(), u"Tervane - Alert"_s);
    for (QLabel *label : reminder->findChildren<QLabel *>())
        QVERIFY2(!hasChinese(label->text()), qPrintable(label->text()));
    for (QPushButton *button : reminder->findChildren<QPushButton *>())
        QVERIFY2(!hasChinese(button->text()), qPrintable(button->text()));

    QTRY_COMPARE_WITH_TIMEOUT(m_service->calls().size(), 1, 20000);
    const NotifyCall call = m_service->calls().constFirst();
    QCOMPARE(call.summary, u"Keywords found: alpha"_s);
    QCOMPARE(call.actions, (QStringList{u"default"_s, u"Open page"_s}));

    // The push is sent asynchronously, so the test waits for the /hook request to arrive before
    // inspecting the bodies.
    QTRY_VERIFY_WITH_TIMEOUT(std::any_of(m_server->requests().cbegin(), m_server->requests().cend(),
                                         [](const TestRequest &request) { return request.target == "/hook"; }),
                             20000);
    for (const TestRequest &request : m_server->requests()) {
        if (request.target == "/hook") {
            QVERIFY2(request.body.contains("Keywords found: alpha"), request.body.constData());
            QVERIFY2(!hasChinese(QString::fromUtf8(request.body)), request.body.constData());
        }
    }
    const QString log = m_session->log()->text();
    // The log is checked from its start because the hit's entry is the first thing written in this
    // fresh folder.
    QVERIFY2(log.startsWith(u"Keywords found: alpha"_s), qPrintable(log));
    QVERIFY2(!hasChinese(log), qPrintable(log));
    // The mail to the unreachable server fails in English words.
    QTRY_VERIFY_WITH_TIMEOUT(!m_messages.isEmpty(), 20000);
    for (const ShownMessage &message : std::as_const(m_messages))
        QVERIFY2(!hasChinese(message.text + message.title), qPrintable(message.text));
    QTest::mouseClick(m_window->ui().stop, Qt::LeftButton);
}

void TestGuiNotifications::theSwitchTurnsNotificationsOffAndOn()
{
    // The settings file turns desktop notifications off before the first pass, so that pass's hit
    // must post nothing.
    open({u"/a alpha 是 否 否"_s}, "[notify]\ndesktop=false\n");
    runPass(true);
    QVERIFY(CurrentReminder());
    // Switched on in the window, it counts from the next hit: one notification, the second pass's.
    NotifyDialog *dialog = openDialog();
    QVERIFY(!dialog->desktopSwitch()->isChecked());
    dialog->desktopSwitch()->setChecked(true);
    QTest::mouseClick(dialog->okButton(), Qt::LeftButton);
    // Confirming with OK updates the session's settings at once, before the next pass runs.
    QVERIFY(m_session->notifySettings().desktop);
    // The page has changed since: the one notification tells the second pass's words.
    m_server->route("/a", TestResponse::html("<h1>Shop</h1><p>Later: alpha gone</p>"));
    runPass(false);
    QTRY_VERIFY_WITH_TIMEOUT(!m_service->calls().isEmpty(), 20000);
    QCOMPARE(m_service->calls().constFirst().body, m_server->url(u"/a"_s) + u"\nLater: alpha gone"_s);
    // A replacesId of 0 shows the notification replaced nothing, so the first pass really posted
    // none.
    QCOMPARE(m_service->calls().constFirst().replacesId, 0u);
    QCOMPARE(m_service->calls().size(), 1);
    QTest::mouseClick(m_window->ui().stop, Qt::LeftButton);
}

void TestGuiNotifications::dialogByMenuWithNamedFieldsInOrder()
{
    open({});
    // The fifth command of the menu bar.
    QStringList commands;
    for (const QAction *action : m_window->menuBar()->actions())
        commands.append(action->text());
    // The menu bar's actions are listed in order; "通知" must stand fifth among the seven.
    QCOMPARE(commands, (QStringList{u"帮助"_s, u"关于"_s, u"官网"_s, u"反馈"_s, u"通知"_s, u"登录信息"_s, u"语言 / Language"_s}));
    NotifyDialog *dialog = openDialog();
    QVERIFY(dialog);
    QVERIFY(QTest::qWaitForWindowExposed(dialog));
    QCOMPARE(dialog->windowTitle(), u"Tervane-通知"_s);
    // The dialog is not modal, so the main window stays usable while it is open.
    QVERIFY(!dialog->isModal());
    // Opened again, the same window comes to the front.
    QCOMPARE(openDialog(), dialog);

    // UnnamedControls finds every control without an accessible name; the list must be empty.
    QCOMPARE(UnnamedControls(dialog), QStringList());
    // Every field has a label whose buddy it is.
    QList<QWidget *> buddies;
    for (QLabel *label : dialog->findChildren<QLabel *>())
        buddies.append(label->buddy());
    QList<QWidget *> fields{dialog->desktopSwitch(), dialog->findChild<QPlainTextEdit *>()};
    for (QLineEdit *line : dialog->findChildren<QLineEdit *>())
        fields.append(line);
    // Seventeen fields are expected: the desktop switch, the single plain-text edit and fifteen
    // line edits.
    QCOMPARE(fields.size(), 17);
    for (QWidget *field : fields)
        QVERIFY2(buddies.contains(field), qPrintable(field->objectName()));

    // Tab runs top to bottom, left to right: the switch, each channel's fields and its test.
    const QStringList order{
        u"桌面通知"_s, u"网页持续无法读取时通知"_s, u"ntfy 服务器"_s, u"ntfy 主题"_s, u"ntfy 访问令牌"_s, u"ntfy 测试"_s,
        u"Bark 服务器"_s, u"Bark 设备密钥"_s, u"Bark 测试"_s, u"Server酱 SendKey"_s, u"Server酱 测试"_s,
        u"钉钉 Webhook 地址"_s, u"钉钉 加签密钥"_s, u"钉钉 测试"_s, u"飞书 Webhook 地址"_s, u"飞书 签名密钥"_s, u"飞书 测试"_s,
        u"企业微信 Webhook 地址"_s, u"企业微信 测试"_s, u"Telegram 机器人令牌"_s, u"Telegram 聊天 ID"_s, u"Telegram 测试"_s,
        u"Webhook 地址"_s, u"Webhook 消息模板"_s, u"Webhook 测试"_s, u"Apprise URL"_s, u"Apprise 测试"_s,
        u"显示密钥"_s, u"确定"_s, u"取消"_s};
    // The whole tab chain, read as the controls' names, must match all thirty entries in order.
    QCOMPARE(TabChain(dialog), order);
    QVERIFY(QTest::qWaitForWindowActive(dialog));
    // A real keyboard walk of four Tab presses from the switch must pass the first five names of
    // the chain, which needs the dialog to be the active window.
    QCOMPARE(TabWalk(dialog->desktopSwitch(), 4), order.mid(0, 5));
    QCOMPARE(dialog->failingRowsSwitch()->text(), u"网页持续无法读取时通知"_s);
    QVERIFY(!dialog->failingRowsSwitch()->isChecked());

    // Secrets stand masked until the user asks to see them.
    const QStringList secrets{u"ntfy/topic"_s, u"ntfy/token"_s, u"bark/key"_s, u"serverchan/sendkey"_s,
                              u"dingtalk/webhook"_s, u"dingtalk/secret"_s, u"feishu/webhook"_s, u"feishu/secret"_s,
                              u"wecom/webhook"_s, u"telegram/token"_s, u"webhook/url"_s, u"apprise/urls"_s};
    // Exactly the twelve fields listed are masked; every other line edit shows its text in plain
    // view.
    for (QLineEdit *field : dialog->findChildren<QLineEdit *>())
        QCOMPARE(field->echoMode() == QLineEdit::Password, secrets.contains(field->objectName()));
    dialog->revealSwitch()->setChecked(true);
    for (QLineEdit *field : dialog->findChildren<QLineEdit *>())
        QCOMPARE(field->echoMode(), QLineEdit::Normal);
    // Escape closes the dialog, and the services then stop reporting it as open.
    QTest::keyClick(dialog, Qt::Key_Escape);
    QTRY_VERIFY(!m_window->services()->notifyDialog());
}

// Without the apprise program its field and test button wait for it and say how to get it.
void TestGuiNotifications::appriseFieldWaitsForApprise()
{
    const QByteArray path = qgetenv("PATH");
    // PATH is restored even if a check fails, so later tests can still find programs on the real
    // path.
    const auto restore = qScopeGuard([path] { qputenv("PATH", path); });
    for (const bool installed : {true, false}) {
        // With PATH set to a folder that does not exist, the apprise program cannot be found; the
        // first round keeps the real PATH.
        qputenv("PATH", installed ? path : QByteArray("/nonexistent"));
        open({});
        NotifyDialog *dialog = openDialog();
        QLineEdit *urls = dialog->findChild<QLineEdit *>(u"apprise/urls"_s);
        auto *test = dialog->findChild<QPushButton *>(u"apprise/test"_s);
        auto *answer = dialog->findChild<QLabel *>(u"apprise/answer"_s);
        QVERIFY(urls && test && answer);
        QCOMPARE(urls->isEnabled(), installed);
        QCOMPARE(test->isEnabled(), installed);
        QCOMPARE(urls->toolTip().contains(u"apt install apprise"_s), !installed);
        QCOMPARE(answer->text().contains(u"apt install apprise"_s), !installed);
        QTest::keyClick(dialog, Qt::Key_Escape);
        QTRY_VERIFY(!m_window->services()->notifyDialog());
        // The window and session are dropped at the end of each round so the next open() builds
        // fresh ones that look at PATH again.
        m_window.reset();
        m_session.reset();
    }
}

void TestGuiNotifications::dialogWritesTervaneIni()
{
    // The existing file holds a comment line and an ntfy server that the dialog never touches;
    // both must survive the save.
    open({}, "; mine\n[ntfy]\nserver=https://ntfy.sh\ntopic=old-topic\n");
    NotifyDialog *dialog = openDialog();
    QCOMPARE(dialog->findChild<QLineEdit *>(u"ntfy/topic"_s)->text(), u"old-topic"_s);
    QVERIFY(QTest::qWaitForWindowActive(dialog));
    // By keyboard: the topic, then the Telegram chat; Enter confirms.
    QLineEdit *topic = dialog->findChild<QLineEdit *>(u"ntfy/topic"_s);
    topic->setFocus();
    topic->selectAll();
    // The topic's text is selected first, so typing replaces "old-topic" instead of appending to
    // it.
    QTest::keyClicks(topic, u"new-topic"_s);
    QLineEdit *token = dialog->findChild<QLineEdit *>(u"telegram/token"_s);
    token->setFocus();
    QTest::keyClicks(token, u"123:abc"_s);
    QTest::keyClicks(dialog->findChild<QLineEdit *>(u"telegram/chat"_s), u"-10042"_s);
    dialog->findChild<QPlainTextEdit *>(u"webhook/body"_s)->setPlainText(u"{\"t\": \"{title}\"}"_s);
    dialog->desktopSwitch()->setChecked(false);
    // Return pressed in a line edit confirms the whole dialog, as the OK button would.
    QTest::keyClick(token, Qt::Key_Return);
    QTRY_VERIFY(!m_window->services()->notifyDialog());

    NotifySettings expected;
    expected.desktop = false;
    expected.push.ntfyTopic = u"new-topic"_s;
    expected.push.telegramToken = u"123:abc"_s;
    expected.push.telegramChat = u"-10042"_s;
    expected.push.webhookBody = u"{\"t\": \"{title}\"}"_s;
    QCOMPARE(m_session->notifySettings(), expected);
    // ReadNotifySettings reports through these out-parameters whether the file was missing and
    // what went wrong reading it.
    bool missing = true;
    QString problem;
    QCOMPARE(ReadNotifySettings(m_dir->path(), &missing, &problem), expected);
    const QString path = m_dir->filePath(u"tervane.ini"_s);
    // The rewritten file still opens with the comment and server lines, with only the topic's
    // value changed in place.
    QVERIFY(readBytes(path).startsWith("; mine\n[ntfy]\nserver=https://ntfy.sh\ntopic=new-topic\n"));
    // The file holding tokens and keys is written readable and writable by its owner alone.
    QCOMPARE(modeOf(path), 0600);

    // "取消" drops what was typed.
    dialog = openDialog();
    dialog->findChild<QLineEdit *>(u"bark/key"_s)->setText(u"dropped"_s);
    QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
    QCOMPARE(m_session->notifySettings(), expected);
    // Cancel leaves both the session's settings and the file as they were after the save.
    QCOMPARE(ReadNotifySettings(m_dir->path(), &missing, &problem), expected);
}

void TestGuiNotifications::testButtonsSayWhatTheServiceAnswered_data()
{
    // The value's "{}" is replaced by the test server's base URL, so each channel's request comes
    // to this server.
    QTest::addColumn<QString>("field"); // the channel's identifying field, set to "{}" + a path
    QTest::addColumn<QString>("value");
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<TestResponse>("answer");
    QTest::addColumn<QString>("shown");

    QTest::newRow("the webhook takes it") << u"webhook/url"_s << u"{}/hook"_s << QByteArray("/hook")
                                   << TestResponse::json("", 204) << u"服务已接收（HTTP 204）"_s;
    QTest::newRow("WeCom refuses by its code")
        << u"wecom/webhook"_s << u"{}/cgi-bin/webhook/send?key=k1234"_s << QByteArray("/cgi-bin/webhook/send")
        << TestResponse::json(R"({"errcode":93000,"errmsg":"invalid webhook url"})")
        << u"服务拒绝了消息（HTTP 200，错误码 93000）：invalid webhook url"_s;
    QTest::newRow("Feishu 5xx, tried again") << u"feishu/webhook"_s << u"{}/open-apis/bot/v2/hook/x1"_s
                                << QByteArray("/open-apis/bot/v2/hook/x1") << TestResponse::json("", 502)
                                << u"服务拒绝了消息：HTTP 502"_s;
    // An empty value leaves the channel unconfigured: the button must answer without sending
    // anything, so the route and response are never used.
    QTest::newRow("not filled in") << u"bark/key"_s << QString() << QByteArray("/push") << TestResponse()
                                   << u"请先填写这个通道的设置"_s;
    // Markup in the service's error message must be shown character for character, not rendered.
    QTest::newRow("the service's words as it wrote them")
        << u"wecom/webhook"_s << u"{}/cgi-bin/webhook/send?key=k1234"_s << QByteArray("/cgi-bin/webhook/send")
        << TestResponse::json(R"({"errcode":93000,"errmsg":"<b>invalid</b> <a href='https://evil.example'>url</a><br><img src=x>"})")
        << u"服务拒绝了消息（HTTP 200，错误码 93000）：<b>invalid</b> <a href='https://evil.example'>url</a><br><img src=x>"_s;
}

void TestGuiNotifications::testButtonsSayWhatTheServiceAnswered()
{
    QFETCH(QString, field);
    QFETCH(QString, value);
    QFETCH(QByteArray, path);
    QFETCH(TestResponse, answer);
    QFETCH(QString, shown);
    open({});
    m_server->route(path, answer);
    PushOptions options;
    // With a 10 ms delay, the three retries after a 5xx finish well within the wait below.
    options.retryDelayMs = 10; // a 5xx is tried three times more
    m_session->pushOutbox()->setOptions(options);
    NotifyDialog *dialog = openDialog();
    // For "{}/hook" this yields the server's base URL followed by "/hook"; an empty value stays
    // empty.
    dialog->findChild<QLineEdit *>(field)->setText(value.replace(u"{}"_s, m_server->url(QString())));
    // "wecom/webhook" gives "wecom", so the button "wecom/test" is clicked and the label
    // "wecom/answer" is read.
    const QString section = field.section(u'/', 0, 0);
    QTest::mouseClick(dialog->findChild<QPushButton *>(section + u"/test"_s), Qt::LeftButton);
    QLabel *answerLabel = dialog->findChild<QLabel *>(section + u"/answer"_s);
    QTRY_COMPARE_WITH_TIMEOUT(answerLabel->text(), shown, 20000);
    // Shown as text: no markup of the service's becomes a link, an image or bold type.
    QCOMPARE(answerLabel->textFormat(), Qt::PlainText);
    // No request when unconfigured, four for a 5xx (one try and three retries), and one otherwise.
    QCOMPARE(m_server->requests().size(), value.isEmpty() ? 0 : answer.status >= 500 ? 4 : 1);
    if (!value.isEmpty())
        QVERIFY(m_server->requests().constFirst().body.contains(PushTestBody().toUtf8()));
    // The test changes no setting and shows no box.
    QCOMPARE(m_session->notifySettings(), NotifySettings());
    QCOMPARE(m_messages.size(), 0);
    dialog->close();
}


void TestGuiNotifications::aRowThatKeepsFailingIsToldOncePerOutage()
{
    m_server->route("/hook", TestResponse::json("", 204));
    // An empty page has no visible text, which the program counts as a failed read.
    m_server->route("/gone", TestResponse::html(""));
    open({u"/gone alpha 否 否 否"_s},
         "[notify]\ndesktop=true\nfailingRows=true\n[webhook]\nurl=" + m_server->url(u"/hook"_s).toUtf8() + "\n");
    const QString page = m_server->url(u"/gone"_s);
    // Counts only the requests to /hook, which are the pushes, among all requests the server
    // received.
    const auto pushes = [this] {
        int n = 0;
        for (const TestRequest &request : m_server->requests())
            n += request.target == "/hook";
        return n;
    };
    runPass(true);
    runPass(false);
    // Two failed reads in a row tell nobody yet.
    QCOMPARE(m_service->calls().size(), 0);
    runPass(false); // the third failed read in a row
    QTRY_COMPARE_WITH_TIMEOUT(m_service->calls().size(), 1, 20000);
    const NotifyCall call = m_service->calls().constFirst();
    QCOMPARE(call.summary, u"网页持续无法读取"_s);
    // The body names the row by its number, then the page and the reason the read failed.
    QCOMPARE(call.body, u"第1行："_s + page + u"\n原因：网页中没有可见的文字"_s);
    QTRY_COMPARE_WITH_TIMEOUT(pushes(), 1, 20000);
    QVERIFY(m_server->requests().constLast().body.contains("网页持续无法读取"));
    // The outage goes on: nothing more.
    runPass(false);
    runPass(false);
    QCOMPARE(m_service->calls().size(), 1);
    QCOMPARE(pushes(), 1);
    // It reads again: one more, and then quiet.
    m_server->route("/gone", TestResponse::html("<p>back</p>"));
    // The first successful read after the outage brings one "recovered" notice and one push.
    runPass(false);
    QTRY_COMPARE_WITH_TIMEOUT(m_service->calls().size(), 2, 20000);
    QCOMPARE(m_service->calls().at(1).summary, u"网页恢复读取"_s);
    QCOMPARE(m_service->calls().at(1).body, u"第1行："_s + page);
    QTRY_COMPARE_WITH_TIMEOUT(pushes(), 2, 20000);
    runPass(false);
    // A further good read is quiet again, and no message box appeared at any point.
    QCOMPARE(m_service->calls().size(), 2);
    QCOMPARE(m_messages.size(), 0);
    QTest::mouseClick(m_window->ui().stop, Qt::LeftButton);
}

void TestGuiNotifications::theFailingRowSwitchIsStored()
{
    m_server->route("/gone", TestResponse::html(""));
    // No tervane.ini is written, so failingRows keeps its default, which is off.
    open({u"/gone alpha 否 否 否"_s});
    // Off unless asked for: three failed reads tell nobody.
    for (int k = 0; k < 3; ++k)
        runPass(k == 0);
    // Monitoring stops before the dialog opens, so no later pass can post once the switch is
    // turned on.
    QTest::mouseClick(m_window->ui().stop, Qt::LeftButton);
    QCOMPARE(m_service->calls().size(), 0);
    NotifyDialog *dialog = openDialog();
    dialog->failingRowsSwitch()->setChecked(true);
    QTest::mouseClick(dialog->okButton(), Qt::LeftButton);
    QVERIFY(m_session->notifySettings().failingRows);
    bool missing = true;
    QString problem;
    QVERIFY(ReadNotifySettings(m_dir->path(), &missing, &problem).failingRows);
    // The switch is stored literally as "failingRows=true" in tervane.ini.
    QVERIFY(QString::fromUtf8(readBytes(m_dir->filePath(u"tervane.ini"_s))).contains(u"failingRows=true"_s));
}

int main(int argc, char *argv[])
{
    // The program's session bus is a private one, started before anything connects to a bus.
    PrivateSessionBus bus;
    // Without its own daemon the test would have no bus to use, so it exits with 1 rather than
    // touch the user's session bus.
    if (!bus.started()) {
        std::fprintf(stderr, "dbus-daemon did not start\n");
        return 1;
    }
    // The address is set before QApplication exists, so every connection the program makes to the
    // session bus reaches this private one.
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus.address().toUtf8());
    QApplication app(argc, argv);
    TestGuiNotifications test(&bus);
    return QTest::qExec(&test, argc, argv);
}

#include "tst_notifications.moc"
