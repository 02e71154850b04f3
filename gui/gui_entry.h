#pragma once

#include <QString>

// Opens the main window and runs until the program ends. dataDir may be empty: the program then
// chooses its folder itself.
int RunGui(int &argc, char **argv, const QString &dataDir);

// Whether a window can be shown at all; when not, a plain explanation for the user.
bool HaveDisplay(QString *why);
