#pragma once

#include <QString>

// Opens the main window and runs until the program ends. dataDir may be empty: the program then
// chooses its folder itself. The caller has made sure there is a display (program/open_window.h).
int RunGui(int &argc, char **argv, const QString &dataDir);
