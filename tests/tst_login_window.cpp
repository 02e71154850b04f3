/*
 * Runs the login window and the browser page reader end to end against a local site with a login
 * form, inside a private Xvfb display that is started once for the whole run. Each test gets a
 * fresh temporary folder, with its LoginPaths and a loaded LoginCookies store. Most tests begin
 * with logIn, which drives a real, visible Chromium over the DevTools connection to fill the form
 * and close the tab. That leaves the store holding the site's cookies. The tests then check what
 * readers, a second window, forgetting and the command-line binary do with that store and the
 * profile lock.
 */
#include "engine/browser/browser_page_reader.h"
#include "engine/browser/browser_process.h"
#include "engine/browser/devtools_connection.h"
#include "engine/browser/login_window.h"
#include "engine/browser/profile_lock.h"
#include "engine/login_cookies.h"
#include "support/checked.h"
#include "support/http_server.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QPointer>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>

#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace {

// The bound for every wait in the file, in milliseconds. It is 60 seconds because a browser
// starting under Xvfb can be slow.
constexpr int WaitMs = 60000;

// The form posts urlencoded user and password fields to /login. The fill scripts look up the ids
// user, password and go.
const QByteArray LoginForm = R"(<!doctype html><html><body>
<form method="post" action="/login">
<label for="user">Name</label> <input id="user" name="user">
<label for="password">Password</label> <input id="password" name="password" type="password">
<button id="go">Log in</button>
</form></body></html>)";

// /members and /renew answer with one of these two texts. Tests compare the trimmed read text
// against them to tell a logged-in read from a stranger's.
const QString MembersText = u"Members only: the price is 42"_s;
const QString StrangerText = u"Please log in"_s;

// A site with a login form: the right name and password get an HttpOnly session cookie (gone
// when the browser ends) and a lasting one that remembers the user; either opens the members'
// page.
class MembersSite
{
public:
    // Only registers the handlers; the server starts listening in initTestCase.
    MembersSite()
    {
        // Anything but a POST gets the form. A POST with exactly user ann and password secret
        // counts one login and answers 303, so the browser follows with a GET to /members that
        // carries both cookies.
        server.handle("/login", [this](const TestRequest &request) {
            if (request.method != "POST")
                return TestResponse::html(LoginForm);
            // The body is parsed as a query string, which matches the urlencoded body the form
            // sends by default.
            const QUrlQuery form(QString::fromUtf8(request.body));
            if (form.queryItemValue(u"user"_s) != u"ann"_s || form.queryItemValue(u"password"_s) != u"secret"_s)
                return TestResponse::html("<html><body>Wrong name or password</body></html>");
            ++logins;
            TestResponse response = TestResponse::redirect("/members", 303);
            // session has no Max-Age or Expires, so it is a session cookie; remember lasts 86400
            // seconds, one day.
            response.headers.append({"Set-Cookie", QByteArray("session=" + sessionToken + "; Path=/; HttpOnly")});
            response.headers.append({"Set-Cookie", "remember=" + rememberToken + "; Path=/; Max-Age=86400; HttpOnly"});
            return response;
        });
        server.handle("/members", [this](const TestRequest &request) {
            const QByteArray cookies = request.headers.value("cookie");
            // Either cookie alone makes a member. The check is a substring match on the raw Cookie
            // header, so a profile that kept only remember still reads the members' text.
            const bool member = cookies.contains(QByteArray("session=" + sessionToken)) || cookies.contains(QByteArray("remember=" + rememberToken));
            return TestResponse::html("<html><body><p>" + (member ? MembersText : StrangerText).toUtf8() + "</p></body></html>");
        });
        // A members' page that renews the session, and sets a cookie for whoever comes.
        server.handle("/renew", [this](const TestRequest &request) {
            // Only the session cookie counts here, not remember, so a members' answer proves that
            // the session cookie reached the browser.
            const bool member = request.headers.value("cookie").contains(QByteArray("session=" + sessionToken));
            TestResponse response = TestResponse::html("<html><body><p>" + (member ? MembersText : StrangerText).toUtf8() + "</p></body></html>");
            // A member's session is replaced by renewedToken. Every visitor gets the lasting
            // visitor cookie, which lets the tests check what the store takes from other sites.
            if (member)
                response.headers.append({"Set-Cookie", QByteArray("session=" + renewedToken + "; Path=/; HttpOnly")});
            response.headers.append({QByteArray("Set-Cookie"), QByteArray("visitor=1; Path=/; Max-Age=3600")});
            return response;
        });
    }

