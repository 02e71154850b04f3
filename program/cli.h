#pragma once

#include <QStringList>

// Command words of `tervane`; each takes the arguments after its word and returns the exit status.
// They run on a QCoreApplication and need no display.
int RunCheckCommand(const QStringList &args);
int RunTextCommand(const QStringList &args);
int RunMailCommand(const QStringList &args);
