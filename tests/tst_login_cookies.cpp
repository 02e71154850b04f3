// The cookie store of the logins and the plain fetches that read with it: what goes to which
// server (real local servers reached as 127.0.0.1, as localhost and over TLS), what the answers
// set, the file (its modes, damage, another program's changes) and the sites it names.
#include "engine/login_cookies.h"
#include "engine/page_fetcher.h"
#include "support/fetch_rig.h"
#include "support/file_bytes.h"
#include "support/http_server.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// A fixed instant used as the store's clock where expiry matters; test cookies are dated relative
// to it.
const QDateTime Now = QDateTime(QDate(2026, 12, 13), QTime(12, 0), Qt::UTC);

// Builds a cookie with an explicit domain; a domain without a leading dot is treated here as
// host-only.
QNetworkCookie cookie(const QByteArray &name, const QByteArray &value, const QString &domain,
                      const QString &path = u"/"_s, bool secure = false)
{
    QNetworkCookie out(name, value);
    out.setDomain(domain);
    out.setPath(path);
    out.setSecure(secure);
    return out;
}

// Takes the cookie by value and returns the copy with its expiry set.
QNetworkCookie expiring(QNetworkCookie cookie, const QDateTime &when)
{
    cookie.setExpirationDate(when);
    return cookie;
}

// The permission bits of path, setuid, setgid and sticky included, or -1 when stat fails, as for a
// missing file.
int modeOf(const QString &path)
{
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
}

// name=value for each cookie in the order given, so contents compare as strings.
QStringList names(const QList<QNetworkCookie> &cookies)
{
    QStringList out;
    for (const QNetworkCookie &cookie : cookies)
        out.append(QString::fromLatin1(cookie.name() + '=' + cookie.value()));
    return out;
}

// The Cookie header of the last request `server` got; "<none>" without one, "<no request>".
QByteArray lastCookieHeader(const TestHttpServer &server)
{
    const QList<TestRequest> requests = server.requests();
    if (requests.isEmpty())
        return "<no request>";
    return requests.last().headers.value("cookie", "<none>");
}

// Adds one more header, such as Set-Cookie, keeping the ones the response already has.
TestResponse withHeader(TestResponse response, const QByteArray &name, const QByteArray &value)
{
    response.headers.append(qMakePair(name, value));
    return response;
}

} // namespace

// Each test gets a fresh folder, store, fetch rig and TLS server from init, dropped again in
// cleanup; the certificate is made once for the run.
class TestLoginCookies : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void sendRules_data();
    void sendRules();
    void domainRules_data();
    void domainRules();
    void answersSet_data();
    void answersSet();

    void renewalKeptAndSaved();
    void endedBySite();
    void redirectToAnotherHost();
    void redirectsAsWithout_data();
    void redirectsAsWithout();
    void onlyLoginsKept();
    void sharedNetworkUntouched();
    void noStoreNoLogin();

    void fileModes();
    void damagedFile();
    void failedWriteKeepsOldCopy();
    void reloadWhenChanged();
    void sessionCookiesKept();
    void sitesAndForget();
    void expiredDropped();
    void devTools();

private:
    // The cookie file LoginPaths places in the test folder, so it differs each test.
    QString cookiesFile() const { return LoginPaths::in(m_folder->path()).cookies; }
    // Fetches `url` with the store and waits for the answer.
    void fetchWithStore(const QString &url);

    // Holds the certificate files for the whole run.
    QTemporaryDir m_certificates;
    TestCertificate m_certificate;
    // Held by pointer so init can make a new folder and cleanup remove it before the next test.
    std::unique_ptr<QTemporaryDir> m_folder;
    std::unique_ptr<LoginCookies> m_store;
    // The plain server, the fetcher and the shared network access manager.
    std::unique_ptr<FetchRig> m_rig;
    std::unique_ptr<TestHttpServer> m_tls;
};

void TestLoginCookies::initTestCase()
{
    m_certificate = MakeTestCertificate(m_certificates.path(), u"local"_s);
    QVERIFY(!m_certificate.certificate.isNull());
    // Read at the first https fetch of the process.
    qputenv("SSL_CERT_FILE", m_certificate.certificateFile.toLocal8Bit());
}

void TestLoginCookies::init()
{
    m_folder = std::make_unique<QTemporaryDir>();
    QVERIFY(m_folder->isValid());
    m_store = std::make_unique<LoginCookies>(cookiesFile());
    // Loading with no file yet is no problem.
    QCOMPARE(m_store->load(), QString());
    m_rig = std::make_unique<FetchRig>();
    QVERIFY(m_rig->listening);
    // The fetcher sends and takes cookies through this store; tests that set nullptr see it
    // without one.
    m_rig->fetcher.setLoginCookies(m_store.get());
    m_tls = std::make_unique<TestHttpServer>();
    QVERIFY(m_tls->listenTls(m_certificate.certificate, m_certificate.key));
    // Both servers answer the same paths with a page holding the keyword, so fetchWithStore can
    // read from either.
    for (TestHttpServer *server : {&m_rig->server, m_tls.get()}) {
        // /membersonly shares its first letters with /members, for the path cases.
        for (const QByteArray path : {"/", "/members", "/members/list", "/membersonly", "/landing"})
            server->route(path, TestResponse::html("<p>page</p>"));
    }
}

