// `tervane check --data-dir` and `tervane pass --data-dir` read logged in with the folder's
// logins, keep what the site renews, and never print a cookie's value, not even on a failure.
#include "engine/login_cookies.h"
#include "support/checked.h"
#include "support/file_bytes.h"
#include "support/http_server.h"

#include <QDir>
#include <QNetworkCookie>
#include <QProcess>
#include <QSignalSpy>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// The stored login value. The tests search stdout and stderr for it to show that it is never
// printed.
const QByteArray Secret = "S3cr3tSessionValue";
// The value that the server sends back in renewalKept, which must then take Secret's place in the
// store.
const QByteArray Renewed = "R3newedSessionValue";

// The outcome of one child run. A status of -2 means the child did not exit normally.
struct Run
{
    int status = -1;
    QString out;
    QString err;
};

// Takes the response by value and returns it with one more header, so the caller's response is
// left as it was.
TestResponse withHeader(TestResponse response, const QByteArray &name, const QByteArray &value)
{
    response.headers.append(qMakePair(name, value));
    return response;
}

} // namespace

class TestCliLogins : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void check_data();
    void check();
    void withoutDataDirNoLogin();
    void renewalKept();
    void damagedStore();
    void pass();

private:
    void run(Run &run, const QStringList &args);
    QByteArray lastCookieHeader() const;

    // Rebuilt in init before every test, so requests() holds only that test's requests and routes
    // changed by one test don't carry over.
    std::unique_ptr<TestHttpServer> m_server;
    // A new temporary folder for each test. m_cookies is the path of the login store inside it.
    std::unique_ptr<QTemporaryDir> m_folder;
    QString m_cookies;
};

void TestCliLogins::init()
{
    // Assigning the new server destroys the one from the previous test.
    m_server = std::make_unique<TestHttpServer>();
    QVERIFY(m_server->listen());
    m_server->route("/members", TestResponse::html("<p>members area</p>"));
    m_server->route("/empty", TestResponse::html(""));
    m_server->route("/gone", TestResponse::redirect("http://127.0.0.1:1/"));
    m_server->route("/loop", TestResponse::redirect("/loop"));
    m_folder = std::make_unique<QTemporaryDir>();
    QVERIFY(m_folder->isValid());
    // Only the cookies path of the folder's login paths is used here.
    m_cookies = LoginPaths::in(m_folder->path()).cookies;
    LoginCookies store(m_cookies);
    QNetworkCookie session("sid", Secret);
    session.setDomain(u"127.0.0.1"_s);
    session.setPath(u"/"_s);
    session.setHttpOnly(true);
    // The store is expected to return an empty string when the write succeeds.
    QCOMPARE(store.replaceAll({session}), QString());
}

void TestCliLogins::run(Run &run, const QStringList &args)
{
    QProcess process;
    QSignalSpy finished(&process, &QProcess::finished);
    process.start(QString::fromUtf8(TERVANE_BINARY), args);
    VERIFY_STARTED(process);
    QVERIFY2(finished.wait(60000), "the program did not end"); // the server answers from this event loop
    // A crash or kill is recorded as -2, never as an exit code.
    run.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
}

QByteArray TestCliLogins::lastCookieHeader() const
{
    const QList<TestRequest> requests = m_server->requests();
    return requests.isEmpty() ? QByteArray("<no request>") : requests.last().headers.value("cookie", "<none>");
}

void TestCliLogins::check_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QStringList>("more");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("err"); // a part of stderr; empty: nothing there

    QTest::newRow("members' page") << u"/members"_s << QStringList{u"members"_s} << 0 << QString();
    QTest::newRow("with the words around") << u"/members"_s << QStringList{u"--context"_s, u"area"_s} << 0 << QString();
    QTest::newRow("no visible text") << u"/empty"_s << QStringList{u"x"_s} << 2 << u"网页中没有可见的文字"_s;
    QTest::newRow("redirect to a closed port") << u"/gone"_s << QStringList{u"x"_s} << 2 << u"Reason: the server refused"_s;
    QTest::newRow("redirect loop") << u"/loop"_s << QStringList{u"x"_s} << 2 << u"Reason: too many redirects"_s;
}

void TestCliLogins::check()
{
    QFETCH(QString, path);
    QFETCH(QStringList, more);
    QFETCH(int, status);
    QFETCH(QString, err);
    Run result;
    CHECKED(run(result, QStringList{u"check"_s, u"--data-dir"_s, m_folder->path(), m_server->url(path)} + more));
    QCOMPARE(result.status, status);
    // Every row sends the stored cookie on its last request, failing rows included. For /gone that
    // request is /gone itself, because the redirect target is another port.
    QCOMPARE(lastCookieHeader(), QByteArray("sid=" + Secret));
    if (err.isEmpty())
        QCOMPARE(result.err, QString());
    else
        QVERIFY2(result.err.contains(err), qPrintable(result.err));
    // Something is printed on stdout even when the status is 2.
    QVERIFY(!result.out.isEmpty());
    // The secret appears on neither stream, failures included.
    QVERIFY2(!QString(result.out + result.err).contains(QString::fromLatin1(Secret)), qPrintable(result.out + result.err));
}

