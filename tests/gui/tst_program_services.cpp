// The notification-area icon, the menu commands "帮助", "关于" and "官网", and the update check
// as the window runs it, through the real window, its real tray objects and a local server.
#include "app/log_store.h"
#include "app/monitor_control.h"
#include "app/program_session.h"
#include "app/text_file.h"
#include "app/update_check_timer.h"
#include "gui/about_box.h"
#include "gui/main_window.h"
#include "gui/message_box.h"
#include "gui/program_end.h"
#include "gui/program_services.h"
#include "notify/push_outbox.h"
#include "gui/tray_icon.h"
#include "support/checked.h"
#include "support/file_bytes.h"
#include "support/http_server.h"
#include "support/opened_urls.h"

#include <QAction>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <memory>

using namespace Qt::StringLiterals;

// Each test gets a fresh temporary folder and page server from init(), builds its session and
// window through open(), and has them torn down by cleanup(). The message interceptor and URL
// handlers are installed once in initTestCase(), so boxes and opened links are collected instead
// of shown or launched.
class TestProgramServices : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void trayMenuDrivesTheWindow();
    void oneIconHoweverOftenMinimised();
    void noTrayKeepsTheWindowInTheTaskBar();
    void closeRemovesTheIcon();
    void help_data();
    void help();
    void aboutBox();
    void homePage();
    void updateDownloadedEndsTheProgramSavingFirst();

private:
    void open(const QString &folderName = u"program"_s);

    // Recreated by init() for every test, so each session folder starts without files left by an
    // earlier test.
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_folder;
    // Serves /a, the page that the single watch entry written by open() points at.
    std::unique_ptr<TestHttpServer> m_server;
    std::unique_ptr<ProgramSession> m_session;
    std::unique_ptr<MainWindow> m_window;
    // Every message box the code would show. Tests call closed() on an entry to act as the user
    // pressing OK.
    QList<ShownMessage> m_messages;
    // Collects every file, http and https URL handed to QDesktopServices, so no outside program is
    // started.
    OpenedUrls m_opened;
    // Holds the generated key and certificate files for the whole run, because SSL_CERT_FILE
    // points into it until cleanupTestCase().
    QTemporaryDir m_certificates;
    TestCertificate m_certificate;
};

void TestProgramServices::initTestCase()
{
    // The lambda captures this. That is sound because the test object outlives every test
    // function.
    SetMessageInterceptor([this](const ShownMessage &message) { m_messages.append(message); });
    // QDesktopServices calls the slot "open" on m_opened with the URL instead of launching
    // anything.
    for (const char *scheme : {"file", "http", "https"})
        QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &m_opened, "open");
    // If openssl cannot start, MakeTestCertificate has already failed the test. Any other failure
    // leaves a null certificate, which the next check catches.
    m_certificate = MakeTestCertificate(m_certificates.path(), u"update"_s);
    QVERIFY(!m_certificate.certificate.isNull());
    // Points the TLS library's default trust file at the self-signed certificate, so that
    // connections to a listenTls() server can be verified.
    qputenv("SSL_CERT_FILE", m_certificate.certificateFile.toLocal8Bit());
}

void TestProgramServices::cleanupTestCase()
{
    // The handlers refer to m_opened, a member, so they must be removed before the test object
    // goes.
    for (const char *scheme : {"file", "http", "https"})
        QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    qunsetenv("SSL_CERT_FILE");
}

void TestProgramServices::init()
{
    // The previous folder was removed in cleanup(), together with all files written into it.
    m_dir = std::make_unique<QTemporaryDir>();
    m_server = std::make_unique<TestHttpServer>();
    // Port 0 lets the system choose a free port, so url() is meaningful only after this succeeds.
    QVERIFY(m_server->listen());
    m_server->route("/a", TestResponse::html("<p>alpha</p>"));
    // Captures from the previous test would otherwise count against this one.
    m_messages.clear();
    m_opened.urls.clear();
}

void TestProgramServices::cleanup()
{
    // The window was given a raw pointer to the session, so the window is destroyed first. The
    // folder goes last, after everything that may write into it.
    m_window.reset();
    m_session.reset();
    m_server.reset();
    m_dir.reset();
}

