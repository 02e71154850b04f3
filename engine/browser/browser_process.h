#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

#include <memory>

#include <sys/types.h>

class DevToolsConnection;
class ProfileLock;
class QProcess;
class QTemporaryDir;

// The chromium binary pages are read with: $TERVANE_CHROMIUM when set, else Debian's
// /usr/lib/chromium/chromium. The launcher script /usr/bin/chromium is passed over on purpose: it
// adds the system's extensions and Google's keys, and the browser here runs with neither.
QString ChromiumPath();
// Whether that binary is there and may be run.
bool ChromiumInstalled();
// Whether the binary is the one TERVANE_CHROMIUM names (then a missing one is the variable's fault).
bool ChromiumFromVariable();

// One headless chromium, spoken to over a pipe (no listening port: no other local user can
// drive it), with a fresh profile in a private temporary folder removed at the end. It runs in a
// process group of its own, which stop() and the destructor end whole; should this program die
// without either, the kernel kills the browser (parent-death signal), and its helpers follow it.
//
// Before start() it may be given a persistent profile instead (a login's, kept at the end) with
// the lock that lets it alone use that profile, held until the browser ended; and it may be made
// visible: a normal window on an address, for the user's own browsing.
class BrowserProcess : public QObject
{
    Q_OBJECT
public:
    explicit BrowserProcess(QObject *parent = nullptr);
    // Kills the whole group at once and removes the profile.
    ~BrowserProcess() override;

    // Runs on `folder` (made 0700 when missing, never removed) instead of a temporary profile;
    // `lock`, taken by the caller, is released once the browser ended.
    void setProfile(const QString &folder, std::unique_ptr<ProfileLock> lock);
    // A normal window, not headless, that opens `address`: images shown, sound on, the browser's
    // own interface. It stays up when its last tab closes (the DevTools still answer), so that
    // what the user's browsing left can be taken before it ends.
    void setVisible(const QString &address);
    bool isVisible() const { return m_visible; }
    // Whether it runs on a persistent profile given with setProfile().
    bool usesPersistentProfile() const { return !m_persistentProfile.isEmpty(); }

    // Starts the browser. False when it cannot (no binary, no pipe, no folder), ended() follows
    // then too. Commands may be sent at once: the pipe holds them until the browser reads.
    bool start();
    // Asks the browser to close, then ends the group (terminate, then kill) after a short grace.
    // ended() follows once no process of the group is left and the profile is gone.
    void stop();

    DevToolsConnection *connection() const { return m_connection; }
    bool isRunning() const { return m_state == State::Running; }
    // The browser's process id, which is also its process group's id; 0 before start.
    pid_t processGroup() const { return m_pid; }
    QString profileFolder() const;

    // How long stop() waits for the browser's own close before it terminates, then kills, the group.
    static constexpr int CloseGraceMs = 300;
    static constexpr int ProfileCloseGraceMs = 5000;
    static constexpr int KillGraceMs = 1000;

signals:
    // The browser is gone: stopped, failed to start, crashed, or closed its pipe. `expected` after
    // stop(). Emitted once.
    void ended(bool expected);

private:
    enum class State { Idle, Running, Stopping, Ended };
    void leaderFinished();
    void killGroup(int signal);
    void awaitGroupGone();
    void end();

    State m_state = State::Idle;
    QProcess *m_process = nullptr;
    DevToolsConnection *m_connection = nullptr;
    std::unique_ptr<QTemporaryDir> m_profile;
    QString m_persistentProfile;
    std::unique_ptr<ProfileLock> m_lock;
    bool m_visible = false;
    QString m_address;
    pid_t m_pid = 0;
    bool m_expected = false;
    QTimer m_terminate;
    QTimer m_kill;
    QTimer m_groupPoll;
    int m_groupPolls = 0;
};
