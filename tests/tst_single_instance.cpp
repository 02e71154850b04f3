// One program per folder: the lock, a second start that brings the first to the front, a lock
// left behind by a run that was killed, and sockets of other users that are not believed.
#include "app/single_instance.h"
#include "app/user_texts.h"
#include "support/as_ordinary_user.h"
#include "support/checked.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <memory>
#include <cstring>
#include <grp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

constexpr uid_t OtherUser = 65534;

// The test's environment for the program: offscreen, and `changes` on top (an empty value
// removes the variable).
QProcessEnvironment programEnvironment(const QList<QPair<QString, QString>> &changes = {})
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    environment.insert(u"ASAN_OPTIONS"_s, u"detect_leaks=0"_s);
    for (const auto &[name, value] : changes) {
        if (value.isEmpty())
            environment.remove(name);
        else
            environment.insert(name, value);
    }
    return environment;
}

// The real program (or a copy of it), offscreen, on `folder`, running. Call it through CHECKED.
void startProgram(QProcess &program, const QString &folder,
                  QProcess::ProcessChannelMode channels = QProcess::ForwardedErrorChannel,
                  const QProcessEnvironment &environment = programEnvironment(),
                  const QString &executable = QString::fromUtf8(TERVANE_BINARY))
{
    program.setProcessEnvironment(environment);
    program.setProcessChannelMode(channels);
    program.start(executable, {u"--data-dir"_s, folder});
    VERIFY_STARTED(program);
}

// The program runs as the ordinary user instead of root.
void runAsOtherUser(QProcess &program)
{
    program.setChildProcessModifier([] {
        if (::setgroups(0, nullptr) != 0 || ::setresgid(OtherUser, OtherUser, OtherUser) != 0
            || ::setresuid(OtherUser, OtherUser, OtherUser) != 0)
            ::_exit(127);
    });
}

// A program listens in `socketFolder`: its one socket takes a connection.
bool listensIn(const QString &socketFolder)
{
    const QStringList sockets = QDir(socketFolder).entryList(QDir::System);
    if (sockets.size() != 1)
        return false;
    QLocalSocket probe;
    probe.connectToServer(QDir(socketFolder).filePath(sockets.first()));
    return probe.waitForConnected(1000);
}

bool giveTo(const QString &path, uid_t owner, mode_t mode)
{
    const QByteArray name = QFile::encodeName(path);
    return ::chown(name.constData(), owner, owner) == 0 && ::chmod(name.constData(), mode) == 0;
}

// Listens where a program would and answers every request "shown". The socket is bound by this
// test (root) and set listening either so or as the ordinary user, whose uid the system then
// hands to whoever connects.
class ImpostorProgram : public QObject
{
public:
    bool listen(const QString &path, bool asOtherUser)
    {
        const QByteArray name = QFile::encodeName(path);
        const int descriptor = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address = {};
        address.sun_family = AF_UNIX;
        if (descriptor < 0 || name.size() >= qsizetype(sizeof address.sun_path))
            return false;
        std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
        if (::bind(descriptor, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0)
            return false;
        int listening = -1;
        if (asOtherUser) {
            const AsOrdinaryUser other;
            listening = ::listen(descriptor, 8);
        } else {
            listening = ::listen(descriptor, 8);
        }
        if (listening != 0 || !m_server.listen(descriptor))
            return false;
        connect(&m_server, &QLocalServer::newConnection, this, [this] {
            while (QLocalSocket *socket = m_server.nextPendingConnection()) {
                connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                    if (!socket->canReadLine())
                        return;
                    socket->readAll();
                    ++requests;
                    socket->write("shown\n");
                    socket->flush();
                });
            }
        });
        return true;
    }

    int requests = 0;

private:
    QLocalServer m_server;
};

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
    void onlyThisUsersSocketIsBelieved_data();
    void onlyThisUsersSocketIsBelieved();
    void requestOfAnotherUserIsRefused();
    void secondStartWaitsForAFirstStillStarting();
    void aStartDuringTheEndWaitsAndStartsAfresh();
    void socketFolderIsNamedAsItIs_data();
    void socketFolderIsNamedAsItIs();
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
    QVERIFY(SingleInstance::SocketFileName(dir.path()) != SingleInstance::SocketFileName(other.path()));
    // The same folder by another spelling is the same folder.
    QCOMPARE(SingleInstance::SocketFileName(dir.path() + u"/."_s), SingleInstance::SocketFileName(dir.path()));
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
    QVERIFY(crashed.waitForStarted());
    // Running once its window is up: it then answers a later start.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(dir.filePath(u"data.ini"_s)), 60000);
    QTRY_VERIFY_WITH_TIMEOUT(SingleInstance::AskRunningProgramToShow(dir.path()) == SingleInstance::Answer::Shown, 60000);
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
    QString why;
    QCOMPARE(SingleInstance::AskRunningProgramToShow(dir.path(), &why, {0, 0}), SingleInstance::Answer::Unreachable);
    QVERIFY(!why.isEmpty());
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

