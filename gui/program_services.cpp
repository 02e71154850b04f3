#include "gui/program_services.h"

#include "app/program_session.h"
#include "extras/update_check.h"
#include "gui/about_box.h"
#include "gui/desktop_open.h"
#include "gui/main_window_layout.h"
#include "gui/message_box.h"
#include "gui/tray_icon.h"

#include <QAction>
#include <QCoreApplication>
#include <QMainWindow>

#include <cstdio>

using namespace Qt::StringLiterals;

ProgramServices::ProgramServices(QMainWindow *window, ProgramSession *session)
    : QObject(window)
    , m_window(window)
    , m_session(session)
    , m_tray(new TrayIcon(window, session->monitor()))
{
    UpdateCheckHooks hooks;
    hooks.versionMark = [window] { return window->windowTitle(); };
    hooks.message = [window](const QString &text, const QString &title, std::function<void()> closed) {
        ShowMessage(window, text, title, std::move(closed));
    };
    hooks.showFolder = [](const QString &folder) { ShowFolder(folder); };
    hooks.endProgram = [this] { endProgramAfterUpdate(); };
    session->updateFlow()->setHooks(hooks);
}

AboutBox *ProgramServices::aboutBox() const
{
    return m_about;
}

void ProgramServices::Help()
{
    OpenHelpFile(m_window, m_session->files().folder());
}

void ProgramServices::About()
{
    if (!m_about) {
        m_about = new AboutBox(m_session->ownSettings().homePage, m_session->ownSettings().makerMail, m_window);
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

void ProgramServices::BringWindowToFront()
{
    m_tray->BringBack();
}

void ProgramServices::endProgramAfterUpdate()
{
    // The new version lies in the folder: the exit is logged and both files are saved, so
    // nothing the user changed since the start is lost.
    for (const QString &problem : m_session->endSession())
        std::fprintf(stderr, "tervane: %s\n", qUtf8Printable(problem));
    m_tray->Remove();
    QCoreApplication::exit(0);
}
