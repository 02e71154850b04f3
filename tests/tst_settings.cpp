/*
 * Tests the settings side of the program: turning typed text into qint16 values and refusal
 * messages, mapping the seven settings lines onto a Settings value, creating default files, and
 * reading and writing set.ini as GBK lines followed by watch entries. ProgramSession ties together
 * the files, fields, watch list, log and monitor. Each test builds it on its own QTemporaryDir, so
 * no state is shared. Several tests change POSIX permission bits and run inside AsOrdinaryUser, so
 * their results depend on those bits taking effect.
 */
#include "app/log_store.h"
#include "app/program_files.h"
#include "app/program_folder.h"
#include "app/program_session.h"
#include "app/settings.h"
#include "app/text_file.h"
#include "app/monitor_control.h"
#include "app/update_check_timer.h"
#include "engine/watch_list.h"
#include "support/as_ordinary_user.h"
#include "support/file_bytes.h"

#include <QDir>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <optional>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// Returns only the nine permission bits of the file's mode from stat, or -1 when stat fails.
int modeOf(const QString &path)
{
    struct stat info = {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 0777) : -1;
}

QStringList fieldTexts(const SettingsFields &fields)
{
    // Copies the field lines into a QStringList so QCOMPARE can check them against an expected
    // list.
    return QStringList(fields.lines.cbegin(), fields.lines.cend());
}

} // namespace

class TestSettings : public QObject
{
    Q_OBJECT
private slots:
    void wholeNumber_data();
    void wholeNumber();
    void startRefusals_data();
    void startRefusals();
    void workingCopyOrderAndValues();
    void updateCheckTickTakesTheTimeoutOnly_data();
    void updateCheckTickTakesTheTimeoutOnly();

    void defaultFilesOnFirstStart();
    void existingFilesAreNeverTouched();
    void settingsLines_data();
    void settingsLines();
    void roundTrip();
    void lineBreaksNeverReachTheFile_data();
    void lineBreaksNeverReachTheFile();
    void linuxLineEnds();
    void invalidBytesKeepTheReadableLines();
    void specialAndHugeFilesAreNotRead();
    void readingTakesWhatTheFileHolds_data();
    void readingTakesWhatTheFileHolds();

    void savingIntoReadOnlyFolderKeepsOldFiles();
    void unreadableFileIsNotOverwritten();
    void settingsFileIsOwnerOnly();

    void shippedFilesReachTheProgramFolder_data();
    void shippedFilesReachTheProgramFolder();
};

void TestSettings::wholeNumber_data()
{
    // ToWholeNumber trims blanks, accepts only a finite number with nothing after it, and rounds
    // half to even. It refuses the result when the rounded value leaves the qint16 range. So
    // 32767.5 rounds up to 32768 and is refused, while -32768.5 rounds to the even -32768 and is
    // accepted.
    QTest::addColumn<QString>("text");
    QTest::addColumn<std::optional<qint16>>("number");
    const std::optional<qint16> none;
    QTest::newRow("whole") << u"6"_s << std::optional<qint16>(6);
    QTest::newRow("6.0 is 6") << u"6.0"_s << std::optional<qint16>(6);
    QTest::newRow("half goes to the even 2") << u"2.5"_s << std::optional<qint16>(2);
    QTest::newRow("half goes to the even 4") << u"3.5"_s << std::optional<qint16>(4);
    QTest::newRow("negative half to even") << u"-2.5"_s << std::optional<qint16>(-2);
    QTest::newRow("just under a half") << u"2.49"_s << std::optional<qint16>(2);
    QTest::newRow("blanks around") << u"  7 "_s << std::optional<qint16>(7);
    QTest::newRow("exponent") << u"1e2"_s << std::optional<qint16>(100);
    QTest::newRow("0.4 gives 0") << u"0.4"_s << std::optional<qint16>(0);
    QTest::newRow("top of the range") << u"32767.4"_s << std::optional<qint16>(32767);
    QTest::newRow("rounds past the top") << u"32767.5"_s << none;
    QTest::newRow("bottom of the range") << u"-32768.5"_s << std::optional<qint16>(-32768);
    QTest::newRow("below the range") << u"-32769"_s << none;
    QTest::newRow("far out") << u"99999999999"_s << none;
    QTest::newRow("empty") << QString() << none;
    QTest::newRow("words") << u"六"_s << none;
    QTest::newRow("number then words") << u"6秒"_s << none;
    QTest::newRow("infinity") << u"inf"_s << none;
    QTest::newRow("not a number") << u"nan"_s << none;
}

