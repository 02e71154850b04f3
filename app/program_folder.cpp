#include "app/program_folder.h"

#include "app/user_texts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

QStringList ShippedFileNames()
{
    return {u"军号.mp3"_s, u"帮助.txt"_s, u"help.txt"_s};
}

QString PortableMarkerName()
{
    return u"tervane.portable"_s;
}

bool IsPortableFolder(const QString &executableFolder)
{
    const QDir exe(executableFolder);
    return QFileInfo::exists(exe.filePath(PortableMarkerName()))
        || QFileInfo(exe.filePath(u"set.ini"_s)).isFile();
}

QString ProgramFolderPath(const QString &dataDirOption, const QString &executableFolder)
{
    QString folder;
    if (!dataDirOption.isEmpty()) {
        folder = dataDirOption;
    } else if (IsPortableFolder(executableFolder)) {
        folder = executableFolder;
    } else {
        // Installed: /usr/bin is no place for a user's settings, even for root who may write there.
        folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    }
    return QFileInfo(folder).absoluteFilePath();
}

QString ChooseProgramFolder(const QString &dataDirOption, const QString &executableFolder)
{
    const QString folder = ProgramFolderPath(dataDirOption, executableFolder);
    // A folder that cannot be made shows up as files that cannot be created, with the reason.
    QDir().mkpath(folder);
    return folder;
}

QString FindShippedFile(const QString &name, const QString &executableFolder)
{
    const QDir exe(executableFolder);
    for (const QString &candidate : {exe.filePath(name), exe.filePath(u"../share/tervane/"_s + name)}) {
        if (QFileInfo(candidate).isFile())
            return QDir::cleanPath(candidate);
    }
    return {};
}

QStringList ProvideShippedFiles(const QString &programFolder, const QString &executableFolder)
{
    QStringList problems;
    for (const QString &name : ShippedFileNames()) {
        const QString target = QDir(programFolder).filePath(name);
        if (QFileInfo::exists(target))
            continue;
        const QString source = FindShippedFile(name, executableFolder);
        if (source.isEmpty())
            continue; // a build without the file; the program works without it
        QFile file(source);
        if (!file.copy(target))
            problems.append(CopyFailedText(source, target, file.errorString()));
    }
    return problems;
}
