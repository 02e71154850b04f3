#include "app/single_instance.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

const QByteArray ShowRequest = "show\n";
const QByteArray ShowAnswer = "shown\n";
const QByteArray EndingAnswer = "ending\n";

// A socket path holds at most 107 bytes; the name in the folder and its slash take 33.
constexpr qsizetype MaxFolderBytes = 107 - 33;

bool fits(const QString &folder)
{
    return QFile::encodeName(folder).size() <= MaxFolderBytes;
}

// Where the sockets of this user lie, and whether that folder can be trusted.
struct SocketPlace
{
    QString folder;  // empty when there is none to use
    bool missing = false;
    QString problem; // why there is none
};

// `folder` is this user's alone: a folder (a symbolic link only when `followLink`) owned by this
// user, with no rights for the group or others.
SocketPlace checkPrivate(const QString &folder, bool followLink)
{
    const QByteArray path = QFile::encodeName(folder);
    struct stat info = {};
    if ((followLink ? ::stat(path.constData(), &info) : ::lstat(path.constData(), &info)) != 0) {
        const int error = errno;
        return {{}, error == ENOENT, u"cannot look at %1: %2"_s.arg(folder, QString::fromLocal8Bit(std::strerror(error)))};
    }
    if (!S_ISDIR(info.st_mode))
        return {{}, false, u"%1 is not a folder"_s.arg(folder)};
    if (info.st_uid != ::geteuid())
        return {{}, false, u"%1 belongs to another user (uid %2)"_s.arg(folder, QString::number(info.st_uid))};
    if ((info.st_mode & (S_IRWXG | S_IRWXO)) != 0)
        return {{}, false, u"other users may enter %1 (mode %2)"_s.arg(
                               folder, QString::number(info.st_mode & 07777, 8).rightJustified(4, u'0'))};
    return {folder, false, {}};
}

SocketPlace socketPlace(bool create)
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QFileInfo(runtime).isDir() && fits(runtime))
        return checkPrivate(runtime, true);

    QString temporary = QDir::tempPath();
    const QString name = u"/tervane-"_s + QString::number(::geteuid());
    if (!fits(temporary + name))
        temporary = u"/tmp"_s;
    const QString folder = temporary + name;
    if (create) {
        const QByteArray path = QFile::encodeName(folder);
        if (::mkdir(path.constData(), 0700) == 0)
            ::chmod(path.constData(), 0700); // whatever the umask left
        else if (errno != EEXIST)
            return {{}, false, u"cannot make %1: %2"_s.arg(folder, QString::fromLocal8Bit(std::strerror(errno)))};
    }
    return checkPrivate(folder, false);
}

// The program at the other end of a connected local socket runs as this user.
bool peerIsThisUser(qintptr descriptor)
{
    struct ucred peer = {};
    socklen_t size = sizeof peer;
    return descriptor >= 0 && ::getsockopt(int(descriptor), SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0
           && size == sizeof peer && peer.uid == ::geteuid();
}

} // namespace

SingleInstance::SingleInstance(const QString &programFolder, QObject *parent)
    : QObject(parent)
    , m_folder(programFolder)
    , m_lock(LockFilePath(programFolder))
{
    // Only a lock whose program no longer runs is stale, however old it is.
    m_lock.setStaleLockTime(0);
}

SingleInstance::~SingleInstance()
{
    if (m_server)
        m_server->close();
}

QString SingleInstance::LockFilePath(const QString &programFolder)
{
    return programFolder + u"/tervane.lock"_s;
}

QString SingleInstance::SocketFileName(const QString &programFolder)
{
    const QString folder = QFileInfo(programFolder).canonicalFilePath().isEmpty()
                               ? QFileInfo(programFolder).absoluteFilePath()
                               : QFileInfo(programFolder).canonicalFilePath();
    const QByteArray key = QByteArray::number(::geteuid()) + '\n' + folder.toUtf8();
    return u"tervane-"_s
           + QString::fromLatin1(QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex().left(24));
}

