#pragma once

#include "engine/fetch_failure.h"
#include "engine/login_cookies.h"
#include "engine/page_renderer.h"

#include <QJsonObject>
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QTimer>

#include <sys/types.h>

class BrowserPageReader;
class BrowserProcess;
class DevToolsConnection;

// One page read in a tab of its own, in a browser context of its own (no cookies or storage from
// other pages, and closing the context closes whatever the page opened). Emits finished() once
// unless aborted, then deletes itself; the tab is closed either way.
//
// The page is loaded; after its load event the read waits until the network has been quiet for
// QuietMs, and no timer the page set while loading is about to run, or until the deadline,
// whichever comes first, and takes the page's text as the browser renders it (innerText), or
// that of the elements a selector matches. The text is taken in a JavaScript world of its own,
// apart from the page's, so that nothing the page's scripts redefine decides what is read or how
// much of it comes back. Images, media and fonts are not fetched. The page may not run away: dialogs are dismissed, downloads refused,
// permissions denied, windows it opens closed, and a page that goes on to an address that is not
// http or https is given up.
class BrowserRead : public RenderedRead
{
    Q_OBJECT
public:
    ~BrowserRead() override;
    void abort() override;
    // Crashes the tab's renderer, as a broken page would (tests).
    void crashRenderer();

signals:
    // The page's load event fired.
    void loaded();

private:
    friend class BrowserPageReader;
    BrowserRead(BrowserPageReader *reader, DevToolsConnection *connection, const QString &address, int waitMs,
                const QString &selector);
    // The steps of opening the tab: its own browser context, the tab in it, a session on the tab.
    void begin();
    void contextMade(const QString &context, const QString &error);
    void tabMade(const QString &target, const QString &error);
    void attached(const QString &sessionId);
    void navigate();
    void navigated(const QJsonObject &result, const QString &error);
    void onEvent(const QString &method, const QJsonObject &params, const QString &sessionId);
    void checkQuiet();
    void checkTimers();
    void takeText();
    void takeTextIn(int worldContext);
    void fail(const FetchFailure &failure);
    void done(const QString &text, const FetchFailure &failure);
    void closeTab();

    QPointer<DevToolsConnection> m_connection;
    QString m_address;
    QString m_selector;
    QJsonObject m_userAgent; // Network.setUserAgentOverride's parameters; none when unknown
    QString m_context; // the browser context's id, once made
    bool m_defaultContext = false; // in the login profile's own context: the tab alone is closed
    bool m_waitingForProfile = false; // another browser holds the login profile
    QString m_target;
    QString m_session;
    QString m_loader; // the navigation's loader: its document answer gives the status
    QString m_timerWatch; // the page's function that counts its timers to come
    QSet<QString> m_requests; // network requests under way
    QTimer m_deadline;
    QTimer m_quiet;
    QTimer m_answer;
    int m_status = 0;
    int m_setUpPending = 0; // commands to be answered before the page is loaded
    bool m_responded = false; // the page's answer has come
    bool m_loadFired = false;
    bool m_taking = false;
    bool m_done = false;
};

// Reads pages through one headless chromium (BrowserProcess), started on the first read and kept
// until stop(): one browser for as many reads as come, each in its own tab.
//
// With a login (setLogin), the browser runs on the login's profile, so that the cookies and site
// storage the user's login left are there, and the reads go in that profile's own context (every
// other guard stays). The store's cookies (renewed by plain fetches meanwhile) are put in as the
// browser starts, and what the sites of the store renew during a read goes back to the store.
// While another browser holds the profile (the login window), reads wait for it, and fail at
// their deadline with FetchFailureKind::ProfileBusy.
//
// While reads are under way the browser is watched. When all its processes together hold more
// than MemoryLimitBytes, the renderer holding the most is ended and its page fails as too hungry
// (the other pages read on). A browser that leaves a question unanswered for AnswerLimitMs hangs:
// it is ended, its reads fail with that reason, and the next read starts a new one.
class BrowserPageReader : public PageRenderer
{
    Q_OBJECT
    friend class BrowserRead;

public:
    // Network quiet for this long after the load event: the scripts have built the page.
    static constexpr int QuietMs = 500;
    // The most of a page's text that is taken, in characters.
    static constexpr int MaxTextChars = 8 * 1024 * 1024;
    static constexpr qint64 MemoryLimitBytes = 1024LL * 1024 * 1024;
    static constexpr int AnswerLimitMs = 10000;
    // How often the browser's memory and its answers are looked at while reads are under way.
    static constexpr int WatchIntervalMs = 250;