    // The server and its request log are shared by all tests, so tests compare against counts
    // taken just before.
    TestHttpServer server;
    QByteArray sessionToken = "s3ss10n-7f1c";
    QByteArray rememberToken = "r3m3mb3r-09ab";
    QByteArray renewedToken = "r3n3w3d-5e6f";
    // The number of accepted POSTs to /login, used to check that exactly one login happened.
    int logins = 0;
};

// Asks the browser and waits for the answer; `error` gets the browser's error.
QJsonObject ask(DevToolsConnection *connection, const QString &method, const QJsonObject &params = {},
                const QString &session = {}, QString *error = nullptr)
{
    // The callback fills these. qWaitFor spins the event loop so that the connection can deliver
    // the reply meanwhile.
    bool answered = false;
    QJsonObject answer;
    connection->command(method, params, session, [&](const QJsonObject &result, const QString &why) {
        answered = true;
        answer = result;
        if (error)
            *error = why;
    });
    // If the wait times out, answer stays empty and error becomes "no answer". Otherwise error
    // holds the browser's reason, which is empty on success.
    if (!QTest::qWaitFor([&] { return answered; }, WaitMs) && error)
        *error = u"no answer"_s;
    return answer;
}

// The page target that shows an address with `path`, once there is one.
QString pageShowing(DevToolsConnection *connection, const QString &path)
{
    QString found;
    // Polls Target.getTargets until a page target's URL path equals path. If several match, the
    // last one listed wins. A closed or missing connection ends the wait at once with found still
    // empty, so a browser that has quit gives an empty id instead of costing the full minute.
    const bool shown = QTest::qWaitFor([&] {
        if (!connection || !connection->isOpen())
            return true;
        const QJsonArray targets = ask(connection, u"Target.getTargets"_s).value(u"targetInfos"_s).toArray();
        for (const QJsonValue &target : targets) {
            const QJsonObject info = target.toObject();
            if (info.value(u"type"_s).toString() == u"page"_s && QUrl(info.value(u"url"_s).toString()).path() == path)
                found = info.value(u"targetId"_s).toString();
        }
        return !found.isEmpty();
    }, WaitMs);
    // Empty when the wait timed out or the connection closed.
    return shown ? found : QString();
}

// waitMs is the read's own deadline. The spy waits 30 seconds longer, so a read that hits its
// deadline still reports its failure instead of "<no answer>".
QString readText(BrowserPageReader &reader, const QString &url, FetchFailure *failure = nullptr, int waitMs = WaitMs)
{
    // A QPointer becomes null if the read object is deleted, so abort below is called only on a
    // live read.
    QPointer<BrowserRead> read = reader.read(url, waitMs);
    QSignalSpy finished(read.data(), &RenderedRead::finished);
    if (!finished.wait(WaitMs + 30000)) {
        if (read)
            read->abort();
        return u"<no answer>"_s;
    }
    // The finished signal carries the text at index 0 and the FetchFailure at index 1.
    if (failure)
        *failure = finished.at(0).at(1).value<FetchFailure>();
    return finished.at(0).at(0).toString();
}

// Returns the permission bits of the path itself; lstat does not follow a symlink. On failure it
// returns 07777, which none of the expected modes equal, so a missing file fails its comparison.
mode_t modeOf(const QString &path)
{
    struct stat info {};
    if (lstat(QFile::encodeName(path).constData(), &info) != 0)
        return 07777;
    return info.st_mode & 07777;
}

} // namespace

// Qt Test calls init before and cleanup after each slot, so every test gets its own folder and
// store.
class TestLoginWindow : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void loginInTheWindow();
    void readsWithTheLogin();
    void renewalsGoBackToTheStore();
    void browserQuitOtherwise();
    void readsWaitWhileTheWindowIsOpen();
    void freeingTheProfile();
    void refusals_data();
    void refusals();
    void forgetting_data();
    void forgetting();
    void forgettingAll();
    void commandLine();
    void commandLineWindow();

private:
    // Logs in through a login window on the folder: fills the form over the DevTools and closes
    // the tab as the user would. `finished` gets the window's finished() arguments.
    void logIn(QList<QVariant> *finished);
    // Opens the window on the login form and waits for the form's tab; `target` gets its id.
    void openOnForm(LoginWindow &window, QString *target);

    // The Xvfb server for the whole run; m_display holds its ":N" name.
    QProcess m_xvfb;
    QString m_display;
    MembersSite *m_site = nullptr;
    // Recreated for each test. m_store reads and writes m_paths.cookies inside it.
    std::unique_ptr<QTemporaryDir> m_folder;
    LoginPaths m_paths;
    std::unique_ptr<LoginCookies> m_store;
};