void TestLoginCookies::cleanup()
{
    // Reset in reverse order: the servers and the fetcher that points at the store go before the
    // store and its folder.
    m_tls.reset();
    m_rig.reset();
    m_store.reset();
    m_folder.reset();
}

void TestLoginCookies::fetchWithStore(const QString &url)
{
    // fetch returns each found keyword plus a space, so "page " means the page was read.
    QCOMPARE(fetch(m_rig->fetcher, url, {u"page"_s}), u"page "_s);
}

// ---------------------------------------------------------------------------------------------

void TestLoginCookies::sendRules_data()
{
    QTest::addColumn<QNetworkCookie>("held");
    QTest::addColumn<QString>("server"); // "plain", "tls"
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("sent");

    // One name on the numeric address and on localhost: both reach the same plain server, yet they
    // are different hosts to the store.
    const QNetworkCookie onAddress = cookie("sid", "s3cr3t", u"127.0.0.1"_s);
    const QNetworkCookie onLocalhost = cookie("sid", "l0cal", u"localhost"_s);
    QTest::newRow("its own host") << onAddress << u"plain"_s << u"127.0.0.1"_s << u"/"_s << QByteArray("sid=s3cr3t");
    // The name and the address lead to one server, but a cookie for one is not sent to the other.
    QTest::newRow("localhost is another host") << onAddress << u"plain"_s << u"localhost"_s << u"/"_s << QByteArray("<none>");
    QTest::newRow("localhost's own") << onLocalhost << u"plain"_s << u"localhost"_s << u"/"_s << QByteArray("sid=l0cal");
    QTest::newRow("not localhost's to the address") << onLocalhost << u"plain"_s << u"127.0.0.1"_s << u"/"_s << QByteArray("<none>");

    const QNetworkCookie members = cookie("m", "1", u"127.0.0.1"_s, u"/members"_s);
    QTest::newRow("path itself") << members << u"plain"_s << u"127.0.0.1"_s << u"/members"_s << QByteArray("m=1");
    QTest::newRow("path below") << members << u"plain"_s << u"127.0.0.1"_s << u"/members/list"_s << QByteArray("m=1");
    // Paths match by segments: /membersonly is not below /members.
    QTest::newRow("path with more letters") << members << u"plain"_s << u"127.0.0.1"_s << u"/membersonly"_s << QByteArray("<none>");
    QTest::newRow("path above") << members << u"plain"_s << u"127.0.0.1"_s << u"/"_s << QByteArray("<none>");

    // A secure cookie goes only over https, while a plain one goes over both.
    const QNetworkCookie secure = cookie("s", "tls", u"127.0.0.1"_s, u"/"_s, true);
    QTest::newRow("secure over https") << secure << u"tls"_s << u"127.0.0.1"_s << u"/"_s << QByteArray("s=tls");
    QTest::newRow("secure not over http") << secure << u"plain"_s << u"127.0.0.1"_s << u"/"_s << QByteArray("<none>");
    QTest::newRow("plain one over https too") << onAddress << u"tls"_s << u"127.0.0.1"_s << u"/"_s << QByteArray("sid=s3cr3t");

    // A cookie expiring a minute after Now is still sent.
    QTest::newRow("expires later") << expiring(onAddress, Now.addSecs(60)) << u"plain"_s << u"127.0.0.1"_s << u"/"_s
                                   << QByteArray("sid=s3cr3t");
    // Held while it was valid; the clock has passed it since.
    QTest::newRow("expired since") << expiring(onAddress, Now.addSecs(-1)) << u"plain"_s << u"127.0.0.1"_s << u"/"_s
                                   << QByteArray("<none>");
}

void TestLoginCookies::sendRules()
{
    QFETCH(QNetworkCookie, held);
    QFETCH(QString, server);
    QFETCH(QString, host);
    QFETCH(QString, path);
    QFETCH(QByteArray, sent);

    // Stored an hour before Now, so even the cookie expired a second before Now is valid when
    // replaceAll takes it; the clock then moves to Now for the fetch.
    m_store->setClock([] { return Now.addSecs(-3600); });
    QCOMPARE(m_store->replaceAll({held}), QString());
    m_store->setClock([] { return Now; });

    TestHttpServer *target = server == u"tls"_s ? m_tls.get() : &m_rig->server;
    // Swapping the host while keeping the port reaches the same server under another name.
    QUrl url(target->url(path));
    url.setHost(host);
    fetchWithStore(url.toString());
    QCOMPARE(lastCookieHeader(*target), sent);
    // holdsLoginFor agrees with what was sent: true exactly when a Cookie header went out.
    QCOMPARE(m_store->holdsLoginFor(url), sent != "<none>");
}

