#pragma once

#include "engine/keyword_scan.h"
#include "engine/row_conditions.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

class BrowserPageReader;
class FetchScheduler;
class LoginCookies;
class PageFetcher;
class QNetworkAccessManager;

// One pass over the watch list without a window, for scripts and cron: the rows that Start would
// monitor, fetched and searched as the window does, with nothing written to any file (but the
// cookies that sites renew, when it reads with the logins of a program folder).

struct PassRow
{
    QString id;  // the row's ID cell
    QString url; // the Url cell as stored
    QStringList keywords;
    bool browser = false; // read through the browser (marked so in tervane.ini)
    QString keywordsCell;  // as stored, for the row's memory
    RowConditions conditions; // from tervane.ini
};

struct PassPlan
{
    QList<PassRow> rows; // the first twelve rows marked "是", in list order
    int markedRows = 0;  // every row marked "是", twelve or more
    qint16 timeout = 0;
    QStringList warnings; // for stderr; the pass still runs
    // Where rows that alert on what appears or disappears keep what they found; without it they
    // alert on every find.
    QString statePath;
};

// Reads set.ini of `folder` by the window's rules. The timeout is `timeoutOption` when given, else
// the file's timeout field. `statePath`: the file of the rows' memory (--state), or empty. Returns
// the reason the pass cannot run (no set.ini, an unreadable one, a timeout that is not a number,
// no row marked 是 by a fault of the file), or the empty text.
QString ReadPassPlan(const QString &folder, std::optional<qint16> timeoutOption, PassPlan *plan,
                     const QString &statePath = QString());

// What a read under a row's conditions shows as its result: the found keywords as FetchPage
// gives them for a row without conditions; for a row with conditions the empty text unless it
// is a hit, and then what the hit shows (HitShownText, the number as a plain figure).
QString JudgedResult(const RowVerdict &verdict, const std::optional<FoundNumber> &number, const RowConditions &conditions);

// The outcome of one row: the fetch's result ("超时" when the page could not be read) and why.
struct PassRowResult
{
    QString result;
    QString reason; // empty unless result is "超时"
    QString number; // the number a row with a number condition found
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

    // The logins the plain reads send and keep renewed (LoginCookies); nullptr: none. Before start().
    void setLoginCookies(LoginCookies *cookies);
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
    QList<QString> m_numbers;
    class RowMemoryFile *m_memory = nullptr;
    int m_reported = 0;
};
