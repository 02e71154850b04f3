#include "app/exit_signals.h"
#include "app/log_store.h"
#include "app/monitor_control.h"
#include "app/program_session.h"
#include "app/text_file.h"
#include "engine/watch_list.h"
#include "support/http_server.h"
#include "support/file_bytes.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/stat.h>

using namespace Qt::StringLiterals;

class TestGuiExit : public QObject
{
    Q_OBJECT
private slots:
    void signalSavesBothFiles_data();
    void signalSavesBothFiles();
    void watcherTurnsSignalsIntoEvents();
    void sessionEndSavesWhileMonitoring();
};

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
    const QByteArray settings = "s\r\nr\r\nf\r\np\r\nh\r\n10\r\n6\r\n1 \xCA\xC7 \xCD\xA3\xD6\xB9 http://a/ x \xB7\xF1 \xB7\xF1 \xB7\xF1\r\n";
    {
        QFile file(settingsPath);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(settings);
    }
    QVERIFY(QFile::setPermissions(settingsPath, QFile::Permissions(0x6644)));

    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(TERVANE_BINARY), {u"--data-dir"_s, dir.path()});
    QVERIFY(program.waitForStarted());
    // data.ini is made during set-up, after the handlers are in place.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(logPath), 30000);
    QCOMPARE(::kill(pid_t(program.processId()), signalNumber), 0);
    QVERIFY(program.waitForFinished(30000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);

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

void TestGuiExit::watcherTurnsSignalsIntoEvents()
{
    ExitSignalWatcher watcher;
    QSignalSpy requested(&watcher, &ExitSignalWatcher::exitRequested);
    QCOMPARE(::raise(SIGHUP), 0); // the process lives on: the handler only notes it
    QVERIFY(requested.wait());
    QCOMPARE(requested.size(), 1);
    QCOMPARE(requested.at(0).at(0).toInt(), SIGHUP);
}

void TestGuiExit::sessionEndSavesWhileMonitoring()
{
    TestHttpServer server;
    QVERIFY(server.listen());
    TestResponse silent;
    silent.silent = true;
    server.route("/slow", silent);
    QTemporaryDir dir;
    ProgramSession session(dir.path());
    session.setUp();
    session.watchList()->LoadWatchEntries({u"1 是 停止 "_s + server.url(u"/slow"_s) + u" x 否 否 否"_s});
    session.setField(LineRecipient, u"typed@after.start"_s);
    session.monitor()->StartMonitoring();
    QVERIFY(session.monitor()->isRunning());

    QSignalSpy messages(&session, &ProgramSession::messageRequested);
    QVERIFY(!session.requestClose(nullptr)); // a user's close is refused
    QCOMPARE(messages.size(), 1);
    QCOMPARE(session.endSession(), QStringList()); // the end of the session is not
    QVERIFY(DecodeGbk(readBytes(dir.filePath(u"data.ini"_s))).startsWith(u"退出程序\r\n"_s));
    QVERIFY(DecodeGbk(readBytes(dir.filePath(u"set.ini"_s))).contains(u"\r\ntyped@after.start\r\n"_s));
}

QTEST_MAIN(TestGuiExit)
#include "tst_exit.moc"