void TestLoginWindow::initTestCase()
{
    QVERIFY2(ChromiumInstalled(), "chromium is needed: apt install chromium");
    // A display of the test's own for the visible browser.
    m_xvfb.setProgram(u"Xvfb"_s);
    // -displayfd 1 makes Xvfb pick a free display number and write it to its standard output,
    // which is read below. -nolisten tcp keeps the display local.
    m_xvfb.setArguments({u"-displayfd"_s, u"1"_s, u"-nolisten"_s, u"tcp"_s, u"-screen"_s, u"0"_s, u"1280x900x24"_s});
    m_xvfb.setProcessChannelMode(QProcess::SeparateChannels);
    m_xvfb.setStandardErrorFile(QProcess::nullDevice());
    m_xvfb.start();
    VERIFY_STARTED(m_xvfb);
    // Waits for the number line or for Xvfb to exit. An early exit leaves the line empty, and the
    // next check fails with a message.
    QVERIFY(QTest::qWaitFor([this] { return m_xvfb.canReadLine() || m_xvfb.state() != QProcess::Running; }, WaitMs));
    const QByteArray number = m_xvfb.readLine().trimmed();
    QVERIFY2(!number.isEmpty(), "Xvfb told no display");
    m_display = u":"_s + QString::fromLatin1(number);
    // The browser and the child processes inherit DISPLAY. WAYLAND_DISPLAY is removed so that only
    // the X display is offered.
    qputenv("DISPLAY", m_display.toLatin1());
    qunsetenv("WAYLAND_DISPLAY");
    // One site serves all tests; its login counter and request log build up across them.
    m_site = new MembersSite;
    QVERIFY(m_site->server.listen());
}

void TestLoginWindow::cleanupTestCase()
{
    // The site goes first, then Xvfb gets SIGTERM and up to 10 seconds to exit.
    delete m_site;
    m_xvfb.terminate();
    m_xvfb.waitForFinished(10000);
}

void TestLoginWindow::init()
{
    // A fresh empty folder per test, so profiles, locks and stores never carry over between tests.
    m_folder = std::make_unique<QTemporaryDir>();
    QVERIFY(m_folder->isValid());
    m_paths = LoginPaths::in(m_folder->path());
    m_store = std::make_unique<LoginCookies>(m_paths.cookies);
    // Loading from a folder with no cookie file yet must report no error.
    QCOMPARE(m_store->load(), QString());
}

void TestLoginWindow::cleanup()
{
    // The store is released before its folder is removed.
    m_store.reset();
    m_folder.reset();
}

void TestLoginWindow::openOnForm(LoginWindow &window, QString *target)
{
    QString why;
    // None with an empty reason means the browser started on the form.
    QCOMPARE(window.open(m_site->server.url(u"/login"_s), &why), LoginWindow::Refusal::None);
    QCOMPARE(why, QString());
    QVERIFY(window.connection());
    *target = pageShowing(window.connection(), u"/login"_s);
    QVERIFY2(!target->isEmpty(), "the window never showed the login form");
}

