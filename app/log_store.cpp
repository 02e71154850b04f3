/*
 * Keeps the log as a base text plus the entries added since, shown newest first. AddLogEntry
 * appends and signals only the new entry; text and pieces put the entries in reverse before the
 * base; setText replaces both and signals a reset.
 */
#include "app/log_store.h"

#include <algorithm>

LogStore::LogStore(QObject *parent)
    : QObject(parent)
    , m_clock([] { return QDateTime::currentDateTime(); })
{
}

QString LogStore::entryText(const QString &head) const
{
    return LogEntryText(head, m_clock());
}

void LogStore::AddLogEntry(const QString &head)
{
    m_entries.append(entryText(head));
    emit entryAdded(m_entries.constLast());
}

QList<QStringView> LogStore::pieces() const
{
    QList<QStringView> all;
    all.reserve(m_entries.size() + 1);
    // Entries are kept oldest first, so walking them backwards puts the newest on top; each view
    // points into this store's strings.
    for (auto it = m_entries.crbegin(); it != m_entries.crend(); ++it)
        all.append(*it);
    all.append(m_base);
    return all;
}

QString LogStore::text() const
{
    if (m_entries.isEmpty())
        return m_base; // shared, not copied

    // The exact final length is summed first so the joined text is allocated once.
    qsizetype size = m_base.size();
    for (const QString &entry : m_entries)
        size += entry.size();
    QString all;
    all.reserve(size);
    for (auto it = m_entries.crbegin(); it != m_entries.crend(); ++it)
        all += *it;
    all += m_base;
    return all;
}

void LogStore::setText(const QString &text)
{
    m_base = text;
    m_entries.clear();
    emit textReset();
}