void TestSettings::wholeNumber()
{
    QFETCH(QString, text);
    QFETCH(std::optional<qint16>, number);
    QCOMPARE(ToWholeNumber(text), number);
}

void TestSettings::startRefusals_data()
{
    // Any refresh text that does not give a nonzero whole number gets the zero refusal, including
    // unreadable text and 40000 (beyond 32767), yet -3 passes. A timeout of 0 is allowed; only
    // unreadable or out-of-range timeouts are refused, and only whether a refusal exists is
    // checked.
    QTest::addColumn<QString>("refresh");
    QTest::addColumn<QString>("timeout");
    QTest::addColumn<QString>("refreshRefusal");
    QTest::addColumn<bool>("timeoutRefused");
    const QString zero = u"频率不能为0"_s;
    QTest::newRow("both fine") << u"10"_s << u"6"_s << QString() << false;
    QTest::newRow("negative period passes") << u"-3"_s << u"6"_s << QString() << false;
    QTest::newRow("period 0") << u"0"_s << u"6"_s << zero << false;
    QTest::newRow("period 0.0") << u"0.0"_s << u"6"_s << zero << false;
    QTest::newRow("period 0.4 converts to 0") << u"0.4"_s << u"6"_s << zero << false;
    QTest::newRow("period not a number") << u"abc"_s << u"6"_s << zero << false;
    QTest::newRow("period empty") << QString() << u"6"_s << zero << false;
    QTest::newRow("period out of range") << u"40000"_s << u"6"_s << zero << false;
    QTest::newRow("timeout 0 is allowed") << u"5"_s << u"0"_s << QString() << false;
    QTest::newRow("timeout not a number") << u"5"_s << u"six"_s << QString() << true;
    QTest::newRow("timeout out of range") << u"5"_s << u"70000"_s << QString() << true;
}

void TestSettings::startRefusals()
{
    QFETCH(QString, refresh);
    QFETCH(QString, timeout);
    QFETCH(QString, refreshRefusal);
    QFETCH(bool, timeoutRefused);
    QCOMPARE(RefreshPeriodRefusal(refresh), refreshRefusal);
    QCOMPARE(!TimeoutRefusal(timeout).isEmpty(), timeoutRefused);
}

void TestSettings::workingCopyOrderAndValues()
{
    SettingsFields fields;
    // Line order: sound file, recipient, sender, password, SMTP host, refresh period, timeout. The
    // numbers go through whole-number rounding, so 6.0 becomes 6 and 2.5 becomes the even 2.
    fields.lines = {u"/snd/a.mp3"_s, u"to@x"_s, u"from@x"_s, u" pw"_s, u"smtp.x"_s, u"6.0"_s, u"2.5"_s};
    const Settings settings = SettingsFromFields(fields);
    QCOMPARE(settings.soundFile, u"/snd/a.mp3"_s);
    QCOMPARE(settings.mail.recipient, u"to@x"_s);
    QCOMPARE(settings.mail.sender, u"from@x"_s);
    QCOMPARE(settings.mail.password, u" pw"_s); // texts are taken untrimmed
    QCOMPARE(settings.mail.smtpHost, u"smtp.x"_s);
    QCOMPARE(settings.refreshPeriod, qint16(6));
    QCOMPARE(settings.timeout, qint16(2));
}