void TestLoginWindow::logIn(QList<QVariant> *finished)
{
    // The site is shared, so the login count is checked against the value taken here.
    const int before = m_site->logins;
    // The window lives only for this call; it has finished and is closed before logIn returns.
    LoginWindow window(m_paths, m_store.get());
    QSignalSpy done(&window, &LoginWindow::finished);
    QString target;
    CHECKED(openOnForm(window, &target));
    DevToolsConnection *connection = window.connection();
    QString error;
    // With flatten set, the answer's sessionId is passed on later commands over the same
    // connection to address this tab.
    const QString session = ask(connection, u"Target.attachToTarget"_s, {{u"targetId"_s, target}, {u"flatten"_s, true}},
                                {}, &error).value(u"sessionId"_s).toString();
    QVERIFY2(!session.isEmpty(), qPrintable(error));
    // Typed in as a person would, once the form is there.
    const QString fill = uR"(new Promise((done) => {
  const go = () => {
    document.getElementById('user').value = 'ann';
    document.getElementById('password').value = 'secret';
    document.getElementById('go').click();
    done(true);
  };
  if (document.getElementById('go')) go(); else addEventListener('DOMContentLoaded', go);
}))"_s;
    // awaitPromise holds the answer until go has run. If the page is still loading, the script
    // waits for DOMContentLoaded first.
    const QJsonObject filled = ask(connection, u"Runtime.evaluate"_s, {{u"expression"_s, fill}, {u"awaitPromise"_s, true}},
                                   session, &error);
    // A script exception comes back as exceptionDetails in the result, with no error reason, so
    // both are checked.
    QVERIFY2(error.isEmpty() && !filled.contains(u"exceptionDetails"_s), qPrintable(error));
    // The 303 after the POST lands on /members.
    QVERIFY2(!pageShowing(connection, u"/members"_s).isEmpty(), "the login did not lead to the members' page");
    QTRY_COMPARE_WITH_TIMEOUT(m_site->logins, before + 1, WaitMs);
    // While the window is open the store has the login already (then the user closes the tab,
    // the last one, a moment later as a person does).
    QTRY_VERIFY_WITH_TIMEOUT(m_store->holdsLoginFor(QUrl(m_site->server.url(u"/members"_s))), WaitMs);
    // Waits for a cookie named session in particular. That way the tab is closed only after the
    // HttpOnly session cookie, which the profile does not keep past its browser, is in the store.
    const auto holdsSession = [this] {
        const QList<QNetworkCookie> cookies = m_store->all();
        return std::any_of(cookies.begin(), cookies.end(), [](const QNetworkCookie &cookie) { return cookie.name() == "session"; });
    };
    QTRY_VERIFY_WITH_TIMEOUT(holdsSession(), WaitMs);
    // The close's own answer is not checked; the finished signal below is what counts.
    ask(connection, u"Target.closeTarget"_s, {{u"targetId"_s, target}}, {}, &error);
    QVERIFY2(done.wait(WaitMs), "the window never finished");
    QVERIFY(!window.isOpen());
    *finished = done.at(0);
}

void TestLoginWindow::loginInTheWindow()
{
    QList<QVariant> finished;
    CHECKED(logIn(&finished));
    QCOMPARE(finished.at(0).toStringList(), QStringList{u"127.0.0.1"_s});
    QCOMPARE(finished.at(1).toString(), QString());

    // The session cookie, HttpOnly, is in the store (and in its file), as the site set it.
    QNetworkCookie session;
    for (const QNetworkCookie &cookie : m_store->all()) {
        if (cookie.name() == "session")
            session = cookie;
    }
    QCOMPARE(session.value(), m_site->sessionToken);
    QVERIFY(session.isHttpOnly());
    QVERIFY(session.isSessionCookie());
    // A second store on the same file shows that the login was written to disk and not only held
    // in memory.
    LoginCookies again(m_paths.cookies);
    QCOMPARE(again.load(), QString());
    QVERIFY(again.holdsLoginFor(QUrl(m_site->server.url(u"/members"_s))));

    // Private: the folders 0700, the files 0600, the browser's own too.
    QCOMPARE(modeOf(m_paths.folder), mode_t(0700));
    QCOMPARE(modeOf(m_paths.profile), mode_t(0700));
    QCOMPARE(modeOf(m_paths.cookies), mode_t(0600));
    QCOMPARE(modeOf(m_paths.lock), mode_t(0600));
    // Default/Cookies is the browser's cookie database inside the profile. Only its group and
    // other bits are checked (077), not the owner bits.
    const QString cookieDatabase = m_paths.profile + u"/Default/Cookies"_s;
    QVERIFY2(QFileInfo::exists(cookieDatabase), "the browser kept no cookie database in the profile");
    QCOMPARE(modeOf(cookieDatabase) & 077, mode_t(0));
    QCOMPARE(modeOf(m_paths.profile + u"/Default"_s), mode_t(0700));
    // The lock is free again.
    ProfileLock lock(m_paths.lock);
    // Taken proves that the finished window released the profile lock.
    QCOMPARE(lock.tryTake(), ProfileLock::Outcome::Taken);
}

void TestLoginWindow::readsWithTheLogin()
{
    QList<QVariant> finished;
    CHECKED(logIn(&finished));
    const QString members = m_site->server.url(u"/members"_s);

    // A stranger's read sees the login form's words.
    BrowserPageReader stranger;
    // A reader with no setLogin sends no login, so it sees the stranger's text.
    QCOMPARE(readText(stranger, members).trimmed(), StrangerText);

    BrowserPageReader reader;
    reader.setLogin(m_paths, m_store.get());
    QVERIFY(reader.readsWithLogin());
    FetchFailure failure;
    QCOMPARE(readText(reader, members, &failure).trimmed(), MembersText);
    QCOMPARE(failure, FetchFailure());
    QCOMPARE(reader.profileFolder(), m_paths.profile);
    // The session cookie, which the profile does not keep past its browser, came from the store.
    const QList<TestRequest> requests = m_site->server.requests();
    // The last request the server saw is the reader's /members, and it carried the session cookie.
    QVERIFY(requests.constLast().headers.value("cookie").contains(QByteArray("session=" + m_site->sessionToken)));

    // While it runs, it holds the profile.
    ProfileLock lock(m_paths.lock);
    // The reader's browser keeps the lock after the read. Only stop, confirmed by browserEnded,
    // frees it.
    QCOMPARE(lock.tryTake(), ProfileLock::Outcome::Busy);
    QSignalSpy ended(&reader, &BrowserPageReader::browserEnded);
    reader.stop();
    QVERIFY(ended.wait(WaitMs));
    QCOMPARE(lock.tryTake(), ProfileLock::Outcome::Taken);
}