SingleInstance::Claim SingleInstance::claim(int waitMs)
{
    if (!m_lock.tryLock(waitMs))
        return m_lock.error() == QLockFile::LockFailedError ? Claim::HeldByOther : Claim::NoLock;

    const SocketPlace place = socketPlace(true);
    if (place.folder.isEmpty()) {
        m_listenProblem = place.problem;
        qWarning("tervane: later starts on this folder cannot reach this one: %s", qUtf8Printable(m_listenProblem));
        return Claim::Held;
    }
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    const QString name = place.folder + u'/' + SocketFileName(m_folder);
    // We hold the lock, so a socket of that name is left over from a run that crashed.
    QLocalServer::removeServer(name);
    if (!m_server->listen(name)) {
        m_listenProblem = u"cannot listen on %1: %2"_s.arg(name, m_server->errorString());
        qWarning("tervane: later starts on this folder cannot reach this one: %s", qUtf8Printable(m_listenProblem));
        return Claim::Held;
    }
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::serveConnection);
    return Claim::Held;
}

bool SingleInstance::isListening() const
{
    return m_server && m_server->isListening();
}

void SingleInstance::serveConnection()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        // Only a program of this user may bring the window up.
        if (!peerIsThisUser(socket->socketDescriptor())) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (!socket->canReadLine()) {
                if (socket->bytesAvailable() > 64)
                    socket->abort();
                return;
            }
            const QByteArray line = socket->readLine(64);
            if (line == ShowRequest) {
                if (!m_ending)
                    emit showRequested();
                socket->write(m_ending ? EndingAnswer : ShowAnswer);
                socket->flush();
            }
            socket->disconnectFromServer();
        });
    }
}

SingleInstance::Answer SingleInstance::AskRunningProgramToShow(const QString &programFolder, QString *why,
                                                               const StartPatience &patience,
                                                               const std::function<void()> &stillStarting)
{
    QString reason;
    const Answer answer = [&] {
        // Runs before any window exists, so waiting here holds up nothing the user sees.
        QLocalSocket socket;
        const QDeadlineTimer listenDeadline(patience.listenMs);
        for (;;) {
            // The program that holds the lock may not have made its socket folder or its socket yet.
            const SocketPlace place = socketPlace(false);
            if (place.folder.isEmpty() && !place.missing) {
                reason = place.problem;
                return Answer::NotOwnUser;
            }
            if (!place.folder.isEmpty()) {
                const QString name = place.folder + u'/' + SocketFileName(programFolder);
                socket.connectToServer(name);
                if (socket.waitForConnected(int(listenDeadline.remainingTime())))
                    break;
                reason = u"nothing listens on %1: %2"_s.arg(name, socket.errorString());
            } else {
                reason = place.problem;
            }
            if (listenDeadline.hasExpired())
                return Answer::Unreachable;
            QThread::msleep(20);
        }
        // Whoever listens there could answer anything: only a program of this user is believed.
        if (!peerIsThisUser(socket.socketDescriptor())) {
            reason = u"the program listening on %1 runs as another user"_s.arg(socket.fullServerName());
            return Answer::NotOwnUser;
        }
        const QDeadlineTimer answerDeadline(patience.answerMs);
        socket.write(ShowRequest);
        if (!socket.waitForBytesWritten(int(answerDeadline.remainingTime()))) {
            reason = u"the request could not be sent: %1"_s.arg(socket.errorString());
            return Answer::NoAnswer;
        }
        // The answer comes once the program is up. Until then the system holds the connection
        // open, and closes it should the program end first.
        constexpr int startingMs = 1000;
        bool toldStarting = !stillStarting;
        QByteArray said;
        while (!said.contains('\n') && said.size() < 64) {
            const qint64 left = answerDeadline.remainingTime();
            if (socket.waitForReadyRead(int(toldStarting ? left : std::min<qint64>(left, startingMs)))) {
                said += socket.readAll();
                continue;
            }
            if (socket.state() != QLocalSocket::ConnectedState) {
                reason = u"the running program ended its connection without answering"_s;
                return Answer::NoAnswer;
            }
            if (answerDeadline.hasExpired()) {
                reason = u"the running program did not answer within %1 seconds"_s.arg(patience.answerMs / 1000);
                return Answer::NoAnswer;
            }
            if (!toldStarting) {
                toldStarting = true;
                stillStarting();
            }
        }
        if (said == ShowAnswer)
            return Answer::Shown;
        if (said == EndingAnswer) {
            reason = u"the running program is ending"_s;
            return Answer::Ending;
        }
        reason = u"the running program gave an answer this start does not know"_s;
        return Answer::NoAnswer;
    }();
    if (why)
        *why = reason;
    return answer;
}
