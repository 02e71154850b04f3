/*
 * Keeps the login cookies of web pages in a JSON file in a folder only the user may enter, as a
 * QNetworkCookieJar. Cookies set during a logged-in request, or replacing stored ones, go into the
 * jar's own store and are written to the file. Others are held only in m_passing, in memory.
 * load() reads the file, reloadIfChanged() reloads it when its stat stamp changes, and write()
 * saves it through a QSaveFile. A damaged file is never written over unless the user asks; it is
 * then set aside. Helpers at the end turn cookies into and out of the browser's DevTools JSON
 * form.
 */
#include "engine/login_cookies.h"

#include "engine/user_text.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMap>
#include <QSaveFile>
#include <QSet>

#include <algorithm>

#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace {

// A file larger than this is no cookie store of ours.
constexpr qint64 MostFileBytes = 8LL * 1024 * 1024;
// What one site may leave, and all of them together (a browser's own limits): a site that sets
// ever more cookies fills neither the file nor the requests.
constexpr int MostCookiesPerSite = 180;
constexpr int MostCookies = 3000;
constexpr int MostCookieBytes = 4096; // name and value

// Written into each file; load() refuses a file whose "version" differs.
constexpr int FileVersion = 1;

// The host as cookies name it: lower case, international names in their ASCII form.
QString canonicalHost(const QString &host)
{
    // QUrl::toAce gives an empty result for a host it cannot convert; the host is then used as
    // given, in lower case.
    const QString ace = QString::fromLatin1(QUrl::toAce(host));
    return (ace.isEmpty() ? host : ace).toLower();
}

bool isIpAddress(const QString &host)
{
    const QHostAddress address(host);
    // Only text that parses as an IPv4 or IPv6 literal counts; names give another protocol.
    return address.protocol() == QAbstractSocket::IPv4Protocol || address.protocol() == QAbstractSocket::IPv6Protocol;
}

bool isSecureScheme(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return scheme == u"https"_s || scheme == u"wss"_s;
}

bool isHttpScheme(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return scheme == u"http"_s || scheme == u"https"_s;
}

// A host-only cookie (no leading dot) goes to its own host; a domain cookie to the domain and the
// hosts below it, never by a suffix of an address.
bool domainMatches(const QString &host, const QString &cookieDomain)
{
    // Example: ".example.com" matches "example.com" and "a.example.com", but not "badexample.com",
    // because the suffix compared includes the dot. The caller's host is already lower case.
    const QString domain = cookieDomain.toLower();
    if (!domain.startsWith(u'.'))
        return host == domain;
    const QStringView bare = QStringView(domain).mid(1);
    if (host == bare)
        return true;
    return !isIpAddress(host) && host.endsWith(domain);
}

// "/foo" goes with "/foo", "/foo/" and "/foo/bar", never with "/foobar".
bool pathMatches(const QString &requestPath, const QString &cookiePath)
{
    if (requestPath == cookiePath)
        return true;
    if (!requestPath.startsWith(cookiePath))
        return false;
    // Example: "/foobar" starts with "/foo", but the character at index 4 is 'b', so it is
    // refused. That index exists because the paths differ and the request path starts with the
    // cookie path.
    return cookiePath.endsWith(u'/') || requestPath.at(cookiePath.size()) == u'/';
}

QString requestPath(const QUrl &url)
{
    const QString path = url.path(QUrl::FullyEncoded);
    // A URL without a path is requested as "/".
    return path.startsWith(u'/') ? path : u"/"_s;
}

// The path a cookie gets when its answer names none: the request's up to its last "/".
QString defaultPath(const QUrl &url)
{
    const QString path = url.path(QUrl::FullyEncoded);
    if (!path.startsWith(u'/'))
        return u"/"_s;
    const qsizetype slash = path.lastIndexOf(u'/');
    // Example: "/a/b/c" gives "/a/b", "/a" gives "/" (its slash is at index 0), and an empty path
    // gives "/".
    return slash <= 0 ? u"/"_s : path.left(slash);
}

bool isExpired(const QNetworkCookie &cookie, const QDateTime &now)
{
    // A session cookie never expires here; a persistent one expires at its exact expiry time, not
    // after.
    return !cookie.isSessionCookie() && cookie.expirationDate() <= now;
}

