/*
 * Drives MonitorPass over a WatchList whose rows point at a local test HTTP server. It checks the
 * requests the pass sends, the row colours and reports it leaves, the log entries it writes and
 * the hooks it calls. init builds a fresh FetchRig (server, fetcher, log) and WatchList for every
 * test function, and cleanup drops them. Each test fills MonitorPassHooks with lambdas, creates
 * the pass with new, starts it and waits for its finished signal. The pass is never deleted here;
 * alertsHoldTheWalk shows that it goes away on its own, and that the hit hook's AlertsDone
 * callback is what moves the walk to the next row.
 */
#include "app/log_store.h"
#include "engine/monitor_pass.h"
#include "engine/page_fetcher.h"
#include "engine/watch_list.h"
#include "support/http_server.h"
#include "support/fetch_rig.h"

#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Time text and blank line that close every expected log entry below; the log under test must
// produce exactly this tail.
const QString Stamp = u"2011-10-20 14:03:05\r\n\r\n"_s;

} // namespace

// Each private slot is one test function; QTest runs init before each of them and cleanup after.
class TestMonitorPass : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void walk_data();
    void walk();
    void failureLoggedOncePerOutage();
    void alertsHoldTheWalk();
    void cancelDropsTheFetchInFlight();

private:
    // Lines of the watch list: "<path> <keywords cell> <popup> <sound> <sms>".
    void loadRows(const QStringList &rows);
    // Full URL of a path on the rig's server; rows and expected log text use it so they match what
    // the fetcher requested.
    QString address(const QString &path) const { return m_rig->server.url(path); }
    QStringList requestedPaths() const;

    // Rebuilt by init for every test function, so routes, recorded requests and log entries never
    // carry over between tests.
    std::unique_ptr<FetchRig> m_rig;
    std::unique_ptr<WatchList> m_list;
};

void TestMonitorPass::init()
{
    m_rig = std::make_unique<FetchRig>();
    // A failed QVERIFY in init returns early, and QTest then skips that test function.
    QVERIFY(m_rig->listening);
    m_rig->server.route("/price", TestResponse::html("<p>价格上调</p>"));
    m_rig->server.route("/quiet", TestResponse::html("<p>nothing new</p>"));
    m_rig->server.route("/x", TestResponse::html("<p>x marks</p>"));
    m_rig->server.route("/dead", TestResponse::html("")); // read, but nothing to show
    TestResponse silent;
    silent.silent = true;
    // This route never answers, so its fetch can only end by timing out.
    m_rig->server.route("/silent", silent);

    m_list = std::make_unique<WatchList>();
}

void TestMonitorPass::cleanup()
{
    // Drops the list first, then the rig with its server, fetcher and log.
    m_list.reset();
    m_rig.reset();
}

void TestMonitorPass::loadRows(const QStringList &rows)
{
    QStringList lines;
    for (const QString &row : rows) {
        QStringList parts = row.split(u' ');
        // The first part becomes the server URL of that path.
        parts[0] = address(parts[0]);
        // Prefixes the three leading cells every row shares. For example, "/x  是 否 否" splits into
        // five parts with an empty second one, so the keywords cell stays empty after the join.
        lines.append(u"0 是 监控中 "_s + parts.join(u' '));
    }
    m_list->LoadWatchEntries(lines);
}

QStringList TestMonitorPass::requestedPaths() const
{
    QStringList paths;
    for (const TestRequest &request : m_rig->server.requests())
        paths.append(QString::fromLatin1(request.target.left(request.target.indexOf('?'))));
    return paths;
}

