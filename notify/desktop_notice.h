#pragma once

#include <QByteArray>
#include <QString>

// One notification as the desktop shows it.
struct DesktopNotice
{
    QString summary;
    QString body;        // plain text
    QString openAddress; // the default action opens it; only http and https addresses get one
    QString actionLabel; // the words of that action, where the desktop shows them
};

// A picture for the notification, as the desktop's notification service takes it (RGBA bytes).
struct NoticeImage
{
    int width = 0;
    int height = 0;
    int rowStride = 0;
    QByteArray rgba;
};
