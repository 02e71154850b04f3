/*
 * Wires the services around the main window: the constructor builds the tray icon and the update
 * check, hands the update check hooks for its version mark, boxes, folder opening and program end,
 * and reports login outcomes in message boxes. Menu commands open each secondary window lazily,
 * keep it in a QPointer and bring the same one to the front on later calls, so a window deleted on
 * close is built again next time. Feedback mails go through the session's outbox, and the end
 * after an update runs through ProgramEnd's endNow.
 */
#include "gui/program_services.h"

#include "app/language.h"
#include "app/login_control.h"
#include "app/program_session.h"
#include "app/single_instance.h"
#include "extras/update_check.h"
#include "app/user_texts.h"
#include "gui/about_box.h"
#include "gui/desktop_open.h"
#include "gui/feedback_form.h"
#include "gui/login_info_dialog.h"
#include "gui/main_window_layout.h"
#include "gui/notify_dialog.h"
#include "gui/program_end.h"
#include "gui/message_box.h"
#include "gui/tray_icon.h"
#include "notify/mail_outbox.h"

#include <QAction>
#include <QApplication>
#include <QMainWindow>

#include <cstdio>

using namespace Qt::StringLiterals;

// The QObject parent is the main window, so these services live as long as it does.
ProgramServices::ProgramServices(QMainWindow *window, ProgramSession *session, ProgramEnd *end)
    : QObject(window)
    , m_window(window)
    , m_session(session)
    , m_end(end)
    , m_tray(new TrayIcon(window, session->monitor()))
    , m_updateCheck(new UpdateCheck(session->updateCheck(), session->fetcher(), session->network(),
                                    [session] { return session->timeout(); }, session->files().folder(), this))
{
    // Each time the own settings are read, the update check takes the update server again.
    connect(session, &ProgramSession::ownSettingsRead, m_updateCheck,
            [this] { m_updateCheck->setServer(m_session->ownSettings().updateServer); });
    UpdateCheckHooks hooks;
    // The version mark is read from the window title at the moment the check asks for it.
    hooks.versionMark = [window] { return window->windowTitle(); };
    hooks.message = [window](const QString &text, const QString &title, std::function<void()> closed) {
        ShowMessage(window, text, title, std::move(closed));
    };
    hooks.showFolder = [](const QString &folder) { ShowFolder(folder); };
    hooks.endProgram = [this] { endProgramAfterUpdate(); };
    m_updateCheck->setHooks(hooks);

    // What came of a login is said over the window that asked for it, or the main window.
    LoginControl *logins = session->logins();
    // Evaluated when a box is shown, not when connected: the window active at that moment, else
    // the main window.
    const auto over = [this] {
        QWidget *active = QApplication::activeWindow();
        return active ? active : static_cast<QWidget *>(m_window);
    };
    connect(logins, &LoginControl::loginRefused, this, [over](const QString &message) { ShowMessage(over(), message); });
    // An empty problem means success, and the box names the sites; otherwise the problem text is
    // shown.
    connect(logins, &LoginControl::loginFinished, this, [over](const QStringList &sites, const QString &problem) {
        ShowMessage(over(), problem.isEmpty() ? LoginFinishedText(sites) : problem);
    });
}

AboutBox *ProgramServices::aboutBox() const
{
    return m_about;
}

FeedbackForm *ProgramServices::feedbackForm() const
{
    return m_feedback;
}

NotifyDialog *ProgramServices::notifyDialog() const
{
    return m_notify;
}

LoginInfoDialog *ProgramServices::loginInfoDialog() const
{
    return m_logins;
}

void ProgramServices::DengLuXinXi()
{
    // The QPointer turns null once the dialog is destroyed, so a deleted dialog is rebuilt here;
    // show, raise and activate bring an existing one forward.
    if (!m_logins)
        m_logins = new LoginInfoDialog(m_session->logins(), m_window);
    m_logins->show();
    m_logins->raise();
    m_logins->activateWindow();
}

