/*
 * Formats log timestamps, showing only the date when the time is exactly midnight, and builds a
 * log entry: head, timestamp, and two CRLF breaks.
 */
#include "engine/log_text.h"

using namespace Qt::StringLiterals;

QString LogTimestamp(const QDateTime &when)
{
    const QTime time = when.time();
    // Milliseconds are not checked, so 00:00:00.500 also shows the date alone.
    if (time.hour() == 0 && time.minute() == 0 && time.second() == 0)
        return when.toString(u"yyyy-MM-dd"_s);
    return when.toString(u"yyyy-MM-dd HH:mm:ss"_s);
}

QString LogEntryText(const QString &head, const QDateTime &when)
{
    return head + LogTimestamp(when) + u"\r\n\r\n"_s;
}
