#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

class QAudioOutput;
class QMediaPlayer;
class QSocketNotifier;

// The alarm's player inside its own process (tervane-alarm): the chosen file at half volume, over
// and over from its start, driven by requests on standard input and reporting on standard output
// (gui/alarm_protocol.h). Whatever the media framework does here, the window only waits for an
// answer it can give up on.
//
// Qt 6.4's GStreamer player deadlocks when it is stopped, sought or handed a new file while it is
// still loading one, so a start that brings a new file is answered only once loading is over, and
// the window sends nothing before that answer. The player reads the file itself, on GStreamer's
// own threads: nothing it waits for depends on this thread.
class AlarmSound : public QObject
{
    Q_OBJECT
public:
    explicit AlarmSound(QObject *parent = nullptr);

    // One request line, without its line end.
    void request(const QByteArray &line);

private:
    void readInput();
    void play(const QString &file);
    void loadingEnded();
    void say(const QByteArray &line);

    QSocketNotifier *m_input = nullptr;
    QByteArray m_buffer;
    QMediaPlayer *m_player = nullptr;
    QAudioOutput *m_output = nullptr;
    QString m_loaded;
    bool m_hasFile = false;
    bool m_loading = false; // a new file handed over; "done" once its loading has ended
};