    explicit BrowserPageReader(QObject *parent = nullptr);
    // Ends the browser at once (its whole process group) and removes its profile.
    ~BrowserPageReader() override;

    // Reads `address` (the whole request address, cache-buster included), giving up waiting for
    // the page after `waitMs`; with a `selector`, the text of the elements it matches (see
    // PageRenderer::read). Without chromium the read fails with that reason.
    BrowserRead *read(const QString &address, int waitMs, const QString &selector = {}) override;
    // Ends the browser; reads under way fail. browserEnded() follows once all its processes are
    // gone. A later read starts a new browser.
    void stop() override;

    // Other limits than MemoryLimitBytes and AnswerLimitMs (tests).
    void setLimits(qint64 memoryBytes, int answerMs);

    // Reads with the login of a program folder from the next browser on: whenever the store
    // holds a cookie or the profile folder is there. `cookies` must outlive the reader or be
    // set again; a browser running already goes on as it is until no read is under way.
    void setLogin(const LoginPaths &paths, LoginCookies *cookies);
    // Whether the next browser is to run on the login's profile.
    bool readsWithLogin() const;
    // Forgets the logins of `sites` (as LoginCookies::sites() names them), or of every site when
    // empty: in the store, and in the profile too (its cookies, and the site storage of their
    // origins; for every site, the whole profile goes when no browser runs on it). Works whether
    // or not this reader's browser runs; loginsForgotten() follows, once.
    void forgetLogins(const QStringList &sites);
    // Lets the login profile go, for the login window: a browser of this reader on it ends (reads
    // under way fail, as with stop()). loginProfileFree() follows once no browser of this reader
    // holds it any more (at once, from the event loop, when none did). Reads that come meanwhile
    // and later wait for the profile as usual.
    void freeLoginProfile();
    // How often reads that wait for the login profile look whether it is free.
    static constexpr int ProfilePollMs = 200;

    bool isBrowserRunning() const;
    // The running browser's process group (its processes), 0 when none runs.
    pid_t processGroup() const;
    QString profileFolder() const;

signals:
    // A browser started by this reader is gone, all its processes with it (and the login profile
    // is free again when it ran on that).
    void browserEnded();
    // What forgetLogins() asked for is done: `problem` says what could not be removed (plain
    // English), empty when everything went.
    void loginsForgotten(const QString &problem);
    // What freeLoginProfile() asked for is done: the login window may open.
    void loginProfileFree();

private:
    // The running browser, or a new one. Null when none can be had; `busy` then tells that
    // another holds the login profile.
    BrowserProcess *browser(bool *busy = nullptr);
    void pollProfile();
    void readEnded(DevToolsConnection *connection);
    void takeRenewals();
    void forgetInProfile(const QStringList &sites, const QString &storeProblem);
    void holderEnded();
    void onEvent(const QString &method, const QJsonObject &params, const QString &sessionId);
    void versionKnown(DevToolsConnection *connection, const QJsonObject &version);
    void watch();
    QList<BrowserRead *> readsUnderWay() const;
    // What a read whose renderer has just gone reports.
    FetchFailure rendererGone() const;

    QPointer<BrowserProcess> m_browser;
    // The agent a normal browser of the running one's version announces; reads wait for it.
    QJsonObject m_userAgent;
    bool m_versionKnown = false;
    QList<QPointer<BrowserRead>> m_waiting;
    qint64 m_memoryLimit = MemoryLimitBytes;
    int m_answerLimit = AnswerLimitMs;
    QTimer m_watch;
    QElapsedTimer m_asked; // since the unanswered question was asked; invalid when none is
    QElapsedTimer m_rendererEnded; // since a renderer was ended for its memory
    // The login reads are made with.
    LoginPaths m_loginPaths;
    QPointer<LoginCookies> m_loginCookies;
    bool m_login = false;
    QList<QPointer<BrowserRead>> m_profileWaiting; // reads waiting for the profile to be free
    QTimer m_profilePoll;
    int m_profileHolders = 0; // browsers of this reader on the login profile that have not ended
    bool m_freeing = false;   // loginProfileFree() is owed
    bool m_takingRenewals = false;
    bool m_renewalsAgain = false;
};