void TestProgramServices::open(const QString &folderName)
{
    // The folder name is used verbatim; the rows of help_data() put blanks and quotes into it.
    m_folder = m_dir->filePath(folderName);
    QVERIFY(QDir().mkpath(m_folder));
    // The file is written in GB18030 with CRLF line ends. Its one entry watches the server's /a
    // for the keyword alpha. The last test changes the timeout field to 5 and finds 5 saved in the
    // place where this 6 stands.
    writeBytes(m_folder + u"/set.ini"_s,
               EncodeGb18030(QString(u"s\r\nr\r\nf\r\np\r\nh\r\n10\r\n6\r\n1 是 停止 "_s + m_server->url(u"/a"_s)
                                     + u" alpha 否 否 否\r\n"_s)));
    m_session = std::make_unique<ProgramSession>(m_folder);
    // A fixed clock makes the time on each log entry predictable.
    m_session->log()->setClock([] { return QDateTime(QDate(2011, 10, 20), QTime(14, 3, 5)); });
    m_window = std::make_unique<MainWindow>(m_session.get());
    // setUp() reports its problems as a list; an empty list means the session came up.
    QVERIFY(m_session->setUp().isEmpty());
    m_window->show();
}

void TestProgramServices::trayMenuDrivesTheWindow()
{
    // open() checks with QVERIFY, and CHECKED ends this test too if any of those checks failed.
    CHECKED(open());
    TrayIcon *tray = m_window->services()->tray();
    // Forcing availability makes the tray path run whether or not the test machine has a
    // notification area.
    tray->setAvailability([] { return true; });
    QVERIFY(!tray->icon()->isVisible()); // no icon before the first minimise
    QVERIFY(!m_window->windowIcon().isNull());

    // QTRY is used because the hide follows the minimise a little later, not at once.
    m_window->showMinimized();
    QTRY_VERIFY(!m_window->isVisible());
    QVERIFY(tray->icon()->isVisible());
    QCOMPARE(tray->icon()->toolTip(), u"Tervane1.6"_s);
    QVERIFY(!tray->icon()->icon().isNull());

    // MenuTray, its items in order, offered while the window is hidden.
    QMenu *menu = tray->icon()->contextMenu();
    // The menu is installed as the icon's context menu only while the window is hidden; a later
    // check shows none while the window is open.
    QCOMPARE(menu, tray->menu());
    QCOMPARE(menu->objectName(), u"MenuTray"_s);
    QCOMPARE(menu->title(), u"托盘"_s);
    QStringList items;
    for (const QAction *action : menu->actions())
        items.append(action->objectName() + u'=' + action->text());
    // Each action is joined as objectName=text, so both the naming and the order of the items are
    // checked.
    QCOMPARE(items, (QStringList{u"OpenWindow=打开窗口"_s, u"StarWork=开始监控"_s, u"StopWork=停止监控"_s}));

    // "开始监控" and "停止监控" are the start and stop buttons.
    MonitorControl *monitor = m_session->monitor();
    // trigger() runs synchronously. The newest log entry stands at the start of the log text.
    tray->startAction()->trigger();
    QVERIFY(monitor->isRunning());
    QCOMPARE(m_window->ui().start->text(), u"监控中."_s);
    QVERIFY(m_session->log()->text().startsWith(u"开始监控\r\n"_s));
    tray->stopAction()->trigger();
    QVERIFY(!monitor->isRunning());
    QVERIFY(m_session->log()->text().startsWith(u"停止监控\r\n"_s));
    QVERIFY(!m_window->isVisible()); // monitoring goes on without the window

    // A single click does nothing; "打开窗口" brings the window back; the icon stays.
    tray->iconActivated(QSystemTrayIcon::Trigger);
    QVERIFY(!m_window->isVisible());
    tray->openWindowAction()->trigger();
    QVERIFY(m_window->isVisible());
    QVERIFY(!m_window->isMinimized());
    QVERIFY(tray->icon()->isVisible());
    QVERIFY(!tray->icon()->contextMenu()); // no menu over the open window

    // Clicks on the icon while the window is open change nothing; a double click brings the
    // minimised window back.
    tray->iconActivated(QSystemTrayIcon::DoubleClick);
    QVERIFY(m_window->isVisible());
    m_window->showMinimized();
    QTRY_VERIFY(!m_window->isVisible());
    tray->iconActivated(QSystemTrayIcon::DoubleClick);
    QVERIFY(m_window->isVisible());
    QVERIFY(!m_window->isMinimized());
}