void ProgramServices::LogIn(const QString &url)
{
    m_session->logins()->logIn(url);
}

void ProgramServices::Help()
{
    OpenHelpFile(m_window, m_session->files().folder());
}

void ProgramServices::ChooseLanguage(bool english)
{
    const QString problem =
        SaveLanguage(m_session->files().folder(), english ? Language::English : Language::Chinese);
    // Nothing here switches the texts in use; the box tells the saved choice or why saving failed.
    ShowMessage(m_window, problem.isEmpty() ? LanguageChosenText(english) : problem);
}

void ProgramServices::About()
{
    if (!m_about) {
        m_about = new AboutBox(m_session->ownSettings().homePage, m_session->ownSettings().makerMail, m_window);
        // The about box's home-page request opens the same address as GuanWang.
        connect(m_about, &AboutBox::homePageRequested, this, &ProgramServices::GuanWang);
    }
    m_about->show();
    m_about->raise();
    m_about->activateWindow();
}

void ProgramServices::GuanWang()
{
    OpenWebAddress(m_session->ownSettings().homePage);
}

void ProgramServices::FanKui()
{
    if (!m_feedback) {
        // The form gets a callback rather than the outbox, so sending and the failure box stay
        // here.
        m_feedback = new FeedbackForm(m_session->ownSettings(), m_session->files().folder(), m_session->network(),
                                      [this](const FeedbackAccount &account, const QString &subject,
                                             const QString &body, std::function<void(bool sent)> done) {
                                          sendFeedback(account, subject, body, std::move(done));
                                      },
                                      m_window);
    }
    m_feedback->show();
    m_feedback->raise();
    m_feedback->activateWindow();
}

void ProgramServices::TongZhi()
{
    // A NotifyDialog deletes itself on close, so every opening after a close builds one from the
    // current settings.
    if (!m_notify)
        m_notify = new NotifyDialog(m_session, m_window);
    m_notify->show();
    m_notify->raise();
    m_notify->activateWindow();
}

void ProgramServices::sendFeedback(const FeedbackAccount &account, const QString &subject, const QString &body,
                                   std::function<void(bool sent)> done)
{
    // Owned by the outbox, not by the form: closing a window does not drop a mail on its way.
    PendingMail *mail = m_session->outbox()->send(
        {account.smtpHost, account.sender, account.password, account.recipient, subject, body});
    // done runs on both outcomes; on failure it runs after the box has been opened, since
    // ShowMessage returns at once.
    connect(mail, &PendingMail::finished, this, [this, done = std::move(done)](bool sent, const QString &reason) {
        if (!sent) {
            std::fprintf(stderr, "tervane: the feedback mail was not sent: %s\n", qUtf8Printable(reason));
            // On the form when it is still open, the main window may be closed by now.
            QWidget *over = m_feedback && m_feedback->isVisible() ? static_cast<QWidget *>(m_feedback) : m_window;
            ShowMessage(over, MailFailedText());
        }
        done(sent);
    });
}

void ProgramServices::BringWindowToFront()
{
    m_tray->BringBack();
}

void ProgramServices::answerLaterStarts(SingleInstance *instance)
{
    // Until the end begins, a later start brings the window forward; begun then switches the lock
    // to its ending state.
    connect(instance, &SingleInstance::showRequested, this, &ProgramServices::BringWindowToFront);
    connect(m_end, &ProgramEnd::begun, instance, &SingleInstance::setEnding);
}

void ProgramServices::endProgramAfterUpdate()
{
    // The new version lies in the folder: the exit is logged and both files are saved, so
    // nothing the user changed since the start is lost. The program then ends as after a signal,
    // once the mails and pushes on their way are out.
    for (const QString &problem : m_session->endSession())
        std::fprintf(stderr, "tervane: %s\n", qUtf8Printable(problem));
    m_tray->Remove();
    m_window->close();
    // Ends once mails and pushes are out, whatever windows remain open.
    m_end->endNow();
}
