/*
 * Resolves the two file paths inside the program folder and writes both files through
 * WriteTextFile. CreateMissingFiles fills in only the files that do not exist yet, using the same
 * two writers that the session uses when it saves.
 */
#include "app/program_files.h"

#include "app/settings.h"
#include "app/text_file.h"

#include <QDir>
#include <QFileInfo>

using namespace Qt::StringLiterals;

ProgramFiles::ProgramFiles(const QString &folder)
    : m_folder(folder)
{
}

QString ProgramFiles::settingsPath() const
{
    return QDir(m_folder).filePath(u"set.ini"_s);
}

QString ProgramFiles::logPath() const
{
    return QDir(m_folder).filePath(u"data.ini"_s);
}

QStringList ProgramFiles::CreateMissingFiles() const
{
    QStringList problems;
    // exists() follows links; a file that exists but cannot be read is left for the reader to
    // report, never replaced.
    if (!QFileInfo::exists(settingsPath())) {
        const QString problem = writeSettings(JoinLinesCrLf(DefaultSettingsLines(m_folder)));
        if (!problem.isEmpty())
            problems.append(problem);
    }
    if (!QFileInfo::exists(logPath())) {
        // An empty list of pieces creates data.ini with no text in it.
        const QString problem = writeLog({});
        if (!problem.isEmpty())
            problems.append(problem);
    }
    return problems;
}

QString ProgramFiles::writeSettings(const QString &text) const
{
    // The flag is true here and false for the log; it is the only difference between the two
    // writers.
    return WriteTextFile(settingsPath(), text, true);
}

QString ProgramFiles::writeLog(const QList<QStringView> &pieces) const
{
    return WriteTextFile(logPath(), pieces, false);
}
