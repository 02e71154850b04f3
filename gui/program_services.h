#pragma once

#include "app/own_settings.h"

#include <QObject>
#include <QPointer>

#include <functional>

class AboutBox;
class FeedbackForm;
class LoginInfoDialog;
class NotifyDialog;
class ProgramEnd;
class ProgramSession;
class QMainWindow;
class SingleInstance;
class TrayIcon;
class UpdateCheck;

// What stands around the main window: the notification-area icon, the menu commands "帮助",
// "关于", "官网", "反馈" and "通知", and the update check with its boxes and its end of the program.
class ProgramServices : public QObject
{
    Q_OBJECT
public:
    // `end` ends the program after an update, as every other end does.
    ProgramServices(QMainWindow *window, ProgramSession *session, ProgramEnd *end);

    TrayIcon *tray() const { return m_tray; }
    UpdateCheck *updateCheck() const { return m_updateCheck; }
    AboutBox *aboutBox() const;
    FeedbackForm *feedbackForm() const;
    NotifyDialog *notifyDialog() const;
    LoginInfoDialog *loginInfoDialog() const;

    void Help();
    void About();
    void GuanWang();
    void FanKui();
    // "通知": the desktop switch and the push channels.
    void TongZhi();
    // "登录信息": the sites with a login, and forgetting them.
    void DengLuXinXi();
    // The editor's "登录网页…": the login window on `url`; what came of it in a box.
    void LogIn(const QString &url);
    // The language menu: keeps the choice in tervane.ini for the next start and says so.
    void ChooseLanguage(bool english);

    // A second start on the same folder asked for the window.
    void BringWindowToFront();
    // Later starts on the same folder, through the program's lock: they bring the window to the
    // front until the program's end begins, and from then on wait for it to end.
    void answerLaterStarts(SingleInstance *instance);

private:
    void endProgramAfterUpdate();
    void sendFeedback(const FeedbackAccount &account, const QString &subject, const QString &body,
                      std::function<void(bool sent)> done);

    QMainWindow *m_window;
    ProgramSession *m_session;
    ProgramEnd *m_end;
    TrayIcon *m_tray;
    UpdateCheck *m_updateCheck;
    QPointer<AboutBox> m_about;
    QPointer<FeedbackForm> m_feedback;
    QPointer<NotifyDialog> m_notify;
    QPointer<LoginInfoDialog> m_logins;
};