void TestLoginWindow::renewalsGoBackToTheStore()
{
    QList<QVariant> finished;
    CHECKED(logIn(&finished));
    // The store's session cookie value, or empty if the store has none.
    const auto sessionValue = [this] {
        for (const QNetworkCookie &cookie : m_store->all()) {
            if (cookie.name() == "session")
                return cookie.value();
        }
        return QByteArray();
    };
    QCOMPARE(sessionValue(), m_site->sessionToken);
    BrowserPageReader reader;
    reader.setLogin(m_paths, m_store.get());
    // /renew answers a member with a new session value, which the reader must pass back to the
    // store.
    QCOMPARE(readText(reader, m_site->server.url(u"/renew"_s)).trimmed(), MembersText);
    // The site renewed the session during the read: the store has it for the plain fetches.
    QTRY_COMPARE_WITH_TIMEOUT(sessionValue(), m_site->renewedToken, WaitMs);
    // A site the store holds no login for leaves nothing there, whatever it sets.
    QString localhost = m_site->server.url(u"/renew"_s);
    localhost.replace(u"127.0.0.1"_s, u"localhost"_s);
    QCOMPARE(readText(reader, localhost).trimmed(), StrangerText);
    // The reader still reads /members as a member after the renewal.
    QCOMPARE(readText(reader, m_site->server.url(u"/members"_s)).trimmed(), MembersText);
    QStringList sites;
    for (const LoginSite &site : m_store->sites())
        sites.append(site.site);
    // The store lists only the one site, so the localhost visit added none.
    QCOMPARE(sites, QStringList{u"127.0.0.1"_s});
}

void TestLoginWindow::browserQuitOtherwise()
{
    // The user quits the browser from its menu: no tab is closed first, the pipe just ends. The
    // cookies taken while it ran are the login.
    LoginWindow window(m_paths, m_store.get());
    QSignalSpy done(&window, &LoginWindow::finished);
    QString target;
    CHECKED(openOnForm(window, &target));
    DevToolsConnection *connection = window.connection();
    const QString session = ask(connection, u"Target.attachToTarget"_s, {{u"targetId"_s, target}, {u"flatten"_s, true}})
                                .value(u"sessionId"_s).toString();
    QVERIFY(!session.isEmpty());
    // This script reaches the fields through their ids as globals and submits the form directly
    // instead of clicking the button.
    ask(connection, u"Runtime.evaluate"_s,
        {{u"expression"_s, u"new Promise((done) => { const go = () => { user.value = 'ann'; password.value = 'secret'; "
                           u"document.forms[0].submit(); done(1); }; if (window.go) go(); else addEventListener('DOMContentLoaded', go); })"_s},
         {u"awaitPromise"_s, true}},
        session);
    QVERIFY(!pageShowing(connection, u"/members"_s).isEmpty());
    QSignalSpy changed(m_store.get(), &LoginCookies::changed);
    QTRY_VERIFY_WITH_TIMEOUT(m_store->holdsLoginFor(QUrl(m_site->server.url(u"/members"_s))), WaitMs);
    // Sent without a callback: the browser ends with no tab closed first, and finished must still
    // report the site.
    connection->command(u"Browser.close"_s);
    QVERIFY(done.wait(WaitMs));
    QCOMPARE(done.at(0).at(0).toStringList(), QStringList{u"127.0.0.1"_s});
    QCOMPARE(done.at(0).at(1).toString(), QString());
}