bool sameContent(const QNetworkCookie &a, const QNetworkCookie &b)
{
    // Name, domain and path come from hasSameIdentifier; expiry dates only count for persistent
    // cookies. A site resending an identical cookie therefore does not trigger a write.
    return a.hasSameIdentifier(b) && a.value() == b.value() && a.isSecure() == b.isSecure()
        && a.isHttpOnly() == b.isHttpOnly() && a.sameSitePolicy() == b.sameSitePolicy()
        && a.isSessionCookie() == b.isSessionCookie()
        && (a.isSessionCookie() || a.expirationDate() == b.expirationDate());
}

QString sameSiteName(QNetworkCookie::SameSite policy)
{
    switch (policy) {
    case QNetworkCookie::SameSite::None:
        return u"None"_s;
    case QNetworkCookie::SameSite::Lax:
        return u"Lax"_s;
    case QNetworkCookie::SameSite::Strict:
        return u"Strict"_s;
    case QNetworkCookie::SameSite::Default:
        break;
    }
    // Default gives an empty name, so toJson and CookieToDevTools leave the key out.
    return {};
}

std::optional<QNetworkCookie::SameSite> sameSiteFromName(const QString &name)
{
    // A missing or empty name means Default; matching ignores case; any other name gives nullopt,
    // so the caller can refuse it or fall back.
    if (name.isEmpty())
        return QNetworkCookie::SameSite::Default;
    if (name.compare(u"None"_s, Qt::CaseInsensitive) == 0)
        return QNetworkCookie::SameSite::None;
    if (name.compare(u"Lax"_s, Qt::CaseInsensitive) == 0)
        return QNetworkCookie::SameSite::Lax;
    if (name.compare(u"Strict"_s, Qt::CaseInsensitive) == 0)
        return QNetworkCookie::SameSite::Strict;
    return std::nullopt;
}

// Names and values are bytes; Latin-1 carries each byte through JSON as it is.
QJsonObject toJson(const QNetworkCookie &cookie)
{
    QJsonObject out;
    out[u"name"_s] = QString::fromLatin1(cookie.name());
    out[u"value"_s] = QString::fromLatin1(cookie.value());
    out[u"domain"_s] = cookie.domain();
    out[u"path"_s] = cookie.path();
    // A session cookie is stored with a flag instead of a date; expiry dates are stored in UTC
    // with milliseconds.
    if (cookie.isSessionCookie())
        out[u"session"_s] = true;
    else
        out[u"expires"_s] = cookie.expirationDate().toUTC().toString(Qt::ISODateWithMs);
    out[u"secure"_s] = cookie.isSecure();
    out[u"httpOnly"_s] = cookie.isHttpOnly();
    if (const QString sameSite = sameSiteName(cookie.sameSitePolicy()); !sameSite.isEmpty())
        out[u"sameSite"_s] = sameSite;
    return out;
}

bool isLatin1(const QString &text)
{
    // A character above 0xFF has no single Latin-1 byte, so such a name or value could not be
    // turned back into the bytes it stands for.
    return std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() <= 0xFF; });
}

std::optional<QNetworkCookie> fromJson(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject in = value.toObject();
    const QJsonValue name = in[u"name"_s], text = in[u"value"_s], domain = in[u"domain"_s], path = in[u"path"_s];
    // The four strings are required; secure, httpOnly and session default to false when absent.
    if (!name.isString() || !text.isString() || !domain.isString() || !path.isString())
        return std::nullopt;
    if (!isLatin1(name.toString()) || !isLatin1(text.toString()) || domain.toString().isEmpty()
        || !path.toString().startsWith(u'/'))
        return std::nullopt;
    QNetworkCookie cookie(name.toString().toLatin1(), text.toString().toLatin1());
    cookie.setDomain(domain.toString());
    cookie.setPath(path.toString());
    // A persistent cookie needs a readable expiry date, or the entry is refused.
    if (!in[u"session"_s].toBool()) {
        const QDateTime expires = QDateTime::fromString(in[u"expires"_s].toString(), Qt::ISODateWithMs);
        if (!expires.isValid())
            return std::nullopt;
        cookie.setExpirationDate(expires.toUTC());
    }
    cookie.setSecure(in[u"secure"_s].toBool());
    cookie.setHttpOnly(in[u"httpOnly"_s].toBool());
    const std::optional<QNetworkCookie::SameSite> sameSite = sameSiteFromName(in[u"sameSite"_s].toString());
    // An unknown SameSite name refuses the entry, as damage, instead of guessing a policy.
    if (!sameSite)
        return std::nullopt;
    cookie.setSameSitePolicy(*sameSite);
    return cookie;
}

} // namespace

