#include "gui/alarm_player.h"

#include "gui/alarm_protocol.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <QUrl>

#include <csignal>

#include <dlfcn.h>
#include <sys/prctl.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
namespace ap = alarm_protocol;

namespace {

// Players that end before they are ready are made anew this many times for one alarm.
constexpr int LaunchTries = 3;
constexpr int DefaultAnswerBoundMs = 10000;
constexpr int PingEveryMs = 2000;

QString folderOfThisCode()
{
    Dl_info info{};
    if (dladdr(reinterpret_cast<const void *>(&folderOfThisCode), &info) == 0 || !info.dli_fname)
        return {};
    return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath();
}

} // namespace

QString AlarmPlayer::PlayerProgram()
{
    const QString given = qEnvironmentVariable("TERVANE_ALARM_PLAYER");
    if (!given.isEmpty())
        return given;
    const QString name = u"tervane-alarm"_s;
    for (const QString &folder : {folderOfThisCode(), QCoreApplication::applicationDirPath()}) {
        if (!folder.isEmpty() && QFileInfo(QDir(folder).filePath(name)).isExecutable())
            return QDir(folder).filePath(name);
    }
    return QDir(folderOfThisCode()).filePath(name);
}

AlarmPlayer::AlarmPlayer(QObject *parent)
    : QObject(parent)
{
    m_bound.setSingleShot(true);
    m_bound.setInterval(DefaultAnswerBoundMs);
    connect(&m_bound, &QTimer::timeout, this, [this] {
        drop(u"the alarm's player did not answer within %1 ms; it was ended and is made anew"_s.arg(m_bound.interval()));
    });
    m_ping.setInterval(PingEveryMs);
    connect(&m_ping, &QTimer::timeout, this, [this] {
        if (m_ready && !m_waiting)
            request(ap::Ping);
    });
}

AlarmPlayer::~AlarmPlayer()
{
    if (!m_process)
        return;
    if (QThread::currentThread()->loopLevel() > 0) {
        letGo(m_process);
        return;
    }
    // No event loop runs any more to report the player's end (the program is ending): it is
    // reaped here. After SIGKILL that takes no time, and no window is left to hold up.
    m_process->disconnect(this);
    m_process->kill();
    m_process->waitForFinished(1000);
    delete m_process;
}

void AlarmPlayer::StartAlarm(const QString &soundFile)
{
    if (!m_running) {
        m_running = true;
        m_failedLaunches = 0;
        emit runningChanged(true);
    }
    m_wanted = soundFile;
    m_fromTheStart = true;
    settle();
}

void AlarmPlayer::StopAlarm()
{
    m_fromTheStart = false;
    if (m_running) {
        m_running = false;
        emit runningChanged(false);
    }
    settle();
}

bool AlarmPlayer::isBusy() const
{
    if (m_waiting || (m_process && !m_ready))
        return true;
    return (m_running && m_fromTheStart && (m_process || m_failedLaunches < LaunchTries))
        || (!m_running && m_sounding);
}

qint64 AlarmPlayer::processId() const
{
    return m_process ? m_process->processId() : 0;
}

void AlarmPlayer::settle()
{
    if (!m_process) {
        if (m_running && m_fromTheStart && m_failedLaunches < LaunchTries)
            launch();
        else if (!isBusy())
            emit settled();
        return;
    }
    if (!m_ready || m_waiting)
        return; // noted; carried out once the player answers
    if (m_running && m_fromTheStart) {
        m_fromTheStart = false;
        m_sounding = true;
        m_source = m_wanted;
        m_fileState = FileState::Unknown;
        request(QByteArray(ap::Play) + ' ' + QUrl::toPercentEncoding(m_wanted, "/"));
    } else if (!m_running && m_sounding) {
        m_sounding = false;
        request(ap::Stop);
    } else {
        emit settled();
    }
}

