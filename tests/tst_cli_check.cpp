/*
 * Runs the built tervane binary's `check` command as a child process against a local HTTP server
 * and compares its standard output, standard error and exit status with each data row.
 * initTestCase starts the server and registers its pages once. check and render then put the
 * server's address into the arguments, start the program and wait on a QSignalSpy, whose event
 * loop lets the in-process server answer. The rows fix the command's outcomes: status 0 when a
 * keyword is found, 1 when none is, and 2 on bad arguments or a page that can't be read. The
 * render rows cover --render, with the browser chosen through the TERVANE_CHROMIUM variable.
 */
#include "support/checked.h"
#include "support/http_server.h"

#include <QProcess>
#include <QSignalSpy>
#include <QStringEncoder>
#include <QTest>

using namespace Qt::StringLiterals;

class TestCliCheck : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void check_data();
    void check();
    void render_data();
    void render();

private:
    // Lives for the whole run, so the routes set in initTestCase serve every row of both check and
    // render.
    TestHttpServer m_server;
};

void TestCliCheck::initTestCase()
{
    QVERIFY(m_server.listen());
    // The page bytes are GB18030, not UTF-8, and the found rows still expect the Chinese keywords
    // to be matched in them.
    QStringEncoder gbk("GB18030");
    m_server.route("/gbk", TestResponse::html(gbk.encode(u"<title>t</title><p>今日价格上调</p>"_s)));
    // A page with no visible text, which the rows expect to end with status 2 and 超时 on stdout.
    m_server.route("/empty", TestResponse::html(""));
    // Redirects to /gbk, so the redirect row expects the same hit as a direct fetch.
    m_server.route("/next", TestResponse::redirect("/gbk"));
    // The second paragraph exists only once the script has run, so "Price" is found only with
    // --render.
    m_server.route("/script", TestResponse::html(
        "<p>shell</p><script>document.body.insertAdjacentHTML('beforeend', '<p>Price 42 today</p>')</script>"));
}

void TestCliCheck::check_data()
{
    QTest::addColumn<QStringList>("args"); // "{}" stands for the server's address
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("err"); // a part of stderr; an empty one: nothing on stderr

    // Found keywords are printed in argument order, each followed by a blank, then a newline. 下调
    // is not on the page, so it is left out: "价格 上调 \n".
    QTest::newRow("found") << QStringList{u"{}/gbk"_s, u"价格"_s, u"下调"_s, u"上调"_s} << 0 << u"价格 上调 \n"_s << QString();
    // --context adds one line per found keyword, indented by two blanks, showing the text around
    // it.
    QTest::newRow("with the words around each keyword")
        << QStringList{u"--context"_s, u"{}/gbk"_s, u"价格"_s, u"下调"_s, u"上调"_s} << 0
        << u"价格 上调 \n  价格: 今日价格上调\n  上调: 今日价格上调\n"_s << QString();
    // Options are still recognised after the address and keywords, and --timeout=5 is the
    // name=value form.
    QTest::newRow("options after the address and the keywords")
        << QStringList{u"{}/gbk"_s, u"价格"_s, u"--context"_s, u"--timeout=5"_s} << 0 << u"价格 \n  价格: 今日价格上调\n"_s
        << QString();
    // After --, "--context" is only a keyword. It is not on the page, so only 价格 is printed and no
    // context lines follow.
    QTest::newRow("after -- every argument is a keyword")
        << QStringList{u"--"_s, u"{}/gbk"_s, u"--context"_s, u"价格"_s} << 0 << u"价格 \n"_s << QString();
    QTest::newRow("a switch takes no value")
        << QStringList{u"--context=yes"_s, u"{}/gbk"_s} << 2 << QString() << u"--context takes no value"_s;
    QTest::newRow("only --") << QStringList{u"--"_s} << 2 << QString() << u"no address"_s;
    // Here --timeout takes its value from the next argument.
    QTest::newRow("after a redirect") << QStringList{u"--timeout"_s, u"3"_s, u"{}/next"_s, u"价格"_s} << 0
                                      << u"价格 \n"_s << QString();
    // Finding nothing still prints a lone newline and gives status 1, and the row with no keywords
    // at all gives the same result.
    QTest::newRow("none found") << QStringList{u"{}/gbk"_s, u"降价"_s} << 1 << u"\n"_s << QString();
    QTest::newRow("no keywords") << QStringList{u"{}/gbk"_s} << 1 << u"\n"_s << QString();
    // A failed fetch prints 超时 on stdout and gives status 2, with the reason on stderr.
    QTest::newRow("unreadable page") << QStringList{u"{}/empty"_s, u"x"_s} << 2 << u"超时\n"_s
                                       << u"获取网页内容失败，请检查你的网络状态及程序配置。也有可能是网站原因。（网页中没有可见的文字）"_s;
    // Port 1 on the loopback address is expected to refuse the connection.
    QTest::newRow("refused") << QStringList{u"http://127.0.0.1:1/"_s, u"x"_s} << 2 << u"超时\n"_s
                             << u"Reason: the server refused the connection\n"_s;
    QTest::newRow("no address") << QStringList{} << 2 << QString() << u"no address"_s;
    QTest::newRow("bad timeout") << QStringList{u"--timeout"_s, u"soon"_s, u"{}/gbk"_s} << 2 << QString() << u"--timeout"_s;
    // -1 is rejected because only whole seconds from 0 to 32767 are taken.
    QTest::newRow("bad timeout after =") << QStringList{u"{}/gbk"_s, u"--timeout=-1"_s} << 2 << QString()
                                         << u"--timeout takes a whole number of seconds from 0 to 32767, not '-1'"_s;
    QTest::newRow("unknown option") << QStringList{u"--fast"_s, u"{}/gbk"_s} << 2 << QString() << u"unknown option"_s;
}

