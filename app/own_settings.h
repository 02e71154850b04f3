#pragma once

#include "app/ini_text.h"
#include "engine/row_conditions.h"
#include "notify/push_channels.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>

// The mail account the feedback form sends through, independent of the user's own account.
struct FeedbackAccount
{
    QString smtpHost;
    QString sender;
    QString password;
    QString recipient; // the maker's feedback mailbox
};

// How hits reach the user beyond the window, the alarm and the mail.
struct NotifySettings
{
    bool desktop = true; // a desktop notification for each hit on a row with a reminder window
    PushSettings push;   // the phone and chat channels, for each hit on a row with a short message
    // A row that keeps failing is told on the desktop and through the channels, once per outage,
    // and once more when it reads again.
    bool failingRows = false;

    friend bool operator==(const NotifySettings &, const NotifySettings &) = default;
};

// What the program keeps in its own settings file beside set.ini (set.ini keeps its format): the
// maker's endpoints and the notification channels. Readable and writable by its owner alone,
// since it holds a password, tokens and keys.
struct OwnSettings
{
    QString updateServer; // base address of the update server, https; empty: no update check
    QString homePage;     // opened by "官网" and the about box
    FeedbackAccount feedback;
    QString makerMail;    // shown in the about box and the feedback form
    NotifySettings notify;
};

// The file: "tervane.ini" in the program folder.
QString OwnSettingsPath(const QString &programFolder);

OwnSettings DefaultOwnSettings();

// Reads the file; a missing file is created with the defaults, and a key the file lacks gets its
// default written in. `problems` receives what could not be read or written.
OwnSettings LoadOwnSettings(const QString &programFolder, QStringList *problems = nullptr);

// Reads the file, lets `change` edit it and writes it back, keeping what it does not touch; the
// message for the user when the file could not be read or written (it then stays as it was).
QString ChangeOwnSettings(const QString &programFolder, const std::function<void(IniText &)> &change);

// A channel's section in the file: "ntfy", "bark", "serverchan", "dingtalk", "feishu", "wecom",
// "telegram", "webhook", "apprise".
QString ChannelSection(PushChannel channel);

// The pages read through the browser, by address: the "render" section of the file, one key per
// address (percent-encoded, so that any address makes a key) with the value "1".
QSet<QString> ReadRenderAddresses(const QString &programFolder, QString *problem = nullptr);
// Writes that section to hold exactly `addresses`, every other line as it was. Returns a message
// for the user, or the empty text.
QString SaveRenderAddresses(const QString &programFolder, const QSet<QString> &addresses);
// The key an address has in that section.
QString RenderAddressKey(const QString &address);

// The rows' conditions, by address: the "conditions" section of the file, keyed as the "render"
// section is (rows with the same address share them), the value in ConditionsText's form.
QHash<QString, RowConditions> ReadRowConditions(const QString &programFolder, QString *problem = nullptr);
// Writes that section to hold exactly `conditions` (rows without conditions have no key), every
// other line as it was. Returns a message for the user, or the empty text.
QString SaveRowConditions(const QString &programFolder, const QHash<QString, RowConditions> &conditions);

// Only the notification settings of the file, read without creating or changing anything (the
// command line). `missing` tells that there is no file; `problem` receives why it cannot be read.
NotifySettings ReadNotifySettings(const QString &programFolder, bool *missing, QString *problem);

// Writes the notification settings into the file, every other line as it was. Returns a message
// for the user, or the empty text.
QString SaveNotifySettings(const QString &programFolder, const NotifySettings &settings);

// The address of `path` (beginning with "/") on the update server, or empty when no usable server
// is set: the base address must be an https address with a host.
QString UpdateServerAddress(const OwnSettings &settings, const QString &path);
