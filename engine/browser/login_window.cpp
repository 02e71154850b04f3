#include "engine/browser/login_window.h"

#include "engine/browser/browser_cookies.h"
#include "engine/browser/browser_process.h"
#include "engine/browser/devtools_connection.h"
#include "engine/browser/profile_lock.h"

#include <QSet>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace {

// How long the browser may take to show a tab of its own before one is opened for the address.
constexpr int FirstTabWaitMs = 5000;

QStringList siteNames(const LoginCookies *cookies)
{
    QStringList names;
    if (!cookies)
        return names;
    const QList<LoginSite> sites = cookies->sites();
    for (const LoginSite &site : sites)
        names.append(site.site);
    return names;
}

} // namespace

LoginWindow::LoginWindow(const LoginPaths &paths, LoginCookies *cookies, QObject *parent)
    : QObject(parent)
    , m_paths(paths)
    , m_cookies(cookies)
{
    m_snapshots.setInterval(SnapshotIntervalMs);
    connect(&m_snapshots, &QTimer::timeout, this, &LoginWindow::snapshot);
    m_noTab.setSingleShot(true);
    m_noTab.setInterval(FirstTabWaitMs);
    connect(&m_noTab, &QTimer::timeout, this, [this] { openAddress(QString()); });
}

LoginWindow::~LoginWindow()
{
    // The browser goes with its whole group at once; its lock with it.
    delete m_browser;
}

DevToolsConnection *LoginWindow::connection() const
{
    return m_browser ? m_browser->connection() : nullptr;
}

bool LoginWindow::isOpen() const
{
    return m_browser != nullptr;
}

LoginWindow::Refusal LoginWindow::open(const QString &url, QString *why)
{
    const auto refuse = [why](Refusal refusal, const QString &text) {
        if (why)
            *why = text;
        return refusal;
    };
    if (m_browser)
        return refuse(Refusal::ProfileBusy, u"the login window is open already"_s);
    if (!ChromiumInstalled()) {
        return refuse(Refusal::ChromiumMissing,
                      ChromiumFromVariable() ? u"TERVANE_CHROMIUM names no chromium that can be run"_s
                                             : u"chromium is not installed (apt install chromium)"_s);
    }
    const QUrl address(url, QUrl::StrictMode);
    const QString scheme = address.scheme().toLower();
    if (!address.isValid() || (scheme != u"http"_s && scheme != u"https"_s) || address.host().isEmpty())
        return refuse(Refusal::BadAddress, u"'%1' is not an http or https address"_s.arg(url));
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        return refuse(Refusal::NoDisplay, u"there is no display to show a browser window on (neither DISPLAY nor WAYLAND_DISPLAY is set)"_s);
    if (!m_cookies)
        return refuse(Refusal::CannotStart, u"there is no cookie store to keep the login in"_s);
    if (const QString problem = m_paths.makeFolder(); !problem.isEmpty())
        return refuse(Refusal::CannotStart, problem);

    auto lock = std::make_unique<ProfileLock>(m_paths.lock);
    QString lockProblem;
    switch (lock->tryTake(&lockProblem)) {
    case ProfileLock::Outcome::Taken:
        break;
    case ProfileLock::Outcome::Busy:
        return refuse(Refusal::ProfileBusy, lockProblem);
    case ProfileLock::Outcome::Failed:
        return refuse(Refusal::CannotStart, lockProblem);
    }

    auto *browser = new BrowserProcess(this);
    browser->setProfile(m_paths.profile, std::move(lock));
    // It starts on an empty tab: the address is opened once the store's cookies are in, so that
    // what plain fetches renewed since is what the site sees.
    browser->setVisible(u"about:blank"_s);
    connect(browser, &BrowserProcess::ended, this, &LoginWindow::browserEnded);
    if (!browser->start()) {
        browser->disconnect(this);
        delete browser;
        return refuse(Refusal::CannotStart, u"chromium could not be started"_s);
    }
    m_browser = browser;
    m_address = address.toString(QUrl::FullyEncoded);
    m_pages.clear();
    m_sawPage = m_cookiesIn = m_opened = m_taking = m_takeAgain = m_closing = m_kept = m_looked = false;
    m_sessionCookies.clear();
    m_problem.clear();

    DevToolsConnection *devTools = browser->connection();
    connect(devTools, &DevToolsConnection::event, this, &LoginWindow::onEvent);
    devTools->command(u"Target.setDiscoverTargets"_s, {{u"discover"_s, true}});
    m_cookies->reloadIfChanged();
    const QPointer<LoginWindow> self(this);
    PutBrowserCookies(devTools, m_cookies->all(), [self](const QString &error) {
        if (self)
            self->cookiesPut(error);
    });
    m_noTab.start();
    return Refusal::None;
}

