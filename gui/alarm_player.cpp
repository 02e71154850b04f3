#include "gui/alarm_player.h"

#include <QAudioOutput>
#include <QMediaPlayer>
#include <QUrl>

AlarmPlayer::AlarmPlayer(QObject *parent)
    : QObject(parent)
{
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
    }
    if (!m_running) {
        m_running = true;
        emit runningChanged(true);
    }
    // Handing the file over again starts it again from the beginning.
    m_player->stop();
    const QUrl source = soundFile.isEmpty() ? QUrl() : QUrl::fromLocalFile(soundFile);
    if (m_player->source() != source)
        m_player->setSource(source);
    if (!source.isEmpty())
        m_player->play();
}

void AlarmPlayer::StopAlarm()
{
    if (m_player)
        m_player->stop();
    if (m_running) {
        m_running = false;
        emit runningChanged(false);
    }
}
