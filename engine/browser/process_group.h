#pragma once

#include <QList>

#include <sys/types.h>

// The processes of one process group, read from /proc: a browser and every helper it started.
QList<pid_t> ProcessGroupMembers(pid_t group);

// The memory all of them hold together, in bytes: the sum of their proportional set sizes, so
// that pages they share (the browser's code, shared memory) count once, not once per process.
qint64 ProcessGroupResidentBytes(pid_t group);

// A process and all its descendants, found from the process down (cheaper than a look at every
// process of the system, as ProcessGroupMembers takes).
QList<pid_t> ProcessTree(pid_t root);

// The memory of one process, counted the same way (its proportional set size); 0 when gone.
qint64 ProcessResidentBytes(pid_t pid);

// The renderer (one of `processes` started with --type=renderer) that holds the most memory, 0
// when there is none.
pid_t LargestRenderer(const QList<pid_t> &processes);
