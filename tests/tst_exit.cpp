/*
 * Runs the built program, and a ProgramSession inside the test, to check what happens on the way
 * out. SIGTERM, SIGINT or SIGHUP must end the program normally after it has rewritten set.ini and
 * put an exit entry at the head of data.ini. A language chosen with --language must carry over to
 * later starts through tervane.ini. ExitSignalWatcher is checked on its own for turning a raised
 * signal into exitRequested. The in-process tests pin the log to fixedClock and keep a monitoring
 * pass open against a test HTTP server that never answers, then compare both files after
 * requestClose, saveForSessionEnd and endSession, and record QObject::destroyed of each part to
 * check the order of teardown.
 */
#include "app/exit_signals.h"
#include "app/log_store.h"
#include "app/monitor_control.h"
#include "app/program_session.h"
#include "app/text_file.h"
#include "engine/page_fetcher.h"
#include "engine/watch_list.h"
#include "support/checked.h"
#include "support/http_server.h"
#include "support/file_bytes.h"

#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace {

// The stamp text that follows each log entry's own line when the log's clock is fixedClock: the
// date and time, CR LF, then an empty CR LF line.
const QString Stamp = u"2011-10-20 14:03:05\r\n\r\n"_s;

// Handed to the log's setClock, so every entry gets this same moment and the expected log text can
// be built from Stamp.
QDateTime fixedClock()
{
    return QDateTime(QDate(2011, 10, 20), QTime(14, 3, 5));
}

} // namespace

class TestGuiExit : public QObject
{
    Q_OBJECT
private slots:
    void signalSavesBothFiles_data();
    void signalSavesBothFiles();
    void watcherTurnsSignalsIntoEvents();
    void languageKeptAcrossStarts();
    void sessionEndSavesWhileMonitoring();
    void sessionAboutToEndSavesAndRunsOn();
    void partsDieInDependencyOrder();
};

// Each exit signal gets a program run of its own, and each must lead to the same orderly save.
void TestGuiExit::signalSavesBothFiles_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::newRow("SIGTERM") << SIGTERM;
    QTest::newRow("SIGINT") << SIGINT;
    QTest::newRow("SIGHUP") << SIGHUP;
}

void TestGuiExit::signalSavesBothFiles()
{
    QFETCH(int, signalNumber);
    QTemporaryDir dir;
    const QString settingsPath = dir.filePath(u"set.ini"_s);
    const QString logPath = dir.filePath(u"data.ini"_s);
    // Seven header lines and one watch row in CR LF layout. The row's words are GBK bytes, so the
    // byte comparison after exit shows that the save wrote the same encoding back.
    const QByteArray settings = "s\r\nr\r\nf\r\np\r\nh\r\n10\r\n6\r\n1 \xCA\xC7 \xCD\xA3\xD6\xB9 http://a/ x \xB7\xF1 \xB7\xF1 \xB7\xF1\r\n";
    {
        QFile file(settingsPath);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(settings);
    }
    // Starts the file with other permissions, so the 0600 mode checked after exit shows that the
    // file was written anew rather than left in place.
    QVERIFY(QFile::setPermissions(settingsPath, QFile::Permissions(0x6644)));

    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The offscreen platform lets the GUI program run without a display.
    environment.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(TERVANE_BINARY), {u"--data-dir"_s, dir.path()});
    VERIFY_STARTED(program);
    // data.ini is made during set-up, after the handlers are in place.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(logPath), 30000);
    // The checks after this expect a normal exit with code 0, so the program must turn the signal
    // into an orderly quit rather than be ended by the signal's default action.
    QCOMPARE(::kill(pid_t(program.processId()), signalNumber), 0);
    QVERIFY(program.waitForFinished(30000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);

    // data.ini is newest first, so the exit entry written on the way out leads it; the folder is
    // fresh, so exactly one start entry means this run logged its start once.
    const QString log = DecodeGbk(readBytes(logPath));
    QVERIFY2(log.startsWith(u"退出程序\r\n"_s), qPrintable(log));
    QCOMPARE(log.count(u"启动程序\r\n"_s), 1);
    QVERIFY(log.endsWith(u"\r\n\r\n\r\n"_s));
    // Written anew (owner-only now), with the same content.
    QCOMPARE(readBytes(settingsPath), settings);
    struct stat info = {};
    QCOMPARE(::stat(QFile::encodeName(settingsPath).constData(), &info), 0);
    QCOMPARE(int(info.st_mode & 0777), 0600);
    // The shipped files were provided for the chosen folder.
    QVERIFY(QFile::exists(dir.filePath(u"军号.mp3"_s)));
    QVERIFY(QFile::exists(dir.filePath(u"帮助.txt"_s)));
}

