/*
 * Runs tervane's pass command on a data folder holding set.ini. It checks what the command prints,
 * its exit status, which pages the local HTTP server was asked for, and that the folder's files
 * stay byte for byte the same. The helpers build set.ini the way the window writes it: GB18030
 * bytes, seven settings lines with the timeout as the seventh, then one entry line per watched
 * page. init rebuilds the server and the folder before every test, so each test starts with a
 * fresh request log and fresh routes. runPass starts the child and lets the server answer through
 * the signal spy's event loop.
 */
#include "support/as_ordinary_user.h"
#include "support/checked.h"
#include "support/file_bytes.h"
#include "support/http_server.h"

#include <QDir>
#include <QProcess>
#include <QSignalSpy>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>

#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// Encodes text as GB18030, the encoding that set.ini and the served pages use here.
QByteArray gbk(const QString &text)
{
    QStringEncoder encoder("GB18030");
    return encoder.encode(text);
}

// set.ini as the window writes it: seven settings lines, then the entry lines, each ended by CR LF.
QByteArray settingsFile(const QString &timeout, const QStringList &entries)
{
    // The timeout is the seventh line. cannotRun passes a value there that is not a number.
    QStringList lines{u"/opt/tervane/军号.mp3"_s, u"to@example.com"_s, u"from@example.com"_s, u"KPtavo"_s,
                      u"smtp.example.com"_s, u"1"_s, timeout};
    lines += entries;
    // Every line, the last one included, ends in CR LF.
    return gbk(lines.join(u"\r\n"_s) + u"\r\n"_s);
}

// An entry line: "N 是 停止 URL KEYWORDS 否 否 否".
QString entry(int id, const QString &monitor, const QString &url, const QString &keywords)
{
    // The second field decides whether a row is checked: pass_data expects rows with 是 to be
    // fetched and rows with 否 to be skipped. Keywords are joined by +.
    return u"%1 %2 停止 %3 %4 是 否 否"_s.arg(QString::number(id), monitor, url, keywords);
}

// Every file of the folder with its bytes, to show that a run changed nothing.
QMap<QString, QByteArray> snapshot(const QString &folder)
{
    QMap<QString, QByteArray> files;
    const QDir dir(folder);
    // Hidden entries are listed too, so any file the run adds shows up in the comparison.
    for (const QString &name : dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden))
        files.insert(name, QFileInfo(dir.filePath(name)).isFile() ? readBytes(dir.filePath(name)) : QByteArray("<folder>"));
    return files;
}

// The outcome of one run. -2 marks a child that did not exit normally.
struct Run
{
    int status = -1;
    QString out;
    QString err;
};

} // namespace

class TestCliPass : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void pass_data();
    void pass();
    void withTheWordsAround();
    void markedRowsRunScripts();
    void moreThanTwelveMarked();
    void oneFetchAtATimePerHost();
    void cannotRun_data();
    void cannotRun();
    void noUsableRow_data();
    void noUsableRow();

private:
    // Runs `tervane pass --data-dir FOLDER ARGS` into `run`; the server answers from this event
    // loop. Call it through CHECKED.
    void runPass(Run &run, const QStringList &args, bool asOrdinaryUser = false);
    QStringList requestedPaths() const;

    // Has the test object as its Qt parent. init deletes it and makes a new one.
    TestHttpServer *m_server = nullptr;
    std::unique_ptr<QTemporaryDir> m_folder;
};

void TestCliPass::initTestCase()
{
    // The Qt parent frees the last server when the test object is destroyed.
    m_server = new TestHttpServer(this);
    QVERIFY(m_server->listen());
    m_server->route("/hit", TestResponse::html(gbk(u"<title>t</title><p>今日价格上调</p>"_s)));
    m_server->route("/none", TestResponse::html(gbk(u"<p>今日平稳</p>"_s)));
    m_server->route("/empty", TestResponse::html(""));
    m_server->route("/script", TestResponse::html(
        "<p>shell</p><script>document.body.insertAdjacentHTML('beforeend', '<p>Price 42 today</p>')</script>"));
}

