#pragma once

#include <QDateTime>
#include <QString>

#include <functional>

// Puts one entry on top of the log (AddLogEntry); handed to the engine by whoever owns the log.
using LogFn = std::function<void(const QString &head)>;

// The date and time as log entries show it: 2011-10-20 14:03:05; exactly midnight shows the date alone.
QString LogTimestamp(const QDateTime &when);

// One whole log entry: the head, the date and time, then two line breaks.
QString LogEntryText(const QString &head, const QDateTime &when);