void TestMonitorPass::walk_data()
{
    QTest::addColumn<QStringList>("rows");
    // Positions are 1-based and handed to the pass in walk order; fetched lists the paths the
    // server must see, in that same order.
    QTest::addColumn<QList<int>>("monitored");
    QTest::addColumn<QStringList>("fetched");
    QTest::addColumn<QList<int>>("hits");    // positions handed to the alerts, in order
    QTest::addColumn<QStringList>("found"); // their found keywords

    // Row 1's page holds both pieces of "价格+上调", so found lists each followed by a blank. /quiet's
    // page holds no "价格", so row 2 stays quiet, and row 3 finds "x".
    QTest::newRow("hits logged, painted and alerted in row order")
        << QStringList{u"/price 价格+上调 是 否 否"_s, u"/quiet 价格 是 是 是"_s, u"/x x 否 否 是"_s}
        << QList<int>{1, 2, 3} << QStringList{u"/price"_s, u"/quiet"_s, u"/x"_s} << QList<int>{1, 3}
        << QStringList{u"价格 上调 "_s, u"x "_s};
    // Position 1 is left out, so /price is never requested; /quiet's page has no "q", so only row
    // 2 hits.
    QTest::newRow("only the monitored rows are walked")
        << QStringList{u"/price 价格 是 否 否"_s, u"/x x 是 否 否"_s, u"/quiet q 是 否 否"_s}
        << QList<int>{2, 3} << QStringList{u"/x"_s, u"/quiet"_s} << QList<int>{2} << QStringList{u"x "_s};
    // A page that cannot be read no longer hides the rows after it.
    QTest::newRow("a failed page first")
        << QStringList{u"/dead x 是 否 否"_s, u"/x x 是 否 否"_s, u"/x x 是 否 否"_s} << QList<int>{1, 2, 3}
        << QStringList{u"/dead"_s, u"/x"_s, u"/x"_s} << QList<int>{2, 3} << QStringList{u"x "_s, u"x "_s};
    QTest::newRow("a failed page in the middle")
        << QStringList{u"/x x 是 否 否"_s, u"/silent x 是 否 否"_s, u"/x x 是 否 否"_s} << QList<int>{1, 2, 3}
        << QStringList{u"/x"_s, u"/silent"_s, u"/x"_s} << QList<int>{1, 3} << QStringList{u"x "_s, u"x "_s};
    QTest::newRow("a failed page last")
        << QStringList{u"/x x 是 否 否"_s, u"/price 价格 是 否 否"_s, u"/dead x 是 否 否"_s} << QList<int>{1, 2, 3}
        << QStringList{u"/x"_s, u"/price"_s, u"/dead"_s} << QList<int>{1, 2} << QStringList{u"x "_s, u"价格 "_s};
    QTest::newRow("an empty keywords cell is fetched and never hits")
        << QStringList{u"/x  是 否 否"_s} << QList<int>{1} << QStringList{u"/x"_s} << QList<int>{} << QStringList{};
    // The empty piece after the plus matches on its own: the row hits although "absent" is not on
    // the page, and found is just that piece's blank.
    QTest::newRow("a trailing plus hits with a lone blank")
        << QStringList{u"/quiet absent+ 是 否 否"_s} << QList<int>{1} << QStringList{u"/quiet"_s} << QList<int>{1}
        << QStringList{u" "_s};
    // Position 7 lies past the single row and 0 is below the 1-based range; both are skipped with
    // no request and no hit.
    QTest::newRow("positions beyond the table are skipped")
        << QStringList{u"/x x 是 否 否"_s} << QList<int>{1, 7, 0} << QStringList{u"/x"_s} << QList<int>{1}
        << QStringList{u"x "_s};
}

