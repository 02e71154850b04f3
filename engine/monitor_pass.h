#pragma once

#include "engine/log_text.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class PageFetcher;
class PendingFetch;
class PendingMail;
class WatchList;

// What the alerts get for one hit.
struct PassHit
{
    int position = 0;   // row position, 1-based
    QString url;        // the row's Url cell
    QString found;      // the found keywords, each followed by a blank
    QString popup;      // the row's flag cells, as text
    QString sound;
    QString sms;
};

struct MonitorPassHooks
{
    LogFn log;                                 // AddLogEntry
    std::function<qint16()> timeout;           // the working copy's timeout, read for each row
    // The row's alerts, after its log entry and red mark. A mail they start holds the walk until
    // it has gone out or failed.
    std::function<PendingMail *(const PassHit &)> hit;
    std::function<void()> ended;               // the walk reached its end or a failed page
};

// One walk over the monitored rows (MonitorPass): fetch each page, search it for the row's
// keywords, log a hit, paint the row red and set off its alerts. A page that cannot be read ends
// the walk. The object deletes itself when the walk is over.
class MonitorPass : public QObject
{
    Q_OBJECT
public:
    MonitorPass(WatchList *list, PageFetcher *fetcher, QList<int> rows, MonitorPassHooks hooks,
                QObject *parent = nullptr);
    ~MonitorPass() override;

    void start();
    // Ends the walk at once: the fetch or mail in flight is dropped, no later row is fetched and the
    // `ended` hook is not called. Monitoring control calls it when monitoring stops.
    void cancel();

signals:
    // Emitted once when the walk is over, whether it ended, failed or was cancelled.
    void finished();

private:
    void fetchNext();
    void onFetched(const QString &result);
    void finish(bool callEnded);

    QPointer<WatchList> m_list;
    PageFetcher *m_fetcher;
    QList<int> m_rows;
    MonitorPassHooks m_hooks;
    qsizetype m_next = 0;
    int m_position = 0;
    QString m_url;
    QPointer<PendingFetch> m_pending;
    QPointer<PendingMail> m_mail;
    bool m_over = false;
};
