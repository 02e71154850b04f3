#include "gui/window_alerts.h"

#include "app/hit_alerts.h"
#include "app/monitor_control.h"
#include "app/program_session.h"
#include "app/user_texts.h"
#include "gui/alarm_player.h"
#include "gui/desktop_open.h"
#include "gui/main_window_layout.h"
#include "gui/message_box.h"
#include "gui/program_icon.h"
#include "gui/reminder_window.h"
#include "notify/desktop_notifier.h"
#include "notify/mail_outbox.h"

#include <QCheckBox>
#include <QImage>
#include <QPushButton>

using namespace Qt::StringLiterals;

namespace {

// The program's picture for desktops whose icon theme does not know the program (a build tree).
NoticeImage noticeImage()
{
    const QImage image = ProgramPicture(64).toImage().convertToFormat(QImage::Format_RGBA8888);
    return {image.width(), image.height(), int(image.bytesPerLine()),
            QByteArray(reinterpret_cast<const char *>(image.constBits()), image.sizeInBytes())};
}

} // namespace

WindowAlerts::WindowAlerts(QWidget *window, const MainWindowUi &ui, ProgramSession *session)
    : QObject(window)
    , m_window(window)
    , m_stopSound(ui.stopSound)
    , m_sendOnce(ui.sendOnce)
    , m_session(session)
    , m_alarm(new AlarmPlayer(this))
{
    connect(m_alarm, &AlarmPlayer::runningChanged, m_stopSound, &QWidget::setVisible);
    connect(m_stopSound, &QPushButton::clicked, this, &WindowAlerts::StopAlarm);
    connect(ui.test, &QPushButton::clicked, this, &WindowAlerts::SendTestMail);
    connect(session->monitor(), &MonitorControl::alarmStopRequested, this, &WindowAlerts::StopAlarm);

    HitAlertHooks hooks;
    hooks.showReminder = [this](const QString &url, const QString &found, int position) {
        ShowReminder(m_window, url, found, position);
    };
    hooks.startAlarm = [this](const QString &file) { m_alarm->StartAlarm(file); };
    hooks.sendOnce = [this] { return m_sendOnce && m_sendOnce->isChecked(); };
    hooks.mailFinished = [this](bool sent, const QString &) { reportMail(sent); };
    m_hitAlerts = new HitAlerts(session->monitor(), hooks, session->outbox(), this);
    HitChannels channels = session->hitChannels();
    channels.showOnDesktop = [this](const DesktopNotice &notice) { desktopNotifier()->show(notice); };
    m_hitAlerts->setChannels(channels);
    connect(session, &ProgramSession::outageNotice, this, [this](const DesktopNotice &notice) { desktopNotifier()->show(notice); });
}

DesktopNotifier *WindowAlerts::desktopNotifier()
{
    if (!m_desktop) {
        m_desktop = new DesktopNotifier(this);
        m_desktop->setIcon(u"org.kestrio.Tervane"_s, noticeImage());
        m_desktop->setDesktopEntry(u"org.kestrio.Tervane"_s);
        // Its action opens the page, as the reminder window's button does.
        connect(m_desktop, &DesktopNotifier::openRequested, this, [](const QString &address) { OpenWebAddress(address); });
    }
    return m_desktop;
}

WindowAlerts::~WindowAlerts()
{
    // The monitoring control may outlive the window: it must not call alerts that are gone.
    m_session->monitor()->setAlerts({});
}

void WindowAlerts::setMailOptions(const MailOptions &options)
{
    m_mailOptions = options;
    m_hitAlerts->setMailOptions(options);
}

void WindowAlerts::StopAlarm()
{
    m_alarm->StopAlarm();
    if (m_stopSound)
        m_stopSound->hide();
}

void WindowAlerts::SendTestMail()
{
    // The new account stays in force for later hits, whether monitoring runs or not.
    MailSettings &mail = m_session->monitor()->settings().mail;
    mail = MailSettingsFromFields(m_session->fields());
    PendingMail *pending = m_session->outbox()->send(
        {mail.smtpHost, mail.sender, mail.password, mail.recipient, HitMailSubject(), TestMailBody()}, m_mailOptions);
    connect(pending, &PendingMail::finished, this, [this](bool sent) { reportMail(sent); });
}

void WindowAlerts::reportMail(bool sent)
{
    // Nothing is shown on success; a box already open for a failure is not opened twice.
    if (!sent)
        ShowMessage(m_window, MailFailedText());
}