// Example: ".Example.com" and a host-only "example.com" both give "example.com", so the two are
// counted, listed and forgotten as one site.
QString CookieSite(const QNetworkCookie &cookie)
{
    const QString domain = cookie.domain();
    return (domain.startsWith(u'.') ? domain.mid(1) : domain).toLower();
}

// Returns an empty string on success, otherwise a message for the user. mkpath also succeeds when
// the folder already exists.
QString MakePrivateFolder(const QString &folder)
{
    if (!QDir().mkpath(folder))
        return UserText::tr("无法建立文件夹 %1").arg(QDir::toNativeSeparators(folder));
    struct stat info {};
    const QByteArray path = QFile::encodeName(folder);
    // stat confirms a directory really stands at the path, not a file of the same name.
    if (::stat(path.constData(), &info) != 0 || !S_ISDIR(info.st_mode))
        return UserText::tr("无法建立文件夹 %1").arg(QDir::toNativeSeparators(folder));
    // The mask includes the setuid, setgid and sticky bits, so any mode other than exactly 0700 is
    // reset.
    if ((info.st_mode & 07777) != 0700 && ::chmod(path.constData(), 0700) != 0)
        return UserText::tr("无法把文件夹 %1 设为只有本用户可读写").arg(QDir::toNativeSeparators(folder));
    return {};
}

namespace {

// What of a request the cookie rules look at, taken once for all the cookies.
struct CookieRequest
{
    // The host is canonical so it compares directly with the lower-case domains stored.
    explicit CookieRequest(const QUrl &url)
        : host(canonicalHost(url.host()))
        , path(requestPath(url))
        , secure(isSecureScheme(url))
    {
    }
    QString host;
    QString path;
    bool secure;
};

bool sendsTo(const QNetworkCookie &cookie, const CookieRequest &request, const QDateTime &now)
{
    // Expiry is checked here as well, because expired cookies can stay in the jar until the next
    // dropExpired.
    if (isExpired(cookie, now))
        return false;
    if (cookie.isSecure() && !request.secure)
        return false;
    return domainMatches(request.host, cookie.domain()) && pathMatches(request.path, cookie.path());
}

} // namespace

// ---------------------------------------------------------------------------------------------

LoginPaths LoginPaths::in(const QString &programFolder)
{
    // Every path lies in a "login" folder inside the program folder.
    LoginPaths paths;
    paths.folder = QDir(programFolder).filePath(u"login"_s);
    paths.profile = paths.folder + u"/profile"_s;
    paths.cookies = paths.folder + u"/cookies.json"_s;
    paths.lock = paths.folder + u"/profile.lock"_s;
    return paths;
}

QString LoginPaths::makeFolder() const
{
    return MakePrivateFolder(folder);
}

// ---------------------------------------------------------------------------------------------

LoginCookies::LoginCookies(const QString &file, QObject *parent)
    : QNetworkCookieJar(parent)
    , m_file(file)
    , m_clock([] { return QDateTime::currentDateTimeUtc(); })
{
}

// A missing file gives the default stamp with exists false. Otherwise inode, size and modification
// time in nanoseconds identify the copy, so a replaced or rewritten file compares unequal.
LoginCookies::FileStamp LoginCookies::stampOf(const QString &file)
{
    FileStamp stamp;
    struct stat info {};
    if (::stat(QFile::encodeName(file).constData(), &info) != 0)
        return stamp;
    stamp.exists = true;
    stamp.inode = quint64(info.st_ino);
    stamp.size = qint64(info.st_size);
    stamp.modifiedNs = qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    return stamp;
}