void TestLoginWindow::readsWaitWhileTheWindowIsOpen()
{
    QList<QVariant> finished;
    CHECKED(logIn(&finished));
    const QString members = m_site->server.url(u"/members"_s);
    BrowserPageReader reader;
    reader.setLogin(m_paths, m_store.get());

    // The window opened here holds the profile for as long as it is open.
    LoginWindow window(m_paths, m_store.get());
    QSignalSpy done(&window, &LoginWindow::finished);
    QString target;
    CHECKED(openOnForm(window, &target));

    // A second window on the folder is refused: the profile is held.
    LoginWindow second(m_paths, m_store.get());
    QString why;
    // A second window on the same folder is refused with ProfileBusy, and its reason mentions "in
    // use".
    QCOMPARE(second.open(m_site->server.url(u"/login"_s), &why), LoginWindow::Refusal::ProfileBusy);
    QVERIFY2(why.contains(u"in use"_s), qPrintable(why));

    // A read waits and fails at its deadline with the reason.
    FetchFailure failure;
    // With a 1500 ms deadline, the read waits for the profile and then fails with ProfileBusy and
    // empty text. No browser is started for it.
    QCOMPARE(readText(reader, members, &failure, 1500), QString());
    QCOMPARE(failure, FetchFailure{FetchFailureKind::ProfileBusy});
    QCOMPARE(FailureWords(failure), u"登录窗口开着，浏览器资料正被占用"_s);
    QVERIFY(!reader.isBrowserRunning());

    // One with time left reads once the window is closed.
    QPointer<BrowserRead> read = reader.read(members, WaitMs);
    QSignalSpy readFinished(read.data(), &RenderedRead::finished);
    // The read is still unfinished after three profile polls, which shows it waits instead of
    // failing. Closing the window frees the profile, and the read then completes as a member.
    QVERIFY(!readFinished.wait(3 * BrowserPageReader::ProfilePollMs));
    window.close();
    QVERIFY(done.wait(WaitMs));
    QVERIFY(readFinished.wait(WaitMs));
    QCOMPARE(readFinished.at(0).at(0).toString().trimmed(), MembersText);
}

void TestLoginWindow::freeingTheProfile()
{
    QList<QVariant> finished;
    CHECKED(logIn(&finished));
    BrowserPageReader reader;
    reader.setLogin(m_paths, m_store.get());
    QCOMPARE(readText(reader, m_site->server.url(u"/members"_s)).trimmed(), MembersText);

    // The reader's browser holds the profile: the window is refused, and says who holds it.
    LoginWindow window(m_paths, m_store.get());
    QString why;
    QCOMPARE(window.open(m_site->server.url(u"/login"_s), &why), LoginWindow::Refusal::ProfileBusy);
    // The reason names this program as the holder, because the reader's browser belongs to this
    // process.
    QVERIFY2(why.contains(u"this program"_s), qPrintable(why));

    // As the window does it: the reader lets the profile go, and then the window opens.
    QSignalSpy free(&reader, &BrowserPageReader::loginProfileFree);
    QSignalSpy ended(&reader, &BrowserPageReader::browserEnded);
    // freeLoginProfile ends the reader's browser, so browserEnded fires exactly once, and then it
    // emits loginProfileFree.
    reader.freeLoginProfile();
    QVERIFY(free.wait(WaitMs));
    QCOMPARE(ended.size(), 1);
    QSignalSpy done(&window, &LoginWindow::finished);
    QCOMPARE(window.open(m_site->server.url(u"/login"_s), &why), LoginWindow::Refusal::None);
    // No browser of the reader runs: the profile is free at once (from the event loop).
    reader.freeLoginProfile();
    QCOMPARE(free.size(), 1);
    QVERIFY(free.wait(WaitMs));
    window.close();
    QVERIFY(done.wait(WaitMs));
    // Closed before any login: what the store held stays, the session's cookie too (the browser
    // had it from the store only).
    QCOMPARE(done.at(0).at(0).toStringList(), QStringList{u"127.0.0.1"_s});
    QCOMPARE(done.at(0).at(1).toString(), QString());
    QByteArray session;
    for (const QNetworkCookie &cookie : m_store->all()) {
        if (cookie.name() == "session")
            session = cookie.value();
    }
    QCOMPARE(session, m_site->sessionToken);
}