void TestCliPass::init()
{
    // A fresh server log for every case.
    delete m_server;
    // Calling initTestCase again makes a new server with the standard routes, so a route one test
    // adds, such as /long, does not reach later tests.
    initTestCase();
    // A fresh folder for each test. Assigning it removes the previous temporary folder.
    m_folder = std::make_unique<QTemporaryDir>();
    QVERIFY(m_folder->isValid());
}

void TestCliPass::runPass(Run &run, const QStringList &args, bool asOrdinaryUser)
{
    QString program = QString::fromUtf8(TERVANE_BINARY);
    QProcess process;
    // Declared at function scope so the copied program lasts until the run ends and is removed
    // afterwards.
    QTemporaryDir reachable;
    // Only a run as root switches user. Otherwise the program runs unchanged as the current user.
    if (asOrdinaryUser && ::geteuid() == 0) {
        // The build may lie where only root may enter (a clone in a folder of mode 0700): the
        // ordinary user runs a copy in a folder open to all. `pass` loads nothing beside itself.
        const QFile::Permissions open = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
            | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;
        QVERIFY(reachable.isValid());
        QVERIFY(QFile::setPermissions(reachable.path(), open));
        const QString copy = reachable.filePath(u"tervane"_s);
        QVERIFY(QFile::copy(program, copy));
        QVERIFY(QFile::setPermissions(copy, open));
        program = copy;
        // Runs in the child between fork and exec. The group is set before the user, because once
        // the user id is dropped the group can no longer be changed. A failure exits with 99,
        // which the test then sees as the status.
        process.setChildProcessModifier([] {
            if (::setresgid(65534, 65534, 65534) != 0 || ::setresuid(65534, 65534, 65534) != 0)
                ::_exit(99);
        });
    }
    QSignalSpy finished(&process, &QProcess::finished);
    process.start(program, QStringList{u"pass"_s, u"--data-dir"_s, m_folder->path()} + args);
    VERIFY_STARTED(process);
    QVERIFY2(finished.wait(60000), "the program did not end");
    // -2 records a crash rather than an exit code.
    run.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
}

void TestCliPass::markedRowsRunScripts()
{
    // Rows 1 and 2 have the same script-built page under two addresses; only row 2's is marked.
    const QString plain = m_server->url(u"/script"_s);
    const QString marked = m_server->url(u"/script#x"_s);
    writeBytes(m_folder->filePath(u"set.ini"_s),
               settingsFile(u"6"_s, {entry(1, u"是"_s, plain, u"Price+shell"_s), entry(2, u"是"_s, marked, u"Price+shell"_s)}));
    // The [render] section of tervane.ini marks the second address for rendering, with its #
    // written as %23 in the key.
    writeBytes(m_folder->filePath(u"tervane.ini"_s), "[render]\n" + marked.toUtf8().replace("#", "%23") + "=1\n");
    Run run;
    CHECKED(runPass(run, {u"--context"_s}));
    // Row 1 is not rendered and finds only shell. Row 2 also finds Price, which the page's script
    // adds. Context lines follow each row with a hit.
    QCOMPARE(run.out, u"1\tshell \t%1\n  shell: shell\n2\tPrice shell \t%2\n  Price: Price 42 today\n  shell: shell\n"_s
                          .arg(plain, marked));
    QCOMPARE(run.status, 0);
}

QStringList TestCliPass::requestedPaths() const
{
    QStringList paths;
    for (const TestRequest &request : m_server->requests()) {
        // Any r item is removed from the query, so its value does not affect the comparison with
        // fetched.
        QUrl url(QString::fromLatin1(request.target));
        QUrlQuery query(url);
        query.removeAllQueryItems(u"r"_s);
        url.setQuery(query);
        // A target without scheme or host becomes the path and its remaining query, such as
        // /hit?id=7.
        paths.append(url.toString());
    }
    return paths;
}

