/*
 * Drives MonitorControl against a local HTTP server held in a FetchRig, with a WatchList built
 * from short row specs, a settings map read through a lambda, and an UpdateCheckTimer. init builds
 * fresh objects for every test and sets every interval to a day. Tests then advance the tick,
 * indicator and running-time timers by calling their expiry functions directly. Only the first
 * pass of a start runs by itself; the tests wait for it by polling isTickArmed. Messages the
 * control raises are collected in m_messages, and cleanup destroys the control before the objects
 * it holds pointers to.
 */
#include "app/activity_indicator.h"
#include "app/log_store.h"
#include "app/monitor_control.h"
#include "app/update_check_timer.h"
#include "engine/page_fetcher.h"
#include "engine/watch_list.h"
#include "support/checked.h"
#include "support/http_server.h"
#include "support/fetch_rig.h"

#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Text expected after each log entry's message line. startAndStop compares the log verbatim with
// it, so every entry must end with exactly this text.
const QString Stamp = u"2011-10-20 14:03:05\r\n\r\n"_s;

} // namespace

class TestMonitorControl : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    // Each row gives the sheet rows, the refresh and timeout fields, and the single message
    // expected, if any, when a start is refused.
    void refusedStarts_data();
    void refusedStarts();
    void startAndStop();
    void startAndStopWhenAlreadyThere();
    void moreThanTwelveMarkedRows();
    void tickCountsAcrossStopAndStart();
    void negativePeriodCountsLikeItsSize();
    void stopDropsThePassUnderWay();
    void hitIsHandedToTheAlerts();
    void indicatorMotion_data();
    void indicatorMotion();
    void indicatorGreyedAfterStop();
    void runningTimeAndUpdateCheck();

private:
    // Rows as "<monitor flag> <path> <keywords>"; every page is served at once unless named /slow.
    void loadRows(const QStringList &rows);
    QStringList statuses() const;
    QStringList requestedPaths() const;
    // Starts and waits until the first pass has ended and the tick is armed.
    void startAndWaitForTick();

    // Owns the server, the fetcher and the log. It is reset last in cleanup because the control
    // holds a pointer to its fetcher and a copy of its log function.
    std::unique_ptr<FetchRig> m_rig;
    std::unique_ptr<WatchList> m_list;
    std::unique_ptr<UpdateCheckTimer> m_updateCheck;
    std::unique_ptr<MonitorControl> m_control;
    // Read by the control through the lambda given in init, so a test may change fields after
    // construction but before StartMonitoring.
    SettingsFields m_fields;
    // Every text the control emits through messageRequested, in order. It is cleared in init so
    // each test starts empty.
    QStringList m_messages;
};

void TestMonitorControl::init()
{
    m_rig = std::make_unique<FetchRig>();
    QVERIFY(m_rig->listening);
    m_rig->server.route("/a", TestResponse::html("<p>alpha</p>"));
    m_rig->server.route("/b", TestResponse::html("<p>beta</p>"));
    // A silent response holds the pass on /slow. That lets stopDropsThePassUnderWay stop while the
    // pass is still waiting on that row.
    TestResponse silent;
    silent.silent = true;
    m_rig->server.route("/slow", silent);

    const LogFn log = m_rig->addLogEntry;
    m_list = std::make_unique<WatchList>();
    m_updateCheck = std::make_unique<UpdateCheckTimer>();
    m_fields = SettingsFields();
    // Default period of 10 ticks. tickCountsAcrossStopAndStart counts passes against this value.
    m_fields[LineRefreshPeriod] = u"10"_s;
    // The lambda returns m_fields by value on each call, so the control sees whatever the test has
    // set when it reads the settings.
    m_control = std::make_unique<MonitorControl>(m_list.get(), &m_rig->fetcher, log, [this] { return m_fields; });
    m_control->setUpdateCheck(m_updateCheck.get());
    // The timers never expire by themselves here: each test drives them through their expiry
    // functions, so nothing depends on how fast the machine is.
    constexpr int Day = 24 * 3600 * 1000;
    m_control->setIntervals({Day, Day, Day});
    m_messages.clear();
    connect(m_control.get(), &MonitorControl::messageRequested, this,
            [this](const QString &text) { m_messages.append(text); });
}

