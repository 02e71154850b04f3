#include "engine/browser/browser_process.h"

#include "engine/browser/devtools_connection.h"
#include "engine/browser/devtools_pipe.h"
#include "engine/browser/browser_trust.h"
#include "engine/browser/process_group.h"
#include "engine/browser/profile_lock.h"
#include "engine/login_cookies.h"
#include "engine/tls_trust.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSslConfiguration>
#include <QTemporaryDir>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// Descriptors the child takes its pipe ends from: above 4, so that moving them onto 3 and 4
// never meets one of them already there.
constexpr int HighFd = 10;

// The file in a profile folder that names the program that made it.
const QString OwnerFile = u"tervane.pid"_s;

// Profile folders left behind by a program that was killed outright (nothing of it could remove
// them): ours, not links, and their program gone.
void removeLeftProfiles()
{
    const QDir temp(QDir::tempPath());
    const QStringList names = temp.entryList({u"tervane-browser-*"_s}, QDir::Dirs | QDir::NoSymLinks | QDir::Hidden);
    for (const QString &name : names) {
        const QString folder = temp.filePath(name);
        struct stat info {};
        if (lstat(QFile::encodeName(folder).constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != geteuid())
            continue;
        QFile owner(folder + u'/' + OwnerFile);
        if (!owner.open(QIODevice::ReadOnly))
            continue;
        bool number = false;
        const qint64 pid = owner.read(32).trimmed().toLongLong(&number);
        owner.close();
        if (!number || pid <= 0 || pid == QCoreApplication::applicationPid())
            continue;
        if (kill(pid_t(pid), 0) != 0 && errno == ESRCH) {
            // The owner file goes last, so that a folder not emptied is tried again next time.
            QDir dir(folder);
            bool emptied = true;
            const QFileInfoList entries = dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
            for (const QFileInfo &entry : entries) {
                if (entry.fileName() == OwnerFile)
                    continue;
                const bool removed = entry.isDir() && !entry.isSymLink() ? QDir(entry.filePath()).removeRecursively()
                                                                         : QFile::remove(entry.filePath());
                emptied = removed && emptied;
            }
            if (emptied)
                dir.removeRecursively();
        }
    }
}

// The certificates of SSL_CERT_FILE that the system's store does not hold (often it names that
// store itself): only these are worth a database of the browser's own, whose writing costs a
// disk sync per certificate.
QList<QSslCertificate> certificatesBeyondTheSystems()
{
    QList<QSslCertificate> extra = ExtraTrustedCertificates();
    if (extra.isEmpty())
        return extra;
    const QList<QSslCertificate> system = QSslConfiguration::systemCaCertificates();
    extra.removeIf([&system](const QSslCertificate &certificate) { return system.contains(certificate); });
    return extra;
}

int highCloexec(int fd)
{
    const int moved = fcntl(fd, F_DUPFD_CLOEXEC, HighFd);
    ::close(fd);
    return moved;
}

// The arguments of a headless browser reading pages, or of a `visible` one opening `address` for
// the user.
QStringList browserArguments(const QString &profile, bool visible, const QString &address)
{
    QStringList args{
        u"--disable-quic"_s,
        u"--no-first-run"_s,
        u"--no-default-browser-check"_s,
        // Nothing of its own goes out on the network: no updates, safe-browsing lists, sync.
        u"--disable-background-networking"_s,
        u"--disable-component-update"_s,
        u"--disable-sync"_s,
        u"--disable-extensions"_s,
        u"--disable-default-apps"_s,
        u"--disable-breakpad"_s,
        u"--no-pings"_s,
        // navigator.webdriver stays false, as in a browser that a person drives.
        u"--disable-blink-features=AutomationControlled"_s,
        // The same store of secrets in both kinds: the cookies a login window leaves are read by
        // the headless browser on that profile.
        u"--password-store=basic"_s,
        u"--use-mock-keychain"_s,
        // /dev/shm is often small in containers: renderers would crash on large pages.
        u"--disable-dev-shm-usage"_s,
        u"--user-data-dir="_s + profile,
        u"--remote-debugging-pipe"_s,
    };
    if (visible) {
        // Closing the last tab must not end the browser before the cookies are taken from it.
        args.append(u"--keep-alive-for-test"_s);
    } else {
        args.append({
            u"--headless"_s,
            u"--disable-gpu"_s,
            u"--mute-audio"_s,
            // Images are neither fetched nor decoded (the other kinds the reads leave out are
            // held back per tab).
            u"--blink-settings=imagesEnabled=false"_s,
            // The address bar's pop-up, which a headless browser never shows, is otherwise made
            // ready at the start in a renderer of its own: a third of the browser's memory.
            u"--disable-features=WebUIOmniboxPopup,WebUIOmniboxAimPopup"_s,
        });
    }
    if (geteuid() == 0) {
        // Chromium refuses to run as root with its sandbox.
        args.append(u"--no-sandbox"_s);
        static bool told = false;
        if (!told) {
            told = true;
            std::fputs("tervane: running as root, so chromium runs without its sandbox\n", stderr);
        }
    }
    // After the options' end: an address is never taken for one.
    args.append(u"--"_s);
    args.append(visible ? address : u"about:blank"_s);
    return args;
}

} // namespace

