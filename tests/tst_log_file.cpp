/*
 * Tests how a ProgramSession reads and saves its log in data.ini in its folder. Start-up puts a
 * 启动程序 entry above what the file held, closing adds a 退出程序 entry above all, and the file is
 * written newest entry first. Each entry is its text followed by the clock's time and two CR LF
 * pairs, so a fixed clock lets the saved text be compared exactly. The saved bytes are read back
 * as GBK, and a session saves once however many times it is ended or closed.
 */
#include "app/log_store.h"
#include "app/program_session.h"
#include "app/text_file.h"
#include "support/file_bytes.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// The time every entry ends with under the fixed clock, then a blank line.
const QString Stamp = u"2011-10-20 14:03:05\r\n\r\n"_s;

// Decodes saved bytes as GBK so the expected text can be written as Chinese.
QString fromGbk(const QByteArray &bytes)
{
    return DecodeGbk(bytes);
}

} // namespace

class TestLogFile : public QObject
{
    Q_OBJECT
private slots:
    void startUpEntryOnTop_data();
    void startUpEntryOnTop();
    void closeSavesTheLogWithTheExitEntry();
    void clearedLogHoldsOnlyTheExitEntry();
    void endingTwiceSavesOnce();
    void entriesAreSavedNewestFirst();

private:
    // A session in its own folder with a fixed clock; data.ini holds `log` when given.
    std::unique_ptr<ProgramSession> startSession(QTemporaryDir &dir, const QByteArray *log);
};

std::unique_ptr<ProgramSession> TestLogFile::startSession(QTemporaryDir &dir, const QByteArray *log)
{
    // Without log no data.ini is written, so the session starts with no file at all.
    if (log)
        writeBytes(dir.filePath(u"data.ini"_s), *log);
    auto session = std::make_unique<ProgramSession>(dir.path());
    // The clock is set before setUp, so even the start-up entry carries the fixed time.
    session->log()->setClock([] { return QDateTime(QDate(2011, 10, 20), QTime(14, 3, 5)); });
    return session;
}

void TestLogFile::startUpEntryOnTop_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("shown"); // the log after start-up, under the "启动程序" entry
    // The older text follows start-up with every line, empty ones included, ending in CR LF
    // whatever ending it had; a last line without one gets one.
    QTest::newRow("empty file") << QByteArray() << QString();
    QTest::newRow("lines are joined with CR LF after each")
        << QByteArray("a\r\nb") << u"a\r\nb\r\n"_s;
    QTest::newRow("empty lines are kept")
        << QByteArray("a\r\n\r\n\r\nb\r\n") << u"a\r\n\r\n\r\nb\r\n"_s;
    QTest::newRow("LF and lone CR line ends") << QByteArray("a\nb\rc") << u"a\r\nb\r\nc\r\n"_s;
    // Commas, quotes and leading blanks pass through as plain text; the non-ASCII bytes are read
    // as GBK.
    QTest::newRow("commas, quotes and leading blanks")
        << QByteArray("  \"x\",y \xBC\xDB\xB8\xF1\r\n") << u"  \"x\",y 价格\r\n"_s;
}

void TestLogFile::startUpEntryOnTop()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, shown);
    QTemporaryDir dir;
    auto session = startSession(dir, &file);
    // setUp returns the problems it met, none here.
    QCOMPARE(session->setUp(), QStringList());
    QCOMPARE(session->log()->text(), u"启动程序\r\n"_s + Stamp + shown);
}

void TestLogFile::closeSavesTheLogWithTheExitEntry()
{
    QTemporaryDir dir;
    const QByteArray old("older entry\r\n");
    auto session = startSession(dir, &old);
    session->setUp();
    QStringList problems;
    // requestClose saves, fills problems and returns true to let the window close.
    QVERIFY(session->requestClose(&problems));
    QCOMPARE(problems, QStringList());
    // Newest first, then the older log, then the line end that closes the file.
    QCOMPARE(fromGbk(readBytes(dir.filePath(u"data.ini"_s))),
             u"退出程序\r\n"_s + Stamp + u"启动程序\r\n"_s + Stamp + u"older entry\r\n\r\n"_s);
}

void TestLogFile::clearedLogHoldsOnlyTheExitEntry()
{
    QTemporaryDir dir;
    const QByteArray old("older entry\r\n");
    auto session = startSession(dir, &old);
    session->setUp();
    session->log()->clear();
    QVERIFY(session->requestClose(nullptr));
    // Compared as raw bytes: after clear, neither the older entry nor the start-up entry is left
    // in the saved file.
    QCOMPARE(readBytes(dir.filePath(u"data.ini"_s)), QByteArray("\xCD\xCB\xB3\xF6\xB3\xCC\xD0\xF2\r\n"
                                                                 "2011-10-20 14:03:05\r\n\r\n\r\n"));
}

void TestLogFile::endingTwiceSavesOnce()
{
    QTemporaryDir dir;
    auto session = startSession(dir, nullptr);
    session->setUp();
    // endSession saves the file once; the bytes saved then are the reference.
    QCOMPARE(session->endSession(), QStringList());
    const QByteArray saved = readBytes(dir.filePath(u"data.ini"_s));
    // A second end and the window's later close must leave the file as it was, so the exit entry
    // appears only once.
    QCOMPARE(session->endSession(), QStringList());
    QVERIFY(session->requestClose(nullptr)); // the window's close after the session ended
    QCOMPARE(readBytes(dir.filePath(u"data.ini"_s)), saved);
    QCOMPARE(fromGbk(saved).count(u"退出程序"_s), 1);
}

void TestLogFile::entriesAreSavedNewestFirst()
{
    // (What each added entry costs with 100,000 in the log is measured by bench/files_bench.)
    QTemporaryDir dir;
    const QByteArray old("an older line, http://example.com/page?id=1\r\n");
    auto session = startSession(dir, &old);
    session->setUp();
    session->log()->AddLogEntry(u"开始监控\r\n"_s);
    session->log()->AddLogEntry(u"发现关键词：x \r\n网址：http://example.com/\r\n时间："_s);
    // Three entries: the start-up one and the two added; the text read from the file is not
    // counted.
    QCOMPARE(session->log()->entryCount(), 3);
    QVERIFY(session->requestClose(nullptr));
    QCOMPARE(fromGbk(readBytes(dir.filePath(u"data.ini"_s))),
             u"退出程序\r\n"_s + Stamp + u"发现关键词：x \r\n网址：http://example.com/\r\n时间："_s + Stamp
                 + u"开始监控\r\n"_s + Stamp + u"启动程序\r\n"_s + Stamp
                 + u"an older line, http://example.com/page?id=1\r\n\r\n"_s);
}

// The log is tested without a GUI.
QTEST_GUILESS_MAIN(TestLogFile)
#include "tst_log_file.moc"