void TestLoginCookies::domainRules_data()
{
    QTest::addColumn<QString>("domain");
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("sent");

    // A leading dot makes a domain cookie, sent to the domain and to any host below it.
    QTest::newRow("domain itself") << u".example.com"_s << u"https://example.com/"_s << true;
    QTest::newRow("below the domain") << u".example.com"_s << u"https://www.example.com/a"_s << true;
    QTest::newRow("two below") << u".example.com"_s << u"https://a.b.example.com/"_s << true;
    QTest::newRow("a name ending alike") << u".example.com"_s << u"https://badexample.com/"_s << false;
    QTest::newRow("above the domain") << u".www.example.com"_s << u"https://example.com/"_s << false;
    // Without the dot, the cookie goes to that host only, not to hosts below it.
    QTest::newRow("host-only, same host") << u"example.com"_s << u"https://example.com/"_s << true;
    QTest::newRow("host-only, not below") << u"example.com"_s << u"https://www.example.com/"_s << false;
    // Host names compare without regard to letter case.
    QTest::newRow("letter case") << u"Example.COM"_s << u"https://EXAMPLE.com/"_s << true;
    // Numeric addresses never match by suffix.
    QTest::newRow("not an address's suffix") << u".0.0.1"_s << u"http://127.0.0.1/"_s << false;
    // Only web schemes get cookies.
    QTest::newRow("not other schemes") << u"example.com"_s << u"ftp://example.com/"_s << false;
}

void TestLoginCookies::domainRules()
{
    QFETCH(QString, domain);
    QFETCH(QString, url);
    QFETCH(bool, sent);
    QCOMPARE(m_store->replaceAll({cookie("c", "v", domain)}), QString());
    QCOMPARE(m_store->cookiesForUrl(QUrl(url)).size(), sent ? 1 : 0);
}

void TestLoginCookies::answersSet_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QByteArray>("setCookie");
    QTest::addColumn<QString>("kept"); // the domain it is kept for; empty: refused

    // Without Domain, the cookie is kept for the answering host alone.
    QTest::newRow("host-only") << u"http://www.example.com/a/b"_s << QByteArray("c=v") << u"www.example.com"_s;
    // Domain=example.com is kept as a dotted domain cookie.
    QTest::newRow("for its domain") << u"http://www.example.com/"_s << QByteArray("c=v; Domain=example.com") << u".example.com"_s;
    QTest::newRow("for itself by name") << u"http://example.com/"_s << QByteArray("c=v; Domain=.example.com") << u".example.com"_s;
    QTest::newRow("for another site") << u"http://www.example.com/"_s << QByteArray("c=v; Domain=example.org") << QString();
    QTest::newRow("for a host below") << u"http://example.com/"_s << QByteArray("c=v; Domain=www.example.com") << QString();
    // Public suffixes are refused, including ones of two labels like co.uk.
    QTest::newRow("for a public suffix") << u"http://www.example.com/"_s << QByteArray("c=v; Domain=com") << QString();
    QTest::newRow("for a public suffix of two") << u"http://shop.example.co.uk/"_s << QByteArray("c=v; Domain=co.uk") << QString();
    // A numeric address may name only itself, not localhost.
    QTest::newRow("address for localhost") << u"http://127.0.0.1/"_s << QByteArray("c=v; Domain=localhost") << QString();
    QTest::newRow("address for itself") << u"http://127.0.0.1/"_s << QByteArray("c=v; Domain=127.0.0.1") << u"127.0.0.1"_s;
    // A Secure cookie set over http is refused.
    QTest::newRow("secure over http") << u"http://example.com/"_s << QByteArray("c=v; Secure") << QString();
    QTest::newRow("secure over https") << u"https://example.com/"_s << QByteArray("c=v; Secure") << u"example.com"_s;
    // Max-Age=0 is already expired, so nothing is kept.
    QTest::newRow("already expired") << u"http://example.com/"_s << QByteArray("c=v; Max-Age=0") << QString();
}

void TestLoginCookies::answersSet()
{
    QFETCH(QString, url);
    QFETCH(QByteArray, setCookie);
    QFETCH(QString, kept);
    // Parsed Set-Cookie values go straight into the store with no server; passing lists what is
    // held beside logins.
    m_store->setCookiesFromUrl(QNetworkCookie::parseCookies(setCookie), QUrl(url));
    const QList<QNetworkCookie> all = m_store->passing(); // no login here
    // At most one cookie is held, and when there is one its domain is checked.
    QCOMPARE(all.size(), kept.isEmpty() ? 0 : 1);
    if (!kept.isEmpty())
        QCOMPARE(all.at(0).domain(), kept);
}

// ---------------------------------------------------------------------------------------------

