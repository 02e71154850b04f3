#pragma once

#include <QLockFile>
#include <QObject>
#include <QString>

class QLocalServer;

// One program per program folder: the first start holds a lock file in the folder and listens
// on a local socket; a later start on the same folder asks it to come to the front instead of
// opening a second window that would watch the same pages and overwrite the same files. A lock
// left behind by a run that crashed is taken over.
class SingleInstance : public QObject
{
    Q_OBJECT
public:
    enum class Claim {
        Held,       // this program is the one on the folder
        HeldByOther,// another running program holds the folder
        NoLock,     // the lock file could not be made (for example a read-only folder)
    };

    explicit SingleInstance(const QString &programFolder, QObject *parent = nullptr);
    ~SingleInstance() override;

    // Takes the lock and, when it is held, listens for later starts.
    Claim claim();
    bool isListening() const;

    // For a later start: asks the program on `programFolder` to show its window. True when it
    // answered within `waitMs`.
    static bool AskRunningProgramToShow(const QString &programFolder, int waitMs = 3000);

    static QString LockFilePath(const QString &programFolder); // folder + "/tervane.lock"
    static QString SocketName(const QString &programFolder);

signals:
    // A later start on the same folder asked for the window.
    void showRequested();

private:
    void serveConnection();

    QString m_folder;
    QLockFile m_lock;
    QLocalServer *m_server = nullptr;
};
