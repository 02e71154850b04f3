#pragma once

#include <QString>

#include <sys/types.h>

// The lock that lets one browser at a time use a persistent profile. Chromium has a lock of its
// own, but a second launch on a held profile hands its address over to the first browser and
// exits, which would open a page in the user's window or end a read without a word: so no
// browser starts on the profile without this one held, and it is held until that browser ended.
//
// An flock(2) on the lock file: it goes with the holder, whether the holder ends or dies; two
// holders in one program exclude each other as two programs do. The holder's process id is
// written into the file, so that a refusal can say who holds it.
class ProfileLock
{
public:
    explicit ProfileLock(const QString &file);
    // Releases the lock when held.
    ~ProfileLock();
    ProfileLock(const ProfileLock &) = delete;
    ProfileLock &operator=(const ProfileLock &) = delete;

    enum class Outcome { Taken, Busy, Failed };
    // Takes the lock when nobody holds it; never waits. On Busy or Failed `why` says it in plain
    // English.
    Outcome tryTake(QString *why = nullptr);
    void release();
    bool isHeld() const { return m_fd >= 0; }
    QString file() const { return m_file; }

    // The process that holds the lock on `file`, as it wrote itself there; 0 when it is free or
    // unknown. Looks only: takes nothing.
    static pid_t holder(const QString &file);

private:
    QString m_file;
    int m_fd = -1;
};
