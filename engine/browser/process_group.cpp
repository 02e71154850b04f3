/*
 * Reads Linux /proc to find and measure a browser's processes. ProcessGroupMembers scans every
 * process for one group id through statFields, while ProcessTree walks down from one process
 * through its threads' children lists. ProcessResidentBytes measures one process, preferring the
 * proportional set size, and both ProcessGroupResidentBytes and LargestRenderer build on it. Each
 * call reads /proc afresh, so a process that ends meanwhile drops out or counts 0.
 */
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
    // Searching from the end skips any ')' inside the command name: for "123 (a) b) S 1 123 ..."
    // the last one is taken and mid(close + 2) leaves "S 1 123 ...", so field 0 is the state and
    // field 2 the group.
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

QList<pid_t> ProcessTree(pid_t root)
{
    QList<pid_t> tree;
    if (root <= 0)
        return tree;
    tree.append(root);
    // The list grows while it is walked, so the walk is breadth first; the contains check keeps a
    // process from being added twice.
    for (qsizetype i = 0; i < tree.size(); ++i) {
        const QString tasks = QStringLiteral("/proc/%1/task").arg(tree.at(i));
        const QStringList threads = QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        for (const QString &thread : threads) {
            // Each thread has its own children file listing the children that thread started, so
            // every thread is read.
            QFile children(tasks + u'/' + thread + QStringLiteral("/children"));
            if (!children.open(QIODevice::ReadOnly))
                continue;
            for (const QByteArray &child : children.readAll().split(' ')) {
                bool number = false;
                const pid_t pid = pid_t(child.trimmed().toInt(&number));
                if (number && pid > 0 && !tree.contains(pid))
                    tree.append(pid);
            }
        }
    }
    return tree;
}

qint64 ProcessResidentBytes(pid_t pid)
{
    QFile rollup(QStringLiteral("/proc/%1/smaps_rollup").arg(pid));
    if (rollup.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : rollup.readAll().split('\n')) {
            if (line.startsWith("Pss:"))
                return line.mid(4).trimmed().split(' ').value(0).toLongLong() * 1024;
        }
    }
    QFile file(QStringLiteral("/proc/%1/statm").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = file.readAll().split(' ');
    // Without smaps_rollup, statm's second field (resident pages) is used: 500 pages of 4096 bytes
    // give 2048000.
    return fields.size() > 1 ? fields.at(1).toLongLong() * sysconf(_SC_PAGESIZE) : 0;
}

qint64 ProcessGroupResidentBytes(pid_t group)
{
    qint64 total = 0;
    for (pid_t pid : ProcessGroupMembers(group))
        total += ProcessResidentBytes(pid);
    return total;
}

pid_t LargestRenderer(const QList<pid_t> &processes)
{
    pid_t largest = 0;
    // Starting below zero lets a renderer that reports 0 bytes still be chosen; on equal sizes the
    // first one found stays.
    qint64 most = -1;
    for (pid_t pid : processes) {
        // Chromium's helpers rewrite their command line into one text with blanks.
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (!cmdline.open(QIODevice::ReadOnly))
            continue;
        // The blanks added at both ends let " --type=renderer " match a whole argument, whether it
        // comes first, last or in the middle.
        const QByteArray arguments = ' ' + cmdline.readAll().replace('\0', ' ') + ' ';
        if (!arguments.contains(" --type=renderer "))
            continue;
        const qint64 bytes = ProcessResidentBytes(pid);
        if (bytes > most) {
            most = bytes;
            largest = pid;
        }
    }
    return largest;
}