// Each row gives a variable to set for the open call (none when empty), an address (a leading
// slash means a path on the local site), the expected refusal, and a phrase its reason must
// contain. The no-display row sets DISPLAY to an empty value.
void TestLoginWindow::refusals_data()
{
    QTest::addColumn<QByteArray>("variable");
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QString>("address");
    QTest::addColumn<LoginWindow::Refusal>("refusal");
    QTest::addColumn<QString>("words");
    QTest::newRow("no chromium") << QByteArray("TERVANE_CHROMIUM") << QByteArray("/nonexistent/chromium") << u"/login"_s
                                 << LoginWindow::Refusal::ChromiumMissing << u"TERVANE_CHROMIUM"_s;
    QTest::newRow("no display") << QByteArray("DISPLAY") << QByteArray() << u"/login"_s << LoginWindow::Refusal::NoDisplay
                                << u"no display"_s;
    QTest::newRow("not the web") << QByteArray() << QByteArray() << u"file:///etc/passwd"_s
                                 << LoginWindow::Refusal::BadAddress << u"not an http or https address"_s;
    QTest::newRow("no host") << QByteArray() << QByteArray() << u"http://"_s << LoginWindow::Refusal::BadAddress
                             << u"not an http or https address"_s;
}

void TestLoginWindow::refusals()
{
    QFETCH(QByteArray, variable);
    QFETCH(QByteArray, value);
    QFETCH(QString, address);
    QFETCH(LoginWindow::Refusal, refusal);
    QFETCH(QString, words);
    // The variable is changed only around open and restored at once, so the checks and later rows
    // see the previous value.
    const QByteArray old = variable.isEmpty() ? QByteArray() : qgetenv(variable.constData());
    if (!variable.isEmpty())
        qputenv(variable.constData(), value);
    LoginWindow window(m_paths, m_store.get());
    QSignalSpy done(&window, &LoginWindow::finished);
    QString why;
    const LoginWindow::Refusal got = window.open(address.startsWith(u'/') ? m_site->server.url(address) : address, &why);
    if (!variable.isEmpty())
        qputenv(variable.constData(), old);
    QCOMPARE(got, refusal);
    QVERIFY2(why.contains(words), qPrintable(why));
    QVERIFY(!window.isOpen());
    // A refusal must not emit finished; this is checked over 200 ms.
    QVERIFY(!QTest::qWaitFor([&done] { return !done.isEmpty(); }, 200));
    // Nothing was made for it, not even the folder.
    QVERIFY(!QFileInfo::exists(m_paths.profile));
}

void TestLoginWindow::forgetting_data()
{
    // The same forgetting is checked with the reader's browser running and without it.
    QTest::addColumn<bool>("browserRuns");
    QTest::newRow("the reader's browser runs") << true;
    QTest::newRow("no browser runs") << false;
}

void TestLoginWindow::forgetting()
{
    QFETCH(bool, browserRuns);
    QList<QVariant> finished;
    CHECKED(logIn(&finished));
    const QString members = m_site->server.url(u"/members"_s);
    BrowserPageReader reader;
    reader.setLogin(m_paths, m_store.get());
    if (browserRuns) {
        QCOMPARE(readText(reader, members).trimmed(), MembersText);
        QVERIFY(reader.isBrowserRunning());
    }
    // The profile holds the lasting cookie on its own: forgetting in the store alone would not do.
    QSignalSpy forgotten(&reader, &BrowserPageReader::loginsForgotten);
    // Forgetting the one site reports an empty error. It empties the store and leaves the
    // browser's running state as it was. The next read is a stranger's, so the profile's lasting
    // cookie went too.
    reader.forgetLogins({u"127.0.0.1"_s});
    QVERIFY(forgotten.wait(WaitMs));
    QCOMPARE(forgotten.at(0).at(0).toString(), QString());
    QVERIFY(m_store->isEmpty());
    QCOMPARE(reader.isBrowserRunning(), browserRuns);
    QCOMPARE(readText(reader, members).trimmed(), StrangerText);
}

void TestLoginWindow::forgettingAll()
{
    QList<QVariant> finished;
    CHECKED(logIn(&finished));
    BrowserPageReader reader;
    reader.setLogin(m_paths, m_store.get());
    QSignalSpy forgotten(&reader, &BrowserPageReader::loginsForgotten);
    // An empty list forgets every login. The store empties, the profile folder is deleted, and the
    // reader no longer reads with a login.
    reader.forgetLogins({});
    QVERIFY(forgotten.wait(WaitMs));
    QCOMPARE(forgotten.at(0).at(0).toString(), QString());
    QVERIFY(m_store->isEmpty());
    QVERIFY(!QFileInfo::exists(m_paths.profile));
    QVERIFY(!reader.readsWithLogin());
    QCOMPARE(readText(reader, m_site->server.url(u"/members"_s)).trimmed(), StrangerText);
}

