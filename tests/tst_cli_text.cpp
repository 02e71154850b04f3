// `tervane text FILE...`: the built program, run as a user runs it.
#include "support/checked.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <cstring>

using namespace Qt::StringLiterals;

// Each case runs the built binary named by TERVANE_BINARY as a child process and compares its
// stdout, stderr and exit code; the pages it reads are written once into m_dir by initTestCase and
// shared by every case.
class TestCliText : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void text_data();
    void text();
    void orderKeptAcrossJobs_data();
    void orderKeptAcrossJobs();
    void failedWriteIsAnError_data();
    void failedWriteIsAnError();
    void readerThatStopsEndsItQuietly();

private:
    // Writes the bytes to a file of that name in m_dir and returns its full path, which the cases
    // pass as an argument; a failed open or a short write stops the whole run with qFatal, so no
    // case ever runs against a missing or partial page.
    QString write(const QString &name, const QByteArray &bytes);
    // Holds every input page for the whole run; its path is also the child's working directory and
    // what the "{}/" marker in arguments turns into.
    QTemporaryDir m_dir;
};

QString TestCliText::write(const QString &name, const QByteArray &bytes)
{
    QFile file(m_dir.filePath(name));
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(file.fileName()));
    return file.fileName();
}

void TestCliText::initTestCase()
{
    // Without a valid folder every write below would end the run through qFatal.
    QVERIFY(m_dir.isValid());
    write(u"a.html"_s, "<title>A</title><p>first <b>page</b></p><script>x()</script>");
    write(u"b.html"_s, "<ul><li>one<li>two</ul>");
    write(u"empty.html"_s, "");
    // GB18030 covers GBK, so these bytes agree with the page's own charset declaration, and the
    // "gbk page" row expects the Chinese text back as UTF-8.
    QStringEncoder gbk("GB18030");
    write(u"gbk.html"_s, gbk.encode(u"<meta charset=gbk><p>今日价格上调</p>"_s));
    write(u"utf8.html"_s, u"<p>价格&nbsp;上调</p>"_s.toUtf8());
    // The bytes between "ok" and "end" are not text; text() checks only both ends of the output
    // for this page.
    write(u"bad.html"_s, "<p>ok \xff\xfe\xfd end</p>");
    // A page named like an option, reachable as a file only after "--" and only because the child
    // runs in m_dir.
    write(u"--help"_s, "<p>a file named --help</p>");
    // The second price carries hidden, so selecting .item gives "平板" alone for that item while the
    // first keeps its price.
    write(u"shop.html"_s, u"<nav>首页 价格</nav><ul><li class=item>手机 <span class=price>¥1,299</span>"
                          "<li class=item>平板 <span class=price hidden>¥2,499</span></ul>"_s.toUtf8());
    QByteArray large;
    // Grows line by line past 3 MiB, large enough that the program streams its text, as the "a
    // large page, streamed" row relies on.
    for (int i = 0; large.size() < 3 * 1024 * 1024; ++i)
        large += "<p>line " + QByteArray::number(i) + " of a large page</p>\n";
    write(u"large.html"_s, large);
}