void LoginWindow::close()
{
    if (m_browser && !m_closing)
        lastPageGone();
}

void LoginWindow::cookiesPut(const QString &error)
{
    if (!m_browser || m_closing)
        return;
    // Without them the login starts from what the profile holds: not a reason to stop.
    Q_UNUSED(error)
    m_cookiesIn = true;
    m_snapshots.start();
    if (!m_pages.isEmpty())
        openAddress(m_pages.constFirst());
}

void LoginWindow::openAddress(const QString &target)
{
    if (m_opened || !m_browser || m_closing)
        return;
    if (!m_cookiesIn) {
        m_noTab.start(); // the cookies first
        return;
    }
    m_opened = true;
    m_noTab.stop();
    DevToolsConnection *devTools = m_browser->connection();
    if (target.isEmpty()) {
        devTools->command(u"Target.createTarget"_s, {{u"url"_s, m_address}});
        return;
    }
    // The browser's own first tab shows the address: attached only for as long as that takes.
    const QPointer<DevToolsConnection> connection(devTools);
    const QString address = m_address;
    devTools->command(u"Target.attachToTarget"_s, {{u"targetId"_s, target}, {u"flatten"_s, true}}, {},
                      [connection, address](const QJsonObject &result, const QString &error) {
        const QString session = result.value(u"sessionId"_s).toString();
        if (!connection || !error.isEmpty() || session.isEmpty()) {
            if (connection)
                connection->command(u"Target.createTarget"_s, {{u"url"_s, address}});
            return;
        }
        connection->command(u"Page.navigate"_s, {{u"url"_s, address}}, session,
                            [connection, session](const QJsonObject &, const QString &) {
            if (connection)
                connection->command(u"Target.detachFromTarget"_s, {{u"sessionId"_s, session}});
        });
    });
}

void LoginWindow::onEvent(const QString &method, const QJsonObject &params, const QString &sessionId)
{
    if (!sessionId.isEmpty() || !m_browser)
        return;
    if (method == u"Target.targetCreated"_s || method == u"Target.targetInfoChanged"_s) {
        const QJsonObject info = params.value(u"targetInfo"_s).toObject();
        if (info.value(u"type"_s).toString() != u"page"_s)
            return;
        const QString target = info.value(u"targetId"_s).toString();
        if (!m_pages.contains(target))
            m_pages.append(target);
        m_sawPage = true;
        if (!m_opened && m_cookiesIn)
            openAddress(target);
        // A navigation, a title: whatever the page did may have logged the user in.
        if (method == u"Target.targetInfoChanged"_s)
            snapshot();
    } else if (method == u"Target.targetDestroyed"_s) {
        m_pages.removeAll(params.value(u"targetId"_s).toString());
        if (m_sawPage && m_pages.isEmpty())
            lastPageGone();
    }
}

void LoginWindow::snapshot()
{
    if (!m_browser || !m_cookiesIn || m_closing)
        return;
    if (m_taking) {
        m_takeAgain = true;
        return;
    }
    m_taking = true;
    const QPointer<LoginWindow> self(this);
    TakeBrowserCookies(m_browser->connection(), [self](const QList<QJsonObject> &cookies, const QString &error) {
        if (!self)
            return;
        self->m_taking = false;
        if (self->m_closing)
            return;
        if (error.isEmpty())
            self->noteSessionCookies(cookies);
        self->keep(self->withSessionCookies(cookies), error);
        if (std::exchange(self->m_takeAgain, false))
            self->snapshot();
    });
}