void TestLoginWindow::commandLine()
{
    // Runs the binary as `login --data-dir <folder>` plus args in the given environment. It
    // returns -1 on timeout, otherwise the exit code; refusals exit with 2.
    const auto run = [this](const QStringList &args, QProcessEnvironment environment, QString *out, QString *err) {
        QProcess process;
        process.setProcessEnvironment(environment);
        process.start(QString::fromUtf8(TERVANE_BINARY), QStringList{u"login"_s, u"--data-dir"_s, m_folder->path()} + args);
        if (!process.waitForFinished(WaitMs))
            return -1;
        *out = QString::fromUtf8(process.readAllStandardOutput());
        *err = QString::fromUtf8(process.readAllStandardError());
        return process.exitCode();
    };
    const QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    QString out;
    QString err;
    QCOMPARE(run({u"ftp://example.com/"_s}, environment, &out, &err), 2);
    QVERIFY2(err.contains(u"not an http or https address"_s), qPrintable(err));
    QProcessEnvironment noDisplay = environment;
    noDisplay.remove(u"DISPLAY"_s);
    QCOMPARE(run({m_site->server.url(u"/login"_s)}, noDisplay, &out, &err), 2);
    QVERIFY2(err.contains(u"no display"_s), qPrintable(err));

    // Another program holds the profile.
    LoginWindow window(m_paths, m_store.get());
    QSignalSpy done(&window, &LoginWindow::finished);
    QString target;
    CHECKED(openOnForm(window, &target));
    QCOMPARE(run({m_site->server.url(u"/login"_s)}, environment, &out, &err), 2);
    // The in-process window holds the lock, so the message names this test's own process id.
    QVERIFY2(err.contains(u"in use by another program (process %1)"_s.arg(QCoreApplication::applicationPid())), qPrintable(err));
    // A refused command writes nothing to standard output.
    QCOMPARE(out, QString());
    window.close();
    QVERIFY(done.wait(WaitMs));
}

void TestLoginWindow::commandLineWindow()
{
    QList<QVariant> finished;
    CHECKED(logIn(&finished));
    // The window of the command, closed from the keyboard as a person would (ctrl+w on its tab)
    // once it shows the page.
    const auto membersAsked = [this] {
        const QList<TestRequest> requests = m_site->server.requests();
        return std::count_if(requests.begin(), requests.end(), [](const TestRequest &request) { return request.target == "/members"; });
    };
    // The number of /members requests before the command starts, so the wait below sees the
    // command's own page load.
    const auto asked = membersAsked();
    QProcess login;
    login.start(QString::fromUtf8(TERVANE_BINARY),
                {u"login"_s, u"--data-dir"_s, m_folder->path(), m_site->server.url(u"/members"_s)});
    VERIFY_STARTED(login);
    // Waits until the command's process holds the profile lock, then until its browser has asked
    // for /members.
    QVERIFY(QTest::qWaitFor([&] { return ProfileLock::holder(m_paths.lock) == pid_t(login.processId()); }, WaitMs));
    QVERIFY(QTest::qWaitFor([&] { return membersAsked() > asked; }, WaitMs));
    QProcess find;
    QString window;
    QVERIFY(QTest::qWaitFor([&] {
        // Lists visible windows of class chromium and takes the first id, retrying until one shows
        // up.
        find.start(u"xdotool"_s, {u"search"_s, u"--onlyvisible"_s, u"--class"_s, u"chromium"_s});
        find.waitForFinished(WaitMs);
        window = QString::fromLatin1(find.readAllStandardOutput()).section(u'\n', 0, 0).trimmed();
        return !window.isEmpty();
    }, WaitMs));
    QVERIFY(QTest::qWaitFor([&] {
        // Focus and ctrl+w are repeated each second until the command exits, which covers a key
        // that arrives before the window has focus.
        QProcess::execute(u"xdotool"_s, {u"windowfocus"_s, u"--sync"_s, window});
        QProcess::execute(u"xdotool"_s, {u"key"_s, u"ctrl+w"_s});
        return login.waitForFinished(1000);
    }, WaitMs));
    QCOMPARE(login.exitStatus(), QProcess::NormalExit);
    const QByteArray out = login.readAllStandardOutput();
    const QByteArray err = login.readAllStandardError();
    QVERIFY2(login.exitCode() == 0, err.constData());
    // The report lists the site along with the session-cookie note "until the browser session
    // ends".
    QVERIFY2(out.contains("\n  127.0.0.1 (until the browser session ends)\n"), out.constData());
    // Never a value.
    for (const QByteArray &value : {m_site->sessionToken, m_site->rememberToken})
        QVERIFY(!out.contains(value) && !err.contains(value));
}

// No QApplication is made; the browser windows are separate processes on the Xvfb display.
QTEST_GUILESS_MAIN(TestLoginWindow)
#include "tst_login_window.moc"
