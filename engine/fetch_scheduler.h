#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

// Runs a list of fetches, several at once but never two at a time to the same host, and at most
// `maxAtOnce` in all. Whenever a place is free, the first fetch in list order whose host is idle
// starts. Every fetch runs once; a failure does not stop the others.
class FetchScheduler : public QObject
{
    Q_OBJECT
public:
    // Tells the scheduler that fetch `index` is over; call it once, at any time after the start.
    using Done = std::function<void(const QString &result, const QString &reason)>;
    using StartFn = std::function<void(int index, Done done)>;

    // hosts: one per fetch, in list order (compared as given: the caller lower-cases them).
    FetchScheduler(QStringList hosts, int maxAtOnce, StartFn start, QObject *parent = nullptr);

    void run();
    int running() const { return m_running; }

    // The host of an address as the scheduler compares it: lower case, the port left out. An
    // address without a host gets a key of its own, so that it holds up nobody.
    static QString HostKey(const QString &address, int index);

signals:
    void fetched(int index, const QString &result, const QString &reason);
    void finished();

private:
    void pump();
    void complete(int index, const QString &result, const QString &reason);

    QStringList m_hosts;
    int m_maxAtOnce;
    StartFn m_start;
    QList<int> m_state; // 0 waiting, 1 running, 2 done
    QStringList m_busyHosts;
    int m_running = 0;
    int m_done = 0;
    bool m_pumping = false;
    bool m_pumpAgain = false;
    bool m_finished = false;
};
