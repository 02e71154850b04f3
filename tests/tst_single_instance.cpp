// One program per folder: the lock, a second start that brings the first to the front, and a
// lock left behind by a run that was killed.
#include "app/single_instance.h"
#include "app/user_texts.h"
#include "support/checked.h"

#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

using namespace Qt::StringLiterals;

namespace {

// The real program, offscreen, on `folder`, running. Call it through CHECKED.
void startProgram(QProcess &program, const QString &folder,
                  QProcess::ProcessChannelMode channels = QProcess::ForwardedErrorChannel)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    environment.insert(u"ASAN_OPTIONS"_s, u"detect_leaks=0"_s);
    program.setProcessEnvironment(environment);
    program.setProcessChannelMode(channels);
    program.start(QString::fromUtf8(TERVANE_BINARY), {u"--data-dir"_s, folder});
    VERIFY_STARTED(program);
}

} // namespace

class TestSingleInstance : public QObject
{
    Q_OBJECT
private slots:
    void oneHolderPerFolder();
    void secondStartBringsTheFirstToTheFront();
    void lockOfAKilledRunIsTakenOver();
    void nobodyToAsk();
    void runningProgramOutOfReachIsNamed();
};

void TestSingleInstance::oneHolderPerFolder()
{
    QTemporaryDir dir;
    QTemporaryDir other;
    SingleInstance first(dir.path());
    QCOMPARE(first.claim(), SingleInstance::Claim::Held);
    QVERIFY(first.isListening());
    QVERIFY(QFile::exists(SingleInstance::LockFilePath(dir.path())));
    SingleInstance second(dir.path());
    QCOMPARE(second.claim(), SingleInstance::Claim::HeldByOther);
    SingleInstance elsewhere(other.path());
    QCOMPARE(elsewhere.claim(), SingleInstance::Claim::Held);
    QVERIFY(SingleInstance::SocketName(dir.path()) != SingleInstance::SocketName(other.path()));
    // The same folder by another spelling is the same folder.
    QCOMPARE(SingleInstance::SocketName(dir.path() + u"/."_s), SingleInstance::SocketName(dir.path()));
}

void TestSingleInstance::secondStartBringsTheFirstToTheFront()
{
    QTemporaryDir dir;
    SingleInstance first(dir.path());
    QCOMPARE(first.claim(), SingleInstance::Claim::Held);
    QSignalSpy shown(&first, &SingleInstance::showRequested);

    QProcess second;
    QSignalSpy ended(&second, &QProcess::finished);
    CHECKED(startProgram(second, dir.path()));
    QVERIFY(ended.wait(60000));
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 0);
    QCOMPARE(shown.size(), 1);
    // The second start opened no window: it never made the files a window makes.
    QVERIFY(!QFile::exists(dir.filePath(u"set.ini"_s)));
    QVERIFY(!QFile::exists(dir.filePath(u"data.ini"_s)));
}

void TestSingleInstance::lockOfAKilledRunIsTakenOver()
{
    QTemporaryDir dir;
    QProcess crashed;
    CHECKED(startProgram(crashed, dir.path()));
    // Running once its window is up: it then answers a later start.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(dir.filePath(u"data.ini"_s)), 60000);
    QTRY_VERIFY_WITH_TIMEOUT(SingleInstance::AskRunningProgramToShow(dir.path(), 1000), 60000);
    ::kill(pid_t(crashed.processId()), SIGKILL);
    QVERIFY(crashed.waitForFinished());
    QVERIFY(QFile::exists(SingleInstance::LockFilePath(dir.path())));

    SingleInstance next(dir.path());
    QCOMPARE(next.claim(), SingleInstance::Claim::Held);
    QVERIFY(next.isListening()); // the socket it left behind is taken over too
    QSignalSpy shown(&next, &SingleInstance::showRequested);
    QProcess later;
    QSignalSpy ended(&later, &QProcess::finished);
    CHECKED(startProgram(later, dir.path()));
    QVERIFY(ended.wait(60000));
    QCOMPARE(later.exitCode(), 0);
    QCOMPARE(shown.size(), 1);
}

void TestSingleInstance::nobodyToAsk()
{
    QTemporaryDir dir;
    QVERIFY(!SingleInstance::AskRunningProgramToShow(dir.path(), 1000));
}

void TestSingleInstance::runningProgramOutOfReachIsNamed()
{
    // The folder is locked by a program that does not listen: the second start says so.
    QTemporaryDir dir;
    QLockFile lock(SingleInstance::LockFilePath(dir.path()));
    QVERIFY(lock.tryLock(0));
    QProcess second;
    CHECKED(startProgram(second, dir.path(), QProcess::SeparateChannels));
    const QString text = AlreadyRunsText(dir.path());
    QByteArray said;
    QTRY_VERIFY_WITH_TIMEOUT(QString::fromUtf8(said += second.readAllStandardError()).contains(text)
                                 || second.state() == QProcess::NotRunning,
                             60000);
    QVERIFY2(QString::fromUtf8(said).contains(text), said.constData());
    // Its box waits for OK; the window of a second program never opened.
    QCOMPARE(second.state(), QProcess::Running);
    QVERIFY(!QFile::exists(dir.filePath(u"set.ini"_s)));
    second.kill();
    QVERIFY(second.waitForFinished());
}

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "tst_single_instance.moc"
