#include "app/hit_alerts.h"

#include "app/monitor_control.h"
#include "app/user_texts.h"
#include "notify/mail_outbox.h"
#include "notify/push_outbox.h"
#include "engine/monitor_pass.h"
#include "engine/watch_list.h"

using namespace Qt::StringLiterals;

QString AddressWithoutLogin(const QString &url)
{
    const QUrl parsed(url);
    if (!parsed.isValid() || parsed.userInfo().isEmpty())
        return url;
    return parsed.adjusted(QUrl::RemoveUserInfo).toString();
}

QString HitContextLines(const HitContexts &contexts)
{
    QStringList lines;
    for (const KeywordContext &context : contexts) {
        if (!context.words.isEmpty() && !lines.contains(context.words))
            lines.append(context.words);
    }
    return lines.join(u'\n');
}

DesktopNotice HitDesktopNotice(const QString &url, const QString &found, const HitContexts &contexts)
{
    const QString lines = HitContextLines(contexts);
    return {HitNoticeSummary(found), lines.isEmpty() ? url : url + u'\n' + lines, url, OpenPageActionText()};
}

PushMessage HitPushMessage(const QString &url, const QString &found, const HitContexts &contexts, const QDateTime &time)
{
    // The message leaves the machine: a user name and password in the address stay here.
    const QString address = AddressWithoutLogin(url);
    const DesktopNotice notice = HitDesktopNotice(address, found, contexts);
    PushMessage message;
    message.title = notice.summary;
    message.body = notice.body;
    message.keywords = found.endsWith(u' ') ? found.chopped(1) : found;
    message.url = address;
    message.context = HitContextLines(contexts);
    message.time = time;
    return message;
}

HitAlerts::HitAlerts(MonitorControl *monitor, HitAlertHooks hooks, MailOutbox *outbox, QObject *parent)
    : QObject(parent)
    , m_monitor(monitor)
    , m_outbox(outbox)
    , m_hooks(std::move(hooks))
{
    monitor->setAlerts([this](const PassHit &hit, AlertsDone done) {
        PendingMail *mail = alert(hit);
        if (!mail) {
            done();
            return;
        }
        // However the mail ends, the pass goes on once it is gone, even when these alerts went
        // first (the pass's own guard keeps a late call harmless).
        connect(mail, &QObject::destroyed, m_monitor, [done = std::move(done)] { done(); });
    });
}

PendingMail *HitAlerts::alert(const PassHit &hit)
{
    const Settings &settings = m_monitor->settings();
    const NotifySettings channels = m_channels.settings ? m_channels.settings() : NotifySettings();
    if (IsFlagSet(hit.popup)) {
        if (m_hooks.showReminder)
            m_hooks.showReminder(hit.url, hit.found, hit.position);
        if (channels.desktop && m_channels.showOnDesktop)
            m_channels.showOnDesktop(HitDesktopNotice(hit.url, hit.found, hit.contexts));
    }
    if (IsFlagSet(hit.sound) && m_hooks.startAlarm)
        m_hooks.startAlarm(settings.soundFile);
    if (!IsFlagSet(hit.sms))
        return nullptr;

    // SmsCount only has to tell whether a mail went out since the start: it stops at 2, so that
    // it never overflows and a count of 1 still means "this hit sends".
    qint16 count = m_monitor->SmsCount();
    if (count < 2)
        ++count;
    m_monitor->setSmsCount(count);
    PendingMail *mail = nullptr;
    if (count == 1) {
        const MailSettings &account = settings.mail;
        const MailMessage message{account.smtpHost, account.sender,  account.password,
                                  account.recipient, HitMailSubject(), HitMailBody(AddressWithoutLogin(hit.url), hit.found)};
        mail = m_outbox ? m_outbox->send(message, m_mailOptions) : SendMail(message, this, m_mailOptions);
        if (m_hooks.mailFinished)
            connect(mail, &PendingMail::finished, this, m_hooks.mailFinished);
        // The phone hears of it through every channel too; nothing waits for the push.
        if (m_channels.push)
            m_channels.push->post(channels.push, HitPushMessage(hit.url, hit.found, hit.contexts, QDateTime::currentDateTime()));
    }
    // A failed mail counts all the same: the count was raised before the send.
    if (!(m_hooks.sendOnce && m_hooks.sendOnce()))
        m_monitor->setSmsCount(0);
    return mail;
}