void TestLoginCookies::renewalKeptAndSaved()
{
    // Dated a day after the current time, so it is still valid when fetched.
    QCOMPARE(m_store->replaceAll({expiring(cookie("sid", "old", u"127.0.0.1"_s), QDateTime::currentDateTimeUtc().addDays(1))}),
             QString());
    // The answer to /members renews the cookie with a new value, a lifetime and HttpOnly.
    m_rig->server.route("/members", withHeader(TestResponse::html("<p>page</p>"), "Set-Cookie",
                                              "sid=renewed; Path=/; Max-Age=86400; HttpOnly"));
    QSignalSpy changed(m_store.get(), &LoginCookies::changed);
    fetchWithStore(m_rig->server.url(u"/members"_s));
    // The request carried the old value; the answer's Set-Cookie replaced it.
    QCOMPARE(lastCookieHeader(m_rig->server), QByteArray("sid=old"));
    // changed is emitted once, for the renewal.
    QCOMPARE(changed.size(), 1);

    // Kept here and in the file at once: another program reading the file sees the renewal.
    LoginCookies other(cookiesFile());
    QCOMPARE(other.load(), QString());
    QCOMPARE(names(other.all()), QStringList{u"sid=renewed"_s});
    // HttpOnly from the answer is kept in the file too.
    QVERIFY(other.all().at(0).isHttpOnly());

    // The next fetch sends the renewed value.
    fetchWithStore(m_rig->server.url(u"/"_s));
    QCOMPARE(lastCookieHeader(m_rig->server), QByteArray("sid=renewed"));
}

void TestLoginCookies::endedBySite()
{
    QCOMPARE(m_store->replaceAll({cookie("sid", "old", u"127.0.0.1"_s)}), QString());
    QVERIFY(QFileInfo::exists(cookiesFile()));
    // An empty value with an expiry in the past ends the cookie.
    m_rig->server.route("/", withHeader(TestResponse::html("<p>page</p>"), "Set-Cookie",
                                        "sid=; Expires=Thu, 01 Jan 1970 00:00:00 GMT"));
    fetchWithStore(m_rig->server.url(u"/"_s));
    // With its last cookie gone the store is empty and its file is removed, not left empty.
    QVERIFY(m_store->isEmpty());
    QVERIFY(!QFileInfo::exists(cookiesFile()));
    // Later fetches send no Cookie header.
    fetchWithStore(m_rig->server.url(u"/members"_s));
    QCOMPARE(lastCookieHeader(m_rig->server), QByteArray("<none>"));
}

void TestLoginCookies::redirectToAnotherHost()
{
    // The first host's cookie stays with it; the second gets its own only. A cookie that the
    // redirecting answer sets is kept too.
    QCOMPARE(m_store->replaceAll({cookie("first", "f1", u"127.0.0.1"_s), cookie("second", "s2", u"localhost"_s)}), QString());
    // A second server for the redirect target, reached as localhost so it is another host.
    TestHttpServer other;
    QVERIFY(other.listen());
    other.route("/landing", TestResponse::html("<p>page</p>"));
    QUrl target(other.url(u"/landing"_s));
    target.setHost(u"localhost"_s);
    // /go answers with a redirect and sets hop=1 for the first host on the way.
    m_rig->server.route("/go", withHeader(TestResponse::redirect(target.toEncoded()), "Set-Cookie", "hop=1; Path=/"));

    fetchWithStore(m_rig->server.url(u"/go"_s));
    // The first request carried only first, since hop did not exist yet.
    QCOMPARE(lastCookieHeader(m_rig->server), QByteArray("first=f1"));
    QCOMPARE(lastCookieHeader(other), QByteArray("second=s2"));
    // After the redirect the first host holds first and hop.
    QCOMPARE(m_store->cookiesForUrl(QUrl(m_rig->server.url(u"/"_s))).size(), 2);

    // Without a cookie of its own the second host gets none.
    QCOMPARE(m_store->forget(u"localhost"_s), QString());
    fetchWithStore(m_rig->server.url(u"/go"_s));
    // Now the first request carries hop too, joined after first with "; ".
    QCOMPARE(lastCookieHeader(m_rig->server), QByteArray("first=f1; hop=1"));
    QCOMPARE(lastCookieHeader(other), QByteArray("<none>"));
}

void TestLoginCookies::redirectsAsWithout_data()
{
    QTest::addColumn<QString>("server"); // where /r answers: "plain", "tls"
    QTest::addColumn<QByteArray>("location"); // "{plain}": the plain server's address
    QTest::addColumn<int>("failure"); // FetchFailureKind; -1: read

    // A logged-in fetch must succeed or fail just as one without a store: leaving https for http,
    // a redirect loop and a non-web scheme each fail with their own kind.
    QTest::newRow("on the same site") << u"plain"_s << QByteArray("/landing") << -1;
    QTest::newRow("https to https") << u"tls"_s << QByteArray("/landing") << -1;
    QTest::newRow("https to http") << u"tls"_s << QByteArray("{plain}/landing") << int(FetchFailureKind::InsecureRedirect);
    QTest::newRow("round and round") << u"plain"_s << QByteArray("/r") << int(FetchFailureKind::TooManyRedirects);
    QTest::newRow("off the web") << u"plain"_s << QByteArray("ftp://127.0.0.1/x") << int(FetchFailureKind::NotWebAddress);
}