namespace {

QString identity(const QJsonObject &cookie)
{
    return QStringList{cookie.value(u"name"_s).toString(), cookie.value(u"domain"_s).toString(),
                       cookie.value(u"path"_s).toString()}.join(u'\n');
}

} // namespace

void LoginWindow::noteSessionCookies(const QList<QJsonObject> &cookies)
{
    m_looked = true;
    for (const QJsonObject &cookie : cookies) {
        if (cookie.value(u"session"_s).toBool())
            m_sessionCookies.insert(identity(cookie), cookie);
        else
            m_sessionCookies.remove(identity(cookie)); // it lasts now: the browser keeps it
    }
}

QList<QJsonObject> LoginWindow::withSessionCookies(const QList<QJsonObject> &cookies) const
{
    // Once its last tab is closed the browser lets the profile go, and with it the cookies that
    // last a session only (the usual login); an answer given about then may lack them, so they
    // are held here as they were last seen. One the site removed while the window was open stays
    // too: at worst it is a session the site has ended, which it would be anyway.
    QList<QJsonObject> all = cookies;
    QSet<QString> there;
    for (const QJsonObject &cookie : cookies)
        there.insert(identity(cookie));
    if (!m_looked && m_cookies) {
        // Closed before the first look: those the store gave the browser.
        const QList<QNetworkCookie> given = m_cookies->all();
        for (const QNetworkCookie &cookie : given) {
            if (!cookie.isSessionCookie())
                continue;
            // As the browser would tell it: a host-only cookie by its host.
            QJsonObject object = CookieToDevTools(cookie);
            object.remove(u"url"_s);
            object.insert(u"domain"_s, cookie.domain());
            object.insert(u"session"_s, true);
            if (!there.contains(identity(object)))
                all.append(object);
        }
        return all;
    }
    for (const QJsonObject &cookie : m_sessionCookies) {
        if (!there.contains(identity(cookie)))
            all.append(cookie);
    }
    return all;
}

void LoginWindow::keep(const QList<QJsonObject> &cookies, const QString &error)
{
    if (!m_cookies) {
        m_problem = u"the cookie store is gone"_s;
        return;
    }
    if (!error.isEmpty()) {
        m_problem = u"the browser's cookies could not be read: %1"_s.arg(error);
        return;
    }
    QList<QNetworkCookie> taken;
    taken.reserve(cookies.size());
    for (const QJsonObject &cookie : cookies) {
        const QNetworkCookie converted = CookieFromDevTools(cookie);
        if (!converted.name().isEmpty())
            taken.append(converted);
    }
    // Unchanged: the file is left alone (and nobody told that it changed).
    if (SameCookies(taken, m_cookies->all())) {
        m_problem.clear();
        m_kept = true;
        return;
    }
    m_problem = m_cookies->replaceAll(taken);
    if (m_problem.isEmpty())
        m_kept = true;
}

void LoginWindow::lastPageGone()
{
    if (!m_browser || m_closing)
        return;
    m_closing = true;
    m_snapshots.stop();
    m_noTab.stop();
    const QPointer<LoginWindow> self(this);
    if (!m_cookiesIn) {
        // Closed before anything could happen in it: what the store holds stays.
        m_browser->stop();
        return;
    }
    TakeBrowserCookies(m_browser->connection(), [self](const QList<QJsonObject> &cookies, const QString &error) {
        if (self)
            self->takeLast(cookies, error);
    });
}

void LoginWindow::takeLast(const QList<QJsonObject> &cookies, const QString &error)
{
    if (!m_browser)
        return;
    // Without an answer what the last snapshot kept is the login.
    if (!error.isEmpty() && m_kept)
        m_problem.clear();
    else
        keep(withSessionCookies(cookies), error);
    m_browser->stop();
}

void LoginWindow::browserEnded()
{
    BrowserProcess *browser = m_browser;
    m_browser = nullptr;
    m_snapshots.stop();
    m_noTab.stop();
    if (browser)
        browser->deleteLater();
    QString problem = m_problem;
    // Ended before the address was even opened: nothing can have been lost.
    if (!m_closing && !m_kept && problem.isEmpty() && m_opened)
        problem = u"the browser ended before its cookies could be read"_s;
    m_closing = false;
    emit finished(siteNames(m_cookies), problem);
}
