#include "gui/alarm_player.h"

#include <QAudioOutput>
#include <QFile>
#include <QMediaPlayer>
#include <QUrl>

AlarmPlayer::AlarmPlayer(QObject *parent)
    : QObject(parent)
{
}

AlarmPlayer::~AlarmPlayer()
{
    if (!m_player)
        return;
    // The decoder goes while the player is whole: one torn down by the player's destructor may
    // still report a removed output to the parts already destroyed. The player goes before the
    // file it reads.
    m_player->setSource(QUrl());
    delete m_player;
}

void AlarmPlayer::StartAlarm(const QString &soundFile)
{
    if (!m_player) {
        m_player = new QMediaPlayer(this);
        m_output = new QAudioOutput(this);
        m_output->setVolume(0.5f);
        m_output->setMuted(false);
        m_player->setAudioOutput(m_output);
        m_player->setLoops(QMediaPlayer::Infinite);
        // Queued: the player reports from inside its own calls, where it must not be called again.
        connect(m_player, &QMediaPlayer::mediaStatusChanged, this, &AlarmPlayer::settle, Qt::QueuedConnection);
    }
    if (!m_running) {
        m_running = true;
        emit runningChanged(true);
    }
    // A file that could not be played is tried again at the next start.
    const QMediaPlayer::MediaStatus status = m_player->mediaStatus();
    if (status == QMediaPlayer::NoMedia || status == QMediaPlayer::InvalidMedia)
        m_loaded.clear();
    m_wanted = soundFile;
    // Handing the file over again starts it again from the beginning.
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

void AlarmPlayer::settle()
{
    if (!m_player || m_player->mediaStatus() == QMediaPlayer::LoadingMedia)
        return;
    if (!m_running) {
        m_player->stop();
        return;
    }
    if (m_wanted != m_loaded) {
        load(m_wanted);
        return; // played once loaded
    }
    switch (m_player->mediaStatus()) {
    case QMediaPlayer::LoadedMedia:
    case QMediaPlayer::StalledMedia:
    case QMediaPlayer::BufferingMedia:
    case QMediaPlayer::BufferedMedia:
    case QMediaPlayer::EndOfMedia:
        if (m_fromTheStart || m_player->playbackState() != QMediaPlayer::PlayingState) {
            m_fromTheStart = false;
            m_player->stop(); // back to the beginning
            m_player->play();
        }
        break;
    case QMediaPlayer::NoMedia:
    case QMediaPlayer::LoadingMedia:
    case QMediaPlayer::InvalidMedia:
        break;
    }
}

void AlarmPlayer::load(const QString &soundFile)
{
    m_loaded = soundFile;
    auto file = std::make_unique<QFile>(soundFile);
    if (soundFile.isEmpty() || !file->open(QIODevice::ReadOnly)) {
        file.reset();
        m_player->setSource(QUrl());
    } else {
        m_player->setSourceDevice(file.get(), QUrl::fromLocalFile(soundFile));
    }
    // The file read so far is let go only now that the player reads another one.
    m_file = std::move(file);
}
