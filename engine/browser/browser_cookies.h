#pragma once

#include <QJsonObject>
#include <QList>
#include <QNetworkCookie>
#include <QString>

#include <functional>

class DevToolsConnection;

// The cookies of a running browser's own profile (its default context, where a login keeps
// them), taken and given over the DevTools. Values go only between the browser and the login's
// store: never into a message.

// Every cookie the browser holds, as it holds them; `error` empty on success.
using BrowserCookiesTaken = std::function<void(const QList<QJsonObject> &cookies, const QString &error)>;
void TakeBrowserCookies(DevToolsConnection *connection, BrowserCookiesTaken taken);

// Hands `cookies` to the browser (a session cookie stays one); `error` empty on success.
void PutBrowserCookies(DevToolsConnection *connection, const QList<QNetworkCookie> &cookies,
                       std::function<void(const QString &error)> done);

// The same cookies, attributes and values alike, in any order.
bool SameCookies(const QList<QNetworkCookie> &a, const QList<QNetworkCookie> &b);

// The site a cookie the DevTools give counts for, as the login store names it (CookieSite).
QString CookieSite(const QJsonObject &devToolsCookie);

// `store` with what the browser holds for the sites it has cookies of (new cookies and changed
// ones, a renewal most of all); cookies of other sites that the browser picked up are left out.
// Returns `store` as it is when nothing changed (`changed` false).
QList<QNetworkCookie> WithRenewals(const QList<QNetworkCookie> &store, const QList<QNetworkCookie> &browser,
                                   bool *changed);
