/*
 * Tests PageFetcher, which downloads a page, turns it into visible text and reports which of the
 * given keywords that text contains. init() builds a fresh FetchRig for each test function,
 * holding a local HTTP server, the fetcher and its log, and cleanup() destroys it, so routes,
 * recorded requests and log entries never carry over between test functions. Each test routes
 * paths on the server, runs the fetch helper and compares its result. The result is either the
 * found keywords, each followed by a space, or the bare Timeout word when the fetch failed. A
 * failure also adds one log entry: a head, the reason in full-width brackets, the address and the
 * rig's fixed stamp.
 */
#include "app/log_store.h"
#include "engine/page_fetcher.h"
#include "support/checked.h"
#include "support/http_server.h"
#include "support/fetch_rig.h"
#include "support/file_bytes.h"

#include <QDir>
#include <QNetworkAccessManager>
#include <QProcess>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Result of every failed fetch. A hit never equals it, because a hit always ends with a space (see
// the last keywords row).
const QString Timeout = u"超时"_s;
// Log head for a fetch that the deadline ended, as silentServerTimesOut expects.
const QString TimeoutHead = u"连接超时，请检查你的网络状态及程序配置。也有可能是网站原因。"_s;
// Log head for every other failure the tests check: refused connections, bad addresses, pages
// without text, undecodable bodies and untrusted certificates.
const QString EmptyHead = u"获取网页内容失败，请检查你的网络状态及程序配置。也有可能是网站原因。"_s;

// GB18030 is a superset of GBK. It gives the fetcher bytes that are not UTF-8 and that carry no
// charset of their own.
QByteArray gbk(const QString &text)
{
    QStringEncoder encoder("GB18030");
    return encoder.encode(text);
}

using Routes = QList<QPair<QByteArray, TestResponse>>;

// Takes the response by value and returns it with one more header line. Existing headers are kept,
// so Content-Encoding can be added to an html() response.
TestResponse withHeader(TestResponse response, const QByteArray &name, const QByteArray &value)
{
    response.headers.append(qMakePair(name, value));
    return response;
}

} // namespace

class TestPageFetcher : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void cacheBuster_data();
    void cacheBuster();
    void cacheBusterSequence();
    void deadline_data();
    void deadline();

    void keywords_data();
    void keywords();
    void requestShape();
    void requestHeaders_data();
    void requestHeaders();
    void pages_data();
    void pages();
    void failures_data();
    void failures();
    void silentServerTimesOut();
    void noFailureEntryWhileUpdateCheckArmed();
    void abortedFetchStaysQuiet();
    void severalAtOnce();
    void https();

private:
    // Rebuilt by init() and dropped by cleanup() around every test function. https() also uses its
    // network and log for a second fetcher.
    std::unique_ptr<FetchRig> m_rig;
};

void TestPageFetcher::init()
{
    m_rig = std::make_unique<FetchRig>();
    // If the rig's server failed to listen, every later fetch would fail for the wrong reason, so
    // the test stops here.
    QVERIFY(m_rig->listening);
}

void TestPageFetcher::cleanup()
{
    m_rig.reset();
}

void TestPageFetcher::cacheBuster_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("expected");
    // r=<n> is appended to an existing query with &. Nothing is put before it when the query is
    // empty or already ends in &. It always goes before the fragment, so the '?' inside '#x?y' in
    // the last row stays fragment text.
    QTest::newRow("plain") << u"http://a/b"_s << u"http://a/b?r=7"_s;
    QTest::newRow("existing query") << u"http://a/b?id=3"_s << u"http://a/b?id=3&r=7"_s;
    QTest::newRow("empty query") << u"http://a/b?"_s << u"http://a/b?r=7"_s;
    QTest::newRow("query ends with &") << u"http://a/b?x=1&"_s << u"http://a/b?x=1&r=7"_s;
    QTest::newRow("fragment") << u"http://a/b#top"_s << u"http://a/b?r=7#top"_s;
    QTest::newRow("query and fragment") << u"http://a/?q=1#x?y"_s << u"http://a/?q=1&r=7#x?y"_s;
}

void TestPageFetcher::cacheBuster()
{
    QFETCH(QString, address);
    QFETCH(QString, expected);
    // The helper takes the number as an argument, so each expected address can be written out in
    // full.
    QCOMPARE(CacheBustedAddress(address, 7), expected);
}