void TestMonitorControl::cleanup()
{
    // The control goes first: it points at the list, the fetcher and the update check, which are
    // reset after it.
    m_control.reset();
    m_updateCheck.reset();
    m_list.reset();
    m_rig.reset();
}

// Builds one full sheet line per spec and loads them all at once. For example, "是 /a x" becomes "0
// 是 停止 <server url of /a> x 否 否 否". Specs are split on single spaces, so keywords must not contain
// a space.
void TestMonitorControl::loadRows(const QStringList &rows)
{
    QStringList lines;
    for (const QString &row : rows) {
        const QStringList parts = row.split(u' ');
        lines.append(u"0 "_s + parts.at(0) + u" 停止 "_s + m_rig->server.url(parts.at(1)) + u' ' + parts.at(2)
                     + u" 否 否 否"_s);
    }
    m_list->LoadWatchEntries(lines);
}

QStringList TestMonitorControl::statuses() const
{
    QStringList list;
    // Sheet positions are 1-based, so entry p-1 of the result belongs to row p.
    for (int p = 1; p <= m_list->count(); ++p)
        list.append(m_list->cell(p, CellStatus));
    return list;
}

QStringList TestMonitorControl::requestedPaths() const
{
    QStringList paths;
    for (const TestRequest &request : m_rig->server.requests())
        paths.append(QString::fromLatin1(request.target.left(request.target.indexOf('?'))));
    return paths;
}

void TestMonitorControl::startAndWaitForTick()
{
    m_control->StartMonitoring();
    QVERIFY(m_control->isRunning());
    // The tick is armed only once the first pass has ended. The 20 s limit leaves room for real
    // fetches on a slow machine.
    QTRY_VERIFY_WITH_TIMEOUT(m_control->isTickArmed(), 20000);
    QVERIFY(!m_control->isPassUnderWay());
}

void TestMonitorControl::refusedStarts_data()
{
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QString>("refresh");
    QTest::addColumn<QString>("timeout");
    QTest::addColumn<QString>("message"); // empty: refused without a word
    const QStringList marked{u"是 /a x"_s};
    const QString zero = u"频率不能为0"_s;
    // With an empty list the refusal is silent even when the period is 0. The check for marked
    // rows therefore comes before the period check.
    QTest::newRow("empty list") << QStringList() << u"10"_s << u"6"_s << QString();
    QTest::newRow("empty list with period 0") << QStringList() << u"0"_s << u"6"_s << QString();
    // Only the exact flag counts: "是的" does not mark a row.
    QTest::newRow("no row marked 是") << QStringList{u"否 /a x"_s, u"是的 /b x"_s} << u"10"_s << u"6"_s << QString();
    QTest::newRow("period 0") << marked << u"0"_s << u"6"_s << zero;
    QTest::newRow("period 0.0") << marked << u"0.0"_s << u"6"_s << zero;
    QTest::newRow("period 0.4") << marked << u"0.4"_s << u"6"_s << zero;
    QTest::newRow("period not a number") << marked << u"ten"_s << u"6"_s << zero;
    // 32768 is one past the largest qint16, the type of settings().refreshPeriod.
    QTest::newRow("period beyond 16 bits") << marked << u"32768"_s << u"6"_s << zero;
    QTest::newRow("timeout not a number") << marked << u"10"_s << u"abc"_s
                                          << u"超时设置必须是-32768到32767之间的数字（秒）"_s;
}