void TestLoginCookies::redirectsAsWithout()
{
    // A logged-in fetch follows its redirects itself: by the rules Qt follows them by.
    QFETCH(QString, server);
    QFETCH(QByteArray, location);
    QFETCH(int, failure);
    TestHttpServer *from = server == u"tls"_s ? m_tls.get() : &m_rig->server;
    // {plain} becomes the plain server's base address, so the TLS server redirects across schemes.
    location.replace("{plain}", m_rig->server.url(QString()).toLatin1());
    from->route("/r", TestResponse::redirect(location));
    QCOMPARE(m_store->replaceAll({cookie("sid", "v", u"127.0.0.1"_s)}), QString());
    // Runs once with the store and once with nullptr; both must give the same answer.
    for (LoginCookies *store : {m_store.get(), static_cast<LoginCookies *>(nullptr)}) {
        m_rig->fetcher.setLoginCookies(store);
        PendingFetch *pending = m_rig->fetcher.FetchPage(from->url(u"/r"_s), {u"page"_s}, 600, PageFetcher::FailureEntry::Left);
        QSignalSpy done(pending, &PendingFetch::finished);
        QVERIFY(done.wait(AnswerWaitMs));
        // A failed fetch reports 超时 as its text whatever the kind, so the kind is checked
        // separately.
        QCOMPARE(done.at(0).at(0).toString(), failure < 0 ? u"page "_s : u"超时"_s);
        if (failure >= 0)
            QCOMPARE(int(pending->failure().kind), failure);
    }
}

void TestLoginCookies::onlyLoginsKept()
{
    // A page read without a login sets its cookies: they go back to it while the store lives, but
    // are no login: not in the file, not among the sites.
    QCOMPARE(m_store->replaceAll({cookie("sid", "s3cr3t", u"localhost"_s)}), QString());
    const QByteArray file = readBytes(cookiesFile());
    QSignalSpy changed(m_store.get(), &LoginCookies::changed);
    m_rig->server.route("/", withHeader(TestResponse::html("<p>page</p>"), "Set-Cookie", "tracker=1"));
    fetchWithStore(m_rig->server.url(u"/"_s));
    fetchWithStore(m_rig->server.url(u"/members"_s));
    // The tracker cookie set on / was sent back on /members.
    QCOMPARE(lastCookieHeader(m_rig->server), QByteArray("tracker=1"));
    QCOMPARE(names(m_store->passing()), QStringList{u"tracker=1"_s});
    // Neither the file nor sites changed, and changed was not emitted for a passing cookie.
    QCOMPARE(readBytes(cookiesFile()), file);
    QCOMPARE(m_store->sites().size(), 1);
    QVERIFY(!m_store->holdsLoginFor(QUrl(m_rig->server.url(u"/"_s))));
    QCOMPARE(changed.size(), 0);

    // The site a login is held for keeps what it sets.
    QUrl logged(m_rig->server.url(u"/"_s));
    logged.setHost(u"localhost"_s);
    m_rig->server.route("/", withHeader(TestResponse::html("<p>page</p>"), "Set-Cookie", "csrf=2"));
    // Fetched as localhost, the login goes out, and csrf=2 joins it as a login cookie, saved and
    // signalled once.
    fetchWithStore(logged.toString());
    QCOMPARE(lastCookieHeader(m_rig->server), QByteArray("sid=s3cr3t"));
    QCOMPARE(names(m_store->all()), (QStringList{u"sid=s3cr3t"_s, u"csrf=2"_s}));
    QCOMPARE(changed.size(), 1);
    // A second store reading the file sees both login cookies.
    LoginCookies other(cookiesFile());
    QCOMPARE(other.load(), QString());
    QCOMPARE(other.all().size(), 2);
}

void TestLoginCookies::sharedNetworkUntouched()
{
    QCOMPARE(m_store->replaceAll({cookie("sid", "s3cr3t", u"127.0.0.1"_s)}), QString());
    m_rig->server.route("/members", withHeader(TestResponse::html("<p>page</p>"), "Set-Cookie", "more=1"));
    fetchWithStore(m_rig->server.url(u"/members"_s));
    // more=1 joined the login, since both are for the same host.
    QCOMPARE(m_store->all().size(), 2);

    // The session's own access (push, mail, the update check) neither sends nor takes them.
    QNetworkAccessManager &shared = m_rig->network;
    // The shared manager's own jar holds none of the store's cookies.
    QVERIFY(shared.cookieJar()->cookiesForUrl(QUrl(m_rig->server.url(u"/"_s))).isEmpty());
    QNetworkReply *reply = shared.get(QNetworkRequest(QUrl(m_rig->server.url(u"/"_s))));
    QSignalSpy done(reply, &QNetworkReply::finished);
    QVERIFY(done.wait(AnswerWaitMs));
    // The reply belongs to the caller, so it is released after finishing.
    reply->deleteLater();
    QCOMPARE(lastCookieHeader(m_rig->server), QByteArray("<none>"));
}

void TestLoginCookies::noStoreNoLogin()
{
    QCOMPARE(m_store->replaceAll({cookie("sid", "s3cr3t", u"127.0.0.1"_s)}), QString());
    // With no store set, the fetcher sends no cookies and keeps none.
    m_rig->fetcher.setLoginCookies(nullptr);
    m_rig->server.route("/members", withHeader(TestResponse::html("<p>page</p>"), "Set-Cookie", "more=1"));
    fetchWithStore(m_rig->server.url(u"/members"_s));
    QCOMPARE(lastCookieHeader(m_rig->server), QByteArray("<none>"));
    // The store still holds only sid; more=1 was not taken.
    QCOMPARE(m_store->all().size(), 1);

    // Setting the store back resumes sending.
    m_rig->fetcher.setLoginCookies(m_store.get());
    fetchWithStore(m_rig->server.url(u"/members"_s));
    QCOMPARE(lastCookieHeader(m_rig->server), QByteArray("sid=s3cr3t"));
}

