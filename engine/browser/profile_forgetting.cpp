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

// A cookie as Storage.setCookies takes it back: the fields it knows, a session cookie without
// an expiry.
QJsonObject cookieParam(const QJsonObject &cookie)
{
    QJsonObject param;
    static const char16_t *const Fields[] = {u"name", u"value", u"domain", u"path", u"secure", u"httpOnly",
                                             u"sameSite", u"priority", u"sourceScheme", u"sourcePort",
                                             u"partitionKey"};
    for (const char16_t *field : Fields) {
        const QString name = QString::fromUtf16(field);
        if (cookie.contains(name))
            param.insert(name, cookie.value(name));
    }
    if (!cookie.value(u"session"_s).toBool() && cookie.value(u"expires"_s).toDouble() > 0)
        param.insert(u"expires"_s, cookie.value(u"expires"_s));
    return param;
}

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
    QJsonArray kept;
    QSet<QString> origins;
    for (const QJsonObject &cookie : cookies) {
        const QString site = CookieSite(cookie);
        if (all || m_sites.contains(site))
            addOrigins(&origins, site, cookie);
        else
            kept.append(cookieParam(cookie));
    }
    for (const QString &site : std::as_const(m_sites))
        addOrigins(&origins, site);

    // The browser removes no single cookie outside a tab: all go, and the others come back.
    // Commands are answered in order, so the clearing is done before the others return.
    ++m_pending;
    const QPointer<ProfileForgetting> self(this);
    const auto answered = [self](const QJsonObject &, const QString &error) {
        if (self)
            self->step(error);
    };
    m_connection->command(u"Storage.clearCookies"_s, {}, {}, answered);
    if (!kept.isEmpty()) {
        ++m_pending;
        m_connection->command(u"Storage.setCookies"_s, {{u"cookies"_s, kept}}, {}, answered);
    }
    for (const QString &origin : std::as_const(origins)) {
        ++m_pending;
        m_connection->command(u"Storage.clearDataForOrigin"_s, {{u"origin"_s, origin}, {u"storageTypes"_s, SiteStorage}},
                              {}, answered);
    }
}

void ProfileForgetting::step(const QString &error)
{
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
    emit done(m_problem);
    deleteLater();
}
