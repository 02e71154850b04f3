#pragma once

#include <QObject>
#include <QString>

#include <memory>

class QAudioOutput;
class QFile;
class QMediaPlayer;

// The alarm sound (StartAlarm, StopAlarm): the chosen file at half volume, over and over from its
// start until stopped. A missing or unplayable file plays nothing and says nothing; the alarm
// still counts as running until it is stopped.
//
// Qt 6.4's GStreamer player can deadlock when it is stopped, sought or handed a new file while
// it is still loading one: its flushing seek on this thread holds the output's state lock and
// waits for the decoder's thread, which is linking that output in its pad-added callback and
// waits for the same lock. So the player reads the file from a QFile that this thread feeds
// (nothing is decoded while a new file is being handed over), and while it loads the alarm only
// notes what is wanted; it plays, stops or takes another file once loading is over.
class AlarmPlayer : public QObject
{
    Q_OBJECT
public:
    explicit AlarmPlayer(QObject *parent = nullptr);
    ~AlarmPlayer() override;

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
    // Brings the player to what is wanted, unless it is loading a file (then again once loaded).
    void settle();
    void load(const QString &soundFile);

    QMediaPlayer *m_player = nullptr;
    QAudioOutput *m_output = nullptr;
    std::unique_ptr<QFile> m_file; // what the player reads; it outlives the player
    QString m_wanted;              // the file of the last start
    QString m_loaded;              // the file handed to the player
    bool m_running = false;
    bool m_fromTheStart = false;   // a start not yet carried out: play again from the beginning
};
