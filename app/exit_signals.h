#pragma once

#include <QObject>

class QSocketNotifier;

// Turns SIGTERM, SIGINT and SIGHUP into a signal on the event loop, so the program can log its
// exit and save its files. The handler itself only writes the signal number into a pipe.
class ExitSignalWatcher : public QObject
{
    Q_OBJECT
public:
    // Installs the handlers; call it as early as possible so that no signal finds the default
    // action (which ends the program without saving). Signals that arrive before a watcher
    // exists wait in the pipe. Installs them again after RestoreDefaultActions.
    static bool InstallHandlers();
    // Gives the signals their default action back: once the exit is under way, a second signal
    // ends the program at once, should saving hang on a stuck disk.
    static void RestoreDefaultActions();

    // Needs a QCoreApplication. Installs the handlers when that has not happened yet.
    explicit ExitSignalWatcher(QObject *parent = nullptr);
    ~ExitSignalWatcher() override;

signals:
    void exitRequested(int signalNumber);

private:
    void readPipe();

    QSocketNotifier *m_notifier = nullptr;
};