void TestCliText::text_data()
{
    QTest::addColumn<QStringList>("args"); // "{}/" stands for the folder of the files
    QTest::addColumn<QByteArray>("input"); // standard input
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("err"); // a part of stderr

    // The title and the script's content are dropped; the paragraph's words come out as one line.
    QTest::newRow("one file") << QStringList{u"{}/a.html"_s} << QByteArray() << 0 << u"first page\n"_s << QString();
    QTest::newRow("several files") << QStringList{u"{}/a.html"_s, u"{}/b.html"_s, u"{}/a.html"_s} << QByteArray() << 0
                                   << u"first page\none\ntwo\nfirst page\n"_s << QString();
    QTest::newRow("standard input") << QStringList{u"-"_s} << QByteArray("<div>from</div><div>stdin</div>") << 0
                                    << u"from\nstdin\n"_s << QString();
    QTest::newRow("stdin between files") << QStringList{u"{}/b.html"_s, u"-"_s, u"{}/a.html"_s}
                                         << QByteArray("<p>piped</p>") << 0 << u"one\ntwo\npiped\nfirst page\n"_s
                                         << QString();
    // An empty page still yields one empty line, so every input adds at least one line of output.
    QTest::newRow("empty file") << QStringList{u"{}/empty.html"_s, u"{}/b.html"_s} << QByteArray() << 0
                                << u"\none\ntwo\n"_s << QString();
    // A missing file stops nothing: the pages around it still come out in order, and the status
    // turns to 2.
    QTest::newRow("missing file") << QStringList{u"{}/a.html"_s, u"{}/missing.html"_s, u"{}/b.html"_s} << QByteArray() << 2
                                  << u"first page\none\ntwo\n"_s << u"missing.html"_s;
    // "{}/" alone becomes the folder itself, which cannot be read as a page.
    QTest::newRow("folder") << QStringList{u"{}/"_s, u"{}/b.html"_s} << QByteArray() << 2 << u"one\ntwo\n"_s
                            << u"tervane text: cannot read"_s;
    QTest::newRow("only missing") << QStringList{u"{}/nothing.html"_s} << QByteArray() << 2 << QString()
                                  << u"nothing.html"_s;
    QTest::newRow("no file") << QStringList{} << QByteArray() << 2 << QString() << u"Usage"_s;
    QTest::newRow("gbk page") << QStringList{u"{}/gbk.html"_s} << QByteArray() << 0 << u"今日价格上调\n"_s << QString();
    QTest::newRow("utf-8 page") << QStringList{u"{}/utf8.html"_s} << QByteArray() << 0 << u"价格\u00a0上调\n"_s << QString();
    QTest::newRow("jobs without a number") << QStringList{u"--jobs"_s} << QByteArray() << 2 << QString()
                                           << u"--jobs needs a value"_s;
    // The short form -j takes the same range as --jobs, which the "--jobs=0" row spells out as 1
    // to 256.
    QTest::newRow("no jobs") << QStringList{u"-j"_s, u"0"_s, u"{}/a.html"_s} << QByteArray() << 2 << QString()
                             << u"--jobs takes a number"_s;
    QTest::newRow("jobs, no file") << QStringList{u"--jobs"_s, u"2"_s} << QByteArray() << 2 << QString()
                                   << u"no file given"_s;
    QTest::newRow("--jobs=N") << QStringList{u"--jobs=1"_s, u"{}/a.html"_s, u"{}/b.html"_s} << QByteArray() << 0
                              << u"first page\none\ntwo\n"_s << QString();
    QTest::newRow("options after the files") << QStringList{u"{}/a.html"_s, u"{}/b.html"_s, u"-j"_s, u"2"_s} << QByteArray()
                                             << 0 << u"first page\none\ntwo\n"_s << QString();
    // After "--" a name starting with dashes is a file, and "-" still means standard input.
    QTest::newRow("after -- a name is a file") << QStringList{u"--"_s, u"--help"_s, u"-"_s} << QByteArray("<p>in</p>") << 0
                                               << u"a file named --help\nin\n"_s << QString();
    QTest::newRow("--jobs=0") << QStringList{u"--jobs=0"_s, u"{}/a.html"_s} << QByteArray() << 2 << QString()
                              << u"--jobs takes a number from 1 to 256, not '0'"_s;
    QTest::newRow("--select") << QStringList{u"--select"_s, u".item"_s, u"{}/shop.html"_s} << QByteArray() << 0
                              << u"手机 ¥1,299\n平板\n"_s << QString();
    // The selector comes after the files; it matches in shop.html but nothing in b.html, which
    // still gives an empty line, an error starting with the quoted file name, and status 2.
    QTest::newRow("--select over files, one matching nothing")
        << QStringList{u"{}/shop.html"_s, u"{}/b.html"_s, u"--select=li:first-child .price"_s} << QByteArray() << 2
        << u"¥1,299\n\n"_s << u"tervane text: '"_s;
    QTest::newRow("--select that cannot be read") << QStringList{u"--select"_s, u"li["_s, u"{}/shop.html"_s} << QByteArray()
                                                  << 2 << QString() << u"--select: the selector 'li[' cannot be read"_s;
    QTest::newRow("--select empty: the whole page") << QStringList{u"--select="_s, u"{}/b.html"_s} << QByteArray() << 0
                                                    << u"one\ntwo\n"_s << QString();
    QTest::newRow("invalid bytes") << QStringList{u"{}/bad.html"_s} << QByteArray() << 0 << u"ok"_s << QString();
}