// ---------------------------------------------------------------------------------------------

void TestLoginCookies::fileModes()
{
    const LoginPaths paths = LoginPaths::in(m_folder->path());
    QVERIFY(QDir().mkpath(paths.folder));
    // The folder and file start open to others, 0755 and 0644.
    QVERIFY(::chmod(QFile::encodeName(paths.folder).constData(), 0755) == 0);
    writeBytes(paths.cookies, R"({"version":1,"cookies":[]})");
    QVERIFY(::chmod(QFile::encodeName(paths.cookies).constData(), 0644) == 0);

    // Read, a file open to others is made private.
    QCOMPARE(m_store->load(), QString());
    QCOMPARE(modeOf(paths.cookies), 0600);
    // The file is opened to the group again, so replaceAll must tighten it too.
    QVERIFY(::chmod(QFile::encodeName(paths.cookies).constData(), 0664) == 0);

    QCOMPARE(m_store->replaceAll({cookie("sid", "v", u"127.0.0.1"_s)}), QString());
    // Writing also makes the folder owner-only, 0700.
    QCOMPARE(modeOf(paths.folder), 0700);
    QCOMPARE(modeOf(paths.cookies), 0600);

    // makeFolder tightens an existing folder that anyone could write.
    QVERIFY(::chmod(QFile::encodeName(paths.folder).constData(), 0777) == 0);
    QCOMPARE(paths.makeFolder(), QString());
    QCOMPARE(modeOf(paths.folder), 0700);

    // Made afresh in a folder that did not exist.
    const LoginPaths fresh = LoginPaths::in(m_folder->filePath(u"new/program"_s));
    // makeFolder creates the missing parent folders and gives the new folder 0700.
    QCOMPARE(fresh.makeFolder(), QString());
    QCOMPARE(modeOf(fresh.folder), 0700);
}

void TestLoginCookies::damagedFile()
{
    // JSON cut off in the middle of a key.
    const QByteArray damaged = R"({"version":1,"cookies":[{"name":"sid","value":"s3cr3t","doma)";
    QVERIFY(QDir().mkpath(QFileInfo(cookiesFile()).absolutePath()));
    writeBytes(cookiesFile(), damaged);
    // The problem names the file with native separators and says 损坏, but never echoes a cookie
    // value from the file.
    const QString why = m_store->load();
    QVERIFY2(why.contains(QDir::toNativeSeparators(cookiesFile())), qPrintable(why));
    QVERIFY2(why.contains(u"损坏"_s), qPrintable(why));
    QVERIFY(!why.contains(u"s3cr3t"_s));
    // problem() keeps the text of the last load.
    QCOMPARE(m_store->problem(), why);
    // Nothing from the damaged file is held.
    QVERIFY(m_store->isEmpty());

    // A cookie a site sets is used, but the file is left as it is.
    m_store->setCookiesFromUrl(QNetworkCookie::parseCookies("new=1"), QUrl(u"http://127.0.0.1/"_s));
    // The new cookie is held and sent even though the file could not be read.
    QCOMPARE(m_store->cookiesForUrl(QUrl(u"http://127.0.0.1/"_s)).size(), 1);
    // The damaged file is left byte for byte as it was.
    QCOMPARE(readBytes(cookiesFile()), damaged);

    // A well-formed file of something else is no store either, and stays too.
    writeBytes(cookiesFile(), R"({"version":1,"cookies":[{"name":"sid"}]})");
    // A cookie with only a name fails the load as well.
    QVERIFY(!m_store->load().isEmpty());
    QCOMPARE(readBytes(cookiesFile()), QByteArray(R"({"version":1,"cookies":[{"name":"sid"}]})"));
    // The damaged text is put back so the copy set aside can be checked.
    writeBytes(cookiesFile(), damaged);
    QVERIFY(!m_store->load().isEmpty());

    // A new login writes the file afresh and sets the damaged copy aside.
    QCOMPARE(m_store->replaceAll({cookie("sid", "v", u"127.0.0.1"_s)}), QString());
    // The damaged file is kept beside the new one, under its name with .damaged added.
    QCOMPARE(readBytes(cookiesFile() + u".damaged"_s), damaged);
    // A successful write clears the problem.
    QCOMPARE(m_store->problem(), QString());
    LoginCookies other(cookiesFile());
    QCOMPARE(other.load(), QString());
    QCOMPARE(names(other.all()), QStringList{u"sid=v"_s});
}