QString ChromiumPath()
{
    const QString set = qEnvironmentVariable("TERVANE_CHROMIUM");
    return set.isEmpty() ? u"/usr/lib/chromium/chromium"_s : set;
}

bool ChromiumFromVariable()
{
    return !qEnvironmentVariableIsEmpty("TERVANE_CHROMIUM");
}

bool ChromiumInstalled()
{
    const QFileInfo file(ChromiumPath());
    return file.isFile() && file.isExecutable();
}

BrowserProcess::BrowserProcess(QObject *parent)
    : QObject(parent)
{
    m_terminate.setSingleShot(true);
    m_kill.setSingleShot(true);
    connect(&m_terminate, &QTimer::timeout, this, [this] { killGroup(SIGTERM); });
    connect(&m_kill, &QTimer::timeout, this, [this] { killGroup(SIGKILL); });
    m_groupPoll.setInterval(20);
    connect(&m_groupPoll, &QTimer::timeout, this, &BrowserProcess::awaitGroupGone);
}

BrowserProcess::~BrowserProcess()
{
    if (m_pid > 0 && m_state != State::Ended)
        killGroup(SIGKILL);
    if (m_process) {
        m_process->disconnect(this);
        // Killed above: the leader is gone within moments; reaped here, so that QProcess does not
        // warn of a process destroyed while running.
        if (m_process->state() != QProcess::NotRunning)
            m_process->waitForFinished(2000);
        delete m_process;
    }
}

QString BrowserProcess::profileFolder() const
{
    if (!m_persistentProfile.isEmpty())
        return m_persistentProfile;
    return m_profile ? m_profile->path() : QString();
}

void BrowserProcess::setProfile(const QString &folder, std::unique_ptr<ProfileLock> lock)
{
    if (m_state != State::Idle)
        return;
    m_persistentProfile = folder;
    m_lock = std::move(lock);
}

void BrowserProcess::setVisible(const QString &address)
{
    if (m_state != State::Idle)
        return;
    m_visible = true;
    m_address = address;
}