void TestMonitorControl::refusedStarts()
{
    QFETCH(QStringList, rows);
    QFETCH(QString, refresh);
    QFETCH(QString, timeout);
    QFETCH(QString, message);
    loadRows(rows);
    m_fields[LineRefreshPeriod] = refresh;
    m_fields[LineTimeout] = timeout;
    QSignalSpy running(m_control.get(), &MonitorControl::runningChanged);
    m_control->StartMonitoring();
    // At most one message is expected, so the first failing check ends the start.
    QCOMPARE(m_messages, message.isEmpty() ? QStringList() : QStringList{message});
    QVERIFY(!m_control->isRunning());
    QCOMPARE(m_control->startCaption(), u"开始"_s);
    QCOMPARE(running.size(), 0);
    // A refused start writes nothing to the log.
    QVERIFY(m_rig->log.isEmpty());
    QVERIFY(!m_control->isPassUnderWay());
    QVERIFY(!m_control->isIndicatorArmed());
    QVERIFY(!m_control->isRunningTimeArmed());
    QVERIFY(!m_control->indicator().frameShown());
    QCOMPARE(m_control->settings().refreshPeriod, qint16(0)); // the working copy was not refreshed
    for (const QString &status : statuses())
        QCOMPARE(status, u"停止"_s);
}

void TestMonitorControl::startAndStop()
{
    loadRows({u"是 /a x"_s, u"否 /b x"_s, u"是 /b x"_s});
    // Row 2 is unmarked. Start leaves its status alone, but stop sets it like the others.
    m_list->setCell(2, CellStatus, u"旧"_s);
    // Start resets the SMS count to 0.
    m_control->setSmsCount(5);
    // "6.0" is taken as a timeout of 6.
    m_fields[LineTimeout] = u"6.0"_s;

    QSignalSpy started(m_control.get(), &MonitorControl::passStarted);
    m_control->StartMonitoring();
    // Running, and the first pass is on its way before Start returns.
    QVERIFY(m_control->isRunning());
    QCOMPARE(m_control->startCaption(), u"监控中."_s);
    QCOMPARE(started.size(), 1);
    QVERIFY(m_control->isPassUnderWay());
    QCOMPARE(m_control->monitoredRows().positions(), (QList<int>{1, 3}));
    QCOMPARE(statuses(), (QStringList{u"监控中"_s, u"旧"_s, u"监控中"_s}));
    QCOMPARE(m_control->SmsCount(), qint16(0));
    QCOMPARE(m_control->settings().refreshPeriod, qint16(10));
    QCOMPARE(m_control->settings().timeout, qint16(6));
    QVERIFY(m_control->isIndicatorArmed());
    QVERIFY(m_control->isRunningTimeArmed());
    // The tick stays off while the first pass is under way.
    QVERIFY(!m_control->isTickArmed());
    QVERIFY(m_control->indicator().frameShown());
    QCOMPARE(m_rig->log.text(), u"开始监控\r\n"_s + Stamp);

    QTRY_VERIFY_WITH_TIMEOUT(m_control->isTickArmed(), 20000);
    // Only marked rows are fetched, in sheet order: row 1 (/a) and row 3 (/b).
    QCOMPARE(requestedPaths(), (QStringList{u"/a"_s, u"/b"_s}));

    QSignalSpy alarmStopped(m_control.get(), &MonitorControl::alarmStopRequested);
    m_control->StopMonitoring();
    QVERIFY(!m_control->isRunning());
    QCOMPARE(m_control->startCaption(), u"开始"_s);
    // Stop asks for any alarm to end, once.
    QCOMPARE(alarmStopped.size(), 1);
    QVERIFY(!m_control->isTickArmed());
    QVERIFY(!m_control->isIndicatorArmed());
    QVERIFY(!m_control->isRunningTimeArmed());
    QVERIFY(!m_control->indicator().frameShown());
    QCOMPARE(statuses(), (QStringList{u"停止"_s, u"停止"_s, u"停止"_s}));
    // The newest entry comes first: the stop entry sits above the start entry.
    QCOMPARE(m_rig->log.text(), u"停止监控\r\n"_s + Stamp + u"开始监控\r\n"_s + Stamp);
    // Stop leaves the monitored rows as they were.
    QCOMPARE(m_control->monitoredRows().positions(), (QList<int>{1, 3}));
}

