#include "engine/browser/process_group.h"

#include <QDir>
#include <QFile>

#include <unistd.h>

namespace {

// Fields of /proc/PID/stat after the command name, which is in parentheses and may hold blanks
// and parentheses itself: the state is the first of them, the process group the third.
QList<QByteArray> statFields(pid_t pid)
{
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray text = file.readAll();
    const qsizetype close = text.lastIndexOf(')');
    if (close < 0)
        return {};
    return text.mid(close + 2).split(' ');
}

} // namespace

QList<pid_t> ProcessGroupMembers(pid_t group)
{
    QList<pid_t> members;
    if (group <= 0)
        return members;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool number = false;
        const pid_t pid = pid_t(entry.toInt(&number));
        if (!number)
            continue;
        const QList<QByteArray> fields = statFields(pid);
        // A zombie has ended; only its parent's wait is missing.
        if (fields.size() > 2 && fields.at(0) != "Z" && fields.at(2).toInt() == group)
            members.append(pid);
    }
    return members;
}

qint64 ProcessGroupResidentBytes(pid_t group)
{
    qint64 total = 0;
    const qint64 page = sysconf(_SC_PAGESIZE);
    for (pid_t pid : ProcessGroupMembers(group)) {
        QFile rollup(QStringLiteral("/proc/%1/smaps_rollup").arg(pid));
        if (rollup.open(QIODevice::ReadOnly)) {
            bool found = false;
            for (const QByteArray &line : rollup.readAll().split('\n')) {
                if (line.startsWith("Pss:")) {
                    total += line.mid(4).trimmed().split(' ').value(0).toLongLong() * 1024;
                    found = true;
                    break;
                }
            }
            if (found)
                continue;
        }
        QFile file(QStringLiteral("/proc/%1/statm").arg(pid));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QList<QByteArray> fields = file.readAll().split(' ');
        if (fields.size() > 1)
            total += fields.at(1).toLongLong() * page;
    }
    return total;
}