void TestPageFetcher::cacheBusterSequence()
{
    // Unseeded: every program start draws the same numbers, all within 1..1000.
    QNetworkAccessManager network;
    PageFetcher a(&network, {});
    PageFetcher b(&network, {});
    // Two fetchers built the same way give equal numbers draw for draw, so each instance runs its
    // own sequence from the same start. The 2000 draws give the 1..1000 range check many values.
    for (int i = 0; i < 2000; ++i) {
        const int n = a.nextCacheBuster();
        QVERIFY(n >= 1 && n <= 1000);
        QCOMPARE(b.nextCacheBuster(), n);
    }
}

void TestPageFetcher::deadline_data()
{
    QTest::addColumn<qint64>("startMs");
    QTest::addColumn<int>("timeout");
    QTest::addColumn<qint64>("expected");
    // The deadline falls on a whole second: (start/1000 + timeout + 1) * 1000 - start. From 12000
    // ms with 6 s this is 19000 - 12000 = 7000. From 12999 it is 6001. So the wait is always more
    // than timeout seconds and at most timeout + 1.
    QTest::newRow("6 s from a whole second") << qint64(12000) << 6 << qint64(7000);
    QTest::newRow("6 s from late in a second") << qint64(12999) << 6 << qint64(6001);
    // With 0 the formula gives 13000 - 12400 = 600. With -1 it gives 12000 - 12400 = -400, and the
    // expected 0 shows the result is clamped.
    QTest::newRow("0 gives up when the second changes") << qint64(12400) << 0 << qint64(600);
    QTest::newRow("negative gives up at once") << qint64(12400) << -1 << qint64(0);
    // 32767 is the largest qint16. (0 + 32767 + 1) * 1000 = 32768000 must come out in full.
    QTest::newRow("largest") << qint64(0) << 32767 << qint64(32768000);
}

void TestPageFetcher::deadline()
{
    QFETCH(qint64, startMs);
    QFETCH(int, timeout);
    QFETCH(qint64, expected);
    // The int column is narrowed to qint16, the type FetchDeadlineMs takes.
    QCOMPARE(FetchDeadlineMs(startMs, qint16(timeout)), expected);
}

void TestPageFetcher::keywords_data()
{
    QTest::addColumn<QStringList>("keywords");
    QTest::addColumn<QString>("expected");
    QTest::newRow("no keywords") << QStringList{} << QString();
    QTest::newRow("absent") << QStringList{u"降价"_s} << QString();
    // The page text holds 价格上调, ab and 超时. Hits are listed in keyword-list order, not page order,
    // each with a trailing space.
    QTest::newRow("two found in list order") << QStringList{u"上调"_s, u"价格"_s} << u"上调 价格 "_s;
    // The empty string is contained in any text, so it is reported as a lone space.
    QTest::newRow("empty keyword is found") << QStringList{u""_s} << u" "_s;
    QTest::newRow("listed twice, reported twice") << QStringList{u"价格"_s, u"价格"_s} << u"价格 价格 "_s;
    // 'a' is also found inside 'ab'. Each keyword is matched as a substring on its own, and
    // nothing is consumed by an earlier match.
    QTest::newRow("each keyword searched by itself") << QStringList{u"a"_s, u"ab"_s} << u"a ab "_s;
    QTest::newRow("case-sensitive") << QStringList{u"AB"_s, u"Ab"_s} << QString();
    // The page contains the Timeout word itself. The hit differs from the failure result only by
    // its trailing space, so a result equal to Timeout can only mean failure.
    QTest::newRow("a keyword reading 超时 is a hit") << QStringList{u"超时"_s} << u"超时 "_s;
}

void TestPageFetcher::keywords()
{
    QFETCH(QStringList, keywords);
    QFETCH(QString, expected);
    m_rig->server.route("/p", TestResponse::html(gbk(u"<html><body><p>价格上调 ab 超时</p></body></html>"_s)));
    QCOMPARE(fetch(m_rig->fetcher, m_rig->server.url(u"/p"_s), keywords), expected);
    // A successful fetch writes no log entry, whether or not it finds anything.
    QVERIFY(m_rig->log.isEmpty());
}

