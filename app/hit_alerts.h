#pragma once

#include "app/own_settings.h"
#include "app/user_texts.h" // HitMailSubject, HitMailBody
#include "engine/keyword_scan.h"
#include "notify/desktop_notice.h"
#include "notify/mail_sender.h"
#include "notify/push_channels.h"

#include <QDateTime>
#include <QObject>
#include <QString>

#include <functional>

class MailOutbox;
class MonitorControl;
class PushOutbox;
struct PassHit;

// What the alerts reach outside the core: the reminder window, the alarm player, the send-once
// box and the report of a mail's outcome to the user.
struct HitAlertHooks
{
    std::function<void(const QString &url, const QString &found, int position)> showReminder; // ShowReminder
    std::function<void(const QString &soundFile)> startAlarm;                                // StartAlarm
    std::function<bool()> sendOnce; // the send-once box, read at each short-message hit
    std::function<void(bool sent, const QString &reason)> mailFinished;
};

// Beyond the window: the desktop notification of a hit on a row with a reminder window, and the
// push of a hit on a row with a short message, under the same send-once rule as the mail.
struct HitChannels
{
    std::function<void(const DesktopNotice &)> showOnDesktop; // the desktop's notification service
    PushOutbox *push = nullptr;
    std::function<NotifySettings()> settings;   // read at each hit
};

// The address without the user name and password it may hold, for what leaves the machine.
QString AddressWithoutLogin(const QString &url);
// The words around a hit, one line per keyword (the same words once).
QString HitContextLines(const HitContexts &contexts);
// "发现关键词：" and the found keywords; the address, then the words around the hit.
DesktopNotice HitDesktopNotice(const QString &url, const QString &found, const HitContexts &contexts);
PushMessage HitPushMessage(const QString &url, const QString &found, const HitContexts &contexts, const QDateTime &time);

// Sets off a hit's alerts for the monitoring control, in their order: the reminder window and the
// desktop notification, the alarm, the short-message mail and the push under the send-once rule.
// The mail uses the working copy of the settings as it stands; the pass waits for it, and for
// nothing else.
class HitAlerts : public QObject
{
    Q_OBJECT
public:
    // The hit's mail goes out through `outbox`, so that it outlives these alerts; without one
    // it belongs to them.
    HitAlerts(MonitorControl *monitor, HitAlertHooks hooks, MailOutbox *outbox = nullptr, QObject *parent = nullptr);

    void setMailOptions(const MailOptions &options) { m_mailOptions = options; }
    void setChannels(const HitChannels &channels) { m_channels = channels; }

    // The alerts of one hit; returns the mail on its way, or nullptr when none was sent.
    PendingMail *alert(const PassHit &hit);

private:
    MonitorControl *m_monitor;
    MailOutbox *m_outbox;
    HitAlertHooks m_hooks;
    MailOptions m_mailOptions;
    HitChannels m_channels;
};