// Feeds the input on stdin and closes it, so the program sees its end, then compares stdout
// exactly and looks for err as a part of stderr.
void TestCliText::text()
{
    QFETCH(QStringList, args);
    QFETCH(QByteArray, input);
    QFETCH(int, status);
    QFETCH(QString, out);
    QFETCH(QString, err);
    for (QString &arg : args)
        arg.replace(u"{}/"_s, m_dir.path() + u'/');
    QProcess process;
    process.setWorkingDirectory(m_dir.path()); // where a file named by a bare name lies
    process.start(QString::fromUtf8(TERVANE_BINARY), QStringList{u"text"_s} + args);
    VERIFY_STARTED(process);
    process.write(input);
    process.closeWriteChannel();
    QVERIFY(process.waitForFinished(60000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    const QString stdoutText = QString::fromUtf8(process.readAllStandardOutput());
    const QString stderrText = QString::fromUtf8(process.readAllStandardError());
    // Only the two ends are checked here, leaving open what the program writes for the bytes that
    // are not text.
    if (QByteArray(QTest::currentDataTag()) == "invalid bytes")
        QVERIFY2(stdoutText.startsWith(out) && stdoutText.endsWith(u"end\n"_s), qPrintable(stdoutText));
    else
        QCOMPARE(stdoutText, out);
    QVERIFY2(stderrText.contains(err), qPrintable(stderrText));
    // contains() always passes for an empty err, so this check is what keeps stderr silent in the
    // rows expected to succeed.
    if (err.isEmpty())
        QVERIFY2(stderrText.isEmpty(), qPrintable(stderrText));
    QCOMPARE(process.exitCode(), status);
}

void TestCliText::orderKeptAcrossJobs_data()
{
    QTest::addColumn<QString>("jobs");
    QTest::newRow("one") << u"1"_s;
    QTest::newRow("two") << u"2"_s;
    QTest::newRow("five") << u"5"_s;
    // 64 jobs for 60 arguments: more workers than work must not change the order either.
    QTest::newRow("more than files") << u"64"_s;
}

// Many small pages, a large one that streams, standard input and unreadable files in between:
// the text comes out in the order of the arguments whatever the number of jobs, and so do the
// reasons on stderr.
void TestCliText::orderKeptAcrossJobs()
{
    QFETCH(QString, jobs);
    QStringList args{u"--jobs"_s, jobs};
    QString expected;
    QString expectedErrors;
    // Over the size of a page parsed whole: its text streams out while the next pages are
    // worked on ahead.
    QByteArray big = "<p>big start</p><div>";
    QString bigText = u"big start\n\n"_s;
    const QByteArray tail(40, 'x');
    // Each word is "<b>w", a digit, 40 x's and "</b> ", 50 bytes, so 30000 of them make 1,500,000
    // bytes, over the 1,048,576 checked below; the text joins the words with one space and none
    // after the last.
    for (int k = 0; k < 30000; ++k) {
        big += "<b>w" + QByteArray::number(k % 10) + tail + "</b> ";
        bigText += u'w' + QString::number(k % 10) + QString::fromLatin1(tail) + (k + 1 < 30000 ? u" "_s : QString());
    }
    big += "</div><p>big end</p>";
    bigText += u"\n\nbig end\n"_s;
    QVERIFY(big.size() > 1024 * 1024);
    const QString bigFile = write(u"order-big.html"_s, big);
    // 60 arguments: missing files at 7 and 41, the big page at 20 and 50, stdin at 33, and 55
    // small pages.
    for (int k = 0; k < 60; ++k) {
        if (k == 7 || k == 41) {
            const QString missing = m_dir.filePath(u"order-missing-%1.html"_s.arg(k));
            args << missing;
            // The reasons carry no system words here; the replace below cuts them from what the
            // program says.
            expectedErrors += u"tervane text: cannot read '%1'"_s.arg(missing);
            continue;
        }
        if (k == 20 || k == 50) {
            args << bigFile;
            expected += bigText;
            continue;
        }
        if (k == 33) {
            args << u"-"_s;
            expected += u"from stdin\n"_s;
            continue;
        }
        // Pages of different sizes, so that they are done out of order.
        QByteArray page = "<h1>page " + QByteArray::number(k) + "</h1>";
        // k % 5 gives 0 to 4, so 0 to 1600 hidden paragraphs: pages cost different work yet each
        // yields only its heading line.
        for (int line = 0; line < (k % 5) * 400; ++line)
            page += "<p hidden>filler</p>";
        args << write(u"order-%1.html"_s.arg(k), page);
        expected += u"page %1\n"_s.arg(k);
    }
    QProcess process;
    process.setWorkingDirectory(m_dir.path()); // where a file named by a bare name lies
    process.start(QString::fromUtf8(TERVANE_BINARY), QStringList{u"text"_s} + args);
    VERIFY_STARTED(process);
    // Read once, by the "-" argument at position 33.
    process.write("<div>from stdin</div>");
    process.closeWriteChannel();
    QVERIFY(process.waitForFinished(60000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(QString::fromUtf8(process.readAllStandardOutput()), expected);
    QString errors = QString::fromUtf8(process.readAllStandardError());
    // Each reason ends with the system's words for it; only the names and their order count here.
    errors.replace(QRegularExpression(u"': [^\n]*\n"_s), u"'"_s);
    QCOMPARE(errors, expectedErrors);
    // Status 2 comes from the two missing files, although every other page's text was written.
    QCOMPARE(process.exitCode(), 2);
}

void TestCliText::failedWriteIsAnError_data()
{
    QTest::addColumn<QStringList>("args"); // "{}/" stands for the folder of the files
    QTest::newRow("one small file") << QStringList{u"{}/a.html"_s};
    QTest::newRow("a large page, streamed") << QStringList{u"{}/large.html"_s};
    QTest::newRow("several files, worked on ahead") << QStringList{u"--jobs=2"_s, u"{}/a.html"_s, u"{}/b.html"_s, u"{}/a.html"_s};
    QTest::newRow("standard input") << QStringList{u"-"_s};
}

// Text that cannot be written (a full disk) is an error with the reason, not a silent success.
void TestCliText::failedWriteIsAnError()
{
    QFETCH(QStringList, args);
    for (QString &arg : args)
        arg.replace(u"{}/"_s, m_dir.path() + u'/');
    QProcess process;
    // On Linux every write to /dev/full fails with ENOSPC, so the first text the program writes
    // fails.
    process.setStandardOutputFile(u"/dev/full"_s);
    process.start(QString::fromUtf8(TERVANE_BINARY), QStringList{u"text"_s} + args);
    VERIFY_STARTED(process);
    // Consumed only by the row with "-".
    process.write("<p>from standard input</p>");
    process.closeWriteChannel();
    QVERIFY(process.waitForFinished(60000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    const QString stderrText = QString::fromUtf8(process.readAllStandardError());
    const QString reason = QString::fromLocal8Bit(std::strerror(ENOSPC));
    // All of stderr must be exactly this one line, even when several pages' text is lost.
    QCOMPARE(stderrText, u"tervane text: cannot write the text: %1\n"_s.arg(reason));
    QCOMPARE(process.exitCode(), 2);
}

// A reader that has read enough (| head) ends the command as it ends cat: by the broken pipe's
// signal, with nothing said on stderr.
void TestCliText::readerThatStopsEndsItQuietly()
{
    const QString errors = m_dir.filePath(u"errors.txt"_s);
    QProcess shell;
    // In the script "$0" is the binary, "$1" the large page and "$2" the error file; head stops
    // after 10 bytes and closes the pipe, and PIPESTATUS[0] reports the program's status rather
    // than head's.
    shell.start(u"bash"_s, {u"-c"_s, u"\"$0\" text \"$1\" 2>\"$2\" | head -c 10 >/dev/null; echo \"${PIPESTATUS[0]}\""_s,
                            QString::fromUtf8(TERVANE_BINARY), m_dir.filePath(u"large.html"_s), errors});
    VERIFY_STARTED(shell);
    QVERIFY(shell.waitForFinished(60000));
    // Bash reports a process killed by a signal as 128 plus its number; SIGPIPE is 13, giving 141.
    QCOMPARE(QString::fromUtf8(shell.readAllStandardOutput()), u"141\n"_s);
    QFile said(errors);
    QVERIFY(said.open(QIODevice::ReadOnly));
    // The broken pipe must not add a message on stderr.
    QCOMPARE(QString::fromUtf8(said.readAll()), QString());
}

QTEST_GUILESS_MAIN(TestCliText)
#include "tst_cli_text.moc"