void TestPageFetcher::requestShape()
{
    m_rig->server.route("/p", TestResponse::html("<p>x</p>"));
    // The caller's id=5 must survive next to the added cache-buster. The 'x ' result shows the
    // page was still read.
    QCOMPARE(fetch(m_rig->fetcher, m_rig->server.url(u"/p?id=5"_s), {u"x"_s}), u"x "_s);
    QCOMPARE(m_rig->server.requests().size(), 1);
    const TestRequest request = m_rig->server.requests().constFirst();
    QCOMPARE(request.method, QByteArray("GET"));
    // The target is the path plus query, parsed here only for its query items.
    const QUrlQuery query(QUrl(QString::fromLatin1(request.target)));
    QCOMPARE(query.queryItemValue(u"id"_s), u"5"_s);
    const int n = query.queryItemValue(u"r"_s).toInt();
    QVERIFY2(n >= 1 && n <= 1000, request.target.constData());
    // The GET carries a form content type even though it has no body. requestHeaders checks that
    // it is sent exactly once.
    QCOMPARE(request.headers.value("content-type"), QByteArray("application/x-www-form-urlencoded"));
}

void TestPageFetcher::requestHeaders_data()
{
    QTest::addColumn<QByteArray>("name"); // in lower case
    QTest::addColumn<QByteArray>("value");
    QTest::newRow("content type") << QByteArray("content-type") << QByteArray("application/x-www-form-urlencoded");
    QTest::newRow("cache control") << QByteArray("cache-control") << QByteArray("no-cache");
    QTest::newRow("pragma") << QByteArray("pragma") << QByteArray("no-cache");
}

// Each header goes out exactly once, with its value, on every page request.
void TestPageFetcher::requestHeaders()
{
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, value);
    m_rig->server.route("/p", TestResponse::html("<p>x</p>"));
    // Two fetches show that the headers are set on each request, not only on the first one.
    for (int i = 0; i < 2; ++i)
        QCOMPARE(fetch(m_rig->fetcher, m_rig->server.url(u"/p"_s), {u"x"_s}), u"x "_s);
    QCOMPARE(m_rig->server.requests().size(), 2);
    for (const TestRequest &request : m_rig->server.requests()) {
        QList<QByteArray> values;
        // headerLines keeps every header line as it was sent, so a header sent twice gives two
        // values here. A lookup in headers would show only one.
        for (const auto &[headerName, headerValue] : request.headerLines) {
            // HTTP header names are case-insensitive, so each name is lowered before it is
            // compared with the lower-case data rows.
            if (headerName.toLower() == name)
                values.append(headerValue);
        }
        QCOMPARE(values, QList<QByteArray>{value});
    }
}

void TestPageFetcher::pages_data()
{
    QTest::addColumn<TestResponse>("response");
    QTest::addColumn<QString>("keyword");
    QTest::addColumn<QString>("expected");

    const QString chinese = u"<p>今日价格</p>"_s;
    // No charset in the header or the markup. The fetcher must see that these bytes are not UTF-8
    // and still find the keyword.
    QTest::newRow("GBK without declaration") << TestResponse::html(gbk(chinese)) << u"价格"_s << u"价格 "_s;
    QTest::newRow("GBK declared in the header")
        << TestResponse::html(gbk(chinese), "text/html; charset=gb2312") << u"价格"_s << u"价格 "_s;
    QTest::newRow("UTF-8 declared in capitals")
        << TestResponse::html((u"<meta charset=\"UTF-8\">"_s + chinese).toUtf8()) << u"价格"_s << u"价格 "_s;
    QTest::newRow("UTF-8 without declaration") << TestResponse::html(chinese.toUtf8()) << u"价格"_s << u"价格 "_s;
    // Decimal and hexadecimal character references and &amp; are decoded before matching. The
    // keyword is the decoded text, with the space between the two parts kept.
    QTest::newRow("character references") << TestResponse::html("<p>&#20215;&#x683c; &amp;</p>") << u"价格 &"_s << u"价格 & "_s;
    QTest::newRow("keyword split across inline tags")
        << TestResponse::html(gbk(u"<p><b>价</b>格</p>"_s)) << u"价格"_s << u"价格 "_s;
    QTest::newRow("keyword only in a script is not seen")
        << TestResponse::html("<script>var a='secret';</script><p>open</p>") << u"secret"_s << QString();
    QTest::newRow("keyword only in a comment is not seen")
        << TestResponse::html("<!-- secret --><p>open</p>") << u"secret"_s << QString();
    QTest::newRow("error page is searched")
        << [] { TestResponse r = TestResponse::html("<p>missing</p>"); r.status = 404; return r; }()
        << u"missing"_s << u"missing "_s;

    // Large pages arrive in many pieces, are decoded in pieces and walked while they are parsed.
    const QString many = u"<p>今日 news</p>\n"_s.repeated(150000) + chinese;
    // Each repeated line is 19 bytes in UTF-8, so this page is about 2.85 MB. That is far above
    // the 1 MB cap failures() sets, so the row runs under the rig's own limits. The keyword
    // appears only after the last line.
    QTest::newRow("large page, keyword at its end") << TestResponse::html(many.toUtf8()) << u"价格"_s << u"价格 "_s;
    // The same text in GB18030, gzip-compressed and with no charset declared. The charset must
    // still be worked out from input that is both compressed and streamed.
    QTest::newRow("large gzip page, keyword at its end")
        << withHeader(TestResponse::html(GzipCompress(gbk(many))), "Content-Encoding", "gzip") << u"价格"_s << u"价格 "_s;
    QTest::newRow("gzip") << withHeader(TestResponse::html(GzipCompress(gbk(chinese))), "Content-Encoding", "gzip")
                          << u"价格"_s << u"价格 "_s;
    // deflate here is the zlib-wrapped stream that ZlibCompress makes, sent with an explicit utf-8
    // charset.
    QTest::newRow("deflate")
        << withHeader(TestResponse::html(ZlibCompress(chinese.toUtf8()), "text/html; charset=utf-8"), "Content-Encoding", "deflate")
        << u"价格"_s << u"价格 "_s;
}