void TestSingleInstance::onlyThisUsersSocketIsBelieved_data()
{
    QTest::addColumn<bool>("runtimeFolder"); // $XDG_RUNTIME_DIR, else tervane-<uid> in $TMPDIR
    QTest::addColumn<uint>("folderOwner");
    QTest::addColumn<uint>("folderMode");
    QTest::addColumn<bool>("listenerIsOther");
    QTest::addColumn<bool>("believed");

    QTest::newRow("private runtime folder") << true << 0u << 0700u << false << true;
    QTest::newRow("private temporary folder") << false << 0u << 0700u << false << true;
    QTest::newRow("runtime folder of another user") << true << uint(OtherUser) << 0700u << false << false;
    QTest::newRow("runtime folder open to the group") << true << 0u << 0750u << false << false;
    QTest::newRow("runtime folder open to others") << true << 0u << 0701u << false << false;
    QTest::newRow("temporary folder made by another user") << false << uint(OtherUser) << 0700u << false << false;
    QTest::newRow("temporary folder open to all") << false << 0u << 0777u << false << false;
    QTest::newRow("listener of another user") << true << 0u << 0700u << true << false;
    QTest::newRow("listener of another user in the temporary folder") << false << 0u << 0700u << true << false;
}

void TestSingleInstance::onlyThisUsersSocketIsBelieved()
{
    QFETCH(bool, runtimeFolder);
    QFETCH(uint, folderOwner);
    QFETCH(uint, folderMode);
    QFETCH(bool, listenerIsOther);
    QFETCH(bool, believed);
    QCOMPARE(::geteuid(), 0u); // the suite runs as root, which can hand folders to another user

    QTemporaryDir dir;
    QTemporaryDir base;
    // The folder is held by a program that the second start looks for in its socket folder.
    QLockFile lock(SingleInstance::LockFilePath(dir.path()));
    QVERIFY(lock.tryLock(0));
    const QString socketFolder = runtimeFolder ? base.filePath(u"run"_s) : base.filePath(u"tervane-0"_s);
    QVERIFY(QDir().mkdir(socketFolder));
    QVERIFY(giveTo(socketFolder, folderOwner, folderMode));
    ImpostorProgram impostor;
    QVERIFY(impostor.listen(socketFolder + u'/' + SingleInstance::SocketFileName(dir.path()), listenerIsOther));

    QProcess second;
    QSignalSpy ended(&second, &QProcess::finished);
    CHECKED(startProgram(second, dir.path(), QProcess::SeparateChannels,
                 runtimeFolder ? programEnvironment({{u"XDG_RUNTIME_DIR"_s, socketFolder}})
                               : programEnvironment({{u"XDG_RUNTIME_DIR"_s, {}}, {u"TMPDIR"_s, base.path()}})));
    if (believed) {
        QVERIFY(ended.wait(60000));
        QCOMPARE(second.exitCode(), 0);
        QCOMPARE(impostor.requests, 1);
        return;
    }
    // Not believed: the second start says the folder is taken and waits for OK.
    const QString text = AlreadyRunsText(dir.path());
    QByteArray said;
    QTRY_VERIFY_WITH_TIMEOUT(QString::fromUtf8(said += second.readAllStandardError()).contains(text)
                                 || second.state() == QProcess::NotRunning,
                             60000);
    QVERIFY2(QString::fromUtf8(said).contains(text), said.constData());
    QCOMPARE(second.state(), QProcess::Running);
    QCOMPARE(impostor.requests, 0);
    QVERIFY(!QFile::exists(dir.filePath(u"set.ini"_s)));
    second.kill();
    QVERIFY(second.waitForFinished());
}

