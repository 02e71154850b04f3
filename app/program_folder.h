#pragma once

#include <QString>
#include <QStringList>

// Files that ship with the program and belong in its folder.
QStringList ShippedFileNames(); // 军号.mp3, 帮助.txt

// The folder that holds set.ini and data.ini: `dataDirOption` when given; else the executable's
// folder when it is writable (a build tree or a portable install); else the per-user data folder
// (a system-wide install). The folder is created when missing. Needs a QCoreApplication.
QString ChooseProgramFolder(const QString &dataDirOption, const QString &executableFolder);

// Where a shipped file lies: next to the executable, or in ../share/tervane for an installed
// program. Empty when it is found nowhere.
QString FindShippedFile(const QString &name, const QString &executableFolder);

// Copies each shipped file that the program folder lacks into it, so the default sound path and
// the help file are found whichever folder was chosen. Returns a message per failed copy.
QStringList ProvideShippedFiles(const QString &programFolder, const QString &executableFolder);