void TestCliPass::pass_data()
{
    // "{}" stands for the server's address.
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QString>("out");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("err"); // a part of stderr, or empty for no stderr at all
    // Request targets in the order the server received them, with any r query item removed.
    QTest::addColumn<QStringList>("fetched");

    // Row 2 is marked 否, so it is neither fetched nor printed. Row 3 is read without a hit and
    // prints an empty keyword field.
    QTest::newRow("a hit; rows not marked are left alone")
        << QStringList{entry(1, u"是"_s, u"{}/hit"_s, u"价格+下调+上调"_s), entry(2, u"否"_s, u"{}/hit"_s, u"价格"_s),
                       entry(3, u"是"_s, u"{}/none"_s, u"价格"_s)}
        << u"1\t价格 上调 \t{}/hit\n3\t\t{}/none\n"_s << 0 << QString() << QStringList{u"/hit"_s, u"/none"_s};
    // When no row has a hit, the status is 1.
    QTest::newRow("none")
        << QStringList{entry(1, u"是"_s, u"{}/none"_s, u"价格"_s), entry(2, u"是"_s, u"{}/hit"_s, u"降价"_s)}
        << u"1\t\t{}/none\n2\t\t{}/hit\n"_s << 1 << QString() << QStringList{u"/none"_s, u"/hit"_s};
    // A failing row prints 超时 in place of keywords and makes the status 2, but the rows after it
    // are still fetched.
    QTest::newRow("a failing row in the middle; the rows after it are still fetched")
        << QStringList{entry(1, u"是"_s, u"{}/none"_s, u"价格"_s), entry(2, u"是"_s, u"{}/empty"_s, u"价格"_s),
                       entry(3, u"是"_s, u"{}/none"_s, u"降价"_s)}
        << u"1\t\t{}/none\n2\t超时\t{}/empty\n3\t\t{}/none\n"_s << 2
        << u"ID 2: the page holds no visible text: {}/empty"_s << QStringList{u"/none"_s, u"/empty"_s, u"/none"_s};
    // One hit gives status 0 even beside a failing row, whose reason still goes to stderr. Only
    // /hit reaches this server.
    QTest::newRow("a hit beside a failure")
        << QStringList{entry(1, u"是"_s, u"http://127.0.0.1:1/"_s, u"价格"_s), entry(2, u"是"_s, u"{}/hit"_s, u"价格"_s)}
        << u"1\t超时\thttp://127.0.0.1:1/\n2\t价格 \t{}/hit\n"_s << 0 << u"ID 1: the server refused the connection: http://127.0.0.1:1/"_s
        << QStringList{u"/hit"_s};
    // An empty keyword cell still fetches the page but never finds anything, so the status is 1.
    QTest::newRow("empty keywords: read, never a hit")
        << QStringList{entry(1, u"是"_s, u"{}/hit"_s, QString())} << u"1\t\t{}/hit\n"_s << 1 << QString()
        << QStringList{u"/hit"_s};
    // The trailing + matches on a page with no hit for 价格, and the keyword field prints as a
    // single blank.
    QTest::newRow("a keyword cell ending in + is a hit on every readable page")
        << QStringList{entry(1, u"是"_s, u"{}/none"_s, u"价格+"_s)} << u"1\t \t{}/none\n"_s << 0 << QString()
        << QStringList{u"/none"_s};
    QTest::newRow("an address with a query keeps it")
        << QStringList{entry(1, u"是"_s, u"{}/hit?id=7"_s, u"上调"_s)} << u"1\t上调 \t{}/hit?id=7\n"_s << 0 << QString()
        << QStringList{u"/hit?id=7"_s};
    // With no row marked 是, nothing is fetched, stdout stays empty and the status is 1.
    QTest::newRow("no row marked")
        << QStringList{entry(1, u"否"_s, u"{}/hit"_s, u"价格"_s)} << QString() << 1 << u"nothing to check"_s
        << QStringList{};
}