void TestSettings::updateCheckTickTakesTheTimeoutOnly_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<qint16>("timeout");
    // 9.5 rounds to the even 10. "abc" leaves 0, which is the timeout the fresh session's monitor
    // already has.
    QTest::newRow("a number is taken") << u"9.5"_s << qint16(10);
    QTest::newRow("no number keeps the timeout in use") << u"abc"_s << qint16(0);
}

void TestSettings::updateCheckTickTakesTheTimeoutOnly()
{
    QFETCH(QString, typed);
    QFETCH(qint16, timeout);
    QTemporaryDir dir;
    // The fresh monitor starts with refresh period 0 and an empty host. Expiring the update-check
    // timer copies only the typed timeout into it, so the other two fields typed here must stay
    // unchanged.
    ProgramSession session(dir.path());
    session.setField(LineRefreshPeriod, u"30"_s);
    session.setField(LineSmtpHost, u"smtp.new"_s);
    session.setField(LineTimeout, typed);
    session.updateCheck()->expire();
    QCOMPARE(session.monitor()->settings().timeout, timeout);
    QCOMPARE(session.monitor()->settings().refreshPeriod, qint16(0));
    QVERIFY(session.monitor()->settings().mail.smtpHost.isEmpty());
}

void TestSettings::defaultFilesOnFirstStart()
{
    QTemporaryDir dir;
    ::umask(022);
    ProgramFiles files(dir.path());
    // An empty list means no problem was reported while creating the two files.
    QCOMPARE(files.CreateMissingFiles(), QStringList());

    // Seven lines, CR LF after each, in GBK: 军号 is BE FC BA C5.
    const QByteArray expected = QFile::encodeName(dir.path()) + "/\xBE\xFC\xBA\xC5.mp3\r\n"
                                "recipient@example.com\r\n"
                                "sender@example.com\r\n"
                                "KPtavo\r\n"
                                "smtp.163.com\r\n"
                                "1\r\n"
                                "6\r\n";
    QCOMPARE(readBytes(files.settingsPath()), expected);
    QCOMPARE(readBytes(files.logPath()), QByteArray());
    // The password lives in set.ini: only its owner may read it.
    QCOMPARE(modeOf(files.settingsPath()), 0600);

    ProgramSession session(dir.path());
    // Loading the fresh files gives the sound path inside the folder and the password line as
    // written, with no watch entries.
    QCOMPARE(session.setUp(), QStringList());
    QCOMPARE(session.fields()[LineSoundFile], QDir(dir.path()).filePath(u"军号.mp3"_s));
    QCOMPARE(session.fields()[LinePassword], u"KPtavo"_s);
    QCOMPARE(session.watchList()->count(), 0);
}

void TestSettings::existingFilesAreNeverTouched()
{
    // Only the missing log file is created; the existing settings file keeps its bytes, even
    // though it holds a single line.
    QTemporaryDir dir;
    ProgramFiles files(dir.path());
    writeBytes(files.settingsPath(), "mine\r\n");
    QCOMPARE(files.CreateMissingFiles(), QStringList());
    QCOMPARE(readBytes(files.settingsPath()), QByteArray("mine\r\n"));
    QCOMPARE(readBytes(files.logPath()), QByteArray()); // only the missing one was made
}

