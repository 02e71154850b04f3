#include "gui/alarm_sound.h"

#include "gui/alarm_protocol.h"

#include <QAudioOutput>
#include <QMediaPlayer>
#include <QSocketNotifier>
#include <QTimer>
#include <QUrl>

#include <cerrno>
#include <cstdlib>

#include <unistd.h>

namespace ap = alarm_protocol;

AlarmSound::AlarmSound(QObject *parent)
    : QObject(parent)
    , m_input(new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, this))
    , m_player(new QMediaPlayer(this))
    , m_output(new QAudioOutput(this))
{
    m_output->setVolume(0.5f);
    m_output->setMuted(false);
    m_player->setAudioOutput(m_output);
    m_player->setLoops(QMediaPlayer::Infinite);
    // Queued: the player reports from inside its own calls, where it must not be called again.
    connect(m_player, &QMediaPlayer::mediaStatusChanged, this, &AlarmSound::loadingEnded, Qt::QueuedConnection);
    connect(m_player, &QMediaPlayer::playbackStateChanged, this, [this](QMediaPlayer::PlaybackState state) {
        say(state == QMediaPlayer::PlayingState ? ap::Playing : ap::Stopped);
    });
    connect(m_player, &QMediaPlayer::positionChanged, this,
            [this](qint64 position) { say(QByteArray(ap::Position) + ' ' + QByteArray::number(position)); });
    connect(m_input, &QSocketNotifier::activated, this, &AlarmSound::readInput);
    say(QByteArray(ap::Ready) + ' ' + QByteArray::number(m_output->volume()) + ' '
        + QByteArray::number(m_player->loops()) + ' ' + QByteArray::number(int(m_output->isMuted())));
}

void AlarmSound::readInput()
{
    char chunk[4096];
    const ssize_t got = ::read(STDIN_FILENO, chunk, sizeof chunk);
    if (got < 0 && (errno == EINTR || errno == EAGAIN))
        return;
    if (got <= 0) {
        // The window is gone or let go of this player: end at once, without tearing down a
        // pipeline that may be stuck.
        std::_Exit(0);
    }
    m_buffer.append(chunk, got);
    qsizetype end;
    while ((end = m_buffer.indexOf('\n')) >= 0) {
        const QByteArray line = m_buffer.left(end);
        m_buffer.remove(0, end + 1);
        request(line);
    }
}

void AlarmSound::request(const QByteArray &line)
{
    const qsizetype space = line.indexOf(' ');
    const QByteArray verb = space < 0 ? line : line.left(space);
    if (verb == ap::Play) {
        play(QUrl::fromPercentEncoding(space < 0 ? QByteArray() : line.mid(space + 1)));
    } else if (verb == ap::Stop) {
        m_player->stop();
        say(ap::Done);
    } else {
        say(ap::Done); // ping, and anything this player does not know
    }
}

void AlarmSound::play(const QString &file)
{
    const QMediaPlayer::MediaStatus status = m_player->mediaStatus();
    // A file that could not be played is tried again at the next start.
    if (m_hasFile && file == m_loaded && status != QMediaPlayer::NoMedia && status != QMediaPlayer::InvalidMedia) {
        m_player->stop(); // back to the beginning
        m_player->play();
        say(ap::Done);
        return;
    }
    m_hasFile = true;
    m_loaded = file;
    m_loading = true;
    m_player->setSource(file.isEmpty() ? QUrl() : QUrl::fromLocalFile(file));
    // Also when the status stays what it was (no file at all): the answer must come.
    QTimer::singleShot(0, this, &AlarmSound::loadingEnded);
}

void AlarmSound::loadingEnded()
{
    if (!m_loading || m_player->mediaStatus() == QMediaPlayer::LoadingMedia)
        return;
    m_loading = false;
    switch (m_player->mediaStatus()) {
    case QMediaPlayer::NoMedia:
        say(QByteArray(ap::File) + ' ' + ap::NoFile);
        break;
    case QMediaPlayer::InvalidMedia:
        say(QByteArray(ap::File) + ' ' + ap::Invalid);
        break;
    default:
        say(QByteArray(ap::File) + ' ' + ap::Loaded);
        m_player->play();
        break;
    }
    say(ap::Done);
}

void AlarmSound::say(const QByteArray &line)
{
    const QByteArray bytes = line + '\n';
    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(STDOUT_FILENO, bytes.constData() + written, size_t(bytes.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            std::_Exit(0); // nobody listens any more
        written += n;
    }
}
