// Monitoring passes over rows with conditions, against local pages: the region searched, the
// number compared, hits only when something appears or disappears (kept across a restart in
// the memory file), failures of the region and the number, and the notice of a row that keeps
// failing.
#include "app/log_store.h"
#include "app/row_memory_file.h"
#include "engine/monitor_pass.h"
#include "engine/page_fetcher.h"
#include "engine/watch_list.h"
#include "support/fetch_rig.h"
#include "support/http_server.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// The time text that follows "时间：" in every log entry of these tests; each entry ends with a blank
// line after it.
const QString Stamp = u"2011-10-20 14:03:05\r\n\r\n"_s;

// The nav menu carries 价格, 到货 and SOLD OUT outside div.item, so a region can leave them out. The
// price goes into span.price; an empty price leaves that span empty.
QByteArray shopPage(const QByteArray &price)
{
    return "<nav>首页 价格 到货 SOLD OUT</nav><div class=\"item\"><span class=\"name\">手机</span>"
           "<span class=\"price\">" + price + "</span></div>";
}

} // namespace

class TestConditionsPass : public QObject
{
    Q_OBJECT
private slots:
    // Builds a fresh server, list and memory file for each test. load() returns an empty text when
    // it succeeds on the new, empty folder.
    void init();
    void cleanup();
    void priceDropsOnceAcrossARestart();
    void keywordsInRegion_data();
    void keywordsInRegion();
    void keywordGoneAndBack();
    void failures_data();
    void failures();
    void outageToldOnceAndOnRecovery();

private:
    // One pass over row 1; what the alerts got.
    QList<PassHit> pass();
    // Loads a list holding only row 1, which watches the local page at path. The keywords are
    // joined with '+', as in the data rows.
    void setRow(const QString &path, const QString &keywords);
    QString address(const QString &path) const { return m_rig->server.url(path); }

    std::unique_ptr<FetchRig> m_rig;
    std::unique_ptr<WatchList> m_list;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<RowMemoryFile> m_memory;
    // Returned by the conditions hook for every row, whatever its key.
    RowConditions m_conditions;
    // Collects each outage notice that a pass reports.
    QList<OutageNotice> m_outages;
};

void TestConditionsPass::init()
{
    m_rig = std::make_unique<FetchRig>();
    QVERIFY(m_rig->listening);
    m_list = std::make_unique<WatchList>();
    m_dir = std::make_unique<QTemporaryDir>();
    m_memory = std::make_unique<RowMemoryFile>(RowMemoryFile::InProgramFolder(m_dir->path()));
    QCOMPARE(m_memory->load(), QString());
    m_conditions = {};
    m_outages.clear();
}

// Releases the objects in reverse of their creation. m_dir stays until the next init replaces it.
void TestConditionsPass::cleanup()
{
    m_memory.reset();
    m_list.reset();
    m_rig.reset();
}

void TestConditionsPass::setRow(const QString &path, const QString &keywords)
{
    m_list->LoadWatchEntries({u"1 是 监控中 "_s + address(path) + u' ' + keywords + u" 否 否 否"_s});
}

// The hit hook records the hit and calls done() at once, so a pass never waits on alerts. recall
// and remember go through the memory file, so what a pass learns about a row carries over to the
// next pass. If the walk does not finish within AnswerWaitMs, a hit with position -1 is added,
// which makes the hit count checks fail.
QList<PassHit> TestConditionsPass::pass()
{
    QList<PassHit> hits;
    MonitorPassHooks hooks;
    hooks.log = [this](const QString &head) { m_rig->log.AddLogEntry(head); };
    hooks.hit = [&hits](const PassHit &hit, AlertsDone done) {
        hits.append(hit);
        done();
    };
    hooks.conditions = [this](const QString &) { return m_conditions; };
    hooks.recall = [this](const QString &key) { return m_memory->recall(key); };
    hooks.remember = [this](const QString &key, const RowMemory &memory) { m_memory->remember(key, memory); };
    hooks.outage = [this](const OutageNotice &notice) { m_outages.append(notice); };
    // Walks only position 1.
    auto *walk = new MonitorPass(m_list.get(), &m_rig->fetcher, {1}, hooks);
    QSignalSpy finished(walk, &MonitorPass::finished);
    walk->start();
    if (!finished.wait(AnswerWaitMs)) {
        PassHit never; // the walk never ended
        never.position = -1;
        hits.append(never);
    }
    return hits;
}

