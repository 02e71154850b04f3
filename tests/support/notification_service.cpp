#include "support/notification_service.h"

#include <QDBusConnectionInterface>

using namespace Qt::StringLiterals;

PrivateSessionBus::PrivateSessionBus()
{
    m_daemon.setProgram(u"dbus-daemon"_s);
    m_daemon.setArguments({u"--session"_s, u"--nofork"_s, u"--nopidfile"_s, u"--print-address=1"_s});
    m_daemon.start();
    if (!m_daemon.waitForStarted(30000))
        return;
    // The daemon prints its address once it listens.
    QByteArray line;
    while (!line.contains('\n') && m_daemon.waitForReadyRead(30000))
        line += m_daemon.readAllStandardOutput();
    m_address = QString::fromUtf8(line).trimmed();
}

PrivateSessionBus::~PrivateSessionBus()
{
    for (const QString &name : std::as_const(m_connections))
        QDBusConnection::disconnectFromBus(name);
    m_daemon.terminate();
    m_daemon.waitForFinished(30000);
}

QDBusConnection PrivateSessionBus::connect(const QString &name) const
{
    const_cast<QStringList &>(m_connections).append(name);
    return QDBusConnection::connectToBus(m_address, name);
}

TestNotificationService::TestNotificationService(QStringList capabilities)
    : m_capabilities(std::move(capabilities))
{
}

bool TestNotificationService::registerOn(QDBusConnection bus)
{
    m_bus = bus;
    return bus.registerObject(u"/org/freedesktop/Notifications"_s, this,
                              QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals)
        && bus.registerService(u"org.freedesktop.Notifications"_s);
}

void TestNotificationService::unregister()
{
    m_bus.unregisterService(u"org.freedesktop.Notifications"_s);
    m_bus.unregisterObject(u"/org/freedesktop/Notifications"_s);
}

uint TestNotificationService::Notify(const QString &appName, uint replacesId, const QString &appIcon,
                                     const QString &summary, const QString &body, const QStringList &actions,
                                     const QVariantMap &hints, int timeout)
{
    NotifyCall call{appName, replacesId, appIcon, summary, body, actions, hints, timeout, 0};
    call.id = replacesId != 0 ? replacesId : ++m_lastId;
    m_calls.append(call);
    return call.id;
}

QStringList TestNotificationService::GetCapabilities()
{
    return m_capabilities;
}

void TestNotificationService::CloseNotification(uint id)
{
    emit NotificationClosed(id, 3);
}

QString TestNotificationService::GetServerInformation(QString &vendor, QString &version, QString &specVersion)
{
    vendor = u"Tervane tests"_s;
    version = u"1"_s;
    specVersion = u"1.2"_s;
    return u"test-notifications"_s;
}
