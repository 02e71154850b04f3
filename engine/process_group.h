#pragma once

#include <QList>

#include <sys/types.h>

// The processes of one process group, read from /proc: a browser and every helper it started.
QList<pid_t> ProcessGroupMembers(pid_t group);

// The resident memory of all of them together, in bytes.
qint64 ProcessGroupResidentBytes(pid_t group);