void TestProgramServices::oneIconHoweverOftenMinimised()
{
    CHECKED(open());
    TrayIcon *tray = m_window->services()->tray();
    tray->setAvailability([] { return true; });
    // Each round minimises the window and brings it back. holdsWindow() is already true before the
    // hide becomes visible.
    for (int round = 0; round < 3; ++round) {
        m_window->showMinimized();
        QVERIFY(tray->holdsWindow());
        QTRY_VERIFY(!m_window->isVisible());
        tray->BringBack();
    }
    // Three rounds must still leave exactly one icon object under the window.
    QCOMPARE(m_window->findChildren<QSystemTrayIcon *>().size(), 1);
    QVERIFY(tray->icon()->isVisible());
}

void TestProgramServices::noTrayKeepsTheWindowInTheTaskBar()
{
    CHECKED(open());
    TrayIcon *tray = m_window->services()->tray();
    // With no tray available, a minimise must stay an ordinary minimise. processEvents() lets any
    // deferred hide run, so the visibility check below is meaningful.
    tray->setAvailability([] { return false; });
    m_window->showMinimized();
    QCoreApplication::processEvents();
    QVERIFY(m_window->isVisible());
    QVERIFY(m_window->isMinimized());
    QVERIFY(!tray->icon()->isVisible());
    QVERIFY(!tray->holdsWindow());
    // A second start on the folder brings it back all the same.
    m_window->services()->BringWindowToFront();
    QVERIFY(!m_window->isMinimized());
}

void TestProgramServices::closeRemovesTheIcon()
{
    CHECKED(open());
    TrayIcon *tray = m_window->services()->tray();
    tray->setAvailability([] { return true; });
    m_window->showMinimized();
    QVERIFY(tray->icon()->isVisible());
    // The window is restored first, so close() runs from its normal state.
    tray->BringBack();
    QVERIFY(m_window->close());
    QVERIFY(!tray->icon()->isVisible());
    // data.ini is decoded as GBK, and the exit entry is its first line.
    QVERIFY(DecodeGbk(readBytes(m_folder + u"/data.ini"_s)).startsWith(u"退出程序\r\n"_s));
}

// In the "absent" row the first trigger already meets a missing file. In the third row blanks,
// quotes and a semicolon must still end up as one local path.
void TestProgramServices::help_data()
{
    QTest::addColumn<QString>("folderName");
    QTest::addColumn<bool>("present");
    QTest::newRow("present") << u"program"_s << true;
    QTest::newRow("absent") << u"program"_s << false;
    QTest::newRow("blanks and quotes in the folder") << u"my \"program\" 'files' ; x"_s << true;
}

void TestProgramServices::help()
{
    QFETCH(QString, folderName);
    QFETCH(bool, present);
    CHECKED(open(folderName));
    const QString path = m_folder + u"/帮助.txt"_s;
    // When present is false the file is never written, so the checks after the if apply to the
    // first trigger. Otherwise they apply to a second trigger made after the file was removed.
    if (present)
        writeBytes(path, "help");
    m_window->ui().help->trigger();
    if (present) {
        QVERIFY(m_messages.isEmpty());
        QCOMPARE(m_opened.urls.size(), 1);
        QVERIFY(m_opened.urls.first().isLocalFile());
        QCOMPARE(m_opened.urls.first().toLocalFile(), path); // the whole path as one argument
        // After the file is gone, the next "帮助" says so.
        QVERIFY(QFile::remove(path));
        m_opened.urls.clear();
        m_window->ui().help->trigger();
    }
    QCOMPARE(m_messages.size(), 1);
    QCOMPARE(m_messages.first().text, u"帮助文件不存在！"_s);
    QCOMPARE(m_messages.first().title, ApplicationTitle());
    QVERIFY(m_opened.urls.isEmpty());
}

