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

const QString Stamp = u"2011-10-20 14:03:05\r\n\r\n"_s;

} // namespace

class TestMonitorPass : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void walk_data();
    void walk();
    void cancelDropsTheFetchInFlight();

private:
    // Lines of the watch list: "<path> <keywords cell> <popup> <sound> <sms>".
    void loadRows(const QStringList &rows);
    QString address(const QString &path) const { return m_rig->server.url(path); }
    QStringList requestedPaths() const;

    std::unique_ptr<FetchRig> m_rig;
    std::unique_ptr<WatchList> m_list;
};

void TestMonitorPass::init()
{
    m_rig = std::make_unique<FetchRig>();
    QVERIFY(m_rig->listening);
    m_rig->server.route("/price", TestResponse::html("<p>价格上调</p>"));
    m_rig->server.route("/quiet", TestResponse::html("<p>nothing new</p>"));
    m_rig->server.route("/x", TestResponse::html("<p>x marks</p>"));
    m_rig->server.route("/dead", TestResponse::html("")); // read, but nothing to show
    TestResponse silent;
    silent.silent = true;
    m_rig->server.route("/silent", silent);

    m_list = std::make_unique<WatchList>();
}

void TestMonitorPass::cleanup()
{
    m_list.reset();
    m_rig.reset();
}

void TestMonitorPass::loadRows(const QStringList &rows)
{
    QStringList lines;
    for (const QString &row : rows) {
        QStringList parts = row.split(u' ');
        parts[0] = address(parts[0]);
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
    QTest::addColumn<QList<int>>("monitored");
    QTest::addColumn<QStringList>("fetched");
    QTest::addColumn<QList<int>>("hits");    // positions handed to the alerts, in order
    QTest::addColumn<QStringList>("found"); // their found keywords

    QTest::newRow("hits logged, painted and alerted in row order")
        << QStringList{u"/price 价格+上调 是 否 否"_s, u"/quiet 价格 是 是 是"_s, u"/x x 否 否 是"_s}
        << QList<int>{1, 2, 3} << QStringList{u"/price"_s, u"/quiet"_s, u"/x"_s} << QList<int>{1, 3}
        << QStringList{u"价格 上调 "_s, u"x "_s};
    QTest::newRow("only the monitored rows are walked")
        << QStringList{u"/price 价格 是 否 否"_s, u"/x x 是 否 否"_s, u"/quiet q 是 否 否"_s}
        << QList<int>{2, 3} << QStringList{u"/x"_s, u"/quiet"_s} << QList<int>{2} << QStringList{u"x "_s};
    QTest::newRow("a failed page ends the pass")
        << QStringList{u"/dead x 是 否 否"_s, u"/x x 是 否 否"_s, u"/x x 是 否 否"_s}
        << QList<int>{1, 2, 3} << QStringList{u"/dead"_s} << QList<int>{} << QStringList{};
    QTest::newRow("a failure after a hit keeps the hit")
        << QStringList{u"/x x 是 否 否"_s, u"/dead x 是 否 否"_s, u"/x x 是 否 否"_s}
        << QList<int>{1, 2, 3} << QStringList{u"/x"_s, u"/dead"_s} << QList<int>{1} << QStringList{u"x "_s};
    QTest::newRow("an empty keywords cell is fetched and never hits")
        << QStringList{u"/x  是 否 否"_s} << QList<int>{1} << QStringList{u"/x"_s} << QList<int>{} << QStringList{};
    QTest::newRow("a trailing plus hits with a lone blank")
        << QStringList{u"/quiet absent+ 是 否 否"_s} << QList<int>{1} << QStringList{u"/quiet"_s} << QList<int>{1}
        << QStringList{u" "_s};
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

    QList<PassHit> alerted;
    int ended = 0;
    MonitorPassHooks hooks;
    hooks.log = [this](const QString &head) { m_rig->log.AddLogEntry(head); };
    hooks.timeout = [] { return qint16(6); };
    hooks.hit = [&alerted, this](const PassHit &hit) -> PendingMail * {
        [&] { QCOMPARE(m_list->colour(hit.position), RowRed); }(); // the alerts come after the red mark
        alerted.append(hit);
        return nullptr;
    };
    hooks.ended = [&ended] { ++ended; };
    auto *pass = new MonitorPass(m_list.get(), &m_rig->fetcher, monitored, hooks);
    QSignalSpy finished(pass, &MonitorPass::finished);
    pass->start();
    QVERIFY(finished.wait(20000));
    if (QTest::currentTestFailed())
        return; // a check inside the hit hook failed
    QCOMPARE(ended, 1);
    QCOMPARE(requestedPaths(), fetched);

    QList<int> hitPositions;
    QStringList hitFound;
    QString expectedLog;
    for (const PassHit &hit : std::as_const(alerted)) {
        hitPositions.append(hit.position);
        hitFound.append(hit.found);
        QCOMPARE(hit.url, m_list->cell(hit.position, CellUrl));
        QCOMPARE(hit.popup, m_list->cell(hit.position, CellPopup));
        QCOMPARE(hit.sms, m_list->cell(hit.position, CellSms));
        expectedLog.prepend(u"发现关键词："_s + hit.found + u"\r\n网址："_s + hit.url + u"\r\n时间："_s + Stamp);
    }
    QCOMPARE(hitPositions, hits);
    QCOMPARE(hitFound, found);
    for (int p = 1; p <= m_list->count(); ++p)
        QCOMPARE(m_list->colour(p), hits.contains(p) ? RowRed : RowBlack);
    if (fetched.constLast() == u"/dead"_s) {
        expectedLog.prepend(u"获取网页内容失败，请检查你的网络状态及程序配置。也有可能是网站原因。\r\n网址："_s
                            + address(u"/dead"_s) + u"\r\n"_s + Stamp);
    }
    QCOMPARE(m_rig->log.text(), expectedLog);
}

void TestMonitorPass::cancelDropsTheFetchInFlight()
{
    loadRows({u"/silent x 是 否 否"_s, u"/x x 是 否 否"_s});
    int ended = 0;
    MonitorPassHooks hooks;
    hooks.log = [this](const QString &head) { m_rig->log.AddLogEntry(head); };
    hooks.ended = [&ended] { ++ended; };
    QPointer<MonitorPass> pass = new MonitorPass(m_list.get(), &m_rig->fetcher, {1, 2}, hooks);
    QSignalSpy finished(pass.data(), &MonitorPass::finished);
    QSignalSpy requests(&m_rig->server, &TestHttpServer::requestReceived);
    pass->start();
    QVERIFY(requests.wait());
    pass->cancel();
    QCOMPARE(finished.size(), 1);
    QTRY_VERIFY(pass.isNull());
    QCOMPARE(ended, 0);
    QCOMPARE(requestedPaths(), QStringList{u"/silent"_s});
    QVERIFY(m_rig->log.isEmpty());
}

QTEST_GUILESS_MAIN(TestMonitorPass)
#include "tst_monitor_pass.moc"
