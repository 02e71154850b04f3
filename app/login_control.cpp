/*
 * Ties one program folder's login cookie store to the page fetcher, the background browser reader
 * and the login window. Opening a window first asks the reader to free the browser profile and
 * opens the window only once it is free; m_windowOpen stays true through that wait so a second
 * request is refused. Forgetting is handed to the reader, and its loginsForgotten answer becomes
 * forgetFinished only when this object asked for it.
 */
#include "app/login_control.h"

#include "app/user_texts.h"
#include "engine/browser/browser_page_reader.h"
#include "engine/browser/login_window.h"
#include "engine/page_fetcher.h"

using namespace Qt::StringLiterals;

LoginControl::LoginControl(const QString &programFolder, BrowserPageReader *reader, PageFetcher *fetcher, QObject *parent)
    : QObject(parent)
    , m_paths(LoginPaths::in(programFolder))
    , m_cookies(new LoginCookies(m_paths.cookies, this))
    , m_reader(reader)
{
    fetcher->setLoginCookies(m_cookies);
    reader->setLogin(m_paths, m_cookies);
    connect(reader, &BrowserPageReader::loginsForgotten, this, [this](const QString &problem) {
        // The reader can report forgetting that was not asked for here; only an answer to forget()
        // is passed on, and only once.
        if (!m_forgetting)
            return;
        m_forgetting = false;
        emit forgetFinished(problem.isEmpty() ? QString() : LoginForgetFailedText(problem));
    });
}

LoginControl::~LoginControl()
{
    delete m_window; // ends its browser at once
}

QString LoginControl::load()
{
    const QString problem = m_cookies->load();
    return problem.isEmpty() ? QString() : LoginStoreUnreadableText(m_paths.cookies, problem);
}

bool LoginControl::readsWithLogin(const QString &url) const
{
    return m_cookies->holdsLoginFor(QUrl(url, QUrl::TolerantMode));
}

void LoginControl::logIn(const QString &url)
{
    // Already true while an earlier request waits for the profile, so a second call then is
    // refused instead of opening another window.
    if (m_windowOpen) {
        emit loginRefused(LoginWindowAlreadyOpenText());
        return;
    }
    if (!m_reader) {
        openWindow(url);
        return;
    }
    // The background browser may hold the profile: the window opens once it let it go. Reads
    // that come meanwhile wait for the window to close.
    m_windowOpen = true;
    emit windowOpenChanged(true);
    connect(m_reader, &BrowserPageReader::loginProfileFree, this, [this, url] {
        // Cleared before openWindow, which sets it again on success or signals false on refusal.
        m_windowOpen = false;
        openWindow(url);
    }, Qt::SingleShotConnection);
    m_reader->freeLoginProfile();
}

void LoginControl::openWindow(const QString &url)
{
    auto *window = new LoginWindow(m_paths, m_cookies, this);
    QString why;
    const LoginWindow::Refusal refusal = window->open(url, &why);
    if (refusal != LoginWindow::Refusal::None) {
        delete window;
        // Needed even for a first attempt, since logIn may already have signalled true while
        // waiting for the profile.
        emit windowOpenChanged(false);
        switch (refusal) {
        case LoginWindow::Refusal::ChromiumMissing:
            emit loginRefused(BrowserMissingTip());
            break;
        case LoginWindow::Refusal::ProfileBusy:
            emit loginRefused(LoginProfileBusyText());
            break;
        case LoginWindow::Refusal::NoDisplay:
            emit loginRefused(LoginNoDisplayText());
            break;
        case LoginWindow::Refusal::BadAddress:
            emit loginRefused(LoginBadAddressText(url));
            break;
        // Any other refusal is reported with the reason open put in `why`.
        default:
            emit loginRefused(LoginCannotStartText(why));
            break;
        }
        return;
    }
    m_window = window;
    m_windowOpen = true;
    emit windowOpenChanged(true);
    connect(window, &LoginWindow::finished, this, [this, window](const QStringList &sites, const QString &problem) {
        // deleteLater, not delete, since the window is still emitting this signal.
        window->deleteLater();
        m_windowOpen = false;
        emit windowOpenChanged(false);
        emit loginFinished(sites, problem.isEmpty() ? QString() : LoginNotKeptText(problem));
    });
}

void LoginControl::closeWindow()
{
    if (m_window)
        m_window->close();
}

void LoginControl::forget(const QString &site)
{
    if (!m_reader) {
        emit forgetFinished(LoginForgetFailedText(u"no browser reader"_s));
        return;
    }
    // The reader forgets in the store and in the browser profile both.
    m_forgetting = true;
    // An empty site becomes an empty list, which asks the reader to forget every site.
    m_reader->forgetLogins(site.isEmpty() ? QStringList() : QStringList{site});
}
