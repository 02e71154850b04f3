#pragma once

#include <QString>

// Opens the main window and runs until the program ends. dataDir may be empty: the program then
// chooses its folder itself. languageCode, "en" or "zh" from the command line, chooses the language
// and keeps it in tervane.ini; empty keeps the language chosen before. The caller has made sure
// there is a display (program/open_window.h).
int RunGui(int &argc, char **argv, const QString &dataDir, const QString &languageCode = {});
