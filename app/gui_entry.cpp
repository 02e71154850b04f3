/*
 * Starts the windowed mode once a display looks reachable. Otherwise it prints the reason to
 * stderr and returns exit status 2 before any QApplication is built.
 */
#include "app/gui_entry.h"

#include <QApplication>
#include <QLabel>

#include <cstdio>

using namespace Qt::StringLiterals;

bool HaveDisplay(QString *why)
{
    // A set QT_QPA_PLATFORM counts as a display too, because the chosen platform plugin may not
    // need DISPLAY or WAYLAND_DISPLAY.
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") || !qEnvironmentVariableIsEmpty("DISPLAY")
        || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        return true;
    if (why)
        *why = u"no display found: neither DISPLAY nor WAYLAND_DISPLAY is set. Start Tervane from a "
               u"desktop session (or run it under Xvfb); the command-line words 'check' and 'text' "
               u"need no display."_s;
    return false;
}

int RunGui(int &argc, char **argv, const QString &dataDir)
{
    QString why;
    // The check comes before QApplication exists, so a missing display ends in a plain message and
    // status 2.
    if (!HaveDisplay(&why)) {
        std::fprintf(stderr, "tervane: %s\n", qUtf8Printable(why));
        return 2;
    }
    Q_UNUSED(dataDir);
    QApplication app(argc, argv);
    QLabel placeholder(u"Tervane1.6"_s);
    placeholder.show();
    return app.exec();
}
