#pragma once

#include <QString>
#include <QStringList>

// Where the program keeps its two files, and their creation on a first start.
class ProgramFiles
{
public:
    explicit ProgramFiles(const QString &folder);

    QString folder() const { return m_folder; }
    QString settingsPath() const; // set.ini: settings and watch list; holds the mail password
    QString logPath() const;      // data.ini: the log

    // A missing set.ini gets the default lines, a missing data.ini is created empty; an existing
    // file is never touched. Returns a message per file that could not be created.
    QStringList CreateMissingFiles() const;

    // set.ini is readable and writable by its owner alone, since it holds the mail password.
    QString writeSettings(const QString &text) const;
    // The log in pieces, written one after the other.
    QString writeLog(const QList<QStringView> &pieces) const;

private:
    QString m_folder;
};
