#pragma once

#include <QString>
#include <QUrl>

#include <functional>

class QWidget;

// Hands things to the desktop: each path or address goes to the desktop's opener as one
// argument, never through a shell. What the desktop cannot open is left at that; the program
// goes on.

// "帮助": 帮助.txt of the program folder in the desktop's text viewer, or "帮助文件不存在！".
void OpenHelpFile(QWidget *parent, const QString &programFolder);
QString HelpFilePath(const QString &programFolder); // folder + "/帮助.txt", or "/help.txt" in English

// A web address (http or https only, with a host) in the default browser, read leniently as a
// browser's address bar reads it and handed over percent-encoded. False when it was not handed over.
bool OpenWebAddress(const QString &address);

// The program folder in the file manager.
bool ShowFolder(const QString &folder);

// Tests see what would be handed to the desktop instead of the desktop opening it. The opener
// answers whether it took the address.
using DesktopOpener = std::function<bool(const QUrl &url)>;
void SetDesktopOpener(DesktopOpener opener);