// The answers the window would give, in row order, and neither file touched.
void TestCliPass::pass()
{
    QFETCH(QStringList, entries);
    QFETCH(QString, out);
    QFETCH(int, status);
    QFETCH(QString, err);
    QFETCH(QStringList, fetched);
    // {} becomes the server's address in the entries and in the expected texts.
    const QString base = m_server->url(QString());
    for (QString &line : entries)
        line.replace(u"{}"_s, base);
    out.replace(u"{}"_s, base);
    err.replace(u"{}"_s, base);

    const QDir folder(m_folder->path());
    writeBytes(folder.filePath(u"set.ini"_s), settingsFile(u"6"_s, entries));
    // A data.ini beside set.ini, so the snapshot shows that pass does not write to that file
    // either.
    writeBytes(folder.filePath(u"data.ini"_s), gbk(u"启动程序\r\n2011-10-20 14:03:05\r\n\r\n"_s));
    const QMap<QString, QByteArray> before = snapshot(folder.path());

    Run run;
    CHECKED(runPass(run, {}));
    QCOMPARE(run.out, out);
    if (err.isEmpty())
        QCOMPARE(run.err, QString());
    else
        QVERIFY2(run.err.contains(err), qPrintable(run.err));
    QCOMPARE(run.status, status);
    // Checks both which addresses were fetched and in what order.
    QCOMPARE(requestedPaths(), fetched);
    QCOMPARE(snapshot(folder.path()), before);
}

// --context: one indented line per found keyword under a row with a hit, and only there.
void TestCliPass::withTheWordsAround()
{
    const QString base = m_server->url(QString());
    // A paragraph of 50 甲, then 价格, then 50 乙, which is longer than the context that is shown.
    m_server->route("/long", TestResponse::html(gbk(u"<p>头条</p><p>"_s + QString(50, u'甲') + u"价格"_s + QString(50, u'乙')
                                                    + u"</p>"_s)));
    const QDir folder(m_folder->path());
    writeBytes(folder.filePath(u"set.ini"_s),
               settingsFile(u"6"_s, {entry(1, u"是"_s, base + u"/hit"_s, u"价格+下调+上调"_s),
                                     entry(2, u"是"_s, base + u"/none"_s, u"价格"_s),
                                     entry(3, u"是"_s, base + u"/long"_s, u"价格"_s)}));
    Run run;
    CHECKED(runPass(run, {u"--context"_s}));
    // Row 2 has no hit, so it gets no context line. Row 3's context is cut to 40 characters on
    // each side of the keyword, and each cut is marked by ….
    QCOMPARE(run.out, u"1\t价格 上调 \t%1/hit\n  价格: 今日价格上调\n  上调: 今日价格上调\n2\t\t%1/none\n"
                      "3\t价格 \t%1/long\n  价格: …"_s.arg(base)
                          + QString(40, u'甲') + u"价格"_s + QString(40, u'乙') + u"…\n"_s);
    QCOMPARE(run.status, 0);
    QCOMPARE(run.err, QString());
}

void TestCliPass::moreThanTwelveMarked()
{
    QStringList entries;
    QString out;
    QStringList fetched;
    // Fourteen marked rows with distinct queries, so each fetch can be told apart.
    for (int id = 1; id <= 14; ++id) {
        const QString url = m_server->url(u"/none?row=%1"_s.arg(id));
        entries.append(entry(id, u"是"_s, url, u"价格"_s));
        // Only the first twelve rows are fetched and printed. stderr reports that 14 are marked,
        // and the status is 1.
        if (id <= 12) {
            out += u"%1\t\t%2\n"_s.arg(QString::number(id), url);
            fetched.append(u"/none?row=%1"_s.arg(id));
        }
    }
    writeBytes(QDir(m_folder->path()).filePath(u"set.ini"_s), settingsFile(u"6"_s, entries));
    Run run;
    CHECKED(runPass(run, {}));
    QCOMPARE(run.out, out);
    QVERIFY2(run.err.contains(u"14 rows are marked 是"_s), qPrintable(run.err));
    QCOMPARE(run.status, 1);
    QCOMPARE(requestedPaths(), fetched);
}

// Rows of one host are fetched one after the other: the server never sees two connections at
// once. Every request asks caches to revalidate.
void TestCliPass::oneFetchAtATimePerHost()
{
    QStringList entries;
    // Odd IDs go to /hit and even IDs to /none, all on one host.
    for (int id = 1; id <= 8; ++id)
        entries.append(entry(id, u"是"_s, m_server->url(id % 2 ? u"/hit?row=%1"_s.arg(id) : u"/none?row=%1"_s.arg(id)), u"价格"_s));
    writeBytes(QDir(m_folder->path()).filePath(u"set.ini"_s), settingsFile(u"6"_s, entries));
    Run run;
    CHECKED(runPass(run, {u"--timeout"_s, u"30"_s}));
    QCOMPARE(run.status, 0);
    QCOMPARE(run.out.count(u'\n'), 8);
    QCOMPARE(m_server->requests().size(), 8);
    // A peak of one connection shows that the eight rows were fetched one after another.
    QCOMPARE(m_server->mostConnectionsAtOnce(), 1);
    for (const TestRequest &request : m_server->requests()) {
        QCOMPARE(request.headers.value("cache-control"), QByteArray("no-cache"));
        QCOMPARE(request.headers.value("pragma"), QByteArray("no-cache"));
    }
}

