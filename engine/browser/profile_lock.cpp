#include "engine/browser/profile_lock.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

int openLockFile(const QString &file)
{
    // Close-on-exec: a browser started while it is held must not hold it past its holder.
    return ::open(QFile::encodeName(file).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
}

pid_t readHolder(int fd)
{
    char text[32] = {};
    const ssize_t got = ::pread(fd, text, sizeof text - 1, 0);
    if (got <= 0)
        return 0;
    bool number = false;
    const long pid = QByteArray(text, got).trimmed().toLong(&number);
    return number && pid > 0 ? pid_t(pid) : 0;
}

QString busyText(pid_t holder)
{
    if (holder == getpid())
        return u"the browser profile is in use by this program (its login window or its page reads)"_s;
    if (holder > 0)
        return u"the browser profile is in use by another program (process %1): its login window, or its page reads through the browser"_s.arg(holder);
    return u"the browser profile is in use by another program: its login window, or its page reads through the browser"_s;
}

} // namespace

ProfileLock::ProfileLock(const QString &file)
    : m_file(file)
{
}

ProfileLock::~ProfileLock()
{
    release();
}

ProfileLock::Outcome ProfileLock::tryTake(QString *why)
{
    if (m_fd >= 0)
        return Outcome::Taken;
    const int fd = openLockFile(m_file);
    if (fd < 0) {
        if (why)
            *why = u"cannot open the lock of the browser profile %1: %2"_s.arg(m_file, QString::fromLocal8Bit(std::strerror(errno)));
        return Outcome::Failed;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        if (why)
            *why = error == EWOULDBLOCK ? busyText(readHolder(fd))
                                        : u"cannot lock the browser profile %1: %2"_s.arg(m_file, QString::fromLocal8Bit(std::strerror(error)));
        ::close(fd);
        return error == EWOULDBLOCK ? Outcome::Busy : Outcome::Failed;
    }
    // Who holds it, for the refusals of the others (a failure to write changes nothing).
    const QByteArray pid = QByteArray::number(getpid()) + '\n';
    const bool told = ::ftruncate(fd, 0) == 0 && ::pwrite(fd, pid.constData(), size_t(pid.size()), 0) == pid.size();
    Q_UNUSED(told) // the lock is what counts
    const bool private_ = ::fchmod(fd, 0600) == 0;
    Q_UNUSED(private_)
    m_fd = fd;
    return Outcome::Taken;
}

void ProfileLock::release()
{
    if (m_fd < 0)
        return;
    // The file stays (removing it would let a third program lock a new file while a second waits
    // on the old one); its content says nobody.
    const bool cleared = ::ftruncate(m_fd, 0) == 0;
    Q_UNUSED(cleared) // the lock goes all the same
    ::close(m_fd);
    m_fd = -1;
}

pid_t ProfileLock::holder(const QString &file)
{
    const int fd = ::open(QFile::encodeName(file).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return 0;
    pid_t pid = 0;
    // Free when a shared lock can be had; then nobody holds it, whatever the file says.
    if (::flock(fd, LOCK_SH | LOCK_NB) == 0)
        ::flock(fd, LOCK_UN);
    else
        pid = readHolder(fd);
    ::close(fd);
    return pid;
}