void TestSettings::settingsLines_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QStringList>("fields");
    QTest::addColumn<QStringList>("entries"); // cells 0..7 joined with "|"
    // The starting fields: five empty lines and "1" and "6" for the last two, which stay whenever
    // the file gives fewer lines.
    const QStringList initial{QString(), QString(), QString(), QString(), QString(), u"1"_s, u"6"_s};
    QTest::newRow("empty file changes nothing") << QByteArray() << initial << QStringList();
    QTest::newRow("three lines empty the fourth field and keep the rest")
        << QByteArray("a\r\nb\r\nc\r\n")
        << QStringList{u"a"_s, u"b"_s, u"c"_s, QString(), QString(), u"1"_s, u"6"_s} << QStringList();
    QTest::newRow("a last line without CR LF counts")
        << QByteArray("a\r\nb") << QStringList{u"a"_s, u"b"_s, QString(), QString(), QString(), u"1"_s, u"6"_s}
        << QStringList();
    QTest::newRow("seven lines give no entries")
        << QByteArray("s\r\nr\r\nf\r\np\r\nh\r\n10\r\n3\r\n")
        << QStringList{u"s"_s, u"r"_s, u"f"_s, u"p"_s, u"h"_s, u"10"_s, u"3"_s} << QStringList();
    // Lines after the seventh are watch entries, split on spaces. The first cell is renumbered
    // from 1 whatever the file says (5 → 1, 9 → 2), and a short entry leaves its missing cells
    // empty.
    QTest::newRow("entries follow and are renumbered")
        << QByteArray("s\r\nr\r\nf\r\np\r\nh\r\n10\r\n3\r\n"
                      "5 \xCA\xC7 \xCD\xA3\xD6\xB9 http://a/,b x+y \xCA\xC7 \xB7\xF1 \xB7\xF1\r\n"
                      "9 \xB7\xF1\r\n")
        << QStringList{u"s"_s, u"r"_s, u"f"_s, u"p"_s, u"h"_s, u"10"_s, u"3"_s}
        << QStringList{u"1|是|停止|http://a/,b|x+y|是|否|否"_s, u"2|否||||||"_s};
}

void TestSettings::settingsLines()
{
    QFETCH(QByteArray, file);
    QFETCH(QStringList, fields);
    QFETCH(QStringList, entries);
    QTemporaryDir dir;
    ProgramSession session(dir.path());
    writeBytes(session.files().settingsPath(), file);
    // An empty log file is written too, so LoadFiles finds both files and reports no problems.
    writeBytes(session.files().logPath(), {});
    QCOMPARE(session.LoadFiles(), QStringList());
    QCOMPARE(fieldTexts(session.fields()), fields);
    QStringList rows;
    // Watch list positions run from 1 to count, while cells are indexed from 0.
    for (int p = 1; p <= session.watchList()->count(); ++p) {
        QStringList cells;
        for (int c = 0; c < WatchCellCount; ++c)
            cells.append(session.watchList()->cell(p, c));
        rows.append(cells.join(u'|'));
    }
    QCOMPARE(rows, entries);
}

void TestSettings::roundTrip()
{
    QTemporaryDir dir;
    // The fields hold backslashes, commas, quotes, leading blanks, an emoji, a non-Latin host name
    // and number texts with blanks, and every one must come back exactly as typed, so fields are
    // stored as text and are not converted.
    const QStringList typed{u"C:\\声音\\a,b.mp3"_s, u"\"quoted\"@x"_s, u"  leading@x"_s, u"p,w\"d 😀"_s,
                            u"smtp.한국.kr"_s, u"6.0"_s, u" 6.0"_s};
    const QStringList entries{u"1 是 停止 http://a/?q=1,2 价格+上调 是 否 是"_s, u"2 否 停止 http://b/ 𠀀 否 否 否"_s};
    {
        ProgramSession session(dir.path());
        for (int line = 0; line < SettingsLineCount; ++line)
            session.setField(static_cast<SettingsLine>(line), typed.at(line));
        session.watchList()->LoadWatchEntries(entries);
        QCOMPARE(session.SaveFiles(), QStringList());
    }
    const QByteArray bytes = readBytes(QDir(dir.path()).filePath(u"set.ini"_s));
    QVERIFY(bytes.endsWith("\r\n"));
    // Seven field lines plus two entries make nine line ends; no blank line may appear, and the
    // file must end with CR LF.
    QCOMPARE(bytes.count("\r\n"), 9); // seven fields and two entries, nothing more
    QVERIFY(!bytes.contains("\r\n\r\n"));

    ProgramSession again(dir.path());
    QCOMPARE(again.LoadFiles(), QStringList());
    QCOMPARE(fieldTexts(again.fields()), typed);
    QCOMPARE(again.watchList()->WatchEntryLines(), entries);
}