QString LoginCookies::load()
{
    // The jar is emptied before reading, so a file that fails to load leaves no cookies at all.
    m_problem.clear();
    m_damaged = false;
    setAllCookies({});
    m_stamp = stampOf(m_file);
    if (!m_stamp.exists)
        return {};

    const QString shown = QDir::toNativeSeparators(m_file);
    QFile file(m_file);
    if (!file.open(QIODevice::ReadOnly)) {
        // m_damaged makes write(false) return this message instead of writing, so the unreadable
        // file is kept.
        m_damaged = true;
        m_problem = UserText::tr("无法读取登录信息文件 %1（%2），它保持原样。").arg(shown, file.errorString());
        return m_problem;
    }
    // Only this user may read it, whoever made it otherwise.
    struct stat info {};
    // Only the group and other bits are dropped; the owner's bits stay as they were.
    if (::fstat(file.handle(), &info) == 0 && (info.st_mode & 077) != 0)
        ::fchmod(file.handle(), info.st_mode & 0700);
    const auto damaged = [this, &shown](const QString &why) {
        m_damaged = true;
        m_problem = UserText::tr("登录信息文件 %1 已损坏（%2），它保持原样；请重新登录网页。").arg(shown, why);
        return m_problem;
    };
    if (file.size() > MostFileBytes)
        return damaged(UserText::tr("文件过大"));
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError)
        return damaged(UserText::tr("第 %1 个字节处：%2").arg(error.offset + 1).arg(error.errorString()));
    const QJsonObject root = document.object();
    if (!document.isObject() || root[u"version"_s].toInt() != FileVersion || !root[u"cookies"_s].isArray())
        return damaged(UserText::tr("不是本程序的登录信息"));

    QList<QNetworkCookie> cookies;
    const QJsonArray entries = root[u"cookies"_s].toArray();
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const std::optional<QNetworkCookie> cookie = fromJson(entries.at(i));
        // One bad entry refuses the whole file, rather than loading part of it.
        if (!cookie)
            return damaged(UserText::tr("第 %1 条不完整").arg(i + 1));
        cookies.append(*cookie);
    }
    setAllCookies(cookies);
    // What expired while the file lay is dropped at its next write.
    dropExpired();
    return {};
}

void LoginCookies::reloadIfChanged()
{
    // The stamp is retaken after each write, so the jar's own saves do not trigger a reload.
    if (stampOf(m_file) == m_stamp)
        return;
    // changed is emitted even when the new copy fails to load, because the jar has been emptied
    // either way.
    load();
    emit changed();
}

QString LoginCookies::save()
{
    // Not user-asked, so a damaged file is left as it is and its message returned.
    return write(false);
}

QString LoginCookies::write(bool userAsked)
{
    // Returns an empty string on success, otherwise the message for the user.
    if (m_damaged && !userAsked)
        return m_problem;
    dropExpired();
    const QString shown = QDir::toNativeSeparators(m_file);
    if (const QString why = MakePrivateFolder(QFileInfo(m_file).absolutePath()); !why.isEmpty())
        return why;

    if (m_damaged) {
        // The damaged copy is set aside, never written over.
        QString aside = m_file + u".damaged"_s;
        // Example: with "cookies.json.damaged" already present, the next tries are ".damaged-2",
        // ".damaged-3" and so on, so no earlier copy is overwritten.
        for (int n = 2; QFileInfo::exists(aside); ++n)
            aside = m_file + u".damaged-"_s + QString::number(n);
        // A failed rename is accepted when the file has vanished meanwhile.
        if (!QFile::rename(m_file, aside) && QFileInfo::exists(m_file))
            return UserText::tr("无法保存登录信息文件 %1（%2）").arg(shown, UserText::tr("无法移开损坏的文件"));
    }

    const QList<QNetworkCookie> cookies = allCookies();
    // An empty jar removes the file instead of writing an empty list.
    if (cookies.isEmpty()) {
        QFile file(m_file);
        if (file.exists() && !file.remove())
            return UserText::tr("无法删除登录信息文件 %1（%2）").arg(shown, file.errorString());
    } else {
        QJsonArray entries;
        for (const QNetworkCookie &cookie : cookies)
            entries.append(toJson(cookie));
        QJsonObject root;
        root[u"version"_s] = FileVersion;
        root[u"cookies"_s] = entries;

        // QSaveFile writes to a temporary file and puts it in place only on commit, so a failed
        // save leaves the earlier copy whole.
        QSaveFile file(m_file);
        // Unbuffered: a short write (a full disk) shows in write()'s count. Buffered, it is lost in
        // the flush of commit(), which then puts the cut copy in place of the whole one.
        if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
            return UserText::tr("无法保存登录信息文件 %1（%2）").arg(shown, file.errorString());
        // Only this user may read it, whatever mode an older copy had.
        if (::fchmod(file.handle(), 0600) != 0) {
            file.cancelWriting();
            return UserText::tr("无法保存登录信息文件 %1（%2）").arg(shown, UserText::tr("无法设置文件权限"));
        }
        const QByteArray bytes = QJsonDocument(root).toJson(QJsonDocument::Indented);
        if (file.write(bytes) != bytes.size()) {
            const QString why = file.errorString();
            file.cancelWriting();
            return UserText::tr("无法保存登录信息文件 %1（%2）").arg(shown, why);
        }
        if (!file.commit())
            return UserText::tr("无法保存登录信息文件 %1（%2）").arg(shown, file.errorString());
    }
    // The new stamp keeps reloadIfChanged from reloading what was just written.
    m_stamp = stampOf(m_file);
    m_damaged = false;
    m_problem.clear();
    return {};
}