void TestMonitorControl::startAndStopWhenAlreadyThere()
{
    loadRows({u"是 /a x"_s});
    m_control->StopMonitoring(); // not running: nothing
    QVERIFY(m_rig->log.isEmpty());
    CHECKED(startAndWaitForTick());
    // Kept so the test can show the second start adds no entry.
    const QString logged = m_rig->log.text();
    QSignalSpy started(m_control.get(), &MonitorControl::passStarted);
    m_control->StartMonitoring(); // already running: nothing
    QCOMPARE(started.size(), 0);
    QCOMPARE(m_rig->log.text(), logged);
    QVERIFY(m_control->isTickArmed());
}

void TestMonitorControl::moreThanTwelveMarkedRows()
{
    QStringList rows;
    // Fourteen marked rows, two more than the control takes.
    for (int i = 0; i < 14; ++i)
        rows.append(u"是 /a x"_s);
    loadRows(rows);
    CHECKED(startAndWaitForTick());
    QList<int> first12;
    for (int p = 1; p <= 12; ++p)
        first12.append(p);
    QCOMPARE(m_control->monitoredRows().positions(), first12);
    QCOMPARE(requestedPaths().size(), 12);
    QCOMPARE(m_messages.size(), 1);
    // The single message must name the limit of 12 and the two rows left out.
    QVERIFY2(m_messages.at(0).contains(u"12"_s) && m_messages.at(0).contains(u"2个不会被监控"_s),
             qPrintable(m_messages.at(0)));
    const QStringList shown = statuses();
    QCOMPARE(shown.count(u"监控中"_s), 12);
    // Indices 12 and 13 are sheet rows 13 and 14. They keep the status loadRows gave them.
    QCOMPARE(shown.at(12), u"停止"_s);
    QCOMPARE(shown.at(13), u"停止"_s);
}

void TestMonitorControl::tickCountsAcrossStopAndStart()
{
    loadRows({u"是 /a x"_s});
    QSignalSpy started(m_control.get(), &MonitorControl::passStarted);
    CHECKED(startAndWaitForTick());
    QCOMPARE(m_control->secondCounter(), 0);
    for (int i = 0; i < 3; ++i)
        m_control->tickExpired();
    QCOMPARE(m_control->secondCounter(), 3);
    QCOMPARE(started.size(), 1);

    m_control->StopMonitoring();
    QCOMPARE(m_control->secondCounter(), 3); // stop keeps the count
    CHECKED(startAndWaitForTick());
    QCOMPARE(started.size(), 2); // the first pass of a start runs at once
    QCOMPARE(m_control->secondCounter(), 3);

    // The next pass comes seven ticks after the first one ended: the count went on from 3.
    for (int i = 0; i < 6; ++i)
        m_control->tickExpired();
    QCOMPARE(started.size(), 2);
    QVERIFY(m_control->isTickArmed());
    // Seventh tick after the restart: 3 + 7 reaches the period of 10, so a pass starts and the
    // count goes back to 0.
    m_control->tickExpired();
    QCOMPARE(started.size(), 3);
    QCOMPARE(m_control->secondCounter(), 0);
    QVERIFY(!m_control->isTickArmed()); // off while the pass runs
    QTRY_VERIFY_WITH_TIMEOUT(m_control->isTickArmed(), 20000);

    // With the count at 0 a full period of ten ticks passes before the next pass.
    for (int i = 0; i < 9; ++i)
        m_control->tickExpired();
    QCOMPARE(started.size(), 3);
    m_control->tickExpired();
    QCOMPARE(started.size(), 4);
}

void TestMonitorControl::negativePeriodCountsLikeItsSize()
{
    loadRows({u"是 /a x"_s});
    // A negative period is not refused, unlike 0, and passes come every 3 ticks.
    m_fields[LineRefreshPeriod] = u"-3"_s;
    QSignalSpy started(m_control.get(), &MonitorControl::passStarted);
    CHECKED(startAndWaitForTick());
    m_control->tickExpired();
    m_control->tickExpired();
    QCOMPARE(started.size(), 1);
    m_control->tickExpired();
    // The third tick reaches 3 and starts the second pass.
    QCOMPARE(started.size(), 2);
}

