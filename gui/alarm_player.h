#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>

class QProcess;

// The alarm sound (StartAlarm, StopAlarm): the chosen file at half volume, over and over from its
// start until stopped. A missing or unplayable file plays nothing and says nothing; the alarm
// still counts as running until it is stopped.
//
// The media framework never runs on the window's thread: the sound plays in a process of its own,
// tervane-alarm (gui/alarm_sound.h), made at the first start. This side only writes a request
// line and reads answers as they come, so nothing here can wait on the framework. One request is
// on its way at a time; what is asked meanwhile is only noted, and the last wish is carried out
// once the player has answered. A player that does not answer within a bound (or ends) is ended
// and made anew, which is logged once. The player never outlives the window: it is killed when
// this object goes, and the system kills it should the whole program end without that.
class AlarmPlayer : public QObject
{
    Q_OBJECT
public:
    // What the player reported of its output when it was made.
    struct Output
    {
        float volume = 0;
        int loops = 0; // -1: without end
        bool muted = true;
    };
    // Whether the file of the last start could be played, as the player judged it.
    enum class FileState { Unknown, Playable, Unplayable };

    explicit AlarmPlayer(QObject *parent = nullptr);
    ~AlarmPlayer() override;

    void StartAlarm(const QString &soundFile);
    // Harmless when nothing plays.
    void StopAlarm();

    // Started and not yet stopped: the stop-sound button shows exactly then.
    bool isRunning() const { return m_running; }

    // As the player last reported: whether it plays, where, and which file it was last asked to
    // play from the start.
    bool isPlaying() const { return m_playing; }
    qint64 position() const { return m_position; }
    QString source() const { return m_source; }
    FileState fileState() const { return m_fileState; }
    Output output() const { return m_output; }
    // A request on its way or one still to send: the player has not caught up with what was
    // asked. Once it has, `settled` is emitted.
    bool isBusy() const;
    // The player process, 0 while there is none (none is made before the first start).
    qint64 processId() const;

    // How long the player may take to answer before it is ended and made anew.
    void setAnswerBound(int ms) { m_bound.setInterval(ms); }
    int answerBound() const { return m_bound.interval(); }

    // The player program: TERVANE_ALARM_PLAYER when set, else tervane-alarm beside the window's
    // code (the window module or the executable that holds it).
    static QString PlayerProgram();

signals:
    void runningChanged(bool running);
    void playingChanged(bool playing);
    void positionChanged(qint64 position);
    void settled();

private:
    // Sends what is wanted, when the player is free to take it.
    void settle();
    void launch();
    void request(const QByteArray &line);
    void readAnswers();
    void answer(const QByteArray &line);
    // Ends the player and forgets it; a running alarm starts again in a new one.
    void drop(const QString &problem);
    // Kills a player this object is done with, without waiting for it.
    void letGo(QProcess *process);
    void setPlaying(bool playing);

    QProcess *m_process = nullptr;
    QByteArray m_answers;        // what the player wrote, up to a line end
    bool m_ready = false;        // the player said it can take requests
    bool m_waiting = false;      // a request is on its way
    QTimer m_bound;              // the answer that is awaited must come before it runs out
    QTimer m_ping;               // asks an idle player whether it still answers
    QString m_wanted;            // the file of the last start
    bool m_running = false;
    bool m_fromTheStart = false; // a start not yet carried out: play again from the beginning
    bool m_sounding = false;     // the player was told to play and not told to stop since
    bool m_playing = false;
    qint64 m_position = 0;
    QString m_source;
    FileState m_fileState = FileState::Unknown;
    Output m_output;
    int m_failedLaunches = 0;    // players in a row that ended before they were ready
    QString m_loggedProblem;     // each problem is logged once until a player works again
};