bool LoginCookies::dropExpired()
{
    // Returns whether anything was removed; the file is not touched here.
    const QDateTime now = m_clock();
    QList<QNetworkCookie> cookies = allCookies();
    const qsizetype before = cookies.size();
    cookies.removeIf([&now](const QNetworkCookie &cookie) { return isExpired(cookie, now); });
    if (cookies.size() == before)
        return false;
    setAllCookies(cookies);
    return true;
}

bool LoginCookies::isEmpty() const
{
    return allCookies().isEmpty();
}

bool LoginCookies::holdsLoginFor(const QUrl &url) const
{
    // Only cookies in the store count, never those in m_passing.
    if (!isHttpScheme(url))
        return false;
    // The login's own cookies: what pages without one set is no login.
    const QDateTime now = m_clock();
    const CookieRequest request(url);
    const QList<QNetworkCookie> cookies = allCookies();
    return std::any_of(cookies.cbegin(), cookies.cend(), [&](const QNetworkCookie &cookie) { return sendsTo(cookie, request, now); });
}

QList<QNetworkCookie> LoginCookies::cookiesForUrl(const QUrl &url) const
{
    // Example: "wss" passes as a secure scheme, while "ws" and "ftp" get no cookies.
    if (!isHttpScheme(url) && !isSecureScheme(url))
        return {};
    const QDateTime now = m_clock();
    const CookieRequest request(url);
    QList<QNetworkCookie> out;
    // The store's cookies come before the passing ones, so a sort that keeps order among equals
    // leaves the login's first.
    for (const QList<QNetworkCookie> &cookies : {allCookies(), m_passing}) {
        for (const QNetworkCookie &cookie : cookies) {
            if (sendsTo(cookie, request, now))
                out.append(cookie);
        }
    }
    // The longer path first, as browsers send them; otherwise the login's before the others.
    std::stable_sort(out.begin(), out.end(), [](const QNetworkCookie &a, const QNetworkCookie &b) {
        // Example: a cookie with path "/a/b" goes before one with "/".
        return a.path().size() > b.path().size();
    });
    return out;
}

