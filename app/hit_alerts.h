#pragma once

#include "notify/mail_sender.h"

#include <QObject>
#include <QString>

#include <functional>

class MailOutbox;
class MonitorControl;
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

// The subject and body of the short-message mail for a hit.
QString HitMailSubject(); // "Tervane提醒你"
QString HitMailBody(const QString &url, const QString &found);

// Sets off a hit's alerts for the monitoring control, in their order: the reminder window, the
// alarm, the short-message mail under the send-once rule. The mail uses the working copy of the
// settings as it stands; the pass waits for it.
class HitAlerts : public QObject
{
    Q_OBJECT
public:
    // The hit's mail goes out through `outbox`, so that it outlives these alerts; without one
    // it belongs to them.
    HitAlerts(MonitorControl *monitor, HitAlertHooks hooks, MailOutbox *outbox = nullptr, QObject *parent = nullptr);

    void setMailOptions(const MailOptions &options) { m_mailOptions = options; }

    // The alerts of one hit; returns the mail on its way, or nullptr when none was sent.
    PendingMail *alert(const PassHit &hit);

private:
    MonitorControl *m_monitor;
    MailOutbox *m_outbox;
    HitAlertHooks m_hooks;
    MailOptions m_mailOptions;
};