// `--language en` chooses English for this start and the next ones, `--language zh` goes back;
// the log is written in the language of its start, and set.ini keeps its Chinese words.
void TestGuiExit::languageKeptAcrossStarts()
{
    QTemporaryDir dir;
    const QString settingsPath = dir.filePath(u"set.ini"_s);
    const QString logPath = dir.filePath(u"data.ini"_s);
    const QByteArray settings = "s\r\nr\r\nf\r\np\r\nh\r\n10\r\n6\r\n1 \xCA\xC7 \xCD\xA3\xD6\xB9 http://a/ x \xB7\xF1 \xB7\xF1 \xB7\xF1\r\n";
    {
        QFile file(settingsPath);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(settings);
    }
    // Runs the program once with the given options, stops it with SIGTERM and returns what this
    // run added to data.ini. It returns an empty string if the program did not start or never got
    // far enough, and that empty string then fails the startsWith checks.
    const auto start = [&](const QStringList &options) {
        // The shipped files are copied in once the signal handlers are in place: the help file
        // coming back says that this start is far enough to save on SIGTERM.
        QFile::remove(dir.filePath(u"help.txt"_s));
        QProcess program;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
        program.setProcessEnvironment(environment);
        // Read before the start, so that the part of the log from earlier runs can be cut off
        // afterwards.
        const QByteArray before = QFile::exists(logPath) ? readBytes(logPath) : QByteArray();
        program.start(QStringLiteral(TERVANE_BINARY), QStringList{u"--data-dir"_s, dir.path()} + options);
        if (!program.waitForStarted(30000))
            return QString();
        if (!QTest::qWaitFor([&] { return QFile::exists(dir.filePath(u"help.txt"_s)); }, 30000))
            return QString();
        ::kill(pid_t(program.processId()), SIGTERM);
        program.waitForFinished(30000);
        const QString log = DecodeGbk(readBytes(logPath));
        // The entries this start added: those before the old log.
        return log.left(log.size() - DecodeGbk(before).size());
    };
    // The first start chooses English and saves the choice to tervane.ini; the second, with no
    // option, still logs in English.
    QString added = start({u"--language"_s, u"en"_s});
    QVERIFY2(added.startsWith(u"Program ended\r\n"_s) && added.contains(u"Program started\r\n"_s), qPrintable(added));
    QVERIFY2(readBytes(dir.filePath(u"tervane.ini"_s)).contains("[general]\nlanguage=en\n"),
             readBytes(dir.filePath(u"tervane.ini"_s)).constData());
    added = start({});
    QVERIFY2(added.startsWith(u"Program ended\r\n"_s) && added.contains(u"Program started\r\n"_s), qPrintable(added));
    // The option also works joined with '=' and switches back to Chinese, and the start after it,
    // with no option, stays Chinese.
    added = start({u"--language=zh"_s});
    QVERIFY2(added.startsWith(u"退出程序\r\n"_s) && added.contains(u"启动程序\r\n"_s), qPrintable(added));
    added = start({});
    QVERIFY2(added.startsWith(u"退出程序\r\n"_s), qPrintable(added));
    // set.ini's rows keep their GBK words and CR LF.
    QVERIFY(readBytes(settingsPath).endsWith("1 \xCA\xC7 \xCD\xA3\xD6\xB9 http://a/ x \xB7\xF1 \xB7\xF1 \xB7\xF1\r\n"));
}