void TestPageFetcher::pages()
{
    QFETCH(TestResponse, response);
    QFETCH(QString, keyword);
    QFETCH(QString, expected);
    // Each row replaces the /p route and then fetches once.
    m_rig->server.route("/p", response);
    QCOMPARE(fetch(m_rig->fetcher, m_rig->server.url(u"/p"_s), {keyword}), expected);
}

void TestPageFetcher::failures_data()
{
    QTest::addColumn<Routes>("routes");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("keyword");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QString>("reason"); // after the failure entry's message

    // 301 and 307 are both followed through to the final page. A success row leaves reason empty
    // and expects an empty log.
    QTest::newRow("redirect chain is followed")
        << Routes{{"/a", TestResponse::redirect("/b", 301)}, {"/b", TestResponse::redirect("/c", 307)},
                  {"/c", TestResponse::html("<p>arrived</p>")}}
        << u"/a"_s << u"arrived"_s << u"arrived "_s << QString();
    QTest::newRow("an error page with text is searched")
        << Routes{{"/p", [] { TestResponse r = TestResponse::html("<p>gone</p>"); r.status = 404; return r; }()}}
        << u"/p"_s << u"gone"_s << u"gone "_s << QString();
    // A redirect loop ends in failure under a 120 s timeout, so the loop is stopped by its
    // redirect count and not by the clock.
    QTest::newRow("redirect loop gives up")
        << Routes{{"/a", TestResponse::redirect("/b")}, {"/b", TestResponse::redirect("/a")}} << u"/a"_s << u"x"_s
        << Timeout << u"重定向次数过多"_s;
    // A page without visible text counts as a failed fetch, not as a page without hits.
    QTest::newRow("empty body") << Routes{{"/p", TestResponse::html("")}} << u"/p"_s << u"x"_s << Timeout
                                << u"网页中没有可见的文字"_s;
    // An empty div plus an uppercase SCRIPT with src gets its own reason, different from the plain
    // empty page above.
    QTest::newRow("page whose text scripts make")
        << Routes{{"/p", TestResponse::html("<div id=app></div><SCRIPT src=app.js></SCRIPT>")}} << u"/p"_s << u"x"_s
        << Timeout << u"网页中没有可见的文字，其文字可能由脚本生成"_s;
    // An error status without visible text fails with the status number in its reason. A body of
    // only a space counts as no text (the 500 row).
    QTest::newRow("404 without text")
        << Routes{{"/p", [] { TestResponse r = TestResponse::html(""); r.status = 404; return r; }()}} << u"/p"_s
        << u"x"_s << Timeout << u"服务器返回错误 HTTP 404"_s;
    QTest::newRow("500 without text")
        << Routes{{"/p", [] { TestResponse r = TestResponse::html("<p> </p>"); r.status = 500; return r; }()}}
        << u"/p"_s << u"x"_s << Timeout << u"服务器返回错误 HTTP 500"_s;
    // hangUp closes the connection without sending any response.
    QTest::newRow("connection closed without answer")
        << Routes{{"/p", [] { TestResponse r; r.hangUp = true; return r; }()}} << u"/p"_s << u"x"_s << Timeout
        << u"服务器中断了连接"_s;
    // endless keeps sending body data until the 1 MB cap set below ends the fetch.
    QTest::newRow("endless body hits the size cap")
        << Routes{{"/p", [] { TestResponse r; r.endless = true; return r; }()}} << u"/p"_s << u"x"_s << Timeout
        << u"网页太大（超过 1 MB）"_s;
    // 48 MiB of spaces compresses into a tiny body. The expected reason is the one for undecodable
    // compressed content, not the size-cap reason of the row above.
    const TestResponse bomb =
        withHeader(TestResponse::html(GzipCompress(QByteArray(48 * 1024 * 1024, ' '))), "Content-Encoding", "gzip");
    QTest::newRow("gzip bomb") << Routes{{"/p", bomb}} << u"/p"_s << u"x"_s << Timeout << u"网页的压缩内容无法解压"_s;
}