void TestCliPass::cannotRun_data()
{
    QTest::addColumn<QString>("setup"); // what the folder holds
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("err");

    // setup says what the folder holds: nothing, a folder named set.ini, an unreadable file, a
    // timeout that is not a number, or a good file.
    QTest::newRow("no set.ini") << u"nothing"_s << QStringList{} << u"no set.ini in"_s;
    QTest::newRow("set.ini is a folder") << u"folder"_s << QStringList{} << u"不是普通文件"_s;
    // Needs the ordinary-user path of runPass, because root can read the file regardless of its
    // mode.
    QTest::newRow("set.ini cannot be read") << u"unreadable"_s << QStringList{} << u"无法读取文件"_s;
    QTest::newRow("timeout in set.ini is no number") << u"timeout soon"_s << QStringList{} << u"超时设置必须是"_s;
    QTest::newRow("--timeout is no number") << u"good"_s << QStringList{u"--timeout"_s, u"soon"_s} << u"--timeout takes"_s;
    QTest::newRow("--timeout without value") << u"good"_s << QStringList{u"--timeout"_s} << u"--timeout needs"_s;
    QTest::newRow("unknown option") << u"good"_s << QStringList{u"--fast"_s} << u"unknown option '--fast'"_s;
    QTest::newRow("an argument it does not take") << u"good"_s << QStringList{u"now"_s} << u"unexpected argument 'now'"_s;
    QTest::newRow("--timeout= is no number") << u"good"_s << QStringList{u"--timeout=soon"_s} << u"--timeout takes"_s;
    QTest::newRow("--data-dir without value") << u"good"_s << QStringList{u"--data-dir"_s} << u"--data-dir needs"_s;
}

// A clear message, status 2, nothing fetched and nothing written.
void TestCliPass::cannotRun()
{
    QFETCH(QString, setup);
    QFETCH(QStringList, args);
    QFETCH(QString, err);
    const QDir folder(m_folder->path());
    const QString settings = folder.filePath(u"set.ini"_s);
    const QStringList entries{entry(1, u"是"_s, m_server->url(u"/hit"_s), u"价格"_s)};
    if (setup == u"folder"_s) {
        QVERIFY(folder.mkdir(u"set.ini"_s));
    } else if (setup == u"timeout soon"_s) {
        writeBytes(settings, settingsFile(u"soon"_s, entries));
    } else if (setup != u"nothing"_s) {
        writeBytes(settings, settingsFile(u"6"_s, entries));
    }
    bool asOrdinaryUser = false;
    if (setup == u"unreadable"_s) {
        // The ordinary user the program then runs as reaches the folder but not the file.
        QVERIFY(QFile::setPermissions(folder.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                                          | QFile::ReadOther | QFile::ExeOther));
        QVERIFY(QFile::setPermissions(settings, QFile::WriteOwner));
        asOrdinaryUser = true;
    }
    // Taken after the setup, so only changes made by the run itself would differ.
    const QMap<QString, QByteArray> before = snapshot(folder.path());

    Run run;
    CHECKED(runPass(run, args, asOrdinaryUser));
    QVERIFY2(run.err.contains(err), qPrintable(run.err));
    QCOMPARE(run.out, QString());
    QCOMPARE(run.status, 2);
    // A refused run fetches nothing.
    QCOMPARE(m_server->requests().size(), 0);
    QCOMPARE(snapshot(folder.path()), before);
}

