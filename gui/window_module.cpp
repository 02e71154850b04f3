// The window as a module of its own: `tervane` loads it (program/open_window.cpp) only when the
// window is to open, so that command-line runs never map Widgets, Multimedia and what they pull in.
// This entry is the module's only exported symbol.
#include "gui/window_module.h"

#include "gui/gui_entry.h"

#include <QString>

#include <cstdio>
#include <cstring>

extern "C" __attribute__((visibility("default"))) int tervane_window_main(const char *programVersion, int *argc,
                                                                          char **argv, const char *dataDirUtf8,
                                                                          const char *languageCode)
{
    if (!programVersion || std::strcmp(programVersion, TERVANE_VERSION) != 0) {
        std::fprintf(stderr, "tervane: the window module is Tervane %s's, the program is Tervane %s\n",
                     TERVANE_VERSION, programVersion ? programVersion : "?");
        return 2;
    }
    return RunGui(*argc, argv, QString::fromUtf8(dataDirUtf8 ? dataDirUtf8 : ""),
                  QString::fromUtf8(languageCode ? languageCode : ""));
}
