#pragma once

#include <QString>
#include <QStringList>

// Files that ship with the program and belong in its folder.
QStringList ShippedFileNames(); // 军号.mp3, 帮助.txt, help.txt (the help in English)

// The file that marks a folder as a program folder of its own: the build writes it beside the
// built executable; a user makes a portable copy by putting one (or a set.ini) beside the program.
QString PortableMarkerName(); // tervane.portable

// True when the executable's folder is a build tree or a portable copy: it holds the marker file
// or a set.ini. Whether the folder is writable does not count: root may write to /usr/bin.
bool IsPortableFolder(const QString &executableFolder);

// The folder that holds set.ini and data.ini: `dataDirOption` when given; else the executable's
// folder when it is a build tree or a portable copy; else the per-user data folder (an installed
// program). An absolute path; nothing is created. Needs a QCoreApplication.
QString ProgramFolderPath(const QString &dataDirOption, const QString &executableFolder);

// The same folder, created when missing.
QString ChooseProgramFolder(const QString &dataDirOption, const QString &executableFolder);

// Where a shipped file lies: next to the executable, or in ../share/tervane for an installed
// program. Empty when it is found nowhere.
QString FindShippedFile(const QString &name, const QString &executableFolder);

// Copies each shipped file that the program folder lacks into it, so the default sound path and
// the help file are found whichever folder was chosen. Returns a message per failed copy.
QStringList ProvideShippedFiles(const QString &programFolder, const QString &executableFolder);
