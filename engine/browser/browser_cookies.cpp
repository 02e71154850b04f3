/*
 * Carries cookies between a running browser and the login's store over the DevTools: getting and
 * setting answer through callbacks whose error text is empty on success. SameCookies compares two
 * lists whatever their order, and WithRenewals merges the browser's cookies into the store's list,
 * matching them by name, domain and path.
 */
#include "engine/browser/browser_cookies.h"

#include "engine/browser/devtools_connection.h"
#include "engine/login_cookies.h"

#include <QJsonArray>
#include <QSet>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// What identifies a cookie: two with the same are one, the later replacing the earlier.
QByteArray identity(const QNetworkCookie &cookie)
{
    // The newline between the parts keeps different name, domain and path triples from running
    // together into one key.
    return cookie.name() + '\n' + cookie.domain().toUtf8() + '\n' + cookie.path().toUtf8();
}

QList<QByteArray> rawForms(const QList<QNetworkCookie> &cookies)
{
    QList<QByteArray> forms;
    forms.reserve(cookies.size());
    for (const QNetworkCookie &cookie : cookies)
        forms.append(cookie.toRawForm(QNetworkCookie::Full) + '\n' + cookie.domain().toUtf8());
    // Sorting makes the comparison independent of the order the lists come in.
    std::sort(forms.begin(), forms.end());
    return forms;
}

} // namespace

void TakeBrowserCookies(DevToolsConnection *connection, BrowserCookiesTaken taken)
{
    if (!connection) {
        taken({}, u"the browser is gone"_s);
        return;
    }
    connection->command(u"Storage.getCookies"_s, {}, {},
                        [taken = std::move(taken)](const QJsonObject &result, const QString &error) {
        if (!error.isEmpty()) {
            taken({}, error);
            return;
        }
        QList<QJsonObject> cookies;
        const QJsonArray list = result.value(u"cookies"_s).toArray();
        for (const QJsonValue &cookie : list)
            cookies.append(cookie.toObject());
        taken(cookies, QString());
    });
}

void PutBrowserCookies(DevToolsConnection *connection, const QList<QNetworkCookie> &cookies,
                       std::function<void(const QString &error)> done)
{
    if (!connection) {
        done(u"the browser is gone"_s);
        return;
    }
    // An empty list ends at once, without a command to the browser.
    if (cookies.isEmpty()) {
        done(QString());
        return;
    }
    QJsonArray list;
    for (const QNetworkCookie &cookie : cookies)
        list.append(CookieToDevTools(cookie));
    connection->command(u"Storage.setCookies"_s, {{u"cookies"_s, list}}, {},
                        [done = std::move(done)](const QJsonObject &, const QString &error) { done(error); });
}

bool SameCookies(const QList<QNetworkCookie> &a, const QList<QNetworkCookie> &b)
{
    // Comparing the sizes first avoids building and sorting the forms when the counts already
    // differ.
    return a.size() == b.size() && rawForms(a) == rawForms(b);
}

QString CookieSite(const QJsonObject &devToolsCookie)
{
    QNetworkCookie cookie;
    cookie.setDomain(devToolsCookie.value(u"domain"_s).toString());
    return CookieSite(cookie);
}

QList<QNetworkCookie> WithRenewals(const QList<QNetworkCookie> &store, const QList<QNetworkCookie> &browser,
                                   bool *changed)
{
    *changed = false;
    QSet<QString> sites;
    // Maps each identity to its index in `merged`; with duplicates in the store, the last index
    // wins.
    QHash<QByteArray, qsizetype> where;
    for (qsizetype i = 0; i < store.size(); ++i) {
        sites.insert(CookieSite(store.at(i)));
        where.insert(identity(store.at(i)), i);
    }
    QList<QNetworkCookie> merged = store;
    for (const QNetworkCookie &cookie : browser) {
        // Only sites the store already has cookies for take part.
        if (!sites.contains(CookieSite(cookie)))
            continue;
        const auto it = where.constFind(identity(cookie));
        if (it == where.constEnd()) {
            where.insert(identity(cookie), merged.size());
            merged.append(cookie);
            *changed = true;
        } else if (merged.at(*it).toRawForm(QNetworkCookie::Full) != cookie.toRawForm(QNetworkCookie::Full)) {
            merged[*it] = cookie;
            *changed = true;
        }
    }
    return merged;
}