void TestMonitorControl::stopDropsThePassUnderWay()
{
    // The first row stalls on /slow, so the pass is still fetching it when stop comes.
    loadRows({u"是 /slow x"_s, u"是 /a x"_s});
    QSignalSpy requests(&m_rig->server, &TestHttpServer::requestReceived);
    QSignalSpy finished(m_control.get(), &MonitorControl::passFinished);
    m_control->StartMonitoring();
    // Waits until the server has seen the /slow request, which proves the pass has begun.
    QVERIFY(requests.wait());
    m_control->StopMonitoring();
    // Stopped at once; the pass is over and will neither fetch its next row nor re-arm the tick.
    QCOMPARE(m_control->startCaption(), u"开始"_s);
    QCOMPARE(statuses(), (QStringList{u"停止"_s, u"停止"_s}));
    // Stop itself ends the pass and emits passFinished once.
    QCOMPARE(finished.size(), 1);
    QVERIFY(!m_control->isPassUnderWay());
    QVERIFY(!m_control->isTickArmed());

    // A new start runs a fresh pass from the first row.
    m_control->StartMonitoring();
    QVERIFY(requests.wait());
    // The second start fetched /slow again rather than going on to /a.
    QCOMPARE(requestedPaths(), (QStringList{u"/slow"_s, u"/slow"_s}));
    m_control->StopMonitoring();
    QCOMPARE(finished.size(), 2);
    // Dropping the stalled fetch is not logged as a timeout.
    QVERIFY(!m_rig->log.text().contains(u"超时"_s));
}

void TestMonitorControl::hitIsHandedToTheAlerts()
{
    loadRows({u"是 /a 无+alpha"_s, u"是 /b beta"_s});
    // The sound cell of row 2 travels with its hit.
    m_list->setCell(2, CellSound, u"是"_s);
    QList<PassHit> hits;
    connect(m_control.get(), &MonitorControl::hitFound, this, [&hits](const PassHit &hit) { hits.append(hit); });
    CHECKED(startAndWaitForTick());
    QCOMPARE(hits.size(), 2);
    QCOMPARE(hits.at(0).position, 1);
    // A keyword spec of "无+alpha" on a page holding alpha yields the found text "alpha " with its
    // trailing space.
    QCOMPARE(hits.at(0).found, u"alpha "_s);
    QCOMPARE(hits.at(1).position, 2);
    QCOMPARE(hits.at(1).sound, u"是"_s);
    QCOMPARE(m_list->colour(1), RowRed);
    QCOMPARE(m_list->colour(2), RowRed);
    // Row 2's hit was logged last, so with newest first it opens the log.
    QVERIFY(m_rig->log.text().startsWith(u"发现关键词：beta \r\n网址："_s + m_rig->server.url(u"/b"_s)));
}

void TestMonitorControl::indicatorMotion_data()
{
    QTest::addColumn<int>("steps");
    QTest::addColumn<QList<int>>("visible");
    QTest::addColumn<int>("position");
    // The position is the label to light on the next step, and the visible label is the one lit
    // last. At each end both labels show for one step. For example, step 11 shows labels 9 and 10
    // and moves to 9.
    QTest::newRow("first step shows the left star") << 1 << QList<int>{0} << 1;
    QTest::newRow("running right") << 5 << QList<int>{4} << 5;
    QTest::newRow("reaching the right end") << 10 << QList<int>{9} << 10;
    QTest::newRow("turning at the right end shows two") << 11 << QList<int>{9, 10} << 9;
    QTest::newRow("running left") << 12 << QList<int>{9} << 8;
    QTest::newRow("reaching the left end") << 20 << QList<int>{1} << 0;
    QTest::newRow("turning at the left end shows two") << 21 << QList<int>{0, 1} << 1;
    QTest::newRow("running right again") << 22 << QList<int>{1} << 2;
    // Step 40 matches step 20: the bounce repeats every 20 steps.
    QTest::newRow("a full round") << 40 << QList<int>{1} << 0;
}