void TestMonitorPass::walk()
{
    QFETCH(QStringList, rows);
    QFETCH(QList<int>, monitored);
    QFETCH(QStringList, fetched);
    QFETCH(QList<int>, hits);
    QFETCH(QStringList, found);
    loadRows(rows);

    // Filled by the hooks while the pass runs and checked after finished.
    QList<PassHit> alerted;
    QList<int> redWhenAlerted;
    int ended = 0;
    MonitorPassHooks hooks;
    hooks.log = [this](const QString &head) { m_rig->log.AddLogEntry(head); };
    // The timeout is read for each row as it is fetched: the silent page gets 0 and, with the
    // clock just before a second boundary, gives up within milliseconds; the others never meet it.
    m_rig->fetcher.setClock([] { return qint64(1'700'000'000'995); });
    QStringList fetchOrder;
    // Mirrors the rows the pass will fetch, skipping invalid positions, so the timeout hook can
    // tell which row it is being asked about.
    for (int position : std::as_const(monitored)) {
        if (m_list->isValidPosition(position))
            fetchOrder.append(m_list->cell(position, CellUrl));
    }
    // Called once per fetched row, in order; row counts the calls, and past the end value() yields
    // an empty string, so the answer is 600.
    hooks.timeout = [this, fetchOrder, row = 0]() mutable {
        return qint16(fetchOrder.value(row++) == address(u"/silent"_s) ? 0 : 600);
    };
    // done() is called at once, so the walk never waits on the alerts in this test.
    hooks.hit = [&alerted, &redWhenAlerted, this](const PassHit &hit, AlertsDone done) {
        if (m_list->colour(hit.position) == RowRed) // the alerts come after the red mark
            redWhenAlerted.append(hit.position);
        alerted.append(hit);
        done();
    };
    hooks.ended = [&ended] { ++ended; };
    // Not deleted here: the pass goes away by itself after finishing.
    auto *pass = new MonitorPass(m_list.get(), &m_rig->fetcher, monitored, hooks);
    QSignalSpy finished(pass, &MonitorPass::finished);
    pass->start();
    QVERIFY(finished.wait(20000));
    if (QTest::currentTestFailed())
        return; // a check inside the hit hook failed
    // ended must run exactly once for a whole pass.
    QCOMPARE(ended, 1);
    QCOMPARE(requestedPaths(), fetched);

    QList<int> hitPositions;
    QStringList hitFound;
    for (const PassHit &hit : std::as_const(alerted)) {
        hitPositions.append(hit.position);
        hitFound.append(hit.found);
        // Each hit carries its own row's URL, popup and sms cells.
        QCOMPARE(hit.url, m_list->cell(hit.position, CellUrl));
        QCOMPARE(hit.popup, m_list->cell(hit.position, CellPopup));
        QCOMPARE(hit.sms, m_list->cell(hit.position, CellSms));
    }
    QCOMPARE(hitPositions, hits);
    // Every alerted row was already red when its hit hook ran.
    QCOMPARE(redWhenAlerted, hits);
    QCOMPARE(hitFound, found);
    // Rows that did not hit, whether failed, quiet or unmonitored, stay black.
    for (int p = 1; p <= m_list->count(); ++p)
        QCOMPARE(m_list->colour(p), hits.contains(p) ? RowRed : RowBlack);

    // The log in fetch order, newest on top: each hit's entry, each failed page's with its reason.
    QString expectedLog;
    // Index into found, advanced only at hit rows, so it follows their order.
    qsizetype hit = 0;
    for (int position : std::as_const(monitored)) {
        if (!m_list->isValidPosition(position))
            continue;
        const QString url = m_list->cell(position, CellUrl);
        const RowReport &report = m_list->report(position);
        // Failed rows count as read too; only their failure kind differs.
        QVERIFY(report.isRead());
        if (url == address(u"/dead"_s)) {
            QCOMPARE(report.failure.kind, FetchFailureKind::NoVisibleText);
            // prepend puts each later row's entry above the earlier ones.
            expectedLog.prepend(u"获取网页内容失败，请检查你的网络状态及程序配置。也有可能是网站原因。（网页中没有可见的文字）\r\n网址："_s
                                + url + u"\r\n"_s + Stamp);
        } else if (url == address(u"/silent"_s)) {
            QCOMPARE(report.failure.kind, FetchFailureKind::TimedOut);
            expectedLog.prepend(u"连接超时，请检查你的网络状态及程序配置。也有可能是网站原因。（超时未收到完整的网页）\r\n网址："_s
                                + url + u"\r\n"_s + Stamp);
        } else if (hits.contains(position)) {
            QVERIFY(!report.failed());
            QCOMPARE(report.found, found.at(hit++));
            expectedLog.prepend(u"发现关键词："_s + report.found + u"\r\n网址："_s + url + u"\r\n时间："_s + Stamp);
        } else {
            QVERIFY(!report.failed());
            QCOMPARE(report.found, QString());
        }
    }
    QCOMPARE(m_rig->log.text(), expectedLog);
}

void TestMonitorPass::failureLoggedOncePerOutage()
{
    // A day offline must not flood the log: a row writes its failure entry when it starts failing
    // (once the update check lets it), a short entry when it reads again, and nothing in between.
    loadRows({u"/flaky x 是 否 否"_s, u"/x x 是 否 否"_s});
    // Routed after loadRows, which only builds cell text; the empty page fails as having no
    // visible text.
    m_rig->server.route("/flaky", TestResponse::html(""));
    bool armed = true;
    // While armed is true, the failing row writes no log entry yet.
    m_rig->fetcher.setUpdateCheckArmed([&armed] { return armed; });
    // Returned by the now hook; the row's report must take this time as its when.
    const QDateTime reportTime(QDate(2026, 12, 13), QTime(9, 30, 0));
    // Runs one full pass over both rows with fresh hooks and returns whether finished came within
    // 20 s.
    const auto pass = [&] {
        MonitorPassHooks hooks;
        hooks.log = [this](const QString &head) { m_rig->log.AddLogEntry(head); };
        hooks.hit = [](const PassHit &, AlertsDone done) { done(); };
        hooks.now = [reportTime] { return reportTime; };
        auto *walk = new MonitorPass(m_list.get(), &m_rig->fetcher, {1, 2}, hooks);
        QSignalSpy finished(walk, &MonitorPass::finished);
        walk->start();
        return finished.wait(20000);
    };
    const QString failure = u"获取网页内容失败，请检查你的网络状态及程序配置。也有可能是网站原因。（网页中没有可见的文字）\r\n网址："_s
                            + address(u"/flaky"_s) + u"\r\n"_s + Stamp;
    const QString hit = u"发现关键词：x \r\n网址："_s + address(u"/x"_s) + u"\r\n时间："_s + Stamp;

    QVERIFY(pass()); // the update check is armed: no entry yet, and the row still owes one
    QCOMPARE(m_rig->log.text(), hit);
    QVERIFY(m_list->report(1).failed());
    QVERIFY(!m_list->report(1).failureLogged);
    QCOMPARE(m_list->report(1).when, reportTime);
    // From here the failure may be logged: the first of the next passes logs it, and the rest add
    // nothing for row 1.
    armed = false;
    for (int i = 0; i < 20; ++i)
        QVERIFY(pass());
    // The 21 hit entries are the first pass's plus one from each of the twenty.
    QCOMPARE(m_rig->log.entryCount(), 1 + 21); // one failure entry, one hit entry per pass
    QCOMPARE(m_rig->log.text().count(address(u"/flaky"_s)), 1);
    // Newest on top: the bottom entry is the first pass's hit, with the second pass's failure
    // right above it.
    QVERIFY(m_rig->log.text().endsWith(failure + hit));

    m_rig->server.route("/flaky", TestResponse::html("<p>back</p>"));
    QVERIFY(pass());
    // Row 1 is fetched before row 2, so the recovery entry sits just below the hit of the same
    // pass.
    QVERIFY(m_rig->log.text().startsWith(hit + u"网页恢复读取\r\n网址："_s + address(u"/flaky"_s) + u"\r\n"_s + Stamp));
    QVERIFY(!m_list->report(1).failed());
    QVERIFY(pass());
    // Only the failure and recovery entries name /flaky; a second healthy pass adds nothing for
    // it.
    QCOMPARE(m_rig->log.text().count(address(u"/flaky"_s)), 2);

    // The next outage is named again.
    m_rig->server.route("/flaky", TestResponse::html(""));
    QVERIFY(pass());
    QVERIFY(m_rig->log.text().startsWith(hit + failure));
}

