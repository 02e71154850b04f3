#pragma once

#include "engine/fetch_failure.h"
#include "engine/keyword_scan.h"
#include "engine/log_text.h"
#include "engine/row_conditions.h"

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
    QString found;      // the found keywords, each followed by a blank (those gone, for a hit of keywords gone)
    HitContexts contexts; // the words around each found keyword
    QString number;     // the number the row compares, as the page writes it; empty for a row without one
    NumberCondition condition; // what it was compared with
    bool gone = false;  // the hit is of keywords gone, or of a number condition no longer met
    QString popup;      // the row's flag cells, as text
    QString sound;
    QString sms;
};

// A row that keeps failing, or reads again after that.
struct OutageNotice
{
    int position = 0;
    QString url;
    FetchFailure failure; // none: the row reads again
};

// The reads in a row that fail before a row's outage is told beyond the log.
inline constexpr int OutageNoticeAfterReads = 3;

// The log entry's head of a hit: "发现关键词：…" (or "关键词消失：…"), with the number's line
// for a row that compares one.
QString HitLogHead(const PassHit &hit);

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
    std::function<RowConditions(const QString &url)> conditions; // the row's conditions; none when unset
    // What the last successful read of a row found ("新出现时", "消失时"), by RowMemoryKey.
    std::function<RowMemory(const QString &key)> recall;
    std::function<void(const QString &key, const RowMemory &memory)> remember;
    // A row has failed OutageNoticeAfterReads reads in a row (once per outage), or reads again after that.
    std::function<void(const OutageNotice &)> outage;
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
    void onFetched(const QString &result, const PendingFetch &fetch);
    void alertsDone(quint64 hit);
    void finish(bool callEnded);

    QPointer<WatchList> m_list;
    PageFetcher *m_fetcher;
    QList<int> m_rows;
    MonitorPassHooks m_hooks;
    qsizetype m_next = 0;
    int m_position = 0;
    QString m_url;
    QString m_keywordsCell;
    RowConditions m_conditions;
    QPointer<PendingFetch> m_pending;
    quint64 m_hits = 0;           // hits handed to the alerts so far
    bool m_awaitingAlerts = false; // the walk waits for the alerts of hit m_hits
    bool m_inHitHook = false;
    bool m_over = false;
};