void TestMonitorControl::indicatorMotion()
{
    QFETCH(int, steps);
    QFETCH(QList<int>, visible);
    QFETCH(int, position);
    ActivityIndicator indicator;
    for (int i = 0; i < steps; ++i)
        indicator.step();
    QList<int> shown;
    for (int label = 0; label < ActivityIndicator::LabelCount; ++label) {
        if (indicator.labelVisible(label))
            shown.append(label);
    }
    QCOMPARE(shown, visible);
    QCOMPARE(indicator.position(), position);
}

void TestMonitorControl::indicatorGreyedAfterStop()
{
    // The steps are given by hand: the indicator's own timer must not add any while the first
    // pass is awaited, however long that takes on a busy machine.
    MonitorIntervals intervals;
    // Only the indicator interval is overridden here; the other fields keep whatever
    // MonitorIntervals holds by default.
    intervals.indicatorMs = 24 * 3600 * 1000;
    m_control->setIntervals(intervals);
    loadRows({u"是 /a x"_s});
    CHECKED(startAndWaitForTick());
    QVERIFY(m_control->indicator().labelsEnabled());
    for (int i = 0; i < 12; ++i)
        m_control->indicatorExpired();
    // Twelve steps give position 8 with label 9 lit, as in indicatorMotion's "running left" row.
    QCOMPARE(m_control->indicator().position(), 8);
    m_control->StopMonitoring();
    QVERIFY(!m_control->indicator().labelsEnabled());
    QVERIFY(m_control->indicator().labelVisible(9)); // the star stays where it stopped, greyed

    CHECKED(startAndWaitForTick());
    QVERIFY(!m_control->indicator().labelsEnabled()); // grey for the rest of the run
    m_control->indicatorExpired();
    // The step count carries over from the first run: step 13 moves from 8 to 7.
    QCOMPARE(m_control->indicator().position(), 7); // resumes where it stopped
}

void TestMonitorControl::runningTimeAndUpdateCheck()
{
    loadRows({u"是 /a x"_s});
    QCOMPARE(m_control->runningTimeText(), u"运行时间：0分钟"_s);
    QSignalSpy shown(m_control.get(), &MonitorControl::runningTimeChanged);
    CHECKED(startAndWaitForTick());
    // Each expiry adds a minute and emits runningTimeChanged with the new text.
    m_control->runningTimeExpired();
    m_control->runningTimeExpired();
    QCOMPARE(shown.size(), 2);
    QCOMPARE(shown.constLast().at(0).toString(), u"运行时间：2分钟"_s);

    // Stop drops the minute under way; the count goes on from 2 in the next run.
    m_control->StopMonitoring();
    QCOMPARE(m_control->runningTimeText(), u"运行时间：2分钟"_s);
    CHECKED(startAndWaitForTick());
    m_control->runningTimeExpired();
    m_control->runningTimeExpired();
    QCOMPARE(m_control->runningTimeText(), u"运行时间：4分钟"_s);

    // Fourteen expiries take the count from 4 to 18, one short of arming the update check.
    for (int minute = 5; minute < 19; ++minute)
        m_control->runningTimeExpired();
    QVERIFY(!m_updateCheck->isArmed());
    m_control->runningTimeExpired();
    QCOMPARE(m_control->minuteCounter(), qint16(19));
    // Reaching 19 minutes arms the update check.
    QVERIFY(m_updateCheck->isArmed()); // once, at 19
    m_updateCheck->expire();
    // Ending the check disarms the timer. Minutes 20 to 38 do not arm it again.
    m_updateCheck->checkEnded();
    QVERIFY(!m_updateCheck->isArmed());
    for (int minute = 20; minute <= 38; ++minute)
        m_control->runningTimeExpired();
    QCOMPARE(m_control->runningTimeText(), u"运行时间：38分钟"_s);
    QVERIFY(!m_updateCheck->isArmed());
}

QTEST_GUILESS_MAIN(TestMonitorControl)
#include "tst_monitor_control.moc"
