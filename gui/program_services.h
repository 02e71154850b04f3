#pragma once

#include "app/own_settings.h"

#include <QObject>
#include <QPointer>

#include <functional>

class AboutBox;
class FeedbackForm;
class ProgramSession;
class QMainWindow;
class TrayIcon;
class UpdateCheck;

// What stands around the main window: the notification-area icon, the menu commands "帮助",
// "关于", "官网" and "反馈", and the update check with its boxes and its end of the program.
class ProgramServices : public QObject
{
    Q_OBJECT
public:
    ProgramServices(QMainWindow *window, ProgramSession *session);

    TrayIcon *tray() const { return m_tray; }
    UpdateCheck *updateCheck() const { return m_updateCheck; }
    AboutBox *aboutBox() const;
    FeedbackForm *feedbackForm() const;

    void Help();
    void About();
    void GuanWang();
    void FanKui();

    // A second start on the same folder asked for the window.
    void BringWindowToFront();

private:
    void endProgramAfterUpdate();
    void sendFeedback(const FeedbackAccount &account, const QString &subject, const QString &body,
                      std::function<void(bool sent)> done);

    QMainWindow *m_window;
    ProgramSession *m_session;
    TrayIcon *m_tray;
    UpdateCheck *m_updateCheck;
    QPointer<AboutBox> m_about;
    QPointer<FeedbackForm> m_feedback;
};