void TestSettings::lineBreaksNeverReachTheFile_data()
{
    QTest::addColumn<int>("line");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored");
    QTest::newRow("address copied with its line end") << int(LineRecipient) << u"a@b.c\r\n"_s << u"a@b.c"_s;
    QTest::newRow("line feed inside the password") << int(LinePassword) << u"pa\nss"_s << u"pass"_s;
    QTest::newRow("carriage return before the host") << int(LineSmtpHost) << u"\rsmtp.x"_s << u"smtp.x"_s;
    QTest::newRow("timeout with a line end") << int(LineTimeout) << u"6\r\n"_s << u"6"_s;
}

void TestSettings::lineBreaksNeverReachTheFile()
{
    QFETCH(int, line);
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    const QString entry = u"1 是 停止 http://a/ x 否 否 否"_s;
    // A default SettingsFields holds "1" and "6" in its last two lines, so only the tested line
    // differs from the defaults.
    QStringList expected{QString(), QString(), QString(), QString(), QString(), u"1"_s, u"6"_s};
    expected[line] = stored;
    // Expected file: the seven lines joined by CR LF, then the entry, each line ending in CR LF.
    const QString expectedText = expected.join(u"\r\n"_s) + u"\r\n"_s + entry + u"\r\n"_s;

    // Written from fields that hold a line break however it got there.
    SettingsFields fields;
    // Fields set directly can still hold CR or LF, and SettingsFileText must drop them wherever
    // they are, even inside a value ("pa\nss" → "pass").
    fields.lines[line] = typed;
    QCOMPARE(SettingsFileText(fields, {entry}), expectedText);

    // A field handed in by the window keeps none.
    QTemporaryDir dir;
    ProgramSession session(dir.path());
    session.setField(static_cast<SettingsLine>(line), typed);
    // setField has already removed the breaks, before any save.
    QCOMPARE(session.fields().lines.at(line), stored);
    session.watchList()->LoadWatchEntries({entry});
    QCOMPARE(session.SaveFiles(), QStringList());
    // The saved bytes, decoded from GBK, equal the text SettingsFileText builds.
    QCOMPARE(DecodeGbk(readBytes(session.files().settingsPath())), expectedText);
}

void TestSettings::linuxLineEnds()
{
    QTemporaryDir dir;
    ProgramSession session(dir.path());
    // Lines ending in LF alone are read as well: seven fields and then one watch entry whose URL
    // cell is checked.
    writeBytes(session.files().settingsPath(), "s\nr\nf\np\nh\n4\n6\n0 \xCA\xC7 x http://a/ k \xB7\xF1 \xB7\xF1 \xB7\xF1\n");
    QCOMPARE(session.LoadFiles(), QStringList());
    QCOMPARE(session.fields()[LineRefreshPeriod], u"4"_s);
    QCOMPARE(session.watchList()->count(), 1);
    QCOMPARE(session.watchList()->cell(1, CellUrl), u"http://a/"_s);
}

void TestSettings::readingTakesWhatTheFileHolds_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << QByteArray() << QString();
    QTest::newRow("a settings file") << QByteArray("s\r\nr\r\nf\r\nKPtavo\r\nh\r\n1\r\n6\r\n")
                                     << u"s\r\nr\r\nf\r\nKPtavo\r\nh\r\n1\r\n6\r\n"_s;
    // 200 KiB of data, more than a single read, which must still arrive whole.
    QTest::newRow("larger than one read") << QByteArray(200 * 1024, 'x') << QString(200 * 1024, u'x');
}

void TestSettings::readingTakesWhatTheFileHolds()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QTemporaryDir dir;
    const QString path = dir.filePath(u"set.ini"_s);
    writeBytes(path, bytes);
    // A limit far beyond any memory: the buffer is sized to the file, never to the limit.
    const FileText read = ReadFileText(path, qint64(1) << 40);
    // For each row, reading must report no problem and must not mark the file unreadable; ASCII
    // bytes decode unchanged.
    QCOMPARE(read.problem, QString());
    QVERIFY(!read.unreadable);
    QCOMPARE(read.text, text);
}

