#include "app/monitor_control.h"
#include "app/program_session.h"
#include "app/text_file.h"
#include "app/user_texts.h"
#include "gui/alarm_player.h"
#include "gui/main_window.h"
#include "gui/message_box.h"
#include "gui/reminder_window.h"
#include "gui/window_alerts.h"
#include "gui/support/accessibility_check.h"
#include "support/checked.h"
#include "support/file_bytes.h"
#include "support/http_server.h"
#include "support/opened_urls.h"
#include "support/smtp_server.h"

#include <QApplication>
#include <QCheckBox>
#include <QDebug>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QRegularExpression>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>

#include <signal.h>

using namespace Qt::StringLiterals;
using namespace accessibility_check;

class TestGuiAlerts : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void reminderLayout();
    void reminderShowsTheLatestHit();
    void reminderCloses_data();
    void reminderCloses();
    void alarmLoopsStopsAndStartsAgain();
    void secondStartPlaysFromTheBeginning();
    void defaultSoundPlays();
    void missingSoundFileIsQuiet();
    void wishesWhileLoadingLastOneWins();
    void silentPlayerIsMadeAnew();
    void missingPlayerProgramIsLoggedOnce();
    void hitsInTheWindow();
    void soundHitsKeepTheWindowAnswering();
    void stopOfMonitoringStopsTheAlarm();
    void testButtonSendsWithTheFields();
    void failedMailsShowOneBox();

private:
    // An MP3 beep of `seconds` in m_files, made with sox and lame.
    void makeBeep(const QString &mp3, const QString &seconds);
    // A window over a session whose set.ini holds the mail settings and these entry lines
    // ("<path> <keywords> <popup> <sound> <sms>", all monitored).
    void open(const QString &smtpHost, const QStringList &rows);
    // One monitoring pass from "开始", waited for.
    void startAndWaitForPass();

    QTemporaryDir m_files;
    QString m_shortSound;
    QString m_longSound;
    OpenedUrls m_opened;
    TestSmtpServer m_smtp;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<TestHttpServer> m_server;
    std::unique_ptr<ProgramSession> m_session;
    std::unique_ptr<MainWindow> m_window;
    QList<ShownMessage> m_messages;
};

void TestGuiAlerts::initTestCase()
{
    // No sound card needed and none used: GStreamer's audio sinks are ranked out, so the player
    // falls back to its null sink and plays in real time all the same.
    qputenv("GST_PLUGIN_FEATURE_RANK",
            "pulsesink:NONE,alsasink:NONE,pipewiresink:NONE,jackaudiosink:NONE,osssink:NONE,oss4sink:NONE");
    QVERIFY(m_files.isValid());
    // A quarter-second beep, so that a loop comes round quickly, and one long enough to be well
    // into it.
    m_shortSound = m_files.filePath(u"beep.mp3"_s);
    m_longSound = m_files.filePath(u"long.mp3"_s);
    CHECKED(makeBeep(m_shortSound, u"0.25"_s));
    CHECKED(makeBeep(m_longSound, u"10"_s));
    for (const char *scheme : {"http", "https", "file", "ftp"})
        QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &m_opened, "open");
    QVERIFY(m_smtp.start(TestSmtpServer::Mode::Plain));
}

void TestGuiAlerts::cleanupTestCase()
{
    for (const char *scheme : {"http", "https", "file", "ftp"})
        QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
}

void TestGuiAlerts::init()
{
    m_messages.clear();
    m_opened.urls.clear();
    SetMessageInterceptor([this](const ShownMessage &message) { m_messages.append(message); });
    m_dir = std::make_unique<QTemporaryDir>();
    m_server = std::make_unique<TestHttpServer>();
    QVERIFY(m_server->listen());
    m_server->route("/a", TestResponse::html("<p>alpha</p>"));
    m_server->route("/b", TestResponse::html("<p>beta gamma</p>"));
}

void TestGuiAlerts::cleanup()
{
    if (ReminderWindow *reminder = CurrentReminder())
        delete reminder;
    m_window.reset();
    m_session.reset();
    m_server.reset();
    m_dir.reset();
    SetMessageInterceptor({});
}

