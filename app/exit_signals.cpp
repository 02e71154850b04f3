/*
 * Turns SIGTERM, SIGINT and SIGHUP into Qt signals through a self-pipe. The handler writes each
 * signal's number as one byte into a file-scope pipe. A QSocketNotifier on the pipe's read end
 * drains it on the event loop and emits exitRequested once per byte. The pipe is made on the first
 * install and kept open, so bytes written before any watcher exists are read later.
 */
#include "app/exit_signals.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

int pipeEnds[2] = {-1, -1};
constexpr int watchedSignals[] = {SIGTERM, SIGINT, SIGHUP};

void onSignal(int number)
{
    // Only async-signal-safe work here: one byte into the pipe.
    const int savedErrno = errno;
    const char byte = static_cast<char>(number);
    // The write end is non-blocking: if the pipe is full, this byte is lost, but the handler never
    // waits.
    [[maybe_unused]] const ssize_t written = ::write(pipeEnds[1], &byte, 1);
    // write may change errno, and restoring it leaves the interrupted code's errno as it was.
    errno = savedErrno;
}

} // namespace

// Returns false only when the pipe cannot be made.
bool ExitSignalWatcher::InstallHandlers()
{
    // The pipe is made once; the handlers come back after RestoreDefaultActions.
    if (pipeEnds[0] < 0 && ::pipe2(pipeEnds, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESTART makes system calls interrupted by these signals resume instead of failing with
    // EINTR.
    action.sa_flags = SA_RESTART;
    for (int number : watchedSignals)
        ::sigaction(number, &action, nullptr);
    return true;
}

void ExitSignalWatcher::RestoreDefaultActions()
{
    // The pipe stays open, so bytes already written are still read by readPipe.
    for (int number : watchedSignals)
        ::signal(number, SIG_DFL);
}

ExitSignalWatcher::ExitSignalWatcher(QObject *parent)
    : QObject(parent)
{
    // Without a pipe no notifier is made, and exitRequested is never emitted.
    if (!InstallHandlers())
        return;
    m_notifier = new QSocketNotifier(pipeEnds[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &ExitSignalWatcher::readPipe);
}

ExitSignalWatcher::~ExitSignalWatcher() = default;

void ExitSignalWatcher::readPipe()
{
    char bytes[16];
    ssize_t count = 0;
    // The read end is non-blocking, so the loop stops once the pipe is drained instead of stalling
    // the event loop.
    while ((count = ::read(pipeEnds[0], bytes, sizeof bytes)) > 0) {
        for (ssize_t i = 0; i < count; ++i)
            emit exitRequested(bytes[i]);
    }
}