void TestCliCheck::check()
{
    QFETCH(QStringList, args);
    QFETCH(int, status);
    QFETCH(QString, out);
    QFETCH(QString, err);
    // Every {} becomes the server's address for an empty path, so {}/gbk names the /gbk route.
    for (QString &arg : args)
        arg.replace(u"{}"_s, m_server.url(QString()));
    QProcess process;
    QSignalSpy finished(&process, &QProcess::finished);
    // The first argument selects the check command. TERVANE_BINARY is the program under test.
    process.start(QString::fromUtf8(TERVANE_BINARY), QStringList{u"check"_s} + args);
    VERIFY_STARTED(process);
    QVERIFY(finished.wait(30000)); // the server answers from this event loop
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    // stderr is read here so that it can be printed as the failure message below.
    const QString stderrText = QString::fromUtf8(process.readAllStandardError());
    QCOMPARE(QString::fromUtf8(process.readAllStandardOutput()), out);
    // An empty expected err means stderr must be empty. Otherwise only a substring must appear, so
    // the program's messages may carry more text.
    if (err.isEmpty())
        QCOMPARE(stderrText, QString());
    else
        QVERIFY2(stderrText.contains(err), qPrintable(stderrText));
    // The exit code is checked after the texts, so a mismatch in the output is reported first.
    QCOMPARE(process.exitCode(), status);
}

void TestCliCheck::render_data()
{
    QTest::addColumn<QStringList>("args"); // "{}" stands for the script-built page
    QTest::addColumn<QByteArray>("chromium"); // TERVANE_CHROMIUM; empty: the system's
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("err"); // a part of stderr, or empty

    QTest::newRow("through the browser") << QStringList{u"--render"_s, u"{}"_s, u"Price"_s, u"shell"_s} << QByteArray()
                                         << 0 << u"Price shell \n"_s << QString();
    QTest::newRow("without it the script's text is not there") << QStringList{u"{}"_s, u"Price"_s} << QByteArray()
                                                               << 1 << u"\n"_s << QString();
    QTest::newRow("with the words around") << QStringList{u"--context"_s, u"--render"_s, u"{}"_s, u"42"_s}
                                           << QByteArray() << 0 << u"42 \n  42: Price 42 today\n"_s << QString();
    // A TERVANE_CHROMIUM path that can't be run makes the render fail like a fetch: 超时 on stdout
    // and status 2.
    QTest::newRow("chromium missing") << QStringList{u"--render"_s, u"{}"_s, u"Price"_s} << QByteArray("/nonexistent/chromium")
                                      << 2 << u"超时\n"_s << u"Reason: TERVANE_CHROMIUM names no chromium that can be run\n"_s;
}

void TestCliCheck::render()
{
    QFETCH(QStringList, args);
    QFETCH(QByteArray, chromium);
    QFETCH(int, status);
    QFETCH(QString, out);
    QFETCH(QString, err);
    for (QString &arg : args)
        arg.replace(u"{}"_s, m_server.url(u"/script"_s));
    QProcess process;
    // The child gets this process's environment, with TERVANE_CHROMIUM added only when the row
    // gives one.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (!chromium.isEmpty())
        environment.insert(u"TERVANE_CHROMIUM"_s, QString::fromLocal8Bit(chromium));
    process.setProcessEnvironment(environment);
    QSignalSpy finished(&process, &QProcess::finished);
    process.start(QString::fromUtf8(TERVANE_BINARY), QStringList{u"check"_s} + args);
    VERIFY_STARTED(process);
    // Waits up to 60 seconds, twice the limit of the check rows.
    QVERIFY(finished.wait(60000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    const QString stderrText = QString::fromUtf8(process.readAllStandardError());
    QCOMPARE(QString::fromUtf8(process.readAllStandardOutput()), out);
    // An empty err is not checked against empty stderr here: a string always contains the empty
    // string, so other output on stderr can't fail a row.
    QVERIFY2(stderrText.contains(err), qPrintable(stderrText));
    QCOMPARE(process.exitCode(), status);
}

// Creates a QCoreApplication without a GUI and runs every private slot as a test.
QTEST_GUILESS_MAIN(TestCliCheck)
#include "tst_cli_check.moc"
