#pragma once

#include "engine/keyword_scan.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

class BrowserPageReader;
class FetchScheduler;
class PageFetcher;
class QNetworkAccessManager;

// One pass over the watch list without a window, for scripts and cron: the rows that Start would
// monitor, fetched and searched as the window does, with nothing written to any file.

struct PassRow
{
    QString id;  // the row's ID cell
    QString url; // the Url cell as stored
    QStringList keywords;
    bool browser = false; // read through the browser (marked so in tervane.ini)
};

struct PassPlan
{
    QList<PassRow> rows; // the first twelve rows marked "是", in list order
    int markedRows = 0;  // every row marked "是", twelve or more
    qint16 timeout = 0;
    QStringList warnings; // for stderr; the pass still runs
};

// Reads set.ini of `folder` by the window's rules. The timeout is `timeoutOption` when given, else
// the file's timeout field. Returns the reason the pass cannot run (no set.ini, an unreadable one,
// a timeout that is not a number, no row marked 是 by a fault of the file), or the empty text.
QString ReadPassPlan(const QString &folder, std::optional<qint16> timeoutOption, PassPlan *plan);

// The outcome of one row: the fetch's result ("超时" when the page could not be read) and why.
struct PassRowResult
{
    QString result;
    QString reason; // empty unless result is "超时"
    HitContexts contexts; // the words around each found keyword
};

// 0 when any row had a hit; 1 when every row was read and none had a hit; 2 when none had a hit
// and some row could not be read.
int PassExitStatus(const QList<PassRowResult> &results);

// How many pages are fetched at once at most (never two to one host).
inline constexpr int PassFetchesAtOnce = 4;

// Fetches every row of the plan; reports each row's result in row order, as soon as it and all
// rows before it are known.
class HeadlessPass : public QObject
{
    Q_OBJECT
public:
    HeadlessPass(PassPlan plan, QNetworkAccessManager *network, QObject *parent = nullptr);
    ~HeadlessPass() override;

    void start();
    const PassPlan &plan() const { return m_plan; }
    const QList<PassRowResult> &results() const { return m_results; }

signals:
    void rowDone(int index, const PassRowResult &outcome);
    void finished(int exitStatus);

private:
    void report();

    PassPlan m_plan;
    BrowserPageReader *m_browser;
    PageFetcher *m_fetcher;
    FetchScheduler *m_scheduler;
    QList<PassRowResult> m_results;
    QList<HitContexts> m_contexts; // of each fetch, kept until its result comes
    QList<bool> m_known;
    int m_reported = 0;
};