void TestPageFetcher::failures()
{
    QFETCH(Routes, routes);
    QFETCH(QString, path);
    QFETCH(QString, keyword);
    QFETCH(QString, expected);
    QFETCH(QString, reason);
    for (const auto &[where, response] : routes)
        m_rig->server.route(where, response);
    FetchLimits limits;
    // The 1 MB cap is what the endless and gzip-bomb rows run into.
    limits.maxBodyBytes = 1024 * 1024;
    m_rig->fetcher.setLimits(limits);
    // The address handed to fetch, without the cache-buster, is the one the log entry must show.
    const QString address = m_rig->server.url(path);
    // A generous timeout: each of these ends for its own reason, never the clock's.
    QCOMPARE(fetch(m_rig->fetcher, address, {keyword}, 120), expected);
    // Only failure rows expect Timeout. Every success row must leave the log empty.
    if (expected == Timeout) {
        // One entry with its reason, naming the address as the caller gave it (without the
        // cache-buster).
        QCOMPARE(m_rig->log.text(), EmptyHead + u"（"_s + reason + u"）\r\n网址："_s + address
                                        + u"\r\n2011-10-20 14:03:05\r\n\r\n"_s);
    } else {
        QVERIFY(m_rig->log.isEmpty());
    }
}

void TestPageFetcher::silentServerTimesOut()
{
    // silent accepts the request and never answers it.
    TestResponse silent;
    silent.silent = true;
    m_rig->server.route("/slow", silent);
    // The clock stands just before a second boundary, so timeout 0 gives up within milliseconds.
    m_rig->fetcher.setClock([] { return qint64(1'700'000'000'995); });
    const QString address = m_rig->server.url(u"/slow"_s);
    // With the clock at ...995 ms and timeout 0, FetchDeadlineMs gives 1000 - 995 = 5 ms, so the
    // silent server runs out the deadline at once. This is the one failure logged under
    // TimeoutHead.
    QCOMPARE(fetch(m_rig->fetcher, address, {u"x"_s}, 0), Timeout);
    QCOMPARE(m_rig->log.text(), TimeoutHead + u"（超时未收到完整的网页）\r\n网址："_s + address
                                    + u"\r\n2011-10-20 14:03:05\r\n\r\n"_s);

    // Refused connections, unknown servers and addresses that are not web pages fail too, with
    // the other entry and their own reasons.
    const QString stamp = u"\r\n2011-10-20 14:03:05\r\n\r\n"_s;
    // A non-http scheme and text that is no address at all share the same reason.
    const QList<std::pair<QString, QString>> cases{
        {u"http://127.0.0.1:1/"_s, u"服务器拒绝连接"_s},
        {u"ftp://127.0.0.1/x"_s, u"不是 http 或 https 网址"_s},
        {u"not an address"_s, u"不是 http 或 https 网址"_s},
    };
    for (const auto &[target, reason] : cases) {
        // Cleared each time, so each case's single entry is compared on its own.
        m_rig->log.clear();
        QCOMPARE(fetch(m_rig->fetcher, target, {u"x"_s}), Timeout);
        QCOMPARE(m_rig->log.text(), EmptyHead + u"（"_s + reason + u"）\r\n网址："_s + target + stamp);
    }
}

