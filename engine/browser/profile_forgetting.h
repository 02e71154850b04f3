#pragma once

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <QPointer>

class DevToolsConnection;

// Forgets logins in a running browser's own profile: the cookies of the given sites (as the
// login store names them: a cookie's domain without its leading dot), or all of them, and the
// site storage (local storage, IndexedDB, caches, service workers) of their http and https
// origins. Emits done() once, then deletes itself.
class ProfileForgetting : public QObject
{
    Q_OBJECT
public:
    // `sites` empty: every site.
    ProfileForgetting(DevToolsConnection *connection, const QStringList &sites, QObject *parent = nullptr);

signals:
    // `problem`: why something could not be removed, empty when all went.
    void done(const QString &problem);

private:
    void cookiesTaken(const QList<QJsonObject> &cookies, const QString &error);
    void remove(const QString &session);
    void step(const QString &error);
    void finish();

    QPointer<DevToolsConnection> m_connection;
    QStringList m_sites;
    QList<QJsonObject> m_cookies; // those to remove
    QStringList m_origins;        // whose site storage goes
    QString m_target;             // the tab it works through
    QString m_problem;
    int m_pending = 0;
    bool m_finished = false;
};
