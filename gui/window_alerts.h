#pragma once

#include "notify/mail_sender.h"

#include <QCheckBox>
#include <QObject>
#include <QPointer>
#include <QPushButton>

class AlarmPlayer;
class DesktopNotifier;
class HitAlerts;
class ProgramSession;
class QWidget;
struct MainWindowUi;

// The main window's side of the alerts: the reminder window, the alarm player and its red
// stop-sound button, the "测试" button, and the failure message of a mail. The rules of the
// alerts live in app/hit_alerts.h.
class WindowAlerts : public QObject
{
    Q_OBJECT
public:
    WindowAlerts(QWidget *window, const MainWindowUi &ui, ProgramSession *session);
    ~WindowAlerts() override;

    // StopAlarm: the alarm stops and the stop-sound button hides.
    void StopAlarm();
    // "测试": the four mail settings from their fields, then the test mail.
    void SendTestMail();

    AlarmPlayer *alarm() const { return m_alarm; }
    // The desktop's notifications, reached when the first one is shown.
    DesktopNotifier *desktopNotifier();
    void setMailOptions(const MailOptions &options);

private:
    void reportMail(bool sent);

    QWidget *m_window;
    QPointer<QPushButton> m_stopSound;
    QPointer<QCheckBox> m_sendOnce;
    ProgramSession *m_session;
    AlarmPlayer *m_alarm;
    DesktopNotifier *m_desktop = nullptr;
    HitAlerts *m_hitAlerts;
    MailOptions m_mailOptions;
};