void TestSingleInstance::requestOfAnotherUserIsRefused()
{
    QCOMPARE(::geteuid(), 0u);
    // The ordinary user runs a copy of the program in a folder open to all: the build may lie in
    // a folder that only root may enter.
    QTemporaryDir copy(QDir::tempPath() + u"/tervane-copy-XXXXXX"_s);
    QVERIFY(copy.isValid());
    QVERIFY(giveTo(copy.path(), 0, 0755));
    const QString program = copy.filePath(QFileInfo(QString::fromUtf8(TERVANE_BINARY)).fileName());
    const QString module = QString::fromUtf8(TERVANE_WINDOW_MODULE);
    QVERIFY(QFile::copy(QString::fromUtf8(TERVANE_BINARY), program));
    QVERIFY(QFile::copy(module, copy.filePath(QFileInfo(module).fileName())));
    for (const QString &shipped : {u"帮助.txt"_s, u"军号.mp3"_s})
        QFile::copy(QFileInfo(module).dir().filePath(shipped), copy.filePath(shipped)); // optional
    for (const QString &name : QDir(copy.path()).entryList(QDir::Files))
        QVERIFY(giveTo(copy.filePath(name), 0, 0755));
    for (QString folder = copy.path(); folder != u"/"_s; folder = QFileInfo(folder).absolutePath())
        QVERIFY2(QFileInfo(folder).permissions() & QFileDevice::ExeOther, qPrintable(folder));

    // The first start runs as the ordinary user, in its own folders.
    QTemporaryDir dir;
    QTemporaryDir runtime;
    QVERIFY(giveTo(dir.path(), OtherUser, 0700));
    QVERIFY(giveTo(runtime.path(), OtherUser, 0700));
    const QProcessEnvironment environment =
        programEnvironment({{u"XDG_RUNTIME_DIR"_s, runtime.path()}, {u"HOME"_s, dir.path()}});
    QProcess first;
    runAsOtherUser(first);
    CHECKED(startProgram(first, dir.path(), QProcess::ForwardedErrorChannel, environment, program));
    QVERIFY(first.waitForStarted());
    QStringList sockets;
    QTRY_VERIFY_WITH_TIMEOUT(!(sockets = QDir(runtime.path()).entryList(QDir::System)).isEmpty(), 60000);
    QCOMPARE(sockets.size(), 1);

    // Root asks: taken by the system, then closed by the program without an answer.
    QLocalSocket request;
    request.connectToServer(runtime.filePath(sockets.first()));
    QVERIFY(request.waitForConnected(10000));
    request.write("show\n");
    QVERIFY(request.waitForBytesWritten(10000));
    QByteArray answer;
    QTRY_VERIFY_WITH_TIMEOUT((answer += request.readAll(), request.state() == QLocalSocket::UnconnectedState), 60000);
    QCOMPARE(answer, QByteArray());
    QCOMPARE(first.state(), QProcess::Running);

    // A start of its own user is answered.
    QProcess second;
    runAsOtherUser(second);
    QSignalSpy ended(&second, &QProcess::finished);
    CHECKED(startProgram(second, dir.path(), QProcess::ForwardedErrorChannel, environment, program));
    QVERIFY(ended.wait(60000));
    QCOMPARE(second.exitCode(), 0);

    first.terminate();
    QVERIFY(first.waitForFinished(60000));
    QCOMPARE(first.exitCode(), 0);
}

void TestSingleInstance::secondStartWaitsForAFirstStillStarting()
{
    // A double click starts two programs at once. The first listens at once but answers only once
    // its window is up; here it is stopped right after it listens, as a slow disk would hold it
    // while it reads its files, for as long as the second start takes to see that it is starting.
    QTemporaryDir dir;
    QTemporaryDir runtime;
    const QProcessEnvironment environment = programEnvironment({{u"XDG_RUNTIME_DIR"_s, runtime.path()}});
    QProcess first;
    CHECKED(startProgram(first, dir.path(), QProcess::ForwardedErrorChannel, environment));
    QVERIFY(first.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(listensIn(runtime.path()), 60000);
    QCOMPARE(::kill(pid_t(first.processId()), SIGSTOP), 0);

    QProcess second;
    CHECKED(startProgram(second, dir.path(), QProcess::SeparateChannels, environment));
    QByteArray said;
    QTRY_VERIFY_WITH_TIMEOUT((said += second.readAllStandardError()).contains("正在这个文件夹上启动")
                                 || said.contains("已经在这个文件夹上运行") || second.state() == QProcess::NotRunning,
                             60000);
    QVERIFY2(said.contains("正在这个文件夹上启动"), said.constData());
    QCOMPARE(second.state(), QProcess::Running);

    // The first goes on, loads its files, shows its window and answers: the second has shown it.
    QCOMPARE(::kill(pid_t(first.processId()), SIGCONT), 0);
    QVERIFY(second.waitForFinished(60000));
    said += second.readAllStandardError();
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 0);
    QVERIFY2(!said.contains("已经在这个文件夹上运行"), said.constData());
    QVERIFY(QFile::exists(dir.filePath(u"data.ini"_s)));

    first.terminate();
    QVERIFY(first.waitForFinished(60000));
    QCOMPARE(first.exitCode(), 0);
}

