#pragma once

#include "notify/push_sender.h"

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QTimer>

#include <memory>

class QNetworkAccessManager;

// Holds every push on its way, whoever sent it (a hit, the "测试" buttons), until the service has
// answered or the time limit is over: stopping monitoring or closing a window never drops one, and
// the program's end waits for the outbox to be idle.
//
// Each service takes messages only so fast. A channel sends a hit's message at once, and keeps the
// messages that come while it is still sending or within its least interval after the last send;
// they go out as one message when the interval is over.
class PushOutbox : public QObject
{
    Q_OBJECT
public:
    explicit PushOutbox(QNetworkAccessManager *network, QObject *parent = nullptr);
    ~PushOutbox() override;

    void setOptions(const PushOptions &options) { m_options = options; }
    // The least time between two sends of a channel.
    void setInterval(PushChannel channel, int ms);
    static int ServiceInterval(PushChannel channel);

    // `message` through every channel that is on in `settings`.
    void post(const PushSettings &settings, const PushMessage &message);
    // One message through one channel now, apart from the hits' messages (the test buttons).
    PendingPush *sendNow(PushChannel channel, const PushSettings &settings, const PushMessage &message);

    // Sends on their way and messages waiting for their channel.
    int pending() const;
    // Messages waiting for their interval go out as soon as their channel is free (the program ends).
    void flush();

signals:
    // A send of post() has finished.
    void sent(PushChannel channel, const PushOutcome &outcome);
    // Nothing is on its way or waiting any more.
    void idle();

private:
    struct Lane;
    Lane &lane(PushChannel channel);
    void schedule(PushChannel channel);
    void sendWaiting(PushChannel channel);
    void settle();

    QNetworkAccessManager *m_network;
    PushOptions m_options;
    QHash<int, std::shared_ptr<Lane>> m_lanes;
    int m_sendingNow = 0;
    bool m_flushing = false;
};