void TestGuiExit::watcherTurnsSignalsIntoEvents()
{
    // The signal is delivered only through the event loop, so the spy must wait for it rather than
    // check at once.
    ExitSignalWatcher watcher;
    QSignalSpy requested(&watcher, &ExitSignalWatcher::exitRequested);
    QCOMPARE(::raise(SIGHUP), 0); // the process lives on: the handler only notes it
    QVERIFY(requested.wait());
    QCOMPARE(requested.size(), 1);
    // exitRequested carries the number of the signal that was raised.
    QCOMPARE(requested.at(0).at(0).toInt(), SIGHUP);
}

void TestGuiExit::sessionEndSavesWhileMonitoring()
{
    TestHttpServer server;
    QVERIFY(server.listen());
    // A route that never answers keeps the pass's fetch open, so monitoring is still running when
    // the session ends.
    TestResponse silent;
    silent.silent = true;
    server.route("/slow", silent);
    QTemporaryDir dir;
    writeBytes(dir.filePath(u"set.ini"_s), "s\r\nr\r\nf\r\np\r\nh\r\n10\r\n6\r\n");
    ProgramSession session(dir.path());
    session.log()->setClock(fixedClock);
    session.setUp();
    session.watchList()->LoadWatchEntries({u"1 是 停止 "_s + server.url(u"/slow"_s) + u" x 否 否 否"_s});
    // A field changed after the start must reach set.ini; the check at the end finds it in place
    // of the second line.
    session.setField(LineRecipient, u"typed@after.start"_s);
    session.monitor()->StartMonitoring();
    QVERIFY(session.monitor()->isRunning());

    QSignalSpy messages(&session, &ProgramSession::messageRequested);
    // While monitoring runs, a close from the user is refused and one message is requested
    // instead.
    QVERIFY(!session.requestClose(nullptr)); // a user's close is refused
    QCOMPARE(messages.size(), 1);
    // endSession returns an empty list here, and monitoring is stopped by the time it returns.
    QCOMPARE(session.endSession(), QStringList()); // the end of the session is not
    QVERIFY(!session.monitor()->isRunning());
    const QString log = DecodeGbk(readBytes(dir.filePath(u"data.ini"_s)));
    // All entries are stamped with Stamp, newest first: the exit entry, then the stop that
    // endSession logged, then the start from above.
    QVERIFY2(log.startsWith(u"退出程序\r\n"_s + Stamp + u"停止监控\r\n"_s + Stamp + u"开始监控\r\n"_s), qPrintable(log));
    // Stored as Stop leaves the rows: the next start shows them stopped.
    QVERIFY(DecodeGbk(readBytes(dir.filePath(u"set.ini"_s)))
                .endsWith(u"\r\ntyped@after.start\r\nf\r\np\r\nh\r\n10\r\n6\r\n1 是 停止 "_s + server.url(u"/slow"_s)
                          + u" x 否 否 否\r\n"_s));
}

void TestGuiExit::sessionAboutToEndSavesAndRunsOn()
{
    TestHttpServer server;
    QVERIFY(server.listen());
    TestResponse silent;
    silent.silent = true;
    server.route("/slow", silent);
    QTemporaryDir dir;
    writeBytes(dir.filePath(u"set.ini"_s), "s\r\nr\r\nf\r\np\r\nh\r\n10\r\n6\r\n");
    ProgramSession session(dir.path());
    session.log()->setClock(fixedClock);
    session.setUp();
    // Kept so that the saved set.ini can be compared with the exact row that was loaded.
    const QString row = u"1 是 停止 "_s + server.url(u"/slow"_s) + u" x 否 否 否"_s;
    session.watchList()->LoadWatchEntries({row});
    session.monitor()->StartMonitoring();
    QVERIFY(session.monitor()->isRunning());
    const QString logBefore = session.log()->text();

    // Both files are written as if the program had ended, with the exit entry above the log as it
    // stood, while the running program is left as it was.
    QCOMPARE(session.saveForSessionEnd(), QStringList());
    const QString settingsFile = u"s\r\nr\r\nf\r\np\r\nh\r\n10\r\n6\r\n"_s + row + u"\r\n"_s;
    QCOMPARE(DecodeGbk(readBytes(dir.filePath(u"set.ini"_s))), settingsFile);
    QCOMPARE(DecodeGbk(readBytes(dir.filePath(u"data.ini"_s))), u"退出程序\r\n"_s + Stamp + logBefore + u"\r\n"_s);
    // The user may still cancel the log-out: nothing in the running program changed.
    QVERIFY(!session.hasEnded());
    QVERIFY(session.monitor()->isRunning());
    QCOMPARE(session.watchList()->cell(1, CellStatus), u"监控中"_s);
    QCOMPARE(session.log()->text(), logBefore);

    // When the session does end, the files are written once more, from the stopped program.
    QCOMPARE(session.endSession(), QStringList());
    QCOMPARE(DecodeGbk(readBytes(dir.filePath(u"set.ini"_s))), settingsFile);
    const QString log = DecodeGbk(readBytes(dir.filePath(u"data.ini"_s)));
    // endSession writes data.ini again from the running log, which never held the exit entry of
    // the earlier save, so that entry appears once and is now above the stop entry.
    QCOMPARE(log.count(u"退出程序"_s), 1);
    QVERIFY(log.startsWith(u"退出程序\r\n"_s + Stamp + u"停止监控\r\n"_s));
}