void TestCliPass::noUsableRow_data()
{
    QTest::addColumn<QByteArray>("file"); // set.ini; "{}" stands for the server's address
    QTest::addColumn<QString>("err");     // a part of stderr
    QTest::addColumn<bool>("example");    // stderr shows a row as it should be

    // The seven settings lines as text, so that rows can be changed or encoded differently before
    // the file is written.
    const QString seven = u"/opt/tervane/军号.mp3\r\nto@example.com\r\nfrom@example.com\r\nKPtavo\r\nsmtp.example.com\r\n1\r\n6\r\n"_s;
    const QString row = entry(1, u"是"_s, u"{}/hit"_s, u"价格"_s) + u"\r\n"_s;
    const QString shape = u"a row is eight fields joined by single blanks"_s;
    // The same content in UTF-8 instead of GB18030 is recognised and named, and no example row is
    // shown.
    QTest::newRow("saved as UTF-8") << (seven + row).toUtf8()
                                    << u"set.ini is saved as UTF-8, but it is read as GBK (GB18030)"_s << false;
    QTest::newRow("saved as UTF-8 with a BOM") << "\xef\xbb\xbf" + (seven + row).toUtf8()
                                               << u"set.ini is saved as UTF-8"_s << false;
    // The UTF-8 encoding is still the reported fault when the fields are also separated by commas.
    QTest::newRow("saved as UTF-8, commas between the fields") << (seven + QString(row).replace(u' ', u',')).toUtf8()
                                                               << u"set.ini is saved as UTF-8"_s << false;
    QTest::newRow("tabs between the fields") << gbk(seven + QString(row).replace(u' ', u'\t'))
                                             << u"line 8 of set.ini is no watch list row"_s << true;
    QTest::newRow("commas between the fields") << gbk(seven + QString(row).replace(u' ', u','))
                                               << u"line 8 of set.ini is no watch list row: \"1,是,停止,"_s << true;
    // mid(2) drops the ID and the blank after it.
    QTest::newRow("without the ID") << gbk(seven + row.mid(2)) << shape << true;
    QTest::newRow("yes instead of 是") << gbk(seven + QString(row).replace(u"是"_s, u"yes"_s)) << shape << true;
    // The first row is well formed but marked 否. The second lacks fields, and the message quotes
    // it with its line number, 9.
    QTest::newRow("the second row in another shape")
        << gbk(seven + entry(1, u"否"_s, u"{}/hit"_s, u"价格"_s) + u"\r\n是 {}/hit 价格\r\n"_s)
        << u"line 9 of set.ini is no watch list row: \"是 {}/hit 价格\""_s << true;
    // The settings lines alone: no row to watch, status 2, and an example row on stderr.
    QTest::newRow("no row at all") << gbk(seven) << u"set.ini holds no watch list row"_s << true;
    // An empty line ends the list, so the row after it is never read. The message says so and
    // shows no example.
    QTest::newRow("an empty line before the rows") << gbk(seven + u"\r\n"_s + row)
                                                   << u"line 8 of set.ini is empty, which ends the watch list"_s << false;
}

// A set.ini that gives no row to check, by a fault of the file rather than by the user's choice,
// is an error that says what is wrong: status 2, not the 1 of "nothing found".
void TestCliPass::noUsableRow()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, err);
    QFETCH(bool, example);
    // The address is filled in on the raw bytes. It is ASCII, so its UTF-8 bytes are also its
    // GB18030 bytes.
    file.replace("{}", m_server->url(QString()).toUtf8());
    err.replace(u"{}"_s, m_server->url(QString()));
    writeBytes(QDir(m_folder->path()).filePath(u"set.ini"_s), file);
    Run run;
    CHECKED(runPass(run, {}));
    QVERIFY2(run.err.contains(err), qPrintable(run.err));
    // Rows with example set must also show a well-formed row on stderr.
    if (example)
        QVERIFY2(run.err.contains(u"1 是 停止 http://example.com/news 公告+通知 否 否 否"_s), qPrintable(run.err));
    QCOMPARE(run.out, QString());
    // Status 2 even though nothing was fetched, unlike the 1 that pass_data expects when no row is
    // marked.
    QCOMPARE(run.status, 2);
    QCOMPARE(m_server->requests().size(), 0);
}

// Creates a QCoreApplication without a GUI and runs every private slot, calling init before each
// one.
QTEST_GUILESS_MAIN(TestCliPass)
#include "tst_cli_pass.moc"
