#pragma once

#include <QLockFile>
#include <QObject>
#include <QString>

#include <functional>

class QLocalServer;

// How long a later start waits for the program that holds the lock.
struct StartPatience
{
    // Until it listens: it takes the lock first and listens right after.
    int listenMs = 3000;
    // Until it answers: it listens at once but answers only once its files are loaded and its
    // window is up, which a large log or a slow disk can make take a while. Waiting ends early
    // when it goes away.
    int answerMs = 120000;
    // Until it has ended, when it answers that it is ending: it waits for its mails and pushes,
    // and for the windows the user left open.
    int endMs = 120000;
};

// One program per program folder: the first start holds a lock file in the folder and listens
// on a local socket; a later start on the same folder asks it to come to the front instead of
// opening a second window that would watch the same pages and overwrite the same files. A lock
// left behind by a run that crashed is taken over.
//
// The socket lies in a folder of the user's alone, and each end checks that the other runs as
// the same user: another user can neither answer a later start in the program's place nor
// bring its window up.
class SingleInstance : public QObject
{
    Q_OBJECT
public:
    enum class Claim {
        Held,       // this program is the one on the folder
        HeldByOther,// another running program holds the folder
        NoLock,     // the lock file could not be made (for example a read-only folder)
    };

    // What became of a later start's request.
    enum class Answer {
        Shown,      // the running program showed its window
        Unreachable,// nothing of this user's listens for the folder
        NotOwnUser, // the socket's folder or the program listening there is another user's
        NoAnswer,   // the request was taken but not answered
        Ending,     // the running program is ending: its window does not come back
    };

    explicit SingleInstance(const QString &programFolder, QObject *parent = nullptr);
    ~SingleInstance() override;

    // Takes the lock, waiting up to `waitMs` for it, and, when it is held, listens for later starts.
    Claim claim(int waitMs = 0);
    bool isListening() const;
    // Why a program that holds the lock does not listen; empty while it listens.
    QString listenProblem() const { return m_listenProblem; }
    // The program's end has begun: later starts are told so, and wait for the lock, instead of
    // bringing back a window whose session is over.
    void setEnding() { m_ending = true; }
    bool isEnding() const { return m_ending; }

    // For a later start: asks the program on `programFolder` to show its window. `why` receives
    // the reason when the answer is not Shown. `stillStarting` is called once when the program
    // took the request but has not answered within a second: it is still starting.
    static Answer AskRunningProgramToShow(const QString &programFolder, QString *why = nullptr,
                                          const StartPatience &patience = {},
                                          const std::function<void()> &stillStarting = {});

    static QString LockFilePath(const QString &programFolder); // folder + "/tervane.lock"

    // The socket lies in $XDG_RUNTIME_DIR when that is set and exists, else in "tervane-<uid>" of
    // the temporary folder, which the first start makes with mode 0700. Either must be a folder
    // owned by this user that nobody else may enter, or no socket is made there nor believed.
    // This is the socket's name in that folder: one per user and program folder, however the
    // folder is spelled.
    static QString SocketFileName(const QString &programFolder);

signals:
    // A later start on the same folder asked for the window.
    void showRequested();

private:
    void serveConnection();

    QString m_folder;
    QLockFile m_lock;
    QLocalServer *m_server = nullptr;
    QString m_listenProblem;
    bool m_ending = false;
};
