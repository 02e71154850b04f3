#pragma once

#include "engine/login_cookies.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

class BrowserPageReader;
class LoginWindow;
class PageFetcher;

// The logins of one program folder: the cookie store the plain fetches send from, the browser
// profile the marked rows are read with, the login window that fills both, and the forgetting
// that empties them.
class LoginControl : public QObject
{
    Q_OBJECT
public:
    // Hands the store to `fetcher` and the folder's profile to `reader`. Nothing is read from disk
    // before load().
    LoginControl(const QString &programFolder, BrowserPageReader *reader, PageFetcher *fetcher,
                 QObject *parent = nullptr);
    ~LoginControl() override;

    // Reads the cookie store; returns what the user should hear when it cannot be read.
    QString load();

    LoginCookies *cookies() const { return m_cookies; }
    const LoginPaths &paths() const { return m_paths; }
    // Whether reads of `url` carry a login (the row's tooltip says so).
    bool readsWithLogin(const QString &url) const;

    // Opens the login window on `url`. The background browser, which holds the profile while it
    // runs, is ended first; the reads that need it wait until the window is closed.
    void logIn(const QString &url);
    bool isWindowOpen() const { return m_windowOpen; }
    // Closes the login window should one be open (the end of the program): its cookies are kept.
    void closeWindow();

    // Forgets the login of `site` (as LoginCookies::sites names it), or of every site when empty:
    // from the store and from the browser profile.
    void forget(const QString &site);
    bool isForgetting() const { return m_forgetting; }

signals:
    // The login window could not be opened: the message for the user.
    void loginRefused(const QString &message);
    // The window was opened, or is gone again.
    void windowOpenChanged(bool open);
    // The window is closed: the sites with a login now, and what went wrong keeping them.
    void loginFinished(const QStringList &sites, const QString &problem);
    // Forgetting is over: what went wrong, empty when nothing did.
    void forgetFinished(const QString &problem);

private:
    void openWindow(const QString &url);

    LoginPaths m_paths;
    LoginCookies *m_cookies;
    QPointer<BrowserPageReader> m_reader;
    QPointer<LoginWindow> m_window;
    bool m_windowOpen = false;
    bool m_forgetting = false;
};