// Traced against "< 1300": 1399 is not below; 1299 is, and it becomes true, so there is a hit.
// 1250 is still below, so no hit. The empty price fails with NoNumber and leaves the state alone,
// so 1280 gives no hit. After the restart, 1290 gives no hit, because the state came back from the
// file. 1300 is not below, so the condition turns false, and 1200 brings a second hit.
void TestConditionsPass::priceDropsOnceAcrossARestart()
{
    // The menu says 价格 and 到货 on every page; only the price counts.
    setRow(u"/shop"_s, QString());
    m_conditions.region = u".price"_s;
    m_conditions.number = {NumberOp::Less, 1300};
    m_conditions.when = AlertTiming::Appears;
    const QList<QPair<QByteArray, bool>> reads{
        {"¥1,399", false}, {"¥1,299", true}, {"¥1,250", false}, {"", false} /* no price: a failure */,
        {"¥1,280", false}, {"restart", false}, {"¥1,290", false}, {"¥1,300", false}, {"¥1,200", true}};
    for (qsizetype i = 0; i < reads.size(); ++i) {
        const QByteArray &price = reads.at(i).first;
        // The object is replaced by a new one reading the same folder. The later reads show
        // whether the state survived.
        if (price == "restart") {
            // The program ends and starts again: the memory comes back from its file.
            m_memory = std::make_unique<RowMemoryFile>(RowMemoryFile::InProgramFolder(m_dir->path()));
            QCOMPARE(m_memory->load(), QString());
            continue;
        }
        m_rig->server.route("/shop", TestResponse::html(shopPage(price)));
        const QList<PassHit> hits = pass();
        QVERIFY2(hits.size() == (reads.at(i).second ? 1 : 0), qPrintable(u"read %1"_s.arg(i)));
        if (price.isEmpty()) {
            QCOMPARE(m_list->report(1).failure.kind, FetchFailureKind::NoNumber);
        } else {
            QVERIFY(!m_list->report(1).failed());
            QCOMPARE(m_list->report(1).number, QString::fromUtf8(price));
        }
        if (!hits.isEmpty()) {
            QCOMPARE(hits.at(0).number, QString::fromUtf8(price));
            QVERIFY(!hits.at(0).gone);
        }
    }
    // The hit's entry shows the number and the condition.
    QVERIFY(m_rig->log.text().startsWith(u"数值：¥1,200（< 1300）\r\n网址："_s + address(u"/shop"_s) + u"\r\n时间："_s + Stamp));
    // Exactly two entries, one for each hit: the failed read adds no number entry.
    QCOMPARE(m_rig->log.text().count(u"数值："_s), 2);
}

void TestConditionsPass::keywordsInRegion_data()
{
    // found lists the matched keywords in keyword order, each followed by a space. An empty found
    // means no hit.
    QTest::addColumn<QString>("region");
    QTest::addColumn<bool>("ignoreCase");
    QTest::addColumn<QString>("keywords");
    QTest::addColumn<QString>("found");

    // Without a region the nav menu counts, so both menu words are found.
    QTest::newRow("the whole page finds the menu") << QString() << false << u"到货+价格"_s << u"到货 价格 "_s;
    // Inside .item only 手机 appears; the menu words are not found.
    QTest::newRow("the region leaves the menu out") << u".item"_s << false << u"到货+价格+手机"_s << u"手机 "_s;
    // The page says "SOLD OUT"; with case counting, "sold out" does not match.
    QTest::newRow("case counts") << QString() << false << u"sold out"_s << QString();
    // With case ignored, both keywords match, and found reports them as written in the row, not as
    // they appear on the page.
    QTest::newRow("case ignored, reported as written") << QString() << true << u"sold out+Sold"_s << u"sold out Sold "_s;
    // Full-width letters do not match the page's ASCII "SOLD", even with case ignored.
    QTest::newRow("full-width case ignored") << QString() << true << u"ｓｏｌｄ"_s << QString();
}

void TestConditionsPass::keywordsInRegion()
{
    QFETCH(QString, region);
    QFETCH(bool, ignoreCase);
    QFETCH(QString, keywords);
    QFETCH(QString, found);
    m_rig->server.route("/shop", TestResponse::html(shopPage("¥1,299")));
    setRow(u"/shop"_s, keywords);
    m_conditions.region = region;
    m_conditions.ignoreCase = ignoreCase;
    const QList<PassHit> hits = pass();
    QCOMPARE(hits.size(), found.isEmpty() ? 0 : 1);
    if (!found.isEmpty()) {
        QCOMPARE(hits.at(0).found, found);
        QVERIFY(m_rig->log.text().startsWith(u"发现关键词："_s + found + u"\r\n网址："_s));
    }
}

