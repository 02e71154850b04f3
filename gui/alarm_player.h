#pragma once

#include <QObject>
#include <QString>

class QAudioOutput;
class QMediaPlayer;

// The alarm sound (StartAlarm, StopAlarm): the chosen file at half volume, over and over from its
// start until stopped. A missing or unplayable file plays nothing and says nothing; the alarm
// still counts as running until it is stopped.
class AlarmPlayer : public QObject
{
    Q_OBJECT
public:
    explicit AlarmPlayer(QObject *parent = nullptr);

    void StartAlarm(const QString &soundFile);
    // Harmless when nothing plays.
    void StopAlarm();

    // Started and not yet stopped: the stop-sound button shows exactly then.
    bool isRunning() const { return m_running; }
    // Made at the first start: a window that never sounds an alarm never loads the media stack.
    QMediaPlayer *player() const { return m_player; }

signals:
    void runningChanged(bool running);

private:
    QMediaPlayer *m_player = nullptr;
    QAudioOutput *m_output = nullptr;
    bool m_running = false;
};
