#pragma once

#include "engine/fetch_failure.h"
#include "engine/keyword_scan.h"
#include "engine/log_text.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class PageFetcher;
class PendingFetch;
class WatchList;

// What the alerts get for one hit.
struct PassHit
{
    int position = 0;   // row position, 1-based
    QString url;        // the row's Url cell
    QString found;      // the found keywords, each followed by a blank
    HitContexts contexts; // the words around each found keyword
    QString popup;      // the row's flag cells, as text
    QString sound;
    QString sms;
};

// Told once by a hit's alerts that they are done.
using AlertsDone = std::function<void()>;

struct MonitorPassHooks
{
    LogFn log;                                 // AddLogEntry
    std::function<qint16()> timeout;           // the working copy's timeout, read for each row
    // The row's alerts, after its log entry and red mark. The walk goes on to the next row once
    // the alerts call `done`, at once or when what they started (a mail) has gone out or failed.
    std::function<void(const PassHit &, AlertsDone done)> hit;
    std::function<void()> ended;               // the walk reached its end
    std::function<QDateTime()> now;            // the time a row's report gives; the clock when unset
    std::function<bool(const QString &url)> readsInBrowser; // the row's page is read through the browser
};

// One walk over the monitored rows (MonitorPass): fetch each page, search it for the row's
// keywords, log a hit, paint the row red and set off its alerts. Every row is fetched, also after
// one that cannot be read, and each row keeps a report of its last read. A row writes its failure
// entry (with the reason) when it starts failing, and a short entry when it reads again, so that a
// long outage adds one entry per row instead of one per pass. The object deletes itself when the
// walk is over.
class MonitorPass : public QObject
{
    Q_OBJECT
public:
    MonitorPass(WatchList *list, PageFetcher *fetcher, QList<int> rows, MonitorPassHooks hooks,
                QObject *parent = nullptr);
    ~MonitorPass() override;

    void start();
    // Ends the walk at once: the fetch in flight is dropped, no later row is fetched and the `ended`
    // hook is not called. Alerts already set off go on by themselves. Monitoring control calls it
    // when monitoring stops.
    void cancel();

signals:
    // Emitted once when the walk is over, whether it ended, failed or was cancelled.
    void finished();

private:
    void fetchNext();
    void onFetched(const QString &result, const FetchFailure &failure, const HitContexts &contexts);
    void alertsDone(quint64 hit);
    void finish(bool callEnded);

    QPointer<WatchList> m_list;
    PageFetcher *m_fetcher;
    QList<int> m_rows;
    MonitorPassHooks m_hooks;
    qsizetype m_next = 0;
    int m_position = 0;
    QString m_url;
    QPointer<PendingFetch> m_pending;
    quint64 m_hits = 0;           // hits handed to the alerts so far
    bool m_awaitingAlerts = false; // the walk waits for the alerts of hit m_hits
    bool m_inHitHook = false;
    bool m_over = false;
};
