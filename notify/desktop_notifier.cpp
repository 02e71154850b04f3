/*
 * Sends notifications to the desktop notification service over D-Bus without blocking, keeping at
 * most one Notify call in flight. show puts the newest notice in m_next. Before the first send,
 * and again after a failed Notify, GetCapabilities is asked to learn whether the body is read as
 * markup, and the notice is sent only after that answer. Each Notify reply records the returned
 * id, so the next call replaces that notification, and maps the id to the address its default
 * action opens. The service's ActionInvoked and NotificationClosed signals read and prune that
 * map.
 */
#include "notify/desktop_notifier.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace {

const QString Service = u"org.freedesktop.Notifications"_s;
const QString Path = u"/org/freedesktop/Notifications"_s;
const QString Interface = u"org.freedesktop.Notifications"_s;
constexpr int CallTimeoutMs = 15000;

// The "image-data" hint: width, height, row stride, alpha, bits per sample, channels, bytes.
struct ImageHint
{
    NoticeImage image;
};

QDBusArgument &operator<<(QDBusArgument &argument, const ImageHint &hint)
{
    argument.beginStructure();
    // Alpha is always true, with 8 bits per sample and 4 channels, so the rgba bytes are read as 4
    // bytes per pixel in rows of rowStride bytes.
    argument << hint.image.width << hint.image.height << hint.image.rowStride << true << 8 << 4 << hint.image.rgba;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, ImageHint &hint)
{
    bool alpha = false;
    int bits = 0;
    int channels = 0;
    argument.beginStructure();
    // Alpha, bits and channels are read only to walk the structure in order, then dropped; the
    // image keeps its size, stride and bytes.
    argument >> hint.image.width >> hint.image.height >> hint.image.rowStride >> alpha >> bits >> channels >> hint.image.rgba;
    argument.endStructure();
    return argument;
}

bool isWebAddress(const QString &address)
{
    const QUrl url(address, QUrl::StrictMode);
    return url.isValid() && !url.host().isEmpty() && (url.scheme() == u"http"_s || url.scheme() == u"https"_s);
}

// Text for a service that reads the body as markup: what the page says stays text.
QString markupEscaped(const QString &text)
{
    return text.toHtmlEscaped();
}

} // namespace

Q_DECLARE_METATYPE(ImageHint)

DesktopNotifier::DesktopNotifier(QObject *parent)
    : DesktopNotifier(QDBusConnection::sessionBus(), parent)
{
}

DesktopNotifier::DesktopNotifier(const QDBusConnection &bus, QObject *parent)
    : QObject(parent)
    , m_bus(bus)
{
    // Needed before any send, so that QVariant::fromValue(ImageHint) in the hints marshals as a
    // D-Bus structure.
    qDBusRegisterMetaType<ImageHint>();
    if (m_bus.isConnected()) {
        // The SLOT signatures must match the signals' arguments, (uint, string) and (uint, uint),
        // for the connections to be made.
        m_bus.connect(Service, Path, Interface, u"ActionInvoked"_s, this, SLOT(onActionInvoked(uint, QString)));
        m_bus.connect(Service, Path, Interface, u"NotificationClosed"_s, this, SLOT(onClosed(uint, uint)));
    }
}

void DesktopNotifier::setIcon(const QString &iconName, const NoticeImage &image)
{
    m_iconName = iconName;
    m_image = image;
}

void DesktopNotifier::show(const DesktopNotice &notice)
{
    if (!m_bus.isConnected())
        return;
    // One call at a time, so that each notification knows the one it replaces; only the newest
    // of those that come meanwhile is shown.
    m_next = notice;
    // With the answer unknown (never asked, or reset by a failed Notify), the notice waits in
    // m_next until the capability reply sends it.
    if (!m_markup) {
        askCapabilities();
        return;
    }
    // During a call the notice stays in m_next, and the call's finished handler sends it; a later
    // show overwrites an earlier waiting one.
    if (!m_calling)
        send(*std::exchange(m_next, std::nullopt));
}

void DesktopNotifier::askCapabilities()
{
    // Only one question at a time; the pending answer sends whatever is in m_next when it comes.
    if (m_asking)
        return;
    m_asking = true;
    QDBusMessage call = QDBusMessage::createMethodCall(Service, Path, Interface, u"GetCapabilities"_s);
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call, CallTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *done) {
        done->deleteLater();
        m_asking = false;
        const QDBusPendingReply<QStringList> reply = *done;
        if (reply.isError()) {
            // No notification service: what was asked for is dropped, and the next show asks again.
            m_next.reset();
            emit notShown();
            return;
        }
        // The cached answer lets later shows skip this question until a Notify fails.
        m_markup = reply.value().contains(u"body-markup"_s);
        if (m_next && !m_calling)
            send(*std::exchange(m_next, std::nullopt));
    });
}

void DesktopNotifier::send(const DesktopNotice &notice)
{
    QStringList actions;
    const bool openable = isWebAddress(notice.openAddress);
    // Only a web address gets the "default" action, so a label without a valid address is dropped.
    if (openable)
        actions << u"default"_s << notice.actionLabel;
    QVariantMap hints;
    if (!m_desktopEntry.isEmpty())
        hints.insert(u"desktop-entry"_s, m_desktopEntry);
    if (!m_image.rgba.isEmpty())
        hints.insert(u"image-data"_s, QVariant::fromValue(ImageHint{m_image}));
    QDBusMessage call = QDBusMessage::createMethodCall(Service, Path, Interface, u"Notify"_s);
    // Notify's arguments in order: application name, the id to replace (0 for a fresh one), icon,
    // summary, body, actions, hints, and -1 for the service's own timeout. With markup, "a<b" goes
    // out as "a&lt;b".
    call << u"Tervane"_s << m_shownId << m_iconName << notice.summary
         << (m_markup.value_or(false) ? markupEscaped(notice.body) : notice.body) << actions << hints << -1;
    m_calling = true;
    // Captured by value, because notice is a reference that need not live until the reply.
    const QString address = openable ? notice.openAddress : QString();
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call, CallTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, address](QDBusPendingCallWatcher *done) {
        done->deleteLater();
        m_calling = false;
        const QDBusPendingReply<uint> reply = *done;
        if (!reply.isError()) {
            const uint id = reply.value();
            // The service gave a new id instead of replacing, so the old one is forgotten. With 5
            // shown and a reply of 7, entry 5 goes and 7 is tracked.
            if (m_shownId != 0 && m_shownId != id)
                m_addresses.remove(m_shownId);
            m_shownId = id;
            // A replaced notification without an address must not keep the address of the one
            // before.
            if (address.isEmpty())
                m_addresses.remove(id);
            else
                m_addresses.insert(id, address);
            emit shown(id);
        } else {
            m_markup.reset(); // the service may have gone: ask again next time
            emit notShown();
        }
        // Sending from here keeps calls one at a time; after a failure, capabilities are asked
        // first.
        if (m_next) {
            if (m_markup)
                send(*std::exchange(m_next, std::nullopt));
            else
                askCapabilities();
        }
    });
}

void DesktopNotifier::onActionInvoked(uint id, const QString &action)
{
    if (action != u"default"_s)
        return;
    const auto it = m_addresses.constFind(id);
    if (it != m_addresses.constEnd())
        emit openRequested(*it);
}

void DesktopNotifier::onClosed(uint id, uint)
{
    // Once the tracked notification is closed, the next Notify creates a new one instead of
    // replacing.
    m_addresses.remove(id);
    if (id == m_shownId)
        m_shownId = 0;
}