void TestLoginCookies::failedWriteKeepsOldCopy()
{
    QCOMPARE(m_store->replaceAll({cookie("sid", "old", u"127.0.0.1"_s)}), QString());
    const QByteArray before = readBytes(cookiesFile());
    QVERIFY(before.contains("\"old\""));

    // A disk that takes no more than a few bytes: the write fails half-way.
    struct rlimit had {};
    // The current limit is kept so it can be restored afterwards.
    QVERIFY(::getrlimit(RLIMIT_FSIZE, &had) == 0);
    // SIGXFSZ is ignored so that going over the size limit fails the write with an error instead
    // of ending the test process.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = had;
    // Only the soft limit is lowered, to 16 bytes, so it can be raised back to the saved value
    // without privilege.
    small.rlim_cur = 16;
    QVERIFY(::setrlimit(RLIMIT_FSIZE, &small) == 0);
    const QString why = m_store->replaceAll({cookie("sid", "new", u"127.0.0.1"_s)});
    ::setrlimit(RLIMIT_FSIZE, &had);
    std::signal(SIGXFSZ, oldHandler);

    // The error names the file; if the check fails, the message also shows what the file held.
    QVERIFY2(why.contains(QDir::toNativeSeparators(cookiesFile())), qPrintable(why + QString::fromLatin1(readBytes(cookiesFile()))));
    // The old file is intact after the failed write.
    QCOMPARE(readBytes(cookiesFile()), before);
    // No half-written or temporary file is left beside it.
    QCOMPARE(QDir(QFileInfo(cookiesFile()).absolutePath()).entryList(QDir::Files), QStringList{u"cookies.json"_s});
}

void TestLoginCookies::reloadWhenChanged()
{
    QCOMPARE(m_store->replaceAll({cookie("sid", "first", u"127.0.0.1"_s)}), QString());
    QSignalSpy changed(m_store.get(), &LoginCookies::changed);
    m_store->reloadIfChanged();
    QCOMPARE(changed.size(), 0); // its own write is no change

    // `tervane login` in a terminal logs in again while the window runs.
    LoginCookies terminal(cookiesFile());
    QCOMPARE(terminal.load(), QString());
    QCOMPARE(terminal.replaceAll({cookie("sid", "second", u"127.0.0.1"_s)}), QString());

    // The fetch picks up the other store's write before sending, and changed is emitted once.
    fetchWithStore(m_rig->server.url(u"/"_s));
    QCOMPARE(lastCookieHeader(m_rig->server), QByteArray("sid=second"));
    QCOMPARE(changed.size(), 1);

    // forgetAll in the other store removes the file; reloadIfChanged then empties this store and
    // signals again.
    QCOMPARE(terminal.forgetAll(), QString());
    m_store->reloadIfChanged();
    QVERIFY(m_store->isEmpty());
    QCOMPARE(changed.size(), 2);
}

void TestLoginCookies::sessionCookiesKept()
{
    // With no expiry this is a session cookie, and it is still written to the file.
    QNetworkCookie session = cookie("sid", "v", u"127.0.0.1"_s);
    session.setHttpOnly(true);
    session.setSameSitePolicy(QNetworkCookie::SameSite::Lax);
    // The value holds a blank and a semicolon, which must survive the file.
    const QNetworkCookie dated = expiring(cookie("pref", "a b;c", u".example.com"_s, u"/x"_s, true),
                                          QDateTime::currentDateTimeUtc().addDays(30));
    QCOMPARE(m_store->replaceAll({session, dated}), QString());
    LoginCookies other(cookiesFile());
    QCOMPARE(other.load(), QString());
    const QList<QNetworkCookie> read = other.all();
    QCOMPARE(read.size(), 2);
    // Cookies read back in the order they were given.
    QVERIFY(read.at(0).isSessionCookie());
    QVERIFY(read.at(0).isHttpOnly());
    QCOMPARE(read.at(0).sameSitePolicy(), QNetworkCookie::SameSite::Lax);
    QCOMPARE(read.at(1).value(), QByteArray("a b;c"));
    QCOMPARE(read.at(1).domain(), u".example.com"_s);
    QCOMPARE(read.at(1).path(), u"/x"_s);
    QVERIFY(read.at(1).isSecure());
    // The expiry is compared to the whole second.
    QCOMPARE(read.at(1).expirationDate().toSecsSinceEpoch(), dated.expirationDate().toSecsSinceEpoch());
}

