#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QString>
#include <QUrl>

#include <functional>

// Where a program folder keeps what a login left behind: the browser profile the user logged in
// with (its cookies and site storage) and the cookies plain fetches send. Only this user may read
// any of it: the folder is 0700, its files 0600.
struct LoginPaths
{
    QString folder;  // <program folder>/login
    QString profile; // <folder>/profile: the browser's user data folder
    QString cookies; // <folder>/cookies.json: the cookie store of the plain fetches
    QString lock;    // <folder>/profile.lock: held by the one browser that may use the profile

    static LoginPaths in(const QString &programFolder);
    // Makes the folder (0700) when missing and puts its mode right when it is not. Returns why it
    // could not, or the empty text.
    QString makeFolder() const;
};

// One site the store holds a login for, as the user sees it: never a cookie's value.
struct LoginSite
{
    QString site;       // the cookies' domain without its leading dot: "example.com", "127.0.0.1"
    QDateTime expires;  // the latest expiry of its cookies (UTC); invalid when one lasts only a session
    int cookies = 0;
};

// The cookies of the logins in one program folder, kept in <folder>/login/cookies.json. It sends
// by the cookie rules (RFC 6265): a host-only cookie to its own host only, a domain cookie to that
// domain and below, a path to that path and below, a Secure one only over https, an expired one
// never. What a site sets in its answers is kept (a session it renews stays alive) and written
// back at once; the file is re-read when another program changed it.
//
// Values never leave it other than in a request's Cookie header (or to the login's own browser
// profile): not in a log, a message, a mail or a push.
class LoginCookies : public QNetworkCookieJar
{
    Q_OBJECT
public:
    explicit LoginCookies(const QString &file, QObject *parent = nullptr);

    QString file() const { return m_file; }
    // Reads the file; a missing one is an empty store. Returns why it cannot be read (the store is
    // then empty and the file left as it is), or the empty text.
    QString load();
    // Reads it again when it changed on disk since it was last read or written here.
    void reloadIfChanged();
    // Writes the store whole (0600, the old copy kept should the write fail); an empty store
    // removes the file. Returns why it could not, or the empty text.
    QString save();

    bool isEmpty() const;
    // Whether any cookie of the store would go with a request to `url` (for the row's tooltip).
    bool holdsLoginFor(const QUrl &url) const;

    QList<QNetworkCookie> cookiesForUrl(const QUrl &url) const override;
    // Keeps the cookies an answer from `url` sets, by the same rules (one for another site is
    // refused), and saves the store when anything changed. Only an answer to a request that went
    // logged in (it carried a cookie of the store), or one that renews a cookie of the store, adds
    // to the login: what other pages set lasts in memory only (sent by the same rules while the
    // store lives, as a browser would), so that the file and sites() hold logins, not every
    // watched page's cookies.
    bool setCookiesFromUrl(const QList<QNetworkCookie> &cookies, const QUrl &url) override;

    // The cookies of a login, as the browser holds them after it: they replace the whole store,
    // which is saved. Returns why it could not be saved, or the empty text.
    QString replaceAll(const QList<QNetworkCookie> &cookies);
    QList<QNetworkCookie> all() const { return allCookies(); } // of the logins, as in the file
    // What answers outside a login set, kept in memory only.
    QList<QNetworkCookie> passing() const { return m_passing; }

    // The sites the store holds cookies for, sorted by name.
    QList<LoginSite> sites() const;
    // Drops every cookie of `site` (as sites() names it), or of all sites, and saves.
    QString forget(const QString &site);
    QString forgetAll();

    // Why the file could not be read when it was last read (empty when it could). While the file
    // is damaged, renewals are kept in memory only: the file stays as it is until the user logs in
    // or forgets, which set the damaged copy aside (<file>.damaged) before writing.
    QString problem() const { return m_problem; }

    // The time cookies expire against (UTC); the system's clock unless a test sets another.
    using Clock = std::function<QDateTime()>;
    void setClock(Clock clock) { m_clock = std::move(clock); }

signals:
    // The store changed (a login, a forgetting, a renewal, the file changed by another program).
    void changed();

private:
    // What tells one version of the file from another: a write through QSaveFile makes a new file.
    struct FileStamp
    {
        bool exists = false;
        quint64 inode = 0;
        qint64 size = 0;
        qint64 modifiedNs = 0;
        bool operator==(const FileStamp &) const = default;
    };
    static FileStamp stampOf(const QString &file);

    // Writes the store; `userAsked`: a login or forgetting may set a damaged file aside.
    QString write(bool userAsked);
    // Drops the cookies that have expired; returns whether any was.
    bool dropExpired();

    QString m_file;
    FileStamp m_stamp; // the file as last read or written here
    QList<QNetworkCookie> m_passing;
    QString m_problem;
    bool m_damaged = false;
    Clock m_clock;
};

// The site a cookie counts for, as the store names it: its domain without the leading dot, in
// lower case.
QString CookieSite(const QNetworkCookie &cookie);
// Makes `folder` (and the folders above it that are missing) and gives it to this user alone
// (0700), putting a wrong mode right. Returns why it could not, or the empty text.
QString MakePrivateFolder(const QString &folder);

// A cookie as the DevTools protocol gives it (Storage.getCookies) and takes it (Storage.setCookies).
QNetworkCookie CookieFromDevTools(const QJsonObject &cookie);
QJsonObject CookieToDevTools(const QNetworkCookie &cookie);
