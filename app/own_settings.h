#pragma once

#include <QString>
#include <QStringList>

// The mail account the feedback form sends through, independent of the user's own account.
struct FeedbackAccount
{
    QString smtpHost;
    QString sender;
    QString password;
    QString recipient; // the maker's feedback mailbox
};

// What the program keeps in its own settings file beside set.ini (set.ini keeps its format): the
// maker's endpoints. Readable and writable by its owner alone, since it holds a password.
struct OwnSettings
{
    QString updateServer; // base address of the update server, https; empty: no update check
    QString homePage;     // opened by "官网" and the about box
    FeedbackAccount feedback;
    QString makerMail;    // shown in the about box and the feedback form
};

// The file: "tervane.ini" in the program folder.
QString OwnSettingsPath(const QString &programFolder);

OwnSettings DefaultOwnSettings();

// Reads the file; a missing file is created with the defaults, and a key the file lacks gets its
// default written in. `problems` receives what could not be read or written.
OwnSettings LoadOwnSettings(const QString &programFolder, QStringList *problems = nullptr);

// The address of `path` (beginning with "/") on the update server, or empty when no usable server
// is set: the base address must be an https address with a host.
QString UpdateServerAddress(const OwnSettings &settings, const QString &path);
