#pragma once

#include "engine/log_text.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

// The log: newest entry on top. Entries are kept apart from the text loaded at start-up so that
// putting one on top costs only the entry itself, however long the log has grown.
class LogStore : public QObject
{
    Q_OBJECT
public:
    using Clock = std::function<QDateTime()>;

    explicit LogStore(QObject *parent = nullptr);

    void setClock(Clock clock) { m_clock = std::move(clock); }
    // The date and time entries get now.
    QDateTime now() const { return m_clock ? m_clock() : QDateTime::currentDateTime(); }

    // The head, the current date and time, CR LF, CR LF, then the previous text.
    void AddLogEntry(const QString &head);

    // The text AddLogEntry would put on top now, without putting it there.
    QString entryText(const QString &head) const;

    // The whole log as one text, newest first.
    QString text() const;
    // The same text in pieces, newest first, without joining them: valid while the log is
    // unchanged.
    QList<QStringView> pieces() const;
    // Replaces the whole log (loading the log file, or text the user edited).
    void setText(const QString &text);
    void clear() { setText(QString()); }
    bool isEmpty() const { return m_base.isEmpty() && m_entries.isEmpty(); }
    qsizetype entryCount() const { return m_entries.size(); }

signals:
    // The text of one new entry, to be shown above everything else.
    void entryAdded(const QString &entryText);
    // The whole text changed.
    void textReset();

private:
    Clock m_clock;
    QString m_base;          // text loaded or set as a whole
    QStringList m_entries;   // entries added since, oldest first
};