void TestCliLogins::withoutDataDirNoLogin()
{
    Run result;
    // Without --data-dir, no cookie is sent at all.
    CHECKED(run(result, {u"check"_s, m_server->url(u"/members"_s), u"members"_s}));
    QCOMPARE(result.status, 0);
    QCOMPARE(lastCookieHeader(), QByteArray("<none>"));

    // A --data-dir naming a folder that does not exist is refused with status 2.
    CHECKED(run(result, {u"check"_s, u"--data-dir"_s, m_folder->filePath(u"none"_s), m_server->url(u"/members"_s)}));
    QCOMPARE(result.status, 2);
    QVERIFY2(result.err.contains(u"no folder"_s), qPrintable(result.err));
}

void TestCliLogins::renewalKept()
{
    // Replaces the route so that its response renews sid with a new value.
    m_server->route("/members", withHeader(TestResponse::html("<p>members area</p>"), "Set-Cookie",
                                           "sid=" + Renewed + "; Path=/; Max-Age=3600; HttpOnly"));
    Run result;
    CHECKED(run(result, {u"check"_s, u"--data-dir"_s, m_folder->path(), m_server->url(u"/members"_s), u"members"_s}));
    QCOMPARE(result.status, 0);
    // This run still sends the old value, because the renewal comes only in the response.
    QCOMPARE(lastCookieHeader(), QByteArray("sid=" + Secret));
    // After the run, the store holds the renewed value and no longer the old one.
    QVERIFY(readBytes(m_cookies).contains(Renewed));
    QVERIFY(!readBytes(m_cookies).contains(Secret));

    CHECKED(run(result, {u"check"_s, u"--data-dir"_s, m_folder->path(), m_server->url(u"/members"_s), u"members"_s}));
    // The next run reads the renewed value from the store and sends it.
    QCOMPARE(lastCookieHeader(), QByteArray("sid=" + Renewed));
    QVERIFY(!QString(result.out + result.err).contains(QString::fromLatin1(Renewed)));
}

void TestCliLogins::damagedStore()
{
    // JSON cut off in the middle of an object, with the secret inside, so the store cannot be
    // parsed.
    const QByteArray damaged = R"({"version":1,"cookies":[{"name":"sid","value":")" + Secret + R"(","doma)";
    writeBytes(m_cookies, damaged);
    // The response sets a cookie, so the final byte comparison shows that a run with an unreadable
    // store does not overwrite it.
    m_server->route("/members", withHeader(TestResponse::html("<p>members area</p>"), "Set-Cookie", "other=1"));
    Run result;
    CHECKED(run(result, {u"check"_s, u"--data-dir"_s, m_folder->path(), m_server->url(u"/members"_s), u"members"_s}));
    // An unreadable store gives a warning that names the file, not a failure. The status is 0 and
    // the page is fetched without cookies.
    QCOMPARE(result.status, 0);
    QVERIFY2(result.err.contains(u"cannot be read"_s) && result.err.contains(m_cookies), qPrintable(result.err));
    QVERIFY(!QString(result.out + result.err).contains(QString::fromLatin1(Secret)));
    QCOMPARE(lastCookieHeader(), QByteArray("<none>"));
    QCOMPARE(readBytes(m_cookies), damaged);
}

void TestCliLogins::pass()
{
    QStringEncoder gbk("GB18030");
    // One row marked 是 for the members page, with the keyword members.
    const QString row = u"1 是 停止 %1 members 是 否 否"_s.arg(m_server->url(u"/members"_s));
    const QStringList lines{u"/opt/tervane/军号.mp3"_s, u"to@example.com"_s, u"from@example.com"_s, u"KPtavo"_s,
                            u"smtp.example.com"_s, u"1"_s, u"6"_s, row};
    // The seven settings lines and then the row, in GB18030 with each line ended by CR LF.
    writeBytes(m_folder->filePath(u"set.ini"_s), gbk.encode(lines.join(u"\r\n"_s) + u"\r\n"_s));
    Run result;
    CHECKED(run(result, {u"pass"_s, u"--data-dir"_s, m_folder->path()}));
    QCOMPARE(result.status, 0);
    // pass prints the ID, the found keywords each followed by a blank, and the address, separated
    // by tabs.
    QCOMPARE(result.out, u"1\tmembers \t"_s + m_server->url(u"/members"_s) + u'\n');
    QCOMPARE(lastCookieHeader(), QByteArray("sid=" + Secret));
    QVERIFY(!QString(result.out + result.err).contains(QString::fromLatin1(Secret)));
}

QTEST_GUILESS_MAIN(TestCliLogins)
#include "tst_cli_logins.moc"
