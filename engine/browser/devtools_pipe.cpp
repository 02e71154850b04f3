/*
 * Moves NUL-ended messages between this program and the browser's two pipe ends without ever
 * blocking. send() appends to an outgoing buffer and writes what the pipe takes at once. The write
 * notifier is enabled only while bytes remain. The read notifier drives readAvailable(), which
 * splits incoming bytes at each NUL, emits every whole message and keeps the unfinished tail.
 * close() runs once, on end of file, a write error or an oversized tail, and emits closed().
 */
#include "engine/browser/devtools_pipe.h"

#include <QPointer>
#include <QSocketNotifier>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

// If fcntl fails, the descriptor is left as it was.
void makeNonBlocking(int fd)
{
    const int flags = fcntl(fd, F_GETFL);
    if (flags >= 0)
        fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

} // namespace

DevToolsPipe::DevToolsPipe(int readFd, int writeFd, QObject *parent)
    : QObject(parent)
    , m_readFd(readFd)
    , m_writeFd(writeFd)
{
    makeNonBlocking(m_readFd);
    makeNonBlocking(m_writeFd);
    m_readNotifier = new QSocketNotifier(qintptr(m_readFd), QSocketNotifier::Read, this);
    connect(m_readNotifier, &QSocketNotifier::activated, this, &DevToolsPipe::readAvailable);
    m_writeNotifier = new QSocketNotifier(qintptr(m_writeFd), QSocketNotifier::Write, this);
    // It starts disabled because an empty pipe is writable and would fire without pause.
    m_writeNotifier->setEnabled(false);
    connect(m_writeNotifier, &QSocketNotifier::activated, this, &DevToolsPipe::writePending);
}

DevToolsPipe::~DevToolsPipe()
{
    // After close() both notifiers are null and both descriptors are -1, so nothing here runs
    // twice.
    delete m_readNotifier;
    delete m_writeNotifier;
    if (m_readFd >= 0)
        ::close(m_readFd);
    if (m_writeFd >= 0)
        ::close(m_writeFd);
}

// Once closed, messages are dropped without a signal.
void DevToolsPipe::send(const QByteArray &message)
{
    if (m_writeFd < 0)
        return;
    m_outgoing += message;
    m_outgoing += '\0';
    writePending();
}

void DevToolsPipe::writePending()
{
    // Partial writes loop: of 100 bytes the pipe may take 60, and the remaining 40 are tried again
    // at once.
    while (m_writeFd >= 0 && !m_outgoing.isEmpty()) {
        const ssize_t written = ::write(m_writeFd, m_outgoing.constData(), size_t(m_outgoing.size()));
        if (written > 0) {
            m_outgoing.remove(0, qsizetype(written));
            continue;
        }
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            m_writeNotifier->setEnabled(true); // the rest once the browser has read some
            return;
        }
        // A zero-byte write or any other error ends the pipe.
        close(); // the browser is gone (EPIPE)
        return;
    }
    if (m_writeNotifier)
        m_writeNotifier->setEnabled(false);
}

void DevToolsPipe::readAvailable()
{
    const QPointer<DevToolsPipe> self(this);
    char buffer[65536];
    // With a 64 KiB buffer, at most four full reads fit under 256 KiB. The rest waits for the
    // notifier's next activation.
    for (qsizetype taken = 0; m_readFd >= 0 && taken < MaxReadPerCall;) {
        const ssize_t got = ::read(m_readFd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return;
        // A read of 0 is end of file: the browser closed its end.
        if (got <= 0) {
            close();
            return;
        }
        taken += got;
        // The old tail held no NUL, so only the new bytes are searched.
        const qsizetype searchFrom = m_incoming.size();
        m_incoming.append(buffer, qsizetype(got));
        qsizetype start = 0;
        qsizetype end = m_incoming.indexOf('\0', searchFrom);
        while (end >= 0) {
            const QByteArray message = m_incoming.mid(start, end - start);
            start = end + 1;
            emit messageReceived(message);
            // This is checked after each emit, since a handler may delete or close the pipe
            // mid-buffer.
            if (!self || m_readFd < 0)
                return; // a handler closed or deleted the pipe
            end = m_incoming.indexOf('\0', start);
        }
        // The consumed prefix is removed once per read, not once per message.
        m_incoming.remove(0, start);
        // After a page's whole text, tens of megabytes would stay reserved until the browser ends.
        if (m_incoming.isEmpty())
            m_incoming = QByteArray();
        // Only the unfinished tail is measured. A 100 MiB message with no NUL yet closes the pipe.
        if (m_incoming.size() > MaxMessageBytes) {
            close();
            return;
        }
    }
}

void DevToolsPipe::close()
{
    // An open pipe is marked by m_readFd >= 0, so a second call returns here and closed() is
    // emitted once.
    if (m_readFd < 0)
        return;
    // Off before the descriptors close; deleted later, since this may run inside their signal.
    m_readNotifier->setEnabled(false);
    m_readNotifier->deleteLater();
    m_readNotifier = nullptr;
    m_writeNotifier->setEnabled(false);
    m_writeNotifier->deleteLater();
    m_writeNotifier = nullptr;
    ::close(m_readFd);
    ::close(m_writeFd);
    m_readFd = -1;
    m_writeFd = -1;
    m_incoming.clear();
    m_outgoing.clear();
    // It is emitted last, so a handler already sees isOpen() false and empty buffers.
    emit closed();
}