bool BrowserProcess::start()
{
    if (m_state != State::Idle)
        return m_state == State::Running;
    const auto fail = [this] {
        m_state = State::Ended;
        m_lock.reset();
        QMetaObject::invokeMethod(this, [this] { emit ended(false); }, Qt::QueuedConnection);
        return false;
    };
    if (!ChromiumInstalled())
        return fail();
    removeLeftProfiles();
    QString profile = m_persistentProfile;
    if (profile.isEmpty()) {
        // QTemporaryDir makes its folder 0700.
        m_profile = std::make_unique<QTemporaryDir>(QDir::tempPath() + u"/tervane-browser-XXXXXX"_s);
        if (!m_profile->isValid())
            return fail();
        profile = m_profile->path();
        QFile owner(m_profile->filePath(OwnerFile));
        if (owner.open(QIODevice::WriteOnly))
            owner.write(QByteArray::number(QCoreApplication::applicationPid()));
        owner.close();
    } else if (!MakePrivateFolder(profile).isEmpty()) {
        return fail();
    }

    int toBrowser[2];   // we write, the browser reads on 3
    int fromBrowser[2]; // the browser writes on 4, we read
    if (pipe2(toBrowser, O_CLOEXEC) != 0)
        return fail();
    if (pipe2(fromBrowser, O_CLOEXEC) != 0) {
        ::close(toBrowser[0]);
        ::close(toBrowser[1]);
        return fail();
    }
    const int childRead = highCloexec(toBrowser[0]);
    const int childWrite = highCloexec(fromBrowser[1]);
    const int ourWrite = toBrowser[1];
    const int ourRead = fromBrowser[0];

    m_process = new QProcess(this);
    m_process->setProgram(ChromiumPath());
    m_process->setArguments(browserArguments(profile, m_visible, m_address));
    m_process->setStandardInputFile(QProcess::nullDevice());
    m_process->setStandardOutputFile(QProcess::nullDevice());
    m_process->setStandardErrorFile(QProcess::nullDevice());
    // The certificates the plain fetch trusts beyond the system's, trusted by the browser too:
    // it takes them from the NSS database in its home, here one of its own in the profile.
    // The user's own window keeps the user's home (downloads go where they always do).
    const QList<QSslCertificate> extra = m_visible ? QList<QSslCertificate>() : certificatesBeyondTheSystems();
    if (!extra.isEmpty()) {
        const QString home = profile + u"/home"_s;
        const QString database = home + u"/.pki/nssdb"_s;
        QString why;
        if (!QDir().mkpath(database) || !WriteBrowserTrust(database, extra, &why))
            std::fprintf(stderr, "tervane: the browser cannot be given the certificates of SSL_CERT_FILE: %s\n",
                         qPrintable(why.isEmpty() ? u"no folder for them"_s : why));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"HOME"_s, home);
        m_process->setProcessEnvironment(environment);
    }
    const pid_t parent = getpid();
    // Runs in the child between fork and exec: async-signal-safe calls only.
    m_process->setChildProcessModifier([childRead, childWrite, parent] {
        if (dup2(childRead, 3) < 0 || dup2(childWrite, 4) < 0)
            _exit(127);
        setsid();
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent) // this program died before the line above
            _exit(127);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        signal(SIGPIPE, SIG_DFL);
        // What the browser writes (the profile: cookies, site storage) is for this user alone.
        umask(077);
    });
    connect(m_process, &QProcess::finished, this, &BrowserProcess::leaderFinished);
    connect(m_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            leaderFinished();
    });
    auto *pipe = new DevToolsPipe(ourRead, ourWrite);
    m_connection = new DevToolsConnection(pipe, this);
    connect(m_connection, &DevToolsConnection::closed, this, [this] {
        // A browser that closes its pipe is of no more use: end it whole.
        if (m_state == State::Running) {
            m_expected = false;
            end();
        }
    });
    m_state = State::Running;
    m_process->start();
    ::close(childRead);
    ::close(childWrite);
    if (m_state != State::Running)
        return false; // it could not start, and said so at once
    m_pid = pid_t(m_process->processId());
    if (m_pid <= 0) {
        end();
        return false;
    }
    return true;
}

void BrowserProcess::stop()
{
    if (m_state == State::Idle) {
        m_state = State::Ended;
        m_expected = true;
        QMetaObject::invokeMethod(this, [this] { emit ended(true); }, Qt::QueuedConnection);
        return;
    }
    if (m_state != State::Running)
        return;
    m_state = State::Stopping;
    m_expected = true;
    m_connection->command(u"Browser.close"_s);
    // A kept profile gets the time to write itself out.
    const int grace = m_persistentProfile.isEmpty() ? CloseGraceMs : ProfileCloseGraceMs;
    m_terminate.start(grace);
    m_kill.start(grace + KillGraceMs);
}

void BrowserProcess::killGroup(int signal)
{
    if (m_pid > 0)
        ::kill(-m_pid, signal);
}

void BrowserProcess::leaderFinished()
{
    if (m_state == State::Ended)
        return;
    if (m_state == State::Running)
        m_expected = false;
    end();
}

void BrowserProcess::end()
{
    if (m_state == State::Ended)
        return;
    m_state = State::Ended;
    m_terminate.stop();
    // Helpers the leader left behind go now; then wait until the group is empty.
    killGroup(SIGKILL);
    m_groupPolls = 0;
    m_groupPoll.start();
}

void BrowserProcess::awaitGroupGone()
{
    // The leader may still be about (not yet reaped): it counts as long as it is there.
    ++m_groupPolls;
    const bool empty = ProcessGroupMembers(m_pid).isEmpty();
    if (!empty && m_groupPolls < 250) { // five seconds: a process in the kernel's hands at worst
        killGroup(SIGKILL);
        return;
    }
    m_groupPoll.stop();
    m_kill.stop();
    m_profile.reset();
    // No process of it is left: another browser may have the profile.
    m_lock.reset();
    emit ended(m_expected);
}