// Each cookie that passes the size, Secure and domain checks sets the answer to true; one turned
// away by the count limits sets it to false again.
bool LoginCookies::setCookiesFromUrl(const QList<QNetworkCookie> &cookies, const QUrl &url)
{
    if (!isHttpScheme(url))
        return false;
    const QString host = canonicalHost(url.host());
    if (host.isEmpty())
        return false;
    const bool secure = isSecureScheme(url);
    const QDateTime now = m_clock();
    QList<QNetworkCookie> store = allCookies();
    // Whether the request went logged in.
    const bool loggedIn = holdsLoginFor(url);
    bool accepted = false;
    bool changedStore = false;

    for (QNetworkCookie cookie : cookies) {
        // A cookie with more than MostCookieBytes of name and value is dropped without changing
        // the answer.
        if (cookie.name().size() + cookie.value().size() > MostCookieBytes)
            continue;
        // Only a secure page may set a Secure cookie.
        if (cookie.isSecure() && !secure)
            continue;
        // Without a Domain attribute it becomes a host-only cookie of the request's host.
        if (cookie.domain().isEmpty()) {
            cookie.setDomain(host);
        } else {
            const QString given = cookie.domain();
            const QString domain = canonicalHost(given.startsWith(u'.') ? given.mid(1) : given);
            if (domain.isEmpty())
                continue;
            // A cookie for the public suffix itself ("com", "co.uk") is refused, one set by such a
            // host for itself goes to that host only.
            QNetworkCookie probe = cookie;
            probe.setDomain(u'.' + domain);
            // The base jar's validateCookie refuses a domain cookie for a public suffix. Probing
            // it with a made-up host below the domain asks only about the domain itself.
            const bool publicSuffix = !validateCookie(probe, QUrl(u"http://x."_s + domain));
            if (domain == host) {
                // Example: "example.com" naming itself gets ".example.com"; an address or a public
                // suffix naming itself gets a host-only cookie.
                cookie.setDomain(isIpAddress(host) || publicSuffix ? host : u'.' + host);
            } else {
                // Another site's cookie, or one for a domain of an address, is refused.
                if (isIpAddress(host) || !host.endsWith(u'.' + domain) || publicSuffix)
                    continue;
                // Example: a page on "shop.example.com" naming "example.com" gets ".example.com";
                // one naming "other.com" is refused above.
                cookie.setDomain(u'.' + domain);
            }
        }
        // A missing or relative path takes the request's default path.
        if (!cookie.path().startsWith(u'/'))
            cookie.setPath(defaultPath(url));

        const auto sameIn = [&cookie](QList<QNetworkCookie> &list) {
            return std::find_if(list.begin(), list.end(), [&cookie](const QNetworkCookie &held) { return held.hasSameIdentifier(cookie); });
        };
        const auto inStore = sameIn(store);
        // A cookie already in the store stays there even from a request that went without login,
        // so the store keeps its own cookies up to date.
        const bool ofLogin = loggedIn || inStore != store.end();
        QList<QNetworkCookie> &list = ofLogin ? store : m_passing;
        const auto same = ofLogin ? inStore : sameIn(m_passing);
        // A plain page does not replace what a secure one set.
        if (same != list.end() && same->isSecure() && !secure)
            continue;
        accepted = true;
        // An expired cookie is never stored; it only removes a held cookie of the same identity.
        if (isExpired(cookie, now)) {
            // The site ends it.
            if (same != list.end()) {
                list.erase(same);
                changedStore = changedStore || ofLogin;
            }
            continue;
        }
        if (same != list.end()) {
            if (!sameContent(*same, cookie)) {
                *same = cookie;
                changedStore = changedStore || ofLogin;
            }
            continue;
        }
        // The limits count within the list the cookie goes to, store and m_passing apart.
        const QString site = CookieSite(cookie);
        const auto ofSite = std::count_if(list.cbegin(), list.cend(),
                                          [&site](const QNetworkCookie &held) { return CookieSite(held) == site; });
        if (ofSite >= MostCookiesPerSite || list.size() >= MostCookies) {
            accepted = false;
            continue;
        }
        list.append(cookie);
        changedStore = changedStore || ofLogin;
    }
    // Only store changes are written and signalled; m_passing lives in memory alone. The message
    // write returns is dropped here.
    if (changedStore) {
        setAllCookies(store);
        write(false);
        emit changed();
    }
    return accepted;
}

// Cookies without a domain or name, and expired ones, are left out; a relative path becomes "/".
// m_passing is emptied as well.
QString LoginCookies::replaceAll(const QList<QNetworkCookie> &cookies)
{
    const QDateTime now = m_clock();
    QList<QNetworkCookie> kept;
    for (const QNetworkCookie &cookie : cookies) {
        if (cookie.domain().isEmpty() || cookie.name().isEmpty() || isExpired(cookie, now))
            continue;
        QNetworkCookie held = cookie;
        if (!held.path().startsWith(u'/'))
            held.setPath(u"/"_s);
        kept.append(held);
    }
    setAllCookies(kept);
    m_passing.clear();
    // User-asked, so a damaged file is set aside and written over; the message is returned to the
    // caller.
    const QString why = write(true);
    emit changed();
    return why;
}