void TestProgramServices::aboutBox()
{
    CHECKED(open());
    // A second trigger must reuse the existing box, which findChildren finds as the window's only
    // AboutBox.
    m_window->ui().about->trigger();
    m_window->ui().about->trigger(); // one box, brought forward
    const QList<AboutBox *> boxes = m_window->findChildren<AboutBox *>();
    QCOMPARE(boxes.size(), 1);
    AboutBox *box = boxes.first();
    QVERIFY(box->isVisible());
    QVERIFY(!box->isModal());
    QCOMPARE(box->windowTitle(), u"Tervane-关于"_s);
    QCOMPARE(box->size(), QSize(295, 234));
    QVERIFY(!(box->windowFlags() & Qt::WindowMaximizeButtonHint));
    QVERIFY(box->findChildren<QPushButton *>().size() == 1); // the home-page line, no buttons

    QStringList texts;
    for (const QLabel *label : box->findChildren<QLabel *>())
        texts.append(label->text());
    // The mail address and home page are taken from the session's own settings, so the expected
    // texts follow whatever those settings hold.
    const OwnSettings &own = m_session->ownSettings();
    for (const QString &expected :
         {u"Build Time: Oct 20 2011"_s, u"Tervane1.6"_s, u"Kestrio 出品"_s, u"1.本软件为免费软件，你的使用不受限制。"_s,
          u"2.欢迎你给本软件提出任何意见或建议，我们在   接到你的建议后会努力改善软件。"_s,
          u"3.如有建议，请发邮件至上述邮箱。"_s})
        QVERIFY2(texts.contains(expected), qPrintable(expected));
    QCOMPARE(box->mailLine()->text(), u"E-mail:   "_s + own.makerMail);
    const QList<QGroupBox *> groups = box->findChildren<QGroupBox *>();
    QCOMPARE(groups.size(), 1);
    QCOMPARE(groups.first()->title(), u"说明"_s);
    QStringList pictureNames;
    // Pictures are told apart by accessible name among the labels that carry a pixmap. The names
    // are sorted so that the order of the children does not matter.
    for (const QLabel *label : box->findChildren<QLabel *>()) {
        if (!label->pixmap().isNull())
            pictureNames.append(label->accessibleName());
    }
    pictureNames.sort();
    QCOMPARE(pictureNames, (QStringList{u"Tervane 图标"_s, u"Tervane 小图标"_s}));

    QPushButton *line = box->homePageLine();
    QCOMPARE(line->text(), u"Home Page:   "_s + own.homePage);
    QCOMPARE(line->toolTip(), u"点我进入官方主页..."_s);
    // The click goes through QDesktopServices and is caught by m_opened.
    line->click();
    QCOMPARE(m_opened.urls, QList<QUrl>{QUrl(own.homePage)});
    QVERIFY(box->isVisible()); // the box stays open

    // QTRY waits because the box leaves the window's children only some time after Escape.
    QTest::keyClick(box, Qt::Key_Escape);
    QTRY_VERIFY(m_window->findChildren<AboutBox *>().isEmpty());
}

void TestProgramServices::homePage()
{
    // tervane.ini is written before open(), so the session reads the home page from it. mkpath in
    // open() accepts a folder that already exists.
    const QString folder = m_dir->filePath(u"program"_s);
    QVERIFY(QDir().mkpath(folder));
    {
        QSettings own(folder + u"/tervane.ini"_s, QSettings::IniFormat);
        // The value holds characters that a URL must percent-encode; the expected encoded form
        // shows each of them escaped.
        own.setValue(u"maker/homePage"_s, u"https://home.example.org/tervane?from=menu|{about}^"_s);
    }
    CHECKED(open());
    m_window->ui().homePage->trigger();
    QCOMPARE(m_opened.urls.size(), 1);
    QCOMPARE(m_opened.urls.first().toEncoded(), "https://home.example.org/tervane?from=menu%7C%7Babout%7D%5E");
}

