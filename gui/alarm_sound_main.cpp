// tervane-alarm: the alarm's player, a process of its own that the window starts, restarts and
// ends (gui/alarm_player.h). It ends by itself when its standard input closes, and the system ends
// it when the window's process goes.
#include "gui/alarm_sound.h"

#include <QCoreApplication>

#include <csignal>

int main(int argc, char *argv[])
{
    // A window that went away mid-answer must not take this process down with a signal of its own.
    std::signal(SIGPIPE, SIG_IGN);
    QCoreApplication app(argc, argv);
    AlarmSound sound;
    return app.exec();
}
