#include "app/single_instance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>

#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

const QByteArray ShowRequest = "show\n";
const QByteArray ShowAnswer = "shown\n";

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

QString SingleInstance::SocketName(const QString &programFolder)
{
    // One name per user and folder, short enough for a socket path; in the user's private
    // runtime folder when there is one.
    const QString folder = QFileInfo(programFolder).canonicalFilePath().isEmpty()
                               ? QFileInfo(programFolder).absoluteFilePath()
                               : QFileInfo(programFolder).canonicalFilePath();
    const QByteArray key = QByteArray::number(::getuid()) + '\n' + folder.toUtf8();
    const QString name = u"tervane-"_s
                         + QString::fromLatin1(QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex().left(24));
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QFileInfo(runtime).isDir() && runtime.size() < 60)
        return runtime + u'/' + name;
    return name;
}

SingleInstance::Claim SingleInstance::claim()
{
    if (!m_lock.tryLock(0))
        return m_lock.error() == QLockFile::LockFailedError ? Claim::HeldByOther : Claim::NoLock;

    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    const QString name = SocketName(m_folder);
    // We hold the lock, so a socket of that name is left over from a run that crashed.
    QLocalServer::removeServer(name);
    if (!m_server->listen(name)) {
        qWarning("tervane: cannot listen on %s: %s", qUtf8Printable(name), qUtf8Printable(m_server->errorString()));
        return Claim::Held; // later starts cannot reach us and say so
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
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (!socket->canReadLine()) {
                if (socket->bytesAvailable() > 64)
                    socket->abort();
                return;
            }
            const QByteArray line = socket->readLine(64);
            if (line == ShowRequest) {
                emit showRequested();
                socket->write(ShowAnswer);
                socket->flush();
            }
            socket->disconnectFromServer();
        });
    }
}

bool SingleInstance::AskRunningProgramToShow(const QString &programFolder, int waitMs)
{
    // Runs before any window exists, so waiting here holds up nothing the user sees.
    QLocalSocket socket;
    socket.connectToServer(SocketName(programFolder));
    if (!socket.waitForConnected(waitMs))
        return false;
    socket.write(ShowRequest);
    if (!socket.waitForBytesWritten(waitMs))
        return false;
    QByteArray answer;
    while (!answer.contains('\n') && answer.size() < 64) {
        if (!socket.waitForReadyRead(waitMs))
            break;
        answer += socket.readAll();
    }
    return answer == ShowAnswer;
}