void TestPageFetcher::noFailureEntryWhileUpdateCheckArmed()
{
    // armed is captured by reference, so each failure sees its current value. The first fetch,
    // while armed, logs nothing. The second, after armed is set to false, adds exactly one entry.
    bool armed = true;
    m_rig->fetcher.setUpdateCheckArmed([&armed] { return armed; });
    // Port 1 on the loopback refuses the connection. An empty keyword list still gives the failure
    // result.
    QCOMPARE(fetch(m_rig->fetcher, u"http://127.0.0.1:1/"_s, {}), Timeout);
    QVERIFY(m_rig->log.isEmpty());
    armed = false;
    QCOMPARE(fetch(m_rig->fetcher, u"http://127.0.0.1:1/"_s, {}), Timeout);
    QCOMPARE(m_rig->log.entryCount(), 1);
}

void TestPageFetcher::abortedFetchStaysQuiet()
{
    TestResponse silent;
    silent.silent = true;
    m_rig->server.route("/slow", silent);
    // The request spy shows when the request has reached the server, so the abort hits a fetch
    // that is in flight.
    QSignalSpy requests(&m_rig->server, &TestHttpServer::requestReceived);
    // QPointer turns null once the PendingFetch is deleted. This shows that abort() leads to its
    // deletion.
    QPointer<PendingFetch> pending = m_rig->fetcher.FetchPage(m_rig->server.url(u"/slow"_s), {u"x"_s}, 30);
    QSignalSpy finished(pending.data(), &PendingFetch::finished);
    QVERIFY(requests.wait());
    pending->abort();
    // Spins the event loop until the deletion, which may be deferred, has happened.
    QTRY_VERIFY(pending.isNull());
    // An aborted fetch emits no finished signal and writes no log entry.
    QCOMPARE(finished.size(), 0);
    QVERIFY(m_rig->log.isEmpty());
}

void TestPageFetcher::severalAtOnce()
{
    // Five routes, each page holding its own word.
    for (int i = 0; i < 5; ++i)
        m_rig->server.route("/p" + QByteArray::number(i), TestResponse::html("<p>page" + QByteArray::number(i) + "</p>"));
    QList<QSignalSpy *> spies;
    for (int i = 0; i < 5; ++i) {
        // A timeout far beyond the wait below: each fetch ends with its page, never by the clock.
        PendingFetch *pending = m_rig->fetcher.FetchPage(m_rig->server.url(u"/p"_s + QString::number(i)),
                                                         {u"page"_s + QString::number(i), u"page9"_s}, 600);
        // Each spy is made right after its FetchPage, before the event loop runs, so no finished
        // signal is missed. The spies are heap-allocated and deleted at the end.
        spies.append(new QSignalSpy(pending, &PendingFetch::finished));
    }
    for (int i = 0; i < 5; ++i) {
        // Waiting in index order is enough, because a spy records its signal even while an earlier
        // spy is being awaited.
        QTRY_COMPARE_WITH_TIMEOUT(spies.at(i)->size(), 1, AnswerWaitMs);
        QCOMPARE(spies.at(i)->at(0).at(0).toString(), u"page"_s + QString::number(i) + u' ');
    }
    qDeleteAll(spies);
}