void TestGuiExit::partsDieInDependencyOrder()
{
    TestHttpServer server;
    QVERIFY(server.listen());
    TestResponse silent;
    silent.silent = true;
    server.route("/slow", silent);
    QTemporaryDir dir;
    // Held in a unique_ptr so the test chooses the moment of destruction and can watch the parts
    // go.
    auto session = std::make_unique<ProgramSession>(dir.path());
    session->setUp();
    session->watchList()->LoadWatchEntries({u"1 是 停止 "_s + server.url(u"/slow"_s) + u" x 否 否 否"_s});
    session->monitor()->StartMonitoring();
    // A pass under way against the silent route keeps a reply alive, and that reply is one of the
    // parts whose end is watched.
    QVERIFY(session->monitor()->isPassUnderWay());

    // The in-flight reply is found among the fetcher's children.
    const QList<QNetworkReply *> replies = session->fetcher()->findChildren<QNetworkReply *>();
    QCOMPARE(replies.size(), 1); // the pass's fetch is on its way
    const QList<std::pair<QObject *, QString>> parts{
        {session->monitor(), u"monitoring"_s},
        {session->fetcher(), u"fetcher"_s},
        {replies.constFirst(), u"reply"_s},
        {session->findChild<QNetworkAccessManager *>(), u"network"_s},
        {session->log(), u"log"_s},
        {session->watchList(), u"list"_s},
    };
    QStringList died;
    for (const auto &[part, name] : parts) {
        QVERIFY(part);
        // name is copied into each lambda so every connection records its own part. died lives
        // until the end of the function, and every part is gone after session.reset().
        connect(part, &QObject::destroyed, this, [&died, name = name] { died.append(name); });
    }
    // Destroys the session and its parts; each destroyed signal appends to died as it fires.
    session.reset();
    const QStringList users = {u"monitoring"_s, u"fetcher"_s, u"reply"_s, u"network"_s, u"log"_s, u"list"_s};
    // Whoever points at another part dies before it.
    const auto before = [&died](const QString &a, const QString &b) { return died.indexOf(a) < died.indexOf(b); };
    // Checked first, as the order checks below compare positions in died.
    QCOMPARE(died.size(), users.size());
    // Each pair is a user and a part it uses, and the user must appear earlier in died.
    QVERIFY2(before(u"monitoring"_s, u"fetcher"_s), qPrintable(died.join(u' ')));
    QVERIFY2(before(u"reply"_s, u"network"_s), qPrintable(died.join(u' ')));
    QVERIFY2(before(u"fetcher"_s, u"network"_s), qPrintable(died.join(u' ')));
    QVERIFY2(before(u"monitoring"_s, u"log"_s), qPrintable(died.join(u' ')));
    QVERIFY2(before(u"fetcher"_s, u"log"_s), qPrintable(died.join(u' ')));
    QVERIFY2(before(u"monitoring"_s, u"list"_s), qPrintable(died.join(u' ')));
}

QTEST_MAIN(TestGuiExit)
#include "tst_exit.moc"