void TestGuiAlerts::makeBeep(const QString &mp3, const QString &seconds)
{
    const QString wav = mp3 + u".wav"_s;
    const QList<QStringList> commands{
        {u"sox"_s, u"-n"_s, u"-r"_s, u"44100"_s, u"-c"_s, u"1"_s, wav, u"synth"_s, seconds, u"sine"_s, u"880"_s},
        {u"lame"_s, u"--quiet"_s, wav, mp3},
    };
    for (const QStringList &command : commands) {
        QProcess process;
        process.start(command.constFirst(), command.mid(1));
        VERIFY_STARTED(process);
        QVERIFY(process.waitForFinished(60000));
        QCOMPARE(process.exitCode(), 0);
    }
}

void TestGuiAlerts::open(const QString &smtpHost, const QStringList &rows)
{
    QString text = m_shortSound + u"\r\nphone@example.cn\r\nme@example.com\r\n\r\n"_s + smtpHost + u"\r\n1\r\n6\r\n"_s;
    for (const QString &row : rows) {
        const QStringList parts = row.split(u' ');
        text += u"0 是 停止 "_s + m_server->url(parts.at(0)) + u' ' + parts.mid(1).join(u' ') + u"\r\n"_s;
    }
    writeBytes(m_dir->filePath(u"set.ini"_s), EncodeGb18030(text));
    m_session = std::make_unique<ProgramSession>(m_dir->path());
    m_window = std::make_unique<MainWindow>(m_session.get());
    QCOMPARE(m_session->setUp(), QStringList());
    m_window->show();
}

void TestGuiAlerts::startAndWaitForPass()
{
    QSignalSpy finished(m_session->monitor(), &MonitorControl::passFinished);
    QTest::mouseClick(m_window->ui().start, Qt::LeftButton);
    QVERIFY(m_session->monitor()->isRunning());
    QVERIFY(finished.wait(20000));
}

void TestGuiAlerts::reminderLayout()
{
    ReminderWindow *window = ShowReminder(nullptr, u"http://example.com/p"_s, u"价格 上调 "_s, 3);
    QVERIFY(QTest::qWaitForWindowActive(window));
    QCOMPARE(window->windowTitle(), u"Tervane-提醒"_s);
    QCOMPARE(window->size(), QSize(364, 156));
    QCOMPARE(window->minimumSize(), window->maximumSize());
    QVERIFY(!(window->windowFlags() & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(window->windowFlags() & Qt::WindowMaximizeButtonHint));
    QVERIFY(window->windowFlags() & Qt::WindowCloseButtonHint);
    QVERIFY(!window->isModal());

    struct Expected
    {
        QWidget *widget;
        QString text;
        QRect geometry;
        qreal points;
    };
    const QList<Expected> table{
        {window->heading(), u"注 意"_s, {120, 0, 129, 57}, 36},
        {window->sentence(), u"网页中出现你所监控的关键词:"_s, {80, 64, 225, 25}, 12},
        {window->keywords(), u"价格 上调 "_s, {112, 88, 145, 17}, 12},
        {window->okButton(), u"确定"_s, {88, 112, 89, 33}, 10.5},
        {window->openPageButton(), u"打开网页3"_s, {192, 112, 89, 33}, 10.5},
    };
    for (const Expected &e : table) {
        const auto *label = qobject_cast<QLabel *>(e.widget);
        const auto *button = qobject_cast<QPushButton *>(e.widget);
        QCOMPARE(label ? label->text() : button->text(), e.text);
        QCOMPARE(e.widget->geometry(), e.geometry);
        QCOMPARE(e.widget->font().pointSizeF(), e.points);
        QVERIFY2(e.widget->font().families().contains(u"WenQuanYi Micro Hei"_s), qPrintable(e.text));
    }
    QCOMPARE(window->keywords()->alignment() & Qt::AlignHCenter, Qt::AlignHCenter);
    // The set-up's CJK font is the one that draws the texts where SimSun is missing.
    QCOMPARE(QFontInfo(window->heading()->font()).family(), u"WenQuanYi Micro Hei"_s);

    // Keyboard and screen reader: OK has the focus, Tab goes on to the open-page button.
    QTRY_COMPARE(QApplication::focusWidget(), window->okButton());
    QCOMPARE(TabChain(window), (QStringList{u"确定"_s, u"打开网页3"_s}));
    QCOMPARE(TabWalk(window->okButton(), 2), (QStringList{u"确定"_s, u"打开网页3"_s, u"确定"_s}));
    QCOMPARE(UnnamedControls(window), QStringList());
    QVERIFY(AccessibleDescription(window->okButton()).contains(u"价格 上调"_s));
}

void TestGuiAlerts::reminderShowsTheLatestHit()
{
    // A long keywords text shows only what fits: the label keeps its size.
    const QString longFound = QString(u"关键词 "_s).repeated(20);
    ReminderWindow *first = ShowReminder(nullptr, u"http://example.com/2"_s, longFound, 2);
    ReminderWindow *second = ShowReminder(nullptr, u"http://example.com/5"_s, u"beta "_s, 5);
    QCOMPARE(second, first);
    QCOMPARE(second->pageAddress(), u"http://example.com/5"_s);
    QCOMPARE(second->keywords()->text(), u"beta "_s);
    QCOMPARE(second->openPageButton()->text(), u"打开网页5"_s);
    ShowReminder(nullptr, u"http://example.com/2"_s, longFound, 12);
    QCOMPARE(second->keywords()->size(), QSize(145, 17));
    QCOMPARE(second->openPageButton()->text(), u"打开网页12"_s);

    // Closed, it is gone; the next hit makes a new one from the start.
    QTest::mouseClick(second->okButton(), Qt::LeftButton);
    QTRY_VERIFY(!CurrentReminder());
    ReminderWindow *third = ShowReminder(nullptr, u"http://example.com/1"_s, u"alpha "_s, 1);
    QCOMPARE(third->openPageButton()->text(), u"打开网页1"_s);
    QCOMPARE(third->heading()->text(), u"注 意"_s);
}

void TestGuiAlerts::reminderCloses_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("closeBy"); // "ok", "open", "close box"
    QTest::addColumn<QString>("opened");  // the address handed to the browser; empty: none

    QTest::newRow("OK") << u"http://example.com/a"_s << u"ok"_s << QString();
    QTest::newRow("close box") << u"http://example.com/a"_s << u"close box"_s << QString();
    QTest::newRow("open an http page") << u"http://example.com/a?x=1"_s << u"open"_s << u"http://example.com/a?x=1"_s;
    QTest::newRow("open an https page") << u"https://example.com/"_s << u"open"_s << u"https://example.com/"_s;
    QTest::newRow("open a page whose address holds | { ^ %") << u"https://example.com/a|b?q={x}^%"_s << u"open"_s
                                                         << u"https://example.com/a%7Cb?q=%7Bx%7D%5E%25"_s;
    QTest::newRow("a file address is not opened") << u"file:///etc/passwd"_s << u"open"_s << QString();
    QTest::newRow("another scheme is not opened") << u"ftp://example.com/x"_s << u"open"_s << QString();
    QTest::newRow("no address") << QString() << u"open"_s << QString();
}