void TestPageFetcher::https()
{
    QTemporaryDir folder;
    // Two self-made certificates. Only trusted goes into SSL_CERT_FILE; stranger stays unknown to
    // the fetcher.
    const TestCertificate trusted = MakeTestCertificate(folder.path(), u"trusted"_s);
    const TestCertificate stranger = MakeTestCertificate(folder.path(), u"stranger"_s);
    QVERIFY(!trusted.certificate.isNull() && !stranger.certificate.isNull());

    // Read at the first https fetch of the process, which this is.
    qputenv("SSL_CERT_FILE", trusted.certificateFile.toLocal8Bit());
    // A fetcher of its own, made after the variable is set, whose failures go to the rig's log.
    PageFetcher fetcher(&m_rig->network, [this](const QString &head) { m_rig->log.AddLogEntry(head); });

    TestHttpServer good;
    QVERIFY(good.listenTls(trusted.certificate, trusted.key));
    good.route("/p", TestResponse::html("<p>secure</p>"));
    QCOMPARE(fetch(fetcher, good.url(u"/p"_s), {u"secure"_s}), u"secure "_s);

    // Most sites answer over HTTP/2 (nghttpd here): a page that arrives in many pieces comes whole.
    {
        const QString root = folder.path() + u"/h2"_s;
        QVERIFY(QDir().mkpath(root));
        writeBytes(root + u"/big.html"_s, (u"<p>今日 news</p>\n"_s.repeated(60000) + u"<p>价格</p>"_s).toUtf8());
        // Listening with no port given picks a free one. The port is read and then released so
        // that nghttpd can take it.
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        const quint16 port = probe.serverPort();
        probe.close();
        QProcess server;
        server.setProcessChannelMode(QProcess::MergedChannels);
        // nghttpd serves the folder over TLS with the trusted key and certificate. --verbose makes
        // it print the frames it receives, which are checked after it stops.
        server.start(u"nghttpd"_s, {u"--verbose"_s, u"--address=127.0.0.1"_s, u"--htdocs="_s + root,
                                    QString::number(port), folder.path() + u"/trusted.key"_s, trusted.certificateFile});
        QVERIFY2(server.waitForStarted(), qPrintable(StartFailure(server) + u" (Debian package nghttp2-server)"_s));
        // Starting the process does not mean it listens yet, so this polls with a 200 ms connect
        // until a connection succeeds.
        const auto listening = [port] {
            QTcpSocket socket;
            socket.connectToHost(QHostAddress::LocalHost, port);
            return socket.waitForConnected(200);
        };
        QTRY_VERIFY_WITH_TIMEOUT(listening(), AnswerWaitMs);
        // The page is 60000 lines of 19 bytes, about 1.14 MB, so it comes in many HTTP/2 DATA
        // frames. The keyword is in the last line.
        QCOMPARE(fetch(fetcher, u"https://127.0.0.1:%1/big.html"_s.arg(port), {u"价格"_s}), u"价格 "_s);
        server.terminate();
        QVERIFY(server.waitForFinished());
        QVERIFY(server.readAll().contains("recv HEADERS frame")); // it was HTTP/2
    }

    // A certificate nobody vouches for is a failure, never accepted.
    TestHttpServer bad;
    QVERIFY(bad.listenTls(stranger.certificate, stranger.key));
    bad.route("/p", TestResponse::html("<p>secure</p>"));
    // The handshake fails, so no request ever reaches the server (checked below), and the failure
    // gets its certificate reason.
    QCOMPARE(fetch(fetcher, bad.url(u"/p"_s), {u"secure"_s}), Timeout);
    QVERIFY(m_rig->log.text().startsWith(EmptyHead + u"（网站证书不可信：自签名证书）\r\n网址："_s));
    QCOMPARE(bad.requests().size(), 0);

    // An expired certificate and one for another name say so.
    const TestCertificate expired = MakeTestCertificate(folder.path(), u"expired"_s, CertificateFlaw::Expired);
    const TestCertificate elsewhere = MakeTestCertificate(folder.path(), u"elsewhere"_s, CertificateFlaw::OtherName);
    QVERIFY(!expired.certificate.isNull() && !elsewhere.certificate.isNull());
    // Confirms the certificate really is past its expiry, so the row tests what it names.
    QVERIFY(expired.certificate.expiryDate() < QDateTime::currentDateTime());
    for (const auto &[certificate, reason] : {std::pair{expired, u"网站证书不可信：证书已过期"_s},
                                             std::pair{elsewhere, u"网站证书不可信：证书与网址不符"_s}}) {
        TestHttpServer server;
        QVERIFY(server.listenTls(certificate.certificate, certificate.key));
        server.route("/p", TestResponse::html("<p>secure</p>"));
        // Cleared so that startsWith sees this case's entry.
        m_rig->log.clear();
        QCOMPARE(fetch(fetcher, server.url(u"/p"_s), {u"secure"_s}), Timeout);
        QVERIFY2(m_rig->log.text().startsWith(EmptyHead + u"（"_s + reason + u"）\r\n网址："_s),
                 qPrintable(m_rig->log.text()));
        QCOMPARE(server.requests().size(), 0);
    }
    // Removed once the TLS checks are done.
    qunsetenv("SSL_CERT_FILE");
}

QTEST_GUILESS_MAIN(TestPageFetcher)
#include "tst_page_fetcher.moc"