void TestSettings::invalidBytesKeepTheReadableLines()
{
    QTemporaryDir dir;
    ProgramSession session(dir.path());
    // A 0xFF byte on the recipient line and a lone 0x81 on the password line are not valid GBK,
    // and the log also holds a 0xFF byte.
    writeBytes(session.files().settingsPath(), "s\r\nr\xFF\r\nf\r\n\x81\r\nh\r\n4\r\n6\r\n");
    writeBytes(session.files().logPath(), "old \xFF entry\r\n");
    const QStringList problems = session.LoadFiles();
    const auto undecodable = [](const QString &path) -> QString {
        return u"文件“"_s + path + u"”中有不能按GBK识别的字节，显示为“\uFFFD”；其余内容都已读出。"_s;
    };
    // Each file with such bytes gives exactly one message naming its path. Every other line is
    // kept, and the bad byte shows as U+FFFD.
    QCOMPARE(problems, (QStringList{undecodable(session.files().settingsPath()), undecodable(session.files().logPath())}));
    QCOMPARE(session.fields()[LineSoundFile], u"s"_s);
    QCOMPARE(session.fields()[LineSender], u"f"_s);
    QCOMPARE(session.fields()[LineSmtpHost], u"h"_s);
    QCOMPARE(session.fields()[LineTimeout], u"6"_s);
    QVERIFY(session.fields()[LineRecipient].startsWith(u'r'));
    QVERIFY(session.log()->text().startsWith(u"old "_s));
    QVERIFY(session.log()->text().endsWith(u" entry\r\n"_s));
}

void TestSettings::specialAndHugeFilesAreNotRead()
{
    QTemporaryDir dir;
    const QString fifo = dir.filePath(u"data.ini"_s);
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // A FIFO must be refused without being opened, and the refusal carries a message.
    const FileText fromFifo = ReadFileLines(fifo); // would wait for a writer if it were opened
    QVERIFY(fromFifo.unreadable);
    QVERIFY(!fromFifo.problem.isEmpty());

    const QString big = dir.filePath(u"big.ini"_s);
    writeBytes(big, QByteArray(100, 'x'));
    // The size limit includes its bound: a 100-byte file is refused under 99, with no lines, and
    // accepted under 100.
    const FileText tooBig = ReadFileLines(big, 99);
    QVERIFY(tooBig.unreadable);
    QVERIFY(tooBig.lines.isEmpty());
    QVERIFY(!ReadFileLines(big, 100).unreadable);
}

void TestSettings::savingIntoReadOnlyFolderKeepsOldFiles()
{
    QTemporaryDir dir;
    ProgramSession session(dir.path());
    writeBytes(session.files().settingsPath(), "old\r\n");
    writeBytes(session.files().logPath(), "old log\r\n");
    QCOMPARE(session.LoadFiles(), QStringList());
    session.setField(LineSoundFile, u"new"_s);
    session.log()->AddLogEntry(u"new\r\n"_s);
    // The folder becomes read and search only, so neither file can be replaced inside it.
    QVERIFY(QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::ReadOther
                                                  | QFileDevice::ExeOther));
    QStringList problems;
    {
        // The permission bits only take effect for an ordinary user, so saving runs inside this
        // scope.
        AsOrdinaryUser nobody;
        problems = session.SaveFiles();
    }
    // Each of the two files reports that it was left unchanged.
    QCOMPARE(problems.size(), 2);
    for (const QString &problem : std::as_const(problems))
        QVERIFY2(problem.contains(u"原来的文件没有改动"_s), qPrintable(problem));
    QCOMPARE(readBytes(session.files().settingsPath()), QByteArray("old\r\n"));
    QCOMPARE(readBytes(session.files().logPath()), QByteArray("old log\r\n"));
    // The log file is data.ini. Only the two original files remain, so a failed save leaves no
    // other file in the folder.
    QVERIFY(QDir(dir.path()).entryList(QDir::Files) == (QStringList{u"data.ini"_s, u"set.ini"_s}));
}