// With Disappears, a keyword hits when it leaves the page: 到货 on read 2. The failed read neither
// ends nor resets the state. On read 5, 预售 is gone and hits, while 到货 coming back gives no alert.
void TestConditionsPass::keywordGoneAndBack()
{
    setRow(u"/stock"_s, u"到货+预售"_s);
    m_conditions.when = AlertTiming::Disappears;
    const QList<QPair<QByteArray, QString>> reads{
        {"<p>到货 预售</p>", {}}, {"<p>到货 预售</p>", {}}, {"<p>预售</p>", u"到货 "_s},
        {"<p>预售</p>", {}}, {"", {}} /* a failed read */, {"<p>到货</p>", u"预售 "_s}, {"<p>到货</p>", {}}};
    for (qsizetype i = 0; i < reads.size(); ++i) {
        m_rig->server.route("/stock", TestResponse::html(reads.at(i).first));
        const QList<PassHit> hits = pass();
        const QString expected = reads.at(i).second;
        QVERIFY2(hits.size() == (expected.isEmpty() ? 0 : 1), qPrintable(u"read %1"_s.arg(i)));
        if (!expected.isEmpty()) {
            QCOMPARE(hits.at(0).found, expected);
            QVERIFY(hits.at(0).gone);
            QVERIFY(m_rig->log.text().startsWith(u"关键词消失："_s + expected + u"\r\n网址："_s));
        }
    }
}

void TestConditionsPass::failures_data()
{
    QTest::addColumn<QString>("region");
    QTest::addColumn<QString>("number");
    // The failure kind is stored as an int so the column can hold it.
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("words");

    QTest::newRow("region not found") << u".missing"_s << QString() << int(FetchFailureKind::RegionNotFound)
                                      << u"区域未找到：.missing"_s;
    QTest::newRow("unreadable selector") << u"div["_s << QString() << int(FetchFailureKind::BadSelector)
                                         << u"区域选择器无效：div["_s;
    // .name holds 手机 and no digits, so the "<5" condition finds no number.
    QTest::newRow("no number in the region") << u".name"_s << u"<5"_s << int(FetchFailureKind::NoNumber)
                                             << u"没有找到数值"_s;
}

void TestConditionsPass::failures()
{
    QFETCH(QString, region);
    QFETCH(QString, number);
    QFETCH(int, kind);
    QFETCH(QString, words);
    m_rig->server.route("/shop", TestResponse::html(shopPage("¥1,299")));
    setRow(u"/shop"_s, u"手机"_s);
    m_conditions.region = region;
    // Assumes "<5" parses; the dereference relies on that.
    if (!number.isEmpty())
        m_conditions.number = *ParseNumberCondition(number);
    // Three failing passes in a row, and none of them hits.
    for (int k = 0; k < 3; ++k)
        QVERIFY(pass().isEmpty());
    QCOMPARE(int(m_list->report(1).failure.kind), kind);
    QCOMPARE(FailureWords(m_list->report(1).failure), words);
    // Logged once for the outage, with the reason.
    QCOMPARE(m_rig->log.entryCount(), 1);
    QVERIFY(m_rig->log.text().contains(u"（"_s + words + u"）"_s));
}

// Traced: the first two failures give no notice and the third gives notice 1. Further failures add
// nothing. The first good read gives notice 2, a recovery. The outage count then starts over: two
// failures add nothing and the third gives notice 3.
void TestConditionsPass::outageToldOnceAndOnRecovery()
{
    setRow(u"/flaky"_s, u"x"_s);
    const QList<QPair<QByteArray, int>> reads{{"", 0}, {"", 0}, {"", 1}, {"", 1}, {"", 1}, {"<p>x</p>", 2},
                                              {"<p>x</p>", 2}, {"", 2}, {"", 2}, {"", 3}};
    for (qsizetype i = 0; i < reads.size(); ++i) {
        m_rig->server.route("/flaky", TestResponse::html(reads.at(i).first));
        pass();
        QVERIFY2(m_outages.size() == reads.at(i).second, qPrintable(u"read %1"_s.arg(i)));
    }
    QCOMPARE(m_outages.at(0).position, 1);
    QCOMPARE(m_outages.at(0).url, address(u"/flaky"_s));
    // An empty page fails as NoVisibleText.
    QCOMPARE(m_outages.at(0).failure.kind, FetchFailureKind::NoVisibleText);
    QVERIFY(!m_outages.at(1).failure.isFailure()); // it reads again
    QVERIFY(m_outages.at(2).failure.isFailure());
}

QTEST_GUILESS_MAIN(TestConditionsPass)
#include "tst_conditions_pass.moc"