void TestMonitorPass::alertsHoldTheWalk()
{
    // The walk goes on only when the alerts say they are done, once, whoever calls late.
    loadRows({u"/x x 是 否 是"_s, u"/x x 是 否 是"_s});
    QList<AlertsDone> pending;
    int ended = 0;
    MonitorPassHooks hooks;
    hooks.log = [this](const QString &head) { m_rig->log.AddLogEntry(head); };
    // Keeps each done callback without calling it, so the walk stalls after every hit.
    hooks.hit = [&pending](const PassHit &, AlertsDone done) { pending.append(std::move(done)); };
    hooks.ended = [&ended] { ++ended; };
    QPointer<MonitorPass> pass = new MonitorPass(m_list.get(), &m_rig->fetcher, {1, 2}, hooks);
    pass->start();
    QTRY_COMPARE_WITH_TIMEOUT(pending.size(), 1, 20000);
    // Gives any fetch of row 2 that started too early a chance to reach the server.
    QCoreApplication::processEvents();
    QCOMPARE(requestedPaths(), QStringList{u"/x"_s}); // row 2 waits for row 1's alerts
    pending.at(0)();
    pending.at(0)(); // a second call moves nothing
    // Only the first done call let row 2 be fetched and hit.
    QTRY_COMPARE_WITH_TIMEOUT(pending.size(), 2, 20000);
    pending.at(0)(); // nor does a late call for the hit before
    QCOMPARE(ended, 0);
    pending.at(1)();
    // ended runs inside the last done call, before that call returns.
    QCOMPARE(ended, 1);
    // The pass deletes itself later, and QPointer turns null then.
    QTRY_VERIFY(pass.isNull());
    pending.at(1)(); // the pass is gone: nothing happens
    QCOMPARE(requestedPaths(), (QStringList{u"/x"_s, u"/x"_s}));
}

void TestMonitorPass::cancelDropsTheFetchInFlight()
{
    // /silent never answers and no timeout hook is set, so row 1's fetch is still open when cancel
    // comes.
    loadRows({u"/silent x 是 否 否"_s, u"/x x 是 否 否"_s});
    int ended = 0;
    MonitorPassHooks hooks;
    hooks.log = [this](const QString &head) { m_rig->log.AddLogEntry(head); };
    hooks.ended = [&ended] { ++ended; };
    QPointer<MonitorPass> pass = new MonitorPass(m_list.get(), &m_rig->fetcher, {1, 2}, hooks);
    QSignalSpy finished(pass.data(), &MonitorPass::finished);
    QSignalSpy requests(&m_rig->server, &TestHttpServer::requestReceived);
    pass->start();
    // Waits until the server has received row 1's request.
    QVERIFY(requests.wait());
    pass->cancel();
    // finished is emitted within cancel itself.
    QCOMPARE(finished.size(), 1);
    QTRY_VERIFY(pass.isNull());
    // Cancelling calls no ended hook, never fetches row 2 and writes no log entry.
    QCOMPARE(ended, 0);
    QCOMPARE(requestedPaths(), QStringList{u"/silent"_s});
    QVERIFY(m_rig->log.isEmpty());
}

QTEST_GUILESS_MAIN(TestMonitorPass)
#include "tst_monitor_pass.moc"
