#pragma once

#include "engine/login_cookies.h"

#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>

class BrowserProcess;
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

    enum class Refusal { None, ChromiumMissing, ProfileBusy, NoDisplay, CannotStart, BadAddress };
    // Opens `url` in the window. On a refusal nothing runs and finished() does not follow;
    // `why` then says it in plain English (the caller words it for the user).
    Refusal open(const QString &url, QString *why = nullptr);
    // Closes the window as the user would (tests; the end of the program).
    void close();

    // The browser's connection while it runs (tests drive the page through it).
    DevToolsConnection *connection() const;
    bool isOpen() const;

    // While the window is open the cookies are taken this often as well as after each
    // navigation, so that a browser that ends otherwise (its menu's Exit, a crash) still leaves
    // the latest login.
    static constexpr int SnapshotIntervalMs = 1000;

signals:
    // The window is gone. `sites`: the sites the store holds a login for now (LoginCookies::sites);
    // `problem`: why the cookies could not be taken or kept, empty when they were.
    void finished(const QStringList &sites, const QString &problem);

private:
    void onEvent(const QString &method, const QJsonObject &params, const QString &sessionId);
    void cookiesPut(const QString &error);
    void openAddress(const QString &target);
    void snapshot();
    void keep(const QList<QJsonObject> &cookies, const QString &error);
    void takeLast(const QList<QJsonObject> &cookies, const QString &error);
    void noteSessionCookies(const QList<QJsonObject> &cookies);
    QList<QJsonObject> withSessionCookies(const QList<QJsonObject> &cookies) const;
    void lastPageGone();
    void browserEnded();

    LoginPaths m_paths;
    QPointer<LoginCookies> m_cookies;
    QPointer<BrowserProcess> m_browser;
    QString m_address;
    QStringList m_pages;       // the page targets (tabs) there are
    bool m_sawPage = false;
    bool m_cookiesIn = false;  // the store's cookies are in the browser: snapshots may begin
    bool m_opened = false;     // the address is on its way into a tab
    bool m_taking = false;     // a snapshot is under way
    bool m_takeAgain = false;  // another is wanted after it
    bool m_closing = false;    // the last cookies are taken; the browser ends
    bool m_kept = false;       // a snapshot reached the store
    bool m_looked = false;     // a snapshot has seen the browser's cookies
    QString m_problem;
    QHash<QString, QJsonObject> m_sessionCookies; // those of a session, as last seen
    QTimer m_snapshots;
    QTimer m_noTab;            // the browser showed no tab of its own: one is opened
};
