#include "notify/push_outbox.h"

struct PushOutbox::Lane
{
    int intervalMs = 0;
    QList<PushMessage> waiting;
    PushSettings settings; // as the latest message found them
    bool sending = false;
    const PendingPush *current = nullptr; // the send on its way, compared only, never used
    QElapsedTimer sinceSend; // invalid until the first send
    QTimer due;
};

PushOutbox::PushOutbox(QNetworkAccessManager *network, QObject *parent)
    : QObject(parent)
    , m_network(network)
{
}

PushOutbox::~PushOutbox() = default;

int PushOutbox::ServiceInterval(PushChannel channel)
{
    // What each service allows: DingTalk and WeCom robots 20 messages a minute, Telegram about one
    // a second to a chat and 20 a minute to a group, Feishu 5 a second, ServerChan a few a minute,
    // ntfy.sh one every 5 seconds after a burst.
    switch (channel) {
    case PushChannel::DingTalk:
    case PushChannel::WeCom:
    case PushChannel::Telegram:
        return 3000;
    case PushChannel::ServerChan:
        return 30000;
    case PushChannel::Ntfy:
        return 5000;
    case PushChannel::Feishu:
    case PushChannel::Bark:
    case PushChannel::Webhook:
        return 1000;
    case PushChannel::Apprise: // its services' own limits are Apprise's to keep
        return 3000;
    }
    return 3000;
}

PushOutbox::Lane &PushOutbox::lane(PushChannel channel)
{
    std::shared_ptr<Lane> &slot = m_lanes[int(channel)];
    if (!slot) {
        slot = std::make_shared<Lane>();
        slot->intervalMs = ServiceInterval(channel);
        slot->due.setSingleShot(true);
        connect(&slot->due, &QTimer::timeout, this, [this, channel] { schedule(channel); });
    }
    return *slot;
}

void PushOutbox::setInterval(PushChannel channel, int ms)
{
    lane(channel).intervalMs = ms;
}

void PushOutbox::post(const PushSettings &settings, const PushMessage &message)
{
    for (PushChannel channel : ChannelsOn(settings)) {
        Lane &l = lane(channel);
        l.waiting.append(message);
        l.settings = settings;
        schedule(channel);
    }
}

void PushOutbox::schedule(PushChannel channel)
{
    Lane &l = lane(channel);
    if (l.sending || l.waiting.isEmpty())
        return;
    const qint64 since = l.sinceSend.isValid() ? l.sinceSend.elapsed() : -1;
    if (m_flushing || since < 0 || since >= l.intervalMs) {
        l.due.stop();
        sendWaiting(channel);
    } else if (!l.due.isActive()) {
        l.due.start(int(l.intervalMs - since));
    }
}

void PushOutbox::sendWaiting(PushChannel channel)
{
    Lane &l = lane(channel);
    const PushMessage message = MergePushMessages(l.waiting);
    l.waiting.clear();
    l.sending = true;
    l.sinceSend.start();
    PendingPush *push = SendPush(m_network, channel, l.settings, message, this, m_options);
    l.current = push;
    // The lane is free again when its current send ends, however it ends; a send that is gone
    // by the time the next one has started changes nothing.
    const auto release = [this, channel, push] {
        Lane &done = lane(channel);
        if (done.current != push)
            return false;
        done.current = nullptr;
        done.sending = false;
        return true;
    };
    connect(push, &PendingPush::finished, this, [this, channel, release](const PushOutcome &outcome) {
        release();
        emit sent(channel, outcome);
        schedule(channel);
        settle();
    });
    // Dropped without an answer (aborted): nothing more to wait for.
    connect(push, &QObject::destroyed, this, [this, channel, release] {
        if (release()) {
            schedule(channel);
            settle();
        }
    });
}

PendingPush *PushOutbox::sendNow(PushChannel channel, const PushSettings &settings, const PushMessage &message)
{
    PendingPush *push = SendPush(m_network, channel, settings, message, this, m_options);
    ++m_sendingNow;
    connect(push, &QObject::destroyed, this, [this] {
        --m_sendingNow;
        settle();
    });
    return push;
}

int PushOutbox::pending() const
{
    int count = m_sendingNow;
    for (const std::shared_ptr<Lane> &l : m_lanes)
        count += (l->sending ? 1 : 0) + (l->waiting.isEmpty() ? 0 : 1);
    return count;
}

void PushOutbox::flush()
{
    m_flushing = true;
    for (auto it = m_lanes.cbegin(); it != m_lanes.cend(); ++it)
        schedule(PushChannel(it.key()));
}

void PushOutbox::settle()
{
    if (pending() == 0)
        emit idle();
}