void TestLoginCookies::sitesAndForget()
{
    const QDateTime t1 = Now.addDays(1), t2 = Now.addDays(2);
    m_store->setClock([] { return Now; });
    // Sites group cookies by host. The dotted domain cookie and the host-only cookie of the same
    // name fold into one site, while the host-only cookie for the www host stays its own.
    QCOMPARE(m_store->replaceAll({expiring(cookie("a", "1", u".example.com"_s), t1),
                                  expiring(cookie("b", "2", u"www.example.com"_s), t1),
                                  expiring(cookie("c", "3", u"example.com"_s, u"/x"_s), t2),
                                  cookie("sid", "4", u"127.0.0.1"_s),
                                  expiring(cookie("pref", "5", u"127.0.0.1"_s), t2),
                                  expiring(cookie("l", "6", u"localhost"_s), t1)}),
             QString());
    const QList<LoginSite> sites = m_store->sites();
    // Four sites, sorted by name.
    QCOMPARE(sites.size(), 4);
    QCOMPARE(sites.at(0).site, u"127.0.0.1"_s);
    QVERIFY(!sites.at(0).expires.isValid()); // one lasts the session
    // The numeric address holds two cookies, and its session cookie leaves its expiry invalid even
    // though the other is dated.
    QCOMPARE(sites.at(0).cookies, 2);
    QCOMPARE(sites.at(1).site, u"example.com"_s);
    // A site's expiry is its latest cookie's: t2 over t1.
    QCOMPARE(sites.at(1).expires, t2);
    QCOMPARE(sites.at(1).cookies, 2);
    QCOMPARE(sites.at(2).site, u"localhost"_s);
    QCOMPARE(sites.at(3).site, u"www.example.com"_s);

    QSignalSpy changed(m_store.get(), &LoginCookies::changed);
    // forget removes the domain and host-only cookies of that name but keeps the www host's b.
    QCOMPARE(m_store->forget(u"example.com"_s), QString());
    QCOMPARE(changed.size(), 1);
    LoginCookies other(cookiesFile());
    QCOMPARE(other.load(), QString());
    QCOMPARE(names(other.all()), (QStringList{u"b=2"_s, u"sid=4"_s, u"pref=5"_s, u"l=6"_s}));

    // forgetAll empties the store and removes the file.
    QCOMPARE(m_store->forgetAll(), QString());
    QVERIFY(m_store->sites().isEmpty());
    QVERIFY(!QFileInfo::exists(cookiesFile()));
}

void TestLoginCookies::expiredDropped()
{
    m_store->setClock([] { return Now; });
    QCOMPARE(m_store->replaceAll({expiring(cookie("short", "1", u"example.com"_s), Now.addSecs(60)),
                                  expiring(cookie("long", "2", u"example.org"_s), Now.addDays(9)),
                                  cookie("session", "3", u"example.net"_s)}),
             QString());
    QCOMPARE(m_store->sites().size(), 3);
    // Moving the clock 61 seconds on passes the short cookie's expiry. It stops counting among
    // sites and for its address even before any save.
    m_store->setClock([] { return Now.addSecs(61); });
    QCOMPARE(m_store->sites().size(), 2);
    QVERIFY(m_store->cookiesForUrl(QUrl(u"http://example.com/"_s)).isEmpty());
    // save writes the store without the expired cookie.
    QCOMPARE(m_store->save(), QString());
    LoginCookies other(cookiesFile());
    QCOMPARE(other.load(), QString());
    QCOMPARE(names(other.all()), (QStringList{u"long=2"_s, u"session=3"_s}));
}

void TestLoginCookies::devTools()
{
    // A cookie in DevTools form, with expires in seconds since the epoch, fraction included.
    const QJsonObject hostOnly = QJsonDocument::fromJson(R"({"name":"sid","value":"v1","domain":"127.0.0.1","path":"/m",
        "expires":1797163200.5,"size":5,"httpOnly":true,"secure":false,"session":false,"sameSite":"Strict"})").object();
    const QNetworkCookie a = CookieFromDevTools(hostOnly);
    QCOMPARE(a.name(), QByteArray("sid"));
    QCOMPARE(a.value(), QByteArray("v1"));
    QCOMPARE(a.domain(), u"127.0.0.1"_s);
    QCOMPARE(a.path(), u"/m"_s);
    // The fraction is kept: the seconds times 1000 as milliseconds.
    QCOMPARE(a.expirationDate().toMSecsSinceEpoch(), 1797163200500LL);
    QVERIFY(a.isHttpOnly());
    QCOMPARE(a.sameSitePolicy(), QNetworkCookie::SameSite::Strict);
    // Written back, a host-only cookie carries a url built from host and path instead of a domain.
    const QJsonObject back = CookieToDevTools(a);
    QCOMPARE(back[u"url"_s].toString(), u"http://127.0.0.1/m"_s);
    QVERIFY(!back.contains(u"domain"_s));
    QCOMPARE(back[u"expires"_s].toDouble(), 1797163200.5);
    QCOMPARE(back[u"sameSite"_s].toString(), u"Strict"_s);

    // expires -1 with session true reads as a session cookie.
    const QJsonObject session = QJsonDocument::fromJson(R"({"name":"s","value":"x","domain":".example.com","path":"/",
        "expires":-1,"httpOnly":false,"secure":true,"session":true})").object();
    const QNetworkCookie b = CookieFromDevTools(session);
    QVERIFY(b.isSessionCookie());
    QVERIFY(b.isSecure());
    // A domain cookie keeps its dotted domain and no url, and a session cookie gets no expires.
    const QJsonObject backB = CookieToDevTools(b);
    QCOMPARE(backB[u"domain"_s].toString(), u".example.com"_s);
    QVERIFY(!backB.contains(u"url"_s));
    QVERIFY(!backB.contains(u"expires"_s));
}

// The tests need only a core application and its event loop.
QTEST_GUILESS_MAIN(TestLoginCookies)
#include "tst_login_cookies.moc"