QList<LoginSite> LoginCookies::sites() const
{
    QMap<QString, LoginSite> bySite;
    QSet<QString> sessionSites;
    const QDateTime now = m_clock();
    const QList<QNetworkCookie> cookies = allCookies();
    // One entry per CookieSite, counting its cookies; QMap keeps the sites in order of their
    // names.
    for (const QNetworkCookie &cookie : cookies) {
        if (isExpired(cookie, now))
            continue; // gone at the next write
        const QString name = CookieSite(cookie);
        LoginSite &site = bySite[name];
        site.site = name;
        ++site.cookies;
        if (cookie.isSessionCookie()) {
            sessionSites.insert(name);
        } else if (!site.expires.isValid() || cookie.expirationDate() > site.expires) {
            site.expires = cookie.expirationDate().toUTC();
        }
    }
    QList<LoginSite> out;
    for (LoginSite site : std::as_const(bySite)) {
        // Any session cookie makes the site's login last only for the session, so its expiry is
        // cleared even when other cookies carry dates.
        if (sessionSites.contains(site.site))
            site.expires = QDateTime();
        out.append(site);
    }
    return out;
}

QString LoginCookies::forget(const QString &site)
{
    const QString name = site.toLower();
    // Passing cookies are removed whether or not the store holds any of the site's cookies.
    m_passing.removeIf([&name](const QNetworkCookie &cookie) { return CookieSite(cookie) == name; });
    QList<QNetworkCookie> cookies = allCookies();
    // Without a stored cookie of the site there is nothing to save, so neither a write nor changed
    // follows.
    if (cookies.removeIf([&name](const QNetworkCookie &cookie) { return CookieSite(cookie) == name; }) == 0)
        return {};
    setAllCookies(cookies);
    const QString why = write(true);
    emit changed();
    return why;
}

QString LoginCookies::forgetAll()
{
    setAllCookies({});
    m_passing.clear();
    // With the jar empty, write removes the file.
    const QString why = write(true);
    emit changed();
    return why;
}

// ---------------------------------------------------------------------------------------------

QNetworkCookie CookieFromDevTools(const QJsonObject &cookie)
{
    // Names and values travel as UTF-8 here, unlike the Latin-1 bytes of the cookie file.
    QNetworkCookie out(cookie[u"name"_s].toString().toUtf8(), cookie[u"value"_s].toString().toUtf8());
    out.setDomain(cookie[u"domain"_s].toString());
    const QString path = cookie[u"path"_s].toString();
    out.setPath(path.startsWith(u'/') ? path : u"/"_s);
    // Expiry is in seconds since the epoch, possibly fractional; a missing value gives -1, so a
    // missing or non-positive one leaves a session cookie. Example: 12.5 becomes 12500 ms.
    const double expires = cookie[u"expires"_s].toDouble(-1);
    if (!cookie[u"session"_s].toBool() && expires > 0)
        out.setExpirationDate(QDateTime::fromMSecsSinceEpoch(qint64(expires * 1000.0), Qt::UTC));
    out.setSecure(cookie[u"secure"_s].toBool());
    out.setHttpOnly(cookie[u"httpOnly"_s].toBool());
    // An unknown or missing SameSite name becomes Default instead of refusing the cookie.
    out.setSameSitePolicy(sameSiteFromName(cookie[u"sameSite"_s].toString()).value_or(QNetworkCookie::SameSite::Default));
    return out;
}

QJsonObject CookieToDevTools(const QNetworkCookie &cookie)
{
    QJsonObject out;
    out[u"name"_s] = QString::fromUtf8(cookie.name());
    out[u"value"_s] = QString::fromUtf8(cookie.value());
    const QString domain = cookie.domain();
    if (domain.startsWith(u'.')) {
        out[u"domain"_s] = domain;
    } else {
        // Named by a domain the browser would make it a domain cookie: a host-only one is set
        // through an address of its host.
        const QString host = domain.contains(u':') ? u'[' + domain + u']' : domain;
        out[u"url"_s] = QString((cookie.isSecure() ? u"https://"_s : u"http://"_s) + host + cookie.path());
    }
    out[u"path"_s] = cookie.path();
    out[u"secure"_s] = cookie.isSecure();
    out[u"httpOnly"_s] = cookie.isHttpOnly();
    if (const QString sameSite = sameSiteName(cookie.sameSitePolicy()); !sameSite.isEmpty())
        out[u"sameSite"_s] = sameSite;
    // A session cookie carries no expiry; a persistent one gives seconds, milliseconds kept as the
    // fraction.
    if (!cookie.isSessionCookie())
        out[u"expires"_s] = double(cookie.expirationDate().toMSecsSinceEpoch()) / 1000.0;
    return out;
}
