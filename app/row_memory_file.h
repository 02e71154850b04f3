#pragma once

#include "engine/row_conditions.h"

#include <QHash>
#include <QString>

// What each row's last successful read found, for rows that alert when something appears or
// disappears: kept in a file so that it survives a restart. The file ("rows.ini" in the program
// folder for the window, any file for the command line) has one section "rows", one key per row
// (RowMemoryKey) and RowMemoryText as its value. It is replaced whole, through a temporary file,
// each time a row's memory changes.
class RowMemoryFile
{
public:
    explicit RowMemoryFile(const QString &path);

    static QString InProgramFolder(const QString &programFolder);

    // Reads the file; a missing file is an empty memory. Returns the system's words when it
    // exists and cannot be read (then nothing is written to it either, so nothing is lost).
    QString load();

    RowMemory recall(const QString &key) const { return m_rows.value(key); }
    // Changes a row's memory and writes the file when it changed; returns the system's words
    // when it could not be written.
    QString remember(const QString &key, const RowMemory &memory);
    // Drops the rows not in `keys` (rows deleted or changed); writes the file when that changed it.
    QString keepOnly(const QList<QString> &keys);

    const QString &path() const { return m_path; }

private:
    QString save();

    QString m_path;
    QHash<QString, RowMemory> m_rows;
    bool m_unreadable = false;
};