void TestSingleInstance::aStartDuringTheEndWaitsAndStartsAfresh()
{
    // The program on the folder is ending (its window closed, a mail still on its way): a later
    // start does not bring the window back, waits for the lock and then opens a window of its own.
    QTemporaryDir dir;
    QTemporaryDir runtime;
    const QByteArray formerRuntime = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    const auto restore = qScopeGuard([&formerRuntime] { qputenv("XDG_RUNTIME_DIR", formerRuntime); });
    auto ending = std::make_unique<SingleInstance>(dir.path());
    QCOMPARE(ending->claim(), SingleInstance::Claim::Held);
    QVERIFY(ending->isListening());
    ending->setEnding();
    QSignalSpy shown(ending.get(), &SingleInstance::showRequested);

    QProcess later;
    CHECKED(startProgram(later, dir.path(), QProcess::SeparateChannels,
                         programEnvironment({{u"XDG_RUNTIME_DIR"_s, runtime.path()}})));
    const QString waiting = StillEndingText(dir.path());
    QByteArray said;
    QTRY_VERIFY_WITH_TIMEOUT(QString::fromUtf8(said += later.readAllStandardError()).contains(waiting)
                                 || later.state() == QProcess::NotRunning,
                             60000);
    QVERIFY2(QString::fromUtf8(said).contains(waiting), said.constData());
    QCOMPARE(later.state(), QProcess::Running);
    QCOMPARE(shown.size(), 0);
    QVERIFY(!QFile::exists(dir.filePath(u"data.ini"_s)));

    // The ending program is gone: the later start takes the folder and starts afresh.
    ending.reset();
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(dir.filePath(u"data.ini"_s)), 60000);
    QTRY_VERIFY_WITH_TIMEOUT(SingleInstance::AskRunningProgramToShow(dir.path()) == SingleInstance::Answer::Shown, 60000);
    said += later.readAllStandardError();
    QVERIFY2(!said.contains("已经在这个文件夹上运行"), said.constData());
    later.terminate();
    QVERIFY(later.waitForFinished(60000));
    QCOMPARE(later.exitStatus(), QProcess::NormalExit);
    QCOMPARE(later.exitCode(), 0);
}

void TestSingleInstance::socketFolderIsNamedAsItIs_data()
{
    QTest::addColumn<uint>("owner");
    QTest::addColumn<uint>("mode");
    QTest::addColumn<QString>("problem"); // %1 is the folder

    QTest::newRow("open to others") << 0u << 0755u << u"other users may enter %1 (mode 0755)"_s;
    QTest::newRow("another user's") << uint(OtherUser) << 0700u << u"%1 belongs to another user (uid 65534)"_s;
}

void TestSingleInstance::socketFolderIsNamedAsItIs()
{
    // A folder whose name holds what looks like a placeholder is named in the reason as it is.
    QFETCH(uint, owner);
    QFETCH(uint, mode);
    QFETCH(QString, problem);
    QTemporaryDir dir;
    QTemporaryDir base;
    const QString socketFolder = base.filePath(u"run%2%1"_s);
    QVERIFY(QDir().mkdir(socketFolder));
    QVERIFY(giveTo(socketFolder, owner, mode));
    const QByteArray formerRuntime = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(socketFolder));
    SingleInstance instance(dir.path());
    const SingleInstance::Claim claim = instance.claim();
    qputenv("XDG_RUNTIME_DIR", formerRuntime);
    QCOMPARE(claim, SingleInstance::Claim::Held);
    QVERIFY(!instance.isListening());
    QCOMPARE(instance.listenProblem(), problem.replace(u"%1"_s, socketFolder));
}

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "tst_single_instance.moc"
