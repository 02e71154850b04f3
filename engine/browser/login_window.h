#pragma once

#include "engine/login_cookies.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

class DevToolsConnection;

// A visible chromium window on the program folder's own browser profile, in which the user logs
// in to a site as they always do. It is the user's own browsing: downloads, dialogs and
// permissions behave as in chromium. When the user closes the window (or its last tab), the
// browser's cookies replace the login store and finished() tells which sites it now holds a login
// for; the browser then ends. While the window is open it holds the profile: no other browser may
// use it.
class LoginWindow : public QObject
{
    Q_OBJECT
public:
    LoginWindow(const LoginPaths &paths, LoginCookies *cookies, QObject *parent = nullptr);
    // Ends the browser at once should it still run.
    ~LoginWindow() override;

    enum class Refusal { None, ChromiumMissing, ProfileBusy, NoDisplay, CannotStart };
    // Opens `url` in the window. On a refusal nothing runs and finished() does not follow;
    // `why` then says it in plain English (the caller words it for the user).
    Refusal open(const QString &url, QString *why = nullptr);
    // Closes the window as the user would (tests; the end of the program).
    void close();

    // The browser's connection while it runs (tests drive the page through it).
    DevToolsConnection *connection() const;

signals:
    // The window is gone. `sites`: the sites the store holds a login for now (LoginCookies::sites);
    // `problem`: why the cookies could not be taken or kept, empty when they were.
    void finished(const QStringList &sites, const QString &problem);
};