void TestGuiAlerts::reminderCloses()
{
    QFETCH(QString, address);
    QFETCH(QString, closeBy);
    QFETCH(QString, opened);
    AlarmPlayer alarm;
    alarm.StartAlarm(m_shortSound);
    ReminderWindow *window = ShowReminder(nullptr, address, u"x "_s, 1);
    QVERIFY(window->isVisible());
    if (closeBy == u"ok"_s)
        QTest::mouseClick(window->okButton(), Qt::LeftButton);
    else if (closeBy == u"open"_s)
        QTest::mouseClick(window->openPageButton(), Qt::LeftButton);
    else
        window->close();
    QTRY_VERIFY(!CurrentReminder());
    QCOMPARE(m_opened.urls.size(), opened.isEmpty() ? 0 : 1);
    if (!opened.isEmpty())
        QCOMPARE(QString::fromLatin1(m_opened.urls.constFirst().toEncoded()), opened);
    QVERIFY(alarm.isRunning()); // closing the reminder never touches the sound
    QCOMPARE(m_messages.size(), 0);
}

void TestGuiAlerts::alarmLoopsStopsAndStartsAgain()
{
    AlarmPlayer alarm;
    QSignalSpy running(&alarm, &AlarmPlayer::runningChanged);
    QCOMPARE(alarm.processId(), 0); // no player before the first alarm
    qint64 last = -1;
    int restarts = 0;
    connect(&alarm, &AlarmPlayer::positionChanged, this, [&](qint64 position) {
        if (position < last)
            ++restarts;
        last = position;
    });
    alarm.StartAlarm(m_shortSound);
    const qint64 player = alarm.processId();
    QVERIFY(player > 0);
    QVERIFY(alarm.isRunning());
    QCOMPARE(running.size(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(alarm.isPlaying(), 20000);
    QCOMPARE(alarm.output().loops, -1);
    QCOMPARE(alarm.output().volume, 0.5f);
    QVERIFY(!alarm.output().muted);
    QCOMPARE(alarm.fileState(), AlarmPlayer::FileState::Playable);
    // Past the end of the quarter-second file it starts again, and again.
    QTRY_VERIFY_WITH_TIMEOUT(restarts >= 2, 20000);
    QVERIFY(alarm.isPlaying());

    alarm.StopAlarm();
    QVERIFY(!alarm.isRunning());
    QCOMPARE(running.size(), 2);
    QTRY_VERIFY_WITH_TIMEOUT(!alarm.isPlaying() && !alarm.isBusy(), 20000);
    alarm.StopAlarm(); // harmless when nothing plays
    QCOMPARE(running.size(), 2);

    // Started again, the same player plays and loops again.
    last = -1;
    restarts = 0;
    alarm.StartAlarm(m_shortSound);
    QVERIFY(alarm.isRunning());
    QCOMPARE(running.size(), 3);
    QTRY_VERIFY_WITH_TIMEOUT(alarm.isPlaying(), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(restarts >= 1, 20000);
    QCOMPARE(alarm.processId(), player);
    alarm.StopAlarm();
}

void TestGuiAlerts::secondStartPlaysFromTheBeginning()
{
    AlarmPlayer alarm;
    alarm.StartAlarm(m_longSound);
    QTRY_VERIFY_WITH_TIMEOUT(alarm.isPlaying(), 20000);
    // Well into the ten-second file, far from its end...
    QTRY_VERIFY_WITH_TIMEOUT(alarm.position() >= 500, 20000);
    QList<qint64> positions;
    connect(&alarm, &AlarmPlayer::positionChanged, this, [&](qint64 position) { positions.append(position); });
    // ...another hit's start takes it back to the beginning once the player has answered, long
    // before the loop could, and it plays on.
    QSignalSpy settled(&alarm, &AlarmPlayer::settled);
    alarm.StartAlarm(m_longSound);
    QVERIFY(alarm.isBusy());
    QVERIFY(settled.wait(20000));
    // (A report or two from before the restart may come first.)
    QVERIFY2(positions.contains(0), qPrintable(QDebug::toString(positions)));
    QVERIFY(alarm.isRunning());
    QTRY_VERIFY_WITH_TIMEOUT(alarm.isPlaying() && alarm.position() > 0, 20000);
    alarm.StopAlarm();
}

void TestGuiAlerts::defaultSoundPlays()
{
    const QString bugle = QFileInfo(QString::fromUtf8(TERVANE_BINARY)).absolutePath() + u"/军号.mp3"_s;
    QVERIFY2(QFileInfo::exists(bugle), qPrintable(bugle));
    AlarmPlayer alarm;
    alarm.StartAlarm(bugle);
    QTRY_VERIFY_WITH_TIMEOUT(alarm.isPlaying(), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(alarm.position() > 0, 20000);
    QCOMPARE(alarm.fileState(), AlarmPlayer::FileState::Playable);
    QCOMPARE(alarm.source(), bugle);
    alarm.StopAlarm();
}

void TestGuiAlerts::missingSoundFileIsQuiet()
{
    CHECKED(open(m_smtp.host(), {}));
    AlarmPlayer *alarm = m_window->alerts()->alarm();
    QSignalSpy playing(alarm, &AlarmPlayer::playingChanged);
    for (const QString &file : {m_dir->filePath(u"none.mp3"_s), QString(), m_dir->filePath(u"set.ini"_s)}) {
        alarm->StartAlarm(file);
        QVERIFY(m_window->ui().stopSound->isVisible()); // shown all the same
        // Once the player has judged the file, nothing plays.
        QTRY_VERIFY_WITH_TIMEOUT(!alarm->isBusy(), 20000);
        QCOMPARE(alarm->fileState(), AlarmPlayer::FileState::Unplayable);
        QVERIFY(!alarm->isPlaying());
        QCOMPARE(playing.size(), 0);
        QVERIFY(m_window->ui().stopSound->isVisible());
        QTest::mouseClick(m_window->ui().stopSound, Qt::LeftButton);
        QVERIFY(!m_window->ui().stopSound->isVisible());
        QVERIFY(!alarm->isRunning());
    }
    QCOMPARE(m_messages.size(), 0);
    // The same player plays a good file at the next start.
    alarm->StartAlarm(m_shortSound);
    QTRY_VERIFY_WITH_TIMEOUT(alarm->isPlaying(), 20000);
    QCOMPARE(alarm->fileState(), AlarmPlayer::FileState::Playable);
    QTest::mouseClick(m_window->ui().stopSound, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!alarm->isPlaying(), 20000);
}

void TestGuiAlerts::wishesWhileLoadingLastOneWins()
{
    AlarmPlayer alarm;
    QSignalSpy settled(&alarm, &AlarmPlayer::settled);
    // All asked before the new player can take a request: only the last wish is carried out.
    alarm.StartAlarm(m_longSound);
    alarm.StopAlarm();
    alarm.StartAlarm(m_dir->filePath(u"none.mp3"_s));
    alarm.StartAlarm(m_shortSound);
    QVERIFY(alarm.isBusy());
    QVERIFY(settled.wait(20000));
    QCOMPARE(alarm.source(), m_shortSound);
    QTRY_VERIFY_WITH_TIMEOUT(alarm.isPlaying(), 20000);
    // A stop asked while a start is still on its way is carried out after it.
    alarm.StartAlarm(m_longSound);
    alarm.StopAlarm();
    QVERIFY(alarm.isBusy());
    QTRY_VERIFY_WITH_TIMEOUT(!alarm.isBusy() && !alarm.isPlaying(), 20000);
    QCOMPARE(alarm.source(), m_longSound);
    QVERIFY(!alarm.isRunning());
}

void TestGuiAlerts::silentPlayerIsMadeAnew()
{
    auto alarm = std::make_unique<AlarmPlayer>();
    alarm->setAnswerBound(1500);
    alarm->StartAlarm(m_longSound);
    QTRY_VERIFY_WITH_TIMEOUT(alarm->isPlaying(), 20000);
    const qint64 stuck = alarm->processId();
    // A player that stands still, as one hung in the media framework does: the hits go on
    // regardless, the window is never held up, and the last wish plays in a new player.
    QCOMPARE(::kill(pid_t(stuck), SIGSTOP), 0);
    const auto resume = qScopeGuard([stuck] { ::kill(pid_t(stuck), SIGCONT); });
    QTest::ignoreMessage(QtWarningMsg, "tervane: the alarm's player did not answer within 1500 ms; it was ended and is made anew");
    QTest::failOnWarning(QRegularExpression(u"alarm's player"_s));
    QElapsedTimer took;
    took.start();
    alarm->StartAlarm(m_longSound);
    alarm->StartAlarm(m_shortSound);
    QVERIFY(took.elapsed() < 1000);
    QTRY_VERIFY_WITH_TIMEOUT(alarm->processId() != stuck, 20000);
    QTRY_VERIFY_WITH_TIMEOUT(alarm->isPlaying() && !alarm->isBusy(), 20000);
    QCOMPARE(alarm->source(), m_shortSound);
    QVERIFY(alarm->isRunning());
    // The stuck one was ended.
    QTRY_VERIFY_WITH_TIMEOUT(::kill(pid_t(stuck), 0) != 0, 20000);

    // No player outlives its alarm.
    const qint64 fresh = alarm->processId();
    QVERIFY(fresh > 0);
    alarm.reset();
    QTRY_VERIFY_WITH_TIMEOUT(::kill(pid_t(fresh), 0) != 0, 20000);
}

void TestGuiAlerts::missingPlayerProgramIsLoggedOnce()
{
    const QByteArray before = qgetenv("TERVANE_ALARM_PLAYER");
    const auto restore = qScopeGuard([before] { qputenv("TERVANE_ALARM_PLAYER", before); });
    qputenv("TERVANE_ALARM_PLAYER", m_dir->filePath(u"no-such-player"_s).toLocal8Bit());
    AlarmPlayer alarm;
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"^tervane: the alarm's player .*no-such-player could not be started"_s));
    QTest::failOnWarning(QRegularExpression(u"alarm's player"_s));
    QSignalSpy settled(&alarm, &AlarmPlayer::settled);
    alarm.StartAlarm(m_shortSound);
    // Tried a few times, then left until the next alarm; the alarm still counts as running.
    QVERIFY(settled.wait(20000));
    QVERIFY(alarm.isRunning());
    QVERIFY(!alarm.isPlaying());
    QCOMPARE(alarm.processId(), 0);
    alarm.StartAlarm(m_shortSound); // a later hit while it runs tries no more
    QCOMPARE(alarm.processId(), 0);
    alarm.StopAlarm();
}

void TestGuiAlerts::hitsInTheWindow()
{
    CHECKED(open(m_smtp.host(), {u"/a alpha 是 是 是"_s, u"/b beta+gamma 是 否 否"_s}));
    const MainWindowUi &ui = m_window->ui();
    QVERIFY(!ui.stopSound->isVisible());
    const qsizetype mailsBefore = m_smtp.mails().size();
    CHECKED(startAndWaitForPass());

    // Two rows with the pop-up flag hit in one pass: one window, showing the second.
    ReminderWindow *reminder = CurrentReminder();
    QVERIFY(reminder);
    QCOMPARE(reminder->pageAddress(), m_server->url(u"/b"_s));
    QCOMPARE(reminder->keywords()->text(), u"beta gamma "_s);
    QCOMPARE(reminder->openPageButton()->text(), u"打开网页2"_s);
    QVERIFY(ui.stopSound->isVisible());
    QVERIFY(m_window->alerts()->alarm()->isRunning());
    QCOMPARE(m_window->alerts()->alarm()->source(), m_shortSound);
    QTRY_COMPARE(m_smtp.mails().size(), mailsBefore + 1);
    QCOMPARE(m_smtp.mails().constLast().body,
             u"注意:你所监控的网页中出现关键词！网页地址："_s + m_server->url(u"/a"_s) + u"出现的关键词：alpha "_s);
    QCOMPARE(m_smtp.mails().constLast().subject, u"Tervane提醒你"_s);

    // The red button stops the sound; the next pass's hit brings both back, and no second mail
    // goes out while the send-once box is ticked.
    QTest::mouseClick(ui.stopSound, Qt::LeftButton);
    QVERIFY(!ui.stopSound->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(!m_window->alerts()->alarm()->isPlaying(), 20000);
    QSignalSpy finished(m_session->monitor(), &MonitorControl::passFinished);
    m_session->monitor()->tickExpired();
    QVERIFY(finished.wait(20000));
    QVERIFY(ui.stopSound->isVisible());
    QCOMPARE(m_smtp.mails().size(), mailsBefore + 1);
    QCOMPARE(m_messages.size(), 0);
    QTest::mouseClick(ui.stop, Qt::LeftButton);
}

void TestGuiAlerts::soundHitsKeepTheWindowAnswering()
{
    // Four rows with the reminder and the sound hit in every pass, and the passes follow each
    // other as fast as the tick allows: every pass starts the alarm four times over while the
    // last start may still be loading.
    CHECKED(open(m_smtp.host(), {u"/a alpha 是 是 否"_s, u"/b beta 是 是 否"_s, u"/a alpha 是 是 否"_s, u"/b gamma 是 是 否"_s}));
    MonitorIntervals intervals;
    intervals.tickMs = 20;
    m_session->monitor()->setIntervals(intervals);

    // The window's pulse: a 10 ms timer and the longest time between two of its runs. A thread of
    // the test's own ends the test when the pulse stops for good, so that a hung window fails it
    // with a reason instead of running into the test's time limit.
    using Clock = std::chrono::steady_clock;
    std::atomic<qint64> lastBeat{Clock::now().time_since_epoch().count()};
    std::atomic<bool> over{false};
    qint64 longestGapMs = 0;
    QElapsedTimer sinceBeat;
    sinceBeat.start();
    QTimer pulse;
    pulse.setTimerType(Qt::PreciseTimer);
    pulse.setInterval(10);
    connect(&pulse, &QTimer::timeout, this, [&] {
        longestGapMs = std::max(longestGapMs, sinceBeat.restart());
        lastBeat = Clock::now().time_since_epoch().count();
    });
    pulse.start();
    std::thread watchdog([&] {
        while (!over) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            const auto silent = Clock::now() - Clock::time_point(Clock::duration(lastBeat.load()));
            if (!over && silent > std::chrono::seconds(20)) {
                std::fprintf(stderr, "FAIL: the window's thread has not answered for 20 s: it hangs\n");
                std::fflush(stderr);
                std::_Exit(1);
            }
        }
    });
    const auto stopWatchdog = qScopeGuard([&] {
        over = true;
        watchdog.join();
    });

    QSignalSpy finished(m_session->monitor(), &MonitorControl::passFinished);
    QTest::mouseClick(m_window->ui().start, Qt::LeftButton);
    const int passes = 40;
    QTRY_VERIFY_WITH_TIMEOUT(finished.size() >= passes, 120000);
    // The sound still plays, and the button stops it.
    AlarmPlayer *alarm = m_window->alerts()->alarm();
    QVERIFY(m_window->ui().stopSound->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(alarm->isPlaying(), 20000);
    QTest::mouseClick(m_window->ui().stopSound, Qt::LeftButton);
    QVERIFY(!m_window->ui().stopSound->isVisible());
    QVERIFY(!alarm->isRunning());
    QTest::mouseClick(m_window->ui().stop, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!alarm->isPlaying() && !alarm->isBusy(), 20000);
    QVERIFY(!m_window->ui().stopSound->isVisible());
    qInfo("%lld passes; the longest gap of the window's event loop: %lld ms", qint64(finished.size()), longestGapMs);
    // A second of silence on the window's thread would be a hang in the making, whatever the load.
    QVERIFY2(longestGapMs < 1000, qPrintable(u"the window's event loop stood still for %1 ms"_s.arg(longestGapMs)));
}

void TestGuiAlerts::stopOfMonitoringStopsTheAlarm()
{
    CHECKED(open(m_smtp.host(), {u"/a alpha 否 是 否"_s}));
    CHECKED(startAndWaitForPass());
    QVERIFY(m_window->ui().stopSound->isVisible());
    QTest::mouseClick(m_window->ui().stop, Qt::LeftButton);
    QVERIFY(!m_session->monitor()->isRunning());
    QVERIFY(!m_window->ui().stopSound->isVisible());
    QVERIFY(!m_window->alerts()->alarm()->isRunning());
    QTRY_VERIFY_WITH_TIMEOUT(!m_window->alerts()->alarm()->isPlaying(), 20000);
}

void TestGuiAlerts::testButtonSendsWithTheFields()
{
    CHECKED(open(u"127.0.0.1:1"_s, {}));
    const MainWindowUi &ui = m_window->ui();
    // Edited fields reach the test mail, and stay in force for later hits.
    ui.fields[LineRecipient]->setText(u"new@example.cn"_s);
    ui.fields[LineSender]->setText(u"other@example.com"_s);
    ui.fields[LineSmtpHost]->setText(m_smtp.host());
    const qsizetype before = m_smtp.mails().size();
    QTest::mouseClick(ui.test, Qt::LeftButton);
    const MailSettings &mail = m_session->monitor()->settings().mail;
    QCOMPARE(mail.recipient, u"new@example.cn"_s);
    QCOMPARE(mail.sender, u"other@example.com"_s);
    QCOMPARE(mail.password, QString());
    QCOMPARE(mail.smtpHost, m_smtp.host());
    QTRY_COMPARE(m_smtp.mails().size(), before + 1);
    const ReceivedMail sent = m_smtp.mails().constLast();
    QCOMPARE(sent.rcpt, QStringList{u"new@example.cn"_s});
    QCOMPARE(sent.from, u"other@example.com"_s);
    QCOMPARE(sent.subject, u"Tervane提醒你"_s);
    QCOMPARE(sent.body, u"测试短信是否能正常接收！如果你收到此短信，说明你的配置是正确的！"_s);
    QCOMPARE(m_messages.size(), 0); // success shows nothing
}

void TestGuiAlerts::failedMailsShowOneBox()
{
    SetMessageInterceptor({}); // real boxes
    CHECKED(open(u"127.0.0.1:1"_s, {}));
    const auto failureBoxes = [] {
        int count = 0;
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            const auto *box = qobject_cast<QMessageBox *>(widget);
            count += box && box->isVisible() && box->text() == MailFailedText();
        }
        return count;
    };
    QTest::mouseClick(m_window->ui().test, Qt::LeftButton);
    QTRY_COMPARE(failureBoxes(), 1);
    QTest::mouseClick(m_window->ui().test, Qt::LeftButton);
    QTest::mouseClick(m_window->ui().test, Qt::LeftButton);
    // Both further failures come back; still one box.
    QTRY_VERIFY(!m_window->findChildren<PendingMail *>().size());
    QCOMPARE(failureBoxes(), 1);
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *box = qobject_cast<QMessageBox *>(widget); box && box->isVisible())
            box->close();
    }
}

QTEST_MAIN(TestGuiAlerts)
#include "tst_alerts.moc"