void TestProgramServices::updateDownloadedEndsTheProgramSavingFirst()
{
    // The update server uses TLS with the certificate made in initTestCase(), which SSL_CERT_FILE
    // makes verifiable.
    TestHttpServer updates;
    QVERIFY(updates.listenTls(m_certificate.certificate, m_certificate.key));
    updates.route("/kestrio/update/banben.txt", TestResponse::html("Tervane1.7"));
    updates.route("/kestrio/soft/kestrio.rar", TestResponse::html("RAR", "application/octet-stream"));
    const QString folder = m_dir->filePath(u"program"_s);
    QVERIFY(QDir().mkpath(folder));
    {
        QSettings own(folder + u"/tervane.ini"_s, QSettings::IniFormat);
        // url(QString()) yields the bare scheme, host and port, without a path. The program adds
        // the paths routed above.
        own.setValue(u"update/server"_s, updates.url(QString()));
    }
    CHECKED(open());
    // A push waits for its channel's interval when the update comes: the end sends it first.
    updates.route("/ntfy/news", TestResponse::json(R"({"id":"m1","event":"message"})"));
    PushOutbox *pushes = m_session->pushOutbox();
    // With a one-hour interval, the second post must wait after the first has gone; pending() == 1
    // confirms it is held.
    pushes->setInterval(PushChannel::Ntfy, 3600 * 1000);
    PushSettings channel;
    channel.ntfyServer = updates.url(u"/ntfy"_s);
    channel.ntfyTopic = u"news"_s;
    QSignalSpy pushed(pushes, &PushOutbox::sent);
    pushes->post(channel, {u"first"_s, u"one"_s, {}, {}, {}, {}});
    QVERIFY(pushed.wait(20000));
    pushes->post(channel, {u"second"_s, u"two"_s, {}, {}, {}, {}});
    QCOMPARE(pushes->pending(), 1);
    QSignalSpy ended(m_window->programEnd(), &ProgramEnd::ended);
    int pushesAtTheEnd = -1;
    // This records the spy's count at the moment ended fires. A count of 2 proves that the held
    // push went out before the end.
    connect(m_window->programEnd(), &ProgramEnd::ended, this, [&] { pushesAtTheEnd = int(pushed.size()); });

    // The field is changed without saving. The set.ini check at the end shows that the end saved
    // the current value.
    m_window->ui().fields[LineTimeout]->setText(u"5"_s);
    // expire() fires the update check now instead of after its interval.
    m_session->updateCheck()->expire();
    QTRY_COMPARE(m_messages.size(), 1);
    QCOMPARE(m_messages.at(0).text, u"有更新发布，点击确定开始下载最新版本！"_s);
    // closed() acts as OK on the offer, which starts the download.
    m_messages.at(0).closed();
    QTRY_COMPARE(m_messages.size(), 2);
    QCOMPARE(m_messages.at(1).title, u"最新版已下载成功"_s);
    QVERIFY(m_opened.urls.isEmpty()); // the folder opens on OK
    m_messages.at(1).closed();
    QCOMPARE(m_opened.urls, QList<QUrl>{QUrl::fromLocalFile(folder)});
    QCOMPARE(readBytes(folder + u"/Tervane最新版.rar"_s), QByteArray("RAR"));
    // The program ends as after a close: the exit logged, both files written, the window gone,
    // and the end comes once the push that waited has gone out too.
    QVERIFY(m_session->hasEnded());
    QVERIFY(!m_window->isVisible());
    // The end waits for the held push, which is why the timeout is longer.
    QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 1, 20000);
    QCOMPARE(pushesAtTheEnd, 2);
    QCOMPARE(pushes->pending(), 0);
    // The last request that the TLS server saw is the second push, carrying its body.
    QCOMPARE(updates.requests().constLast().body, QByteArray("two"));
    QVERIFY(DecodeGbk(readBytes(folder + u"/data.ini"_s)).startsWith(u"退出程序\r\n"_s));
    QVERIFY(DecodeGbk(readBytes(folder + u"/set.ini"_s)).startsWith(u"s\r\nr\r\nf\r\np\r\nh\r\n10\r\n5\r\n"_s));
}

QTEST_MAIN(TestProgramServices)
#include "tst_program_services.moc"