void AlarmPlayer::launch()
{
    m_process = new QProcess(this);
    m_process->setProgram(PlayerProgram());
    m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // In the child before it runs the player: the system kills it when this process ends,
    // however that happens, and a player whose window is already gone ends at once.
    const pid_t window = ::getpid();
    m_process->setChildProcessModifier([window] {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != window)
            ::_exit(1);
    });
    QProcess *process = m_process;
    connect(process, &QProcess::readyReadStandardOutput, this, &AlarmPlayer::readAnswers);
    connect(process, &QProcess::finished, this, [this, process](int code, QProcess::ExitStatus status) {
        if (process == m_process)
            drop(status == QProcess::CrashExit ? u"the alarm's player ended abnormally"_s
                                               : u"the alarm's player ended with code %1"_s.arg(code));
    });
    connect(process, &QProcess::errorOccurred, this, [this, process](QProcess::ProcessError error) {
        if (process == m_process && error == QProcess::FailedToStart)
            drop(u"the alarm's player %1 could not be started: %2"_s.arg(process->program(), process->errorString()));
    });
    m_answers.clear();
    m_ready = false;
    m_waiting = false;
    m_bound.start(); // for its "ready"
    m_process->start(QIODevice::ReadWrite);
}

void AlarmPlayer::request(const QByteArray &line)
{
    m_waiting = true;
    m_bound.start();
    m_process->write(line + '\n');
}

void AlarmPlayer::readAnswers()
{
    // Answers can come after a drop from a process being let go: only the current player counts.
    if (!m_process || sender() != m_process)
        return;
    m_answers += m_process->readAllStandardOutput();
    qsizetype end;
    while (m_process && (end = m_answers.indexOf('\n')) >= 0) {
        const QByteArray line = m_answers.left(end);
        m_answers.remove(0, end + 1);
        answer(line);
    }
}

void AlarmPlayer::answer(const QByteArray &line)
{
    const QList<QByteArray> words = line.split(' ');
    const QByteArray &verb = words.constFirst();
    if (verb == ap::Ready) {
        m_ready = true;
        m_bound.stop();
        m_failedLaunches = 0;
        m_loggedProblem.clear();
        m_output = {words.value(1).toFloat(), words.value(2).toInt(), words.value(3) != "0"};
        m_ping.start();
        settle();
    } else if (verb == ap::Done) {
        m_waiting = false;
        m_bound.stop();
        settle();
    } else if (verb == ap::File) {
        m_fileState = words.value(1) == ap::Loaded ? FileState::Playable : FileState::Unplayable;
    } else if (verb == ap::Playing || verb == ap::Stopped) {
        setPlaying(verb == ap::Playing);
    } else if (verb == ap::Position) {
        m_position = words.value(1).toLongLong();
        emit positionChanged(m_position);
    }
}

void AlarmPlayer::drop(const QString &problem)
{
    if (!m_process)
        return;
    if (problem != m_loggedProblem) {
        qWarning("tervane: %s", qUtf8Printable(problem));
        m_loggedProblem = problem;
    }
    if (!m_ready)
        ++m_failedLaunches;
    QProcess *process = m_process;
    m_process = nullptr;
    letGo(process);
    m_ready = false;
    m_waiting = false;
    m_bound.stop();
    m_ping.stop();
    m_answers.clear();
    setPlaying(false);
    // A running alarm plays again from the start in the new player.
    if (m_sounding || m_fromTheStart)
        m_fromTheStart = m_running;
    m_sounding = false;
    // Not from inside the process object's own signal.
    QTimer::singleShot(0, this, &AlarmPlayer::settle);
}

void AlarmPlayer::letGo(QProcess *process)
{
    process->disconnect(this);
    // It belongs to the application until it is gone, so that it goes at the latest with the
    // application, and is deleted later: this may run inside one of its own signals.
    if (QCoreApplication *application = QCoreApplication::instance())
        process->setParent(application);
    if (process->state() == QProcess::NotRunning) {
        process->deleteLater();
        return;
    }
    // SIGKILL: a player stuck in the media framework ends no other way. Nothing waits for it
    // here: the process object reaps it when its end is reported.
    connect(process, &QProcess::finished, process, &QObject::deleteLater);
    process->kill();
}

void AlarmPlayer::setPlaying(bool playing)
{
    if (m_playing == playing)
        return;
    m_playing = playing;
    emit playingChanged(playing);
}
