#pragma once

#include <QString>

// Whether a window can be shown at all; when not, a plain explanation for the user.
bool HaveDisplay(QString *why);

// Opens the window: loads the window module (beside the executable in a build tree or a
// portable copy, else in the installed library folder) and runs it until the program ends.
// Without a display, or when the module is missing or cannot be loaded, says why on stderr and
// returns 2. Otherwise returns the window's exit status.
int OpenWindow(int &argc, char **argv, const QString &dataDir, const QString &languageCode = {});
