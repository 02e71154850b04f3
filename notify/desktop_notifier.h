#pragma once

#include "notify/desktop_notice.h"

#include <QDBusConnection>
#include <QHash>
#include <QObject>
#include <QString>

#include <optional>

// Notifications through the desktop's notification service, org.freedesktop.Notifications on the
// session bus. A newer notification takes the place of the one shown before. Calls never wait:
// without a service on the bus nothing is shown and nothing fails.
class DesktopNotifier : public QObject
{
    Q_OBJECT
public:
    explicit DesktopNotifier(QObject *parent = nullptr); // the session bus
    DesktopNotifier(const QDBusConnection &bus, QObject *parent = nullptr);

    // The icon by its name in the desktop's icon theme, and the picture shown when the theme has none.
    void setIcon(const QString &iconName, const NoticeImage &image);
    void setDesktopEntry(const QString &entry) { m_desktopEntry = entry; }

    void show(const DesktopNotice &notice);
    // The notification on the screen, which the next one replaces; 0 when none is.
    uint shownId() const { return m_shownId; }

signals:
    // The user chose the default action of one of our notifications.
    void openRequested(const QString &address);
    // The service answered a show(), or there was none to answer (nothing waits on these).
    void shown(uint id);
    void notShown();

private slots:
    void onActionInvoked(uint id, const QString &action);
    void onClosed(uint id, uint reason);

private:
    void askCapabilities();
    void send(const DesktopNotice &notice);

    QDBusConnection m_bus;
    QString m_iconName;
    NoticeImage m_image;
    QString m_desktopEntry;
    std::optional<bool> m_markup; // whether the service reads the body as markup; unknown until asked
    bool m_asking = false;
    bool m_calling = false;
    std::optional<DesktopNotice> m_next; // the newest notice, waiting for the call before it
    uint m_shownId = 0;                  // the notification that the next one replaces
    QHash<uint, QString> m_addresses;    // what each of our notifications opens
};