void TestSettings::unreadableFileIsNotOverwritten()
{
    QTemporaryDir dir;
    // QFile::Permissions(0x7777) sets read, write and execute for owner, user, group and others,
    // so the ordinary user can write in the folder.
    QVERIFY(QFile::setPermissions(dir.path(), QFile::Permissions(0x7777)));
    ProgramSession session(dir.path());
    writeBytes(session.files().settingsPath(), "secret\r\n");
    writeBytes(session.files().logPath(), "");
    // QFile::Permissions(0x6666) sets read and write for all, so the log stays readable and
    // writable.
    QVERIFY(QFile::setPermissions(session.files().logPath(), QFile::Permissions(0x6666)));
    // Writable but not readable: saving would replace what the program never saw.
    QVERIFY(QFile::setPermissions(session.files().settingsPath(),
                                  QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther));
    QStringList loadProblems;
    QStringList saveProblems;
    {
        AsOrdinaryUser nobody;
        loadProblems = session.LoadFiles();
        saveProblems = session.SaveFiles();
    }
    // Only the unreadable settings file gives a problem on loading, and saving refuses only that
    // file, naming its path.
    QCOMPARE(loadProblems.size(), 1);
    QCOMPARE(saveProblems.size(), 1);
    QVERIFY(saveProblems.at(0).contains(session.files().settingsPath()));
    QCOMPARE(readBytes(session.files().settingsPath()), QByteArray("secret\r\n"));
    // The readable log was written even though the settings file was refused.
    QVERIFY(readBytes(session.files().logPath()).startsWith("\r\n")); // the readable log was saved
}

void TestSettings::settingsFileIsOwnerOnly()
{
    QTemporaryDir dir;
    ProgramSession session(dir.path());
    writeBytes(session.files().settingsPath(), "hand\r\nwritten\r\n");
    // QFile::Permissions(0x6644) gives read-write to owner and user and read to group and others,
    // which is mode 0644 on disk.
    QVERIFY(QFile::setPermissions(session.files().settingsPath(), QFile::Permissions(0x6644)));
    QCOMPARE(modeOf(session.files().settingsPath()), 0644);
    QCOMPARE(session.SaveFiles(), QStringList());
    // Saving narrows a hand-written file back to owner-only access.
    QCOMPARE(modeOf(session.files().settingsPath()), 0600);
}

void TestSettings::shippedFilesReachTheProgramFolder_data()
{
    // Both layouts are checked: shipped files next to the executable and under ../share/tervane
    // relative to it.
    QTest::addColumn<QString>("shippedIn"); // relative to the executable's folder
    QTest::newRow("beside the executable") << u"."_s;
    QTest::newRow("installed under share") << u"../share/tervane"_s;
}

void TestSettings::shippedFilesReachTheProgramFolder()
{
    QFETCH(QString, shippedIn);
    QTemporaryDir dir;
    const QDir exe(dir.filePath(u"bin"_s));
    QVERIFY(QDir().mkpath(exe.filePath(shippedIn)));
    writeBytes(exe.filePath(shippedIn + u"/军号.mp3"_s), "ID3 sound");
    writeBytes(exe.filePath(shippedIn + u"/帮助.txt"_s), "help");
    const QString folder = dir.filePath(u"data"_s);
    QVERIFY(QDir().mkpath(folder));
    writeBytes(QDir(folder).filePath(u"帮助.txt"_s), "the user's own");

    // The sound file is copied into the program folder because it is missing there, while the
    // user's own help file is left alone. No problems are reported.
    QCOMPARE(ProvideShippedFiles(folder, exe.path()), QStringList());
    QCOMPARE(readBytes(QDir(folder).filePath(u"军号.mp3"_s)), QByteArray("ID3 sound"));
    QCOMPARE(readBytes(QDir(folder).filePath(u"帮助.txt"_s)), QByteArray("the user's own")); // never replaced
    // The default sound line names a file that is there.
    QVERIFY(QFileInfo(DefaultSettingsLines(folder).at(LineSoundFile)).isFile());
}

QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
