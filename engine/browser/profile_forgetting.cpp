/*
 * Removes cookies and site storage from a running browser over its DevTools connection, in a chain
 * of asynchronous steps. The constructor takes the browser's cookies; cookiesTaken picks out the
 * chosen ones and their origins, then opens and attaches to a blank tab. remove sends every
 * deletion and counts them in m_pending, step counts the answers down, and finish closes the tab,
 * emits done() and deletes the object. Each callback holds a QPointer, so an answer arriving after
 * deletion does nothing.
 */
#include "engine/browser/profile_forgetting.h"

#include "engine/browser/browser_cookies.h"
#include "engine/browser/devtools_connection.h"

#include <QJsonArray>
#include <QPointer>
#include <QSet>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {

// What a site keeps in a browser besides its cookies.
const QString SiteStorage = u"local_storage,indexeddb,cache_storage,service_workers,file_systems,websql,shared_storage,storage_buckets"_s;

// The origins whose storage goes with a site: its http and https origins, and those on the
// ports its cookies were set from.
void addOrigins(QSet<QString> *origins, const QString &site, const QJsonObject &cookie = {})
{
    if (site.isEmpty())
        return;
    const QString host = site.contains(u':') ? u'[' + site + u']' : site; // an IPv6 address
    origins->insert(u"http://"_s + host);
    origins->insert(u"https://"_s + host);
    const int port = cookie.value(u"sourcePort"_s).toInt(-1);
    if (port > 0 && port != 80 && port != 443) {
        const QString scheme = cookie.value(u"sourceScheme"_s).toString();
        if (scheme != u"Secure"_s)
            origins->insert(u"http://%1:%2"_s.arg(host).arg(port));
        if (scheme != u"NonSecure"_s)
            origins->insert(u"https://%1:%2"_s.arg(host).arg(port));
    }
}

} // namespace

ProfileForgetting::ProfileForgetting(DevToolsConnection *connection, const QStringList &sites, QObject *parent)
    : QObject(parent)
    , m_connection(connection)
{
    for (const QString &site : sites)
        m_sites.append(site.toLower());
    const QPointer<ProfileForgetting> self(this);
    // Deferred to the event loop, so no work and no done() happen before the constructor returns;
    // self guards against deletion in the meantime.
    QTimer::singleShot(0, this, [self] {
        if (!self)
            return;
        TakeBrowserCookies(self->m_connection, [self](const QList<QJsonObject> &cookies, const QString &error) {
            if (self)
                self->cookiesTaken(cookies, error);
        });
    });
}

void ProfileForgetting::cookiesTaken(const QList<QJsonObject> &cookies, const QString &error)
{
    if (!error.isEmpty()) {
        m_problem = u"the browser's cookies could not be read: %1"_s.arg(error);
        finish();
        return;
    }
    const bool all = m_sites.isEmpty();
    QSet<QString> origins;
    for (const QJsonObject &cookie : cookies) {
        const QString site = CookieSite(cookie);
        if (all || m_sites.contains(site)) {
            m_cookies.append(cookie);
            addOrigins(&origins, site, cookie);
        }
    }
    // Each named site gets its two default origins even when it has no cookie.
    for (const QString &site : std::as_const(m_sites))
        addOrigins(&origins, site);
    m_origins = origins.values();
    // Single cookies and a site's storage go only through a tab: a blank one of its own.
    const QPointer<ProfileForgetting> self(this);
    m_connection->command(u"Target.createTarget"_s, {{u"url"_s, u"about:blank"_s}}, {},
                          [self](const QJsonObject &result, const QString &error) {
        if (!self)
            return;
        self->m_target = result.value(u"targetId"_s).toString();
        // An empty targetId with no error is a failure too; finish then has no tab to close.
        if (!error.isEmpty() || self->m_target.isEmpty()) {
            self->m_problem = u"the browser could not open a tab: %1"_s.arg(error);
            self->finish();
            return;
        }
        self->m_connection->command(u"Target.attachToTarget"_s, {{u"targetId"_s, self->m_target}, {u"flatten"_s, true}}, {},
                                    [self](const QJsonObject &result, const QString &error) {
            if (!self)
                return;
            const QString session = result.value(u"sessionId"_s).toString();
            // By this point m_target is set, so on this failure finish still closes the tab that
            // was created.
            if (!error.isEmpty() || session.isEmpty()) {
                self->m_problem = u"the browser could not open a tab: %1"_s.arg(error);
                self->finish();
                return;
            }
            self->remove(session);
        });
    });
}

void ProfileForgetting::remove(const QString &session)
{
    // The extra count stops an early answer from reaching zero before all commands are sent. With
    // 2 cookies and 4 origins the count rises to 7, the closing step(QString()) brings it to 6,
    // and the sixth answer finishes; with nothing to send, that step finishes at once.
    ++m_pending; // until every command below is sent
    const QPointer<ProfileForgetting> self(this);
    const auto answered = [self](const QJsonObject &, const QString &error) {
        if (self)
            self->step(error);
    };
    if (m_sites.isEmpty()) {
        ++m_pending;
        // With no sites named, all the browser's cookies go in one command rather than one by one.
        m_connection->command(u"Storage.clearCookies"_s, {}, {}, answered);
    } else {
        for (const QJsonObject &cookie : std::as_const(m_cookies)) {
            QJsonObject which{{u"name"_s, cookie.value(u"name"_s)},
                              {u"domain"_s, cookie.value(u"domain"_s)},
                              {u"path"_s, cookie.value(u"path"_s)}};
            if (cookie.contains(u"partitionKey"_s))
                which.insert(u"partitionKey"_s, cookie.value(u"partitionKey"_s));
            ++m_pending;
            m_connection->command(u"Network.deleteCookies"_s, which, session, answered);
        }
    }
    for (const QString &origin : std::as_const(m_origins)) {
        ++m_pending;
        m_connection->command(u"Storage.clearDataForOrigin"_s, {{u"origin"_s, origin}, {u"storageTypes"_s, SiteStorage}},
                              session, answered);
    }
    step(QString());
}

void ProfileForgetting::step(const QString &error)
{
    // Only the first error is kept, and a failed answer still counts down.
    if (!error.isEmpty() && m_problem.isEmpty())
        m_problem = u"the browser could not remove it all: %1"_s.arg(error);
    if (--m_pending == 0)
        finish();
}

void ProfileForgetting::finish()
{
    if (m_finished)
        return;
    m_finished = true;
    // The tab is closed without waiting for an answer. deleteLater keeps the object until the
    // event loop runs, after which the pending callbacks find self null.
    if (m_connection && !m_target.isEmpty())
        m_connection->command(u"Target.closeTarget"_s, {{u"targetId"_s, m_target}});
    emit done(m_problem);
    deleteLater();
}
