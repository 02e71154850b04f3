#pragma once

#include "engine/fetch_failure.h"
#include "engine/keyword_scan.h"
#include "engine/log_text.h"
#include "engine/page_renderer.h"
#include "engine/row_conditions.h"

#include <QByteArray>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <atomic>
#include <functional>
#include <memory>
#include <random>

class LoginCookies;
class PageRegion;
class QNetworkAccessManager;
struct JudgedText; // what the search of a page's text gave (page_fetcher.cpp)

// Result text of a page that could not be read.
QString FetchFailedResult(); // "超时"

// The found keywords, each followed by one blank, in list order; empty when none occurs.
QString FindKeywords(const QString &text, const QStringList &keywords);

// The address with the cache-busting query "r=N": "?r=N", or "&r=N" when the address already has
// a query, placed before any "#fragment".
QString CacheBustedAddress(const QString &address, int n);

// Milliseconds from a start at `startMs` (since the epoch) until a fetch with `timeout` seconds
// gives up: when the clock's whole-second count is more than `timeout` past the start's.
qint64 FetchDeadlineMs(qint64 startMs, qint16 timeout);

struct FetchLimits
{
    qint64 maxBodyBytes = 32LL * 1024 * 1024; // after transfer decompression
    int maxRedirects = 10;
};

// One fetch in flight. Emits finished() exactly once unless aborted; deletes itself afterwards.
class PendingFetch : public QObject
{
    Q_OBJECT
public:
    // Drops the request; finished() is not emitted. Safe to call at any time.
    void abort();
    ~PendingFetch() override;

    // Why the page could not be read (none after success).
    const FetchFailure &failure() const { return m_failure; }
    // The same in plain English words, for the command line (empty after success).
    QString failureReason() const { return FailureWordsEnglish(m_failure); }
    // The HTTP status of the answer once it has arrived; 0 before, or when none came.
    int httpStatus() const { return m_httpStatus; }
    // The words around each found keyword, in the order of the result; set before finished().
    const HitContexts &contexts() const { return m_contexts; }
    // For each keyword, whether it was found; set before finished().
    const QList<bool> &keywordsFound() const { return m_found; }
    // The first number of the text searched, when the conditions ask for one.
    const std::optional<FoundNumber> &number() const { return m_number; }

signals:
    void finished(const QString &result);

private:
    friend class PageFetcher;
    explicit PendingFetch(QObject *parent) : QObject(parent) {}
    void readSome();
    void complete();
    void giveUp(const FetchFailure &failure);
    void finish(const QString &result);
    void browserRead(const QString &text, const FetchFailure &failure, int httpStatus);
    void judged(JudgedText page);
    // Sends the fetch on when the answer is a redirect (the logged-in fetches follow their own);
    // returns whether it was one.
    bool followRedirect();

    class PageFetcher *m_fetcher = nullptr;
    QPointer<QNetworkReply> m_reply;
    QPointer<RenderedRead> m_browserRead;
    QTimer m_deadline;
    QString m_address;
    QStringList m_keywords;
    ReadConditions m_conditions;
    std::shared_ptr<const PageRegion> m_region;
    QList<bool> m_found;
    std::optional<FoundNumber> m_number;
    QByteArray m_body;
    FetchFailure m_failure;
    QList<QSslError> m_tlsErrors;
    HitContexts m_contexts;
    int m_httpStatus = 0;
    bool m_logsFailure = true;
    bool m_done = false;
    bool m_ownRedirects = false;
    int m_redirectsLeft = 0;
    // Set when the fetch is dropped: the page's walk on the pool stops early.
    std::shared_ptr<std::atomic<bool>> m_cancelled = std::make_shared<std::atomic<bool>>(false);
};

// Fetches pages and searches them for keywords (FetchPage). Each call is self-contained; any
// number may run at once. Failure entries go to the log unless the update check is armed.
class PageFetcher : public QObject
{
    Q_OBJECT
public:
    using Clock = std::function<qint64()>; // milliseconds since the epoch

    PageFetcher(QNetworkAccessManager *network, LogFn log, QObject *parent = nullptr);

    void setUpdateCheckArmed(std::function<bool()> armed) { m_updateCheckArmed = std::move(armed); }
    void setLimits(const FetchLimits &limits) { m_limits = limits; }
    void setClock(Clock clock) { m_clock = std::move(clock); }

    enum class FailureEntry { Written, Left }; // whether a failed fetch writes its log entry itself
    // How the page is read: its HTML as it arrives, or its text as a browser renders it after
    // running its scripts.
    enum class Reading { Direct, Browser };

    // The browser that Reading::Browser reads through; without one such a fetch fails.
    void setBrowser(PageRenderer *browser) { m_browser = browser; }
    PageRenderer *browser() const { return m_browser; }

    // The logins plain fetches (Reading::Direct) read with: each request, redirect hops included,
    // sends the cookies the store holds for its address, and what the answers set is kept there.
    // They go through a network access of their own, so that no cookie reaches or comes from the
    // other users of `network`. nullptr (the default): no login. The store stays its caller's.
    void setLoginCookies(LoginCookies *cookies);
    LoginCookies *loginCookies() const;

    // Starts fetching `address` (plus the cache-buster) and gives up once the clock's whole-second
    // count is more than `timeout` past the start. The result: found keywords each followed by a
    // blank, the empty text, or "超时". A failure writes its entry unless told to leave it to the
    // caller (who may write it with logFailure).
    // `conditions`: only the region's text is searched (a region that matches nothing, or a
    // selector that cannot be read, fails the fetch), its first number taken (none fails it),
    // and letter case ignored, as they ask.
    PendingFetch *FetchPage(const QString &address, const QStringList &keywords, qint16 timeout,
                            FailureEntry entry = FailureEntry::Written, Reading reading = Reading::Direct,
                            const ReadConditions &conditions = {});

    // The failure entry of `address`: the message (the timeout's or the unread page's), the
    // reason after it, and the address. Nothing while the update check is armed. Returns whether
    // the entry was written.
    bool logFailure(const FetchFailure &failure, const QString &address);

    // Next cache-busting number 1..1000 from the program's unseeded generator.
    int nextCacheBuster();

private:
    friend class PendingFetch;
    // Sends the request of a plain fetch (or of one of its redirect hops).
    void startDirect(PendingFetch *fetch, const QUrl &url);

    QNetworkAccessManager *m_network;
    LogFn m_log;
    std::function<bool()> m_updateCheckArmed;
    FetchLimits m_limits;
    Clock m_clock;
    QPointer<PageRenderer> m_browser;
    QPointer<LoginCookies> m_login;
    QNetworkAccessManager *m_loginNetwork = nullptr; // a child, with a jar that hands to m_login
    std::mt19937 m_random; // default seed: the same sequence after every start
};
