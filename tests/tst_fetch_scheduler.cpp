/*
 * Drives FetchScheduler with a start callback that records each start and keeps the Done callback
 * it is given, so the test decides when each fetch ends. The table cases give a list of row hosts
 * and a limit, the order in which running fetches end, and the start order expected after run and
 * after each completion. The callback also notes any two rows of one host running together and any
 * moment with more rows running than the limit. A further case ends each fetch from inside its
 * start, and HostKey is checked for which addresses count as one host.
 */
#include "engine/fetch_scheduler.h"

#include <QHash>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

using Steps = QList<QList<int>>;

class TestFetchScheduler : public QObject
{
    Q_OBJECT
private slots:
    void order_data();
    void order();
    void reportsFromInsideItsStart();
    void hostKey_data();
    void hostKey();
};

void TestFetchScheduler::order_data()
{
    QTest::addColumn<QStringList>("hosts");
    QTest::addColumn<int>("maxAtOnce");
    QTest::addColumn<QList<int>>("completions"); // which running fetch ends next
    QTest::addColumn<Steps>("started");          // fetches started so far, in start order: after run, after each completion

    QTest::newRow("one host: one at a time, in order")
        << QStringList{u"a"_s, u"a"_s, u"a"_s} << 4 << QList<int>{0, 1, 2}
        << Steps{{0}, {0, 1}, {0, 1, 2}, {0, 1, 2}};
    QTest::newRow("different hosts side by side")
        << QStringList{u"a"_s, u"b"_s, u"c"_s} << 4 << QList<int>{2, 0, 1}
        << Steps{{0, 1, 2}, {0, 1, 2}, {0, 1, 2}, {0, 1, 2}};
    // Limit 2: rows 0 and 1 start; ending 1 starts 2, and ending 0 starts 3.
    QTest::newRow("no more than the limit in all")
        << QStringList{u"a"_s, u"b"_s, u"c"_s, u"d"_s} << 2 << QList<int>{1, 0, 3, 2}
        << Steps{{0, 1}, {0, 1, 2}, {0, 1, 2, 3}, {0, 1, 2, 3}, {0, 1, 2, 3}};
    // Rows 0 and 2 start at once while rows 1 and 3 wait for host a; ending 2 starts nothing,
    // ending 0 starts 1, and ending 1 starts 3.
    QTest::newRow("a row of a busy host is passed by")
        << QStringList{u"a"_s, u"a"_s, u"b"_s, u"a"_s} << 4 << QList<int>{2, 0, 1, 3}
        << Steps{{0, 2}, {0, 2}, {0, 2, 1}, {0, 2, 1, 3}, {0, 2, 1, 3}};
    // With room for one fetch, ending row 0 starts row 1 even though it is host a again, since it
    // is the first waiting row.
    QTest::newRow("a freed place goes to the first row that may run")
        << QStringList{u"a"_s, u"a"_s, u"b"_s, u"b"_s} << 1 << QList<int>{0, 1, 2, 3}
        << Steps{{0}, {0, 1}, {0, 1, 2}, {0, 1, 2, 3}, {0, 1, 2, 3}};
    // An empty list starts nothing, yet finished must still come once.
    QTest::newRow("nothing to fetch") << QStringList{} << 4 << QList<int>{} << Steps{{}};
}

void TestFetchScheduler::order()
{
    QFETCH(QStringList, hosts);
    QFETCH(int, maxAtOnce);
    QFETCH(QList<int>, completions);
    QFETCH(Steps, started);

    QList<int> starts;
    QHash<int, FetchScheduler::Done> running;
    QString overlap;
    // Calling a kept Done later stands for that fetch ending, with a result and an empty error.
    FetchScheduler scheduler(hosts, maxAtOnce, [&](int index, FetchScheduler::Done done) {
        for (auto it = running.cbegin(); it != running.cend(); ++it) {
            if (hosts.at(it.key()) == hosts.at(index))
                overlap = u"%1 started while %2 of the same host runs"_s.arg(index).arg(it.key());
        }
        starts.append(index);
        running.insert(index, std::move(done));
        if (running.size() > maxAtOnce)
            overlap = u"%1 running at once"_s.arg(running.size());
    });
    QSignalSpy fetched(&scheduler, &FetchScheduler::fetched);
    QSignalSpy finished(&scheduler, &FetchScheduler::finished);

    scheduler.run();
    QCOMPARE(starts, started.at(0));
    for (qsizetype step = 0; step < completions.size(); ++step) {
        const int index = completions.at(step);
        QVERIFY2(running.contains(index), "completes a fetch that is not running");
        // finished must not come while any fetch is still held.
        QCOMPARE(finished.size(), 0);
        // take removes the row before Done is called, so a row the scheduler starts from inside
        // this call is not counted against a fetch that has already ended.
        running.take(index)(u"result %1"_s.arg(index), QString());
        QCOMPARE(fetched.size(), step + 1);
        QCOMPARE(fetched.constLast().at(0).toInt(), index);
        QCOMPARE(fetched.constLast().at(1).toString(), u"result %1"_s.arg(index));
        QCOMPARE(starts, started.at(step + 1));
    }
    QVERIFY2(overlap.isEmpty(), qPrintable(overlap));
    QVERIFY(running.isEmpty());
    QCOMPARE(finished.size(), 1);
}

// A fetch that ends before its start returns (an address refused at once) neither recurses without
// end nor loses a row.
void TestFetchScheduler::reportsFromInsideItsStart()
{
    const QStringList hosts{u"a"_s, u"a"_s, u"b"_s, u"a"_s, u"c"_s};
    QList<int> starts;
    // Limit 2 with three rows of host a: each fetch ends before its start returns, so the next row
    // of that host may start at once and all five start in order.
    FetchScheduler scheduler(hosts, 2, [&](int index, FetchScheduler::Done done) {
        starts.append(index);
        done(u"超时"_s, u"refused"_s);
    });
    QSignalSpy fetched(&scheduler, &FetchScheduler::fetched);
    QSignalSpy finished(&scheduler, &FetchScheduler::finished);
    scheduler.run();
    QCOMPARE(starts, (QList<int>{0, 1, 2, 3, 4}));
    QCOMPARE(fetched.size(), 5);
    // fetched's third argument carries the error that was passed to Done.
    QCOMPARE(fetched.at(0).at(2).toString(), u"refused"_s);
    QCOMPARE(finished.size(), 1);
    QCOMPARE(scheduler.running(), 0);
}

void TestFetchScheduler::hostKey_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<bool>("same");
    // Scheme, port and letter case are ignored, so these two addresses share one host.
    QTest::newRow("port and scheme do not count")
        << u"http://Example.COM:8080/a"_s << u"https://example.com/b?x=1"_s << true;
    QTest::newRow("other host") << u"http://example.com/"_s << u"http://www.example.com/"_s << false;
    // The second argument of HostKey is the row index; with it, rows without a host get keys of
    // their own and never wait for each other.
    QTest::newRow("no host: each its own") << u"not an address"_s << u"not an address"_s << false;
    QTest::newRow("empty: each its own") << QString() << QString() << false;
}

void TestFetchScheduler::hostKey()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(bool, same);
    QCOMPARE(FetchScheduler::HostKey(first, 0) == FetchScheduler::HostKey(second, 1), same);
}

QTEST_GUILESS_MAIN(TestFetchScheduler)
#include "tst_fetch_scheduler.moc"
