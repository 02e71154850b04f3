#pragma once

#include <QList>

#include <sys/types.h>

// The processes of one process group, read from /proc: a browser and every helper it started.
QList<pid_t> ProcessGroupMembers(pid_t group);

// The memory all of them hold together, in bytes: the sum of their proportional set sizes, so
// that pages they share (the browser's code, shared memory) count once, not once per process.
qint64 ProcessGroupResidentBytes(pid_t group);
