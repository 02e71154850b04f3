#include "engine/browser/browser_page_reader.h"

#include "engine/browser/browser_process.h"
#include "engine/browser/devtools_connection.h"

#include <QJsonArray>
#include <QUrl>
#include <QUuid>

using namespace Qt::StringLiterals;

namespace {

// The text a browser shows of the page, at most MaxTextChars of it.
QString textExpression()
{
    return u"(() => { const e = document.body || document.documentElement;"
           " return e ? String(e.innerText).slice(0, %1) : ''; })()"_s.arg(BrowserPageReader::MaxTextChars);
}

// What a failed navigation's net error means.
FetchFailure failureOfNetError(const QString &error, int status)
{
    static const struct
    {
        const char16_t *error;
        FetchFailureKind kind;
    } Errors[] = {
        {u"net::ERR_NAME_NOT_RESOLVED", FetchFailureKind::HostNotFound},
        {u"net::ERR_NAME_RESOLUTION_FAILED", FetchFailureKind::HostNotFound},
        {u"net::ERR_CONNECTION_REFUSED", FetchFailureKind::ConnectionRefused},
        {u"net::ERR_CONNECTION_CLOSED", FetchFailureKind::ConnectionClosed},
        {u"net::ERR_CONNECTION_RESET", FetchFailureKind::ConnectionClosed},
        {u"net::ERR_EMPTY_RESPONSE", FetchFailureKind::ConnectionClosed},
        {u"net::ERR_TIMED_OUT", FetchFailureKind::TimedOut},
        {u"net::ERR_CONNECTION_TIMED_OUT", FetchFailureKind::TimedOut},
        {u"net::ERR_CERT_DATE_INVALID", FetchFailureKind::CertificateExpired},
        {u"net::ERR_CERT_COMMON_NAME_INVALID", FetchFailureKind::CertificateWrongName},
        {u"net::ERR_TOO_MANY_REDIRECTS", FetchFailureKind::TooManyRedirects},
    };
    for (const auto &known : Errors) {
        if (error == QStringView(known.error))
            return {known.kind};
    }
    if (error.startsWith(u"net::ERR_CERT_"_s))
        return {FetchFailureKind::CertificateUntrusted};
    if (error == u"net::ERR_HTTP_RESPONSE_CODE_FAILURE"_s && status >= 400)
        return {FetchFailureKind::HttpStatus, status};
    return {FetchFailureKind::BrowserLoadFailed};
}

// Runs in each new document before its own scripts: counts the timers that will soon change the
// page (set within a few timer generations of the load, firing within two seconds), so that a
// page built by a timer is read once it has run. Clocks and polls that set timer after timer drop
// out of the count after a few rounds. `%1` names the function that tells the count and the
// milliseconds since a timer last ran; it is not enumerable.
QString timerWatchScript(const QString &name)
{
    return uR"((() => {
  const w = window, set = w.setTimeout, clear = w.clearTimeout, pending = new Set();
  let generation = 0, lastRun = performance.now();
  w.setTimeout = function (callback, ms, ...rest) {
    if (typeof callback !== 'function')
      return set.call(w, callback, ms, ...rest);
    const mine = generation + 1;
    let id;
    id = set.call(w, function () {
      pending.delete(id);
      const outer = generation;
      generation = mine;
      try { return callback.apply(this, arguments); } finally { generation = outer; lastRun = performance.now(); }
    }, ms, ...rest);
    if (mine <= 3 && (+ms || 0) <= 2000)
      pending.add(id);
    return id;
  };
  w.clearTimeout = function (id) { pending.delete(id); return clear.call(w, id); };
  Object.defineProperty(w, '%1', { value: () => [pending.size, performance.now() - lastRun] });
})())"_s.arg(name);
}

bool isWebAddress(const QString &address)
{
    const QString scheme = QUrl(address).scheme().toLower();
    return scheme == u"http"_s || scheme == u"https"_s;
}

} // namespace

// ---------------------------------------------------------------------------------------------

BrowserRead::BrowserRead(BrowserPageReader *reader, DevToolsConnection *connection, const QString &address,
                         int waitMs, const QString &userAgent)
    : RenderedRead(reader)
    , m_connection(connection)
    , m_address(address)
    , m_userAgent(userAgent)
{
    m_deadline.setSingleShot(true);
    m_deadline.setTimerType(Qt::PreciseTimer);
    m_deadline.setInterval(std::max(waitMs, 0));
    m_quiet.setSingleShot(true);
    m_quiet.setInterval(BrowserPageReader::QuietMs);
    m_answer.setSingleShot(true);
    m_answer.setInterval(BrowserPageReader::AnswerGraceMs);
    connect(&m_deadline, &QTimer::timeout, this, [this] {
        // The page's answer never came: nothing to read. Otherwise what the page shows so far.
        if (!m_responded)
            fail({FetchFailureKind::TimedOut});
        else
            takeText();
    });
    connect(&m_quiet, &QTimer::timeout, this, &BrowserRead::checkTimers);
    connect(&m_answer, &QTimer::timeout, this, [this] { fail({FetchFailureKind::PageHung}); });
}

BrowserRead::~BrowserRead()
{
    closeTab();
}

void BrowserRead::abort()
{
    if (!m_done) {
        m_done = true;
        closeTab();
    }
    deleteLater();
}

void BrowserRead::crashRenderer()
{
    if (m_connection && !m_session.isEmpty())
        m_connection->command(u"Page.crash"_s, {}, m_session);
}

void BrowserRead::begin()
{
    if (!m_connection || !m_connection->isOpen()) {
        fail({FetchFailureKind::BrowserFailed});
        return;
    }
    connect(m_connection, &DevToolsConnection::event, this, &BrowserRead::onEvent);
    connect(m_connection, &DevToolsConnection::closed, this, [this] { fail({FetchFailureKind::BrowserFailed}); });
    m_deadline.start();

    const QPointer<BrowserRead> self(this);
    const QPointer<DevToolsConnection> connection(m_connection);
    m_connection->command(u"Target.createBrowserContext"_s, {{u"disposeOnDetach"_s, true}}, {},
                          [self, connection](const QJsonObject &result, const QString &error) {
        const QString context = result.value(u"browserContextId"_s).toString();
        if (self)
            self->contextMade(context, error);
        else if (connection && !context.isEmpty()) // dropped meanwhile: the context goes at once
            connection->command(u"Target.disposeBrowserContext"_s, {{u"browserContextId"_s, context}});
    });
}

void BrowserRead::contextMade(const QString &context, const QString &error)
{
    if (!error.isEmpty() || context.isEmpty() || !m_connection) {
        fail({FetchFailureKind::BrowserFailed});
        return;
    }
    if (m_done) {
        m_connection->command(u"Target.disposeBrowserContext"_s, {{u"browserContextId"_s, context}});
        return;
    }
    m_context = context;
    m_connection->command(u"Browser.setDownloadBehavior"_s, {{u"behavior"_s, u"deny"_s}, {u"browserContextId"_s, context}});
    // Grants nothing: every permission the page asks for is denied.
    m_connection->command(u"Browser.grantPermissions"_s, {{u"permissions"_s, QJsonArray()}, {u"browserContextId"_s, context}});
    const QPointer<BrowserRead> self(this);
    m_connection->command(u"Target.createTarget"_s, {{u"url"_s, u"about:blank"_s}, {u"browserContextId"_s, context}}, {},
                          [self](const QJsonObject &result, const QString &error) {
        if (self) // otherwise the context's disposal closes the tab
            self->tabMade(result.value(u"targetId"_s).toString(), error);
    });
}

void BrowserRead::tabMade(const QString &target, const QString &error)
{
    m_target = target;
    if (!error.isEmpty() || m_target.isEmpty() || !m_connection) {
        fail({FetchFailureKind::BrowserFailed});
        return;
    }
    if (m_done)
        return;
    const QPointer<BrowserRead> self(this);
    m_connection->command(u"Target.attachToTarget"_s, {{u"targetId"_s, m_target}, {u"flatten"_s, true}}, {},
                          [self](const QJsonObject &result, const QString &error) {
        if (!self || self->m_done)
            return;
        const QString session = result.value(u"sessionId"_s).toString();
        if (!error.isEmpty() || session.isEmpty())
            self->fail({FetchFailureKind::BrowserFailed});
        else
            self->attached(session);
    });
}

void BrowserRead::attached(const QString &sessionId)
{
    m_session = sessionId;
    m_timerWatch = u"_t"_s + QUuid::createUuid().toString(QUuid::Id128);
    QList<QPair<QString, QJsonObject>> setUp{
        {u"Inspector.enable"_s, {}},
        {u"Page.enable"_s, {}},
        {u"Network.enable"_s, {}},
        // As a normal fetch: no copy from a cache, and caches on the way asked to revalidate.
        {u"Network.setCacheDisabled"_s, {{u"cacheDisabled"_s, true}}},
        {u"Network.setExtraHTTPHeaders"_s,
         {{u"headers"_s, QJsonObject{{u"Cache-Control"_s, u"no-cache"_s}, {u"Pragma"_s, u"no-cache"_s}}}}},
        {u"Page.addScriptToEvaluateOnNewDocument"_s, {{u"source"_s, timerWatchScript(m_timerWatch)}}},
    };
    if (!m_userAgent.isEmpty())
        setUp.append({u"Network.setUserAgentOverride"_s, {{u"userAgent"_s, m_userAgent}}});
    // The page is loaded only once every domain is on: the tab's agents answer apart from the
    // browser, and a page as quick as a local one would otherwise load before its events are seen.
    m_setUpPending = int(setUp.size());
    const QPointer<BrowserRead> self(this);
    for (const auto &[method, params] : std::as_const(setUp)) {
        m_connection->command(method, params, m_session, [self](const QJsonObject &, const QString &error) {
            if (!self || self->m_done)
                return;
            if (!error.isEmpty()) {
                self->fail({FetchFailureKind::BrowserFailed});
                return;
            }
            if (--self->m_setUpPending == 0)
                self->navigate();
        });
    }
}

void BrowserRead::navigate()
{
    const QPointer<BrowserRead> self(this);
    m_connection->command(u"Page.navigate"_s, {{u"url"_s, m_address}}, m_session,
                          [self](const QJsonObject &result, const QString &error) {
        if (self)
            self->navigated(result, error);
    });
}

void BrowserRead::navigated(const QJsonObject &result, const QString &error)
{
    if (m_done)
        return;
    if (!error.isEmpty()) {
        fail({FetchFailureKind::BrowserLoadFailed});
        return;
    }
    if (result.value(u"isDownload"_s).toBool()) {
        fail({FetchFailureKind::BrowserLoadFailed});
        return;
    }
    const QString netError = result.value(u"errorText"_s).toString();
    if (!netError.isEmpty()) {
        fail(failureOfNetError(netError, m_status));
        return;
    }
    m_loader = result.value(u"loaderId"_s).toString();
}

void BrowserRead::onEvent(const QString &method, const QJsonObject &params, const QString &sessionId)
{
    if (m_done)
        return;
    if (sessionId.isEmpty()) {
        // The browser's own events: the tab may be gone.
        if (method == u"Target.detachedFromTarget"_s && params.value(u"sessionId"_s).toString() == m_session
            && !m_session.isEmpty())
            fail({FetchFailureKind::BrowserLoadFailed});
        return;
    }
    if (sessionId != m_session)
        return;

    if (method == u"Network.requestWillBeSent"_s) {
        m_requests.insert(params.value(u"requestId"_s).toString());
        m_quiet.stop();
    } else if (method == u"Network.loadingFinished"_s || method == u"Network.loadingFailed"_s) {
        m_requests.remove(params.value(u"requestId"_s).toString());
        checkQuiet();
    } else if (method == u"Network.responseReceived"_s) {
        if (params.value(u"type"_s).toString() == u"Document"_s
            && params.value(u"frameId"_s).toString() == m_target) {
            m_responded = true;
            m_status = params.value(u"response"_s).toObject().value(u"status"_s).toInt();
        }
    } else if (method == u"Page.frameStartedLoading"_s) {
        if (params.value(u"frameId"_s).toString() == m_target) {
            m_loadFired = false; // a new document: wait for its own load event
            m_quiet.stop();
        }
    } else if (method == u"Page.loadEventFired"_s) {
        m_loadFired = true;
        checkQuiet();
        emit loaded();
    } else if (method == u"Page.frameNavigated"_s) {
        const QJsonObject frame = params.value(u"frame"_s).toObject();
        const QString url = frame.value(u"url"_s).toString();
        if (!frame.contains(u"parentId"_s) && !url.isEmpty() && url != u"about:blank"_s && !isWebAddress(url)) {
            // A failed load shows the browser's own error page.
            fail({url.startsWith(u"chrome-error:"_s) ? FetchFailureKind::BrowserLoadFailed
                                                     : FetchFailureKind::LeftTheWeb});
        }
    } else if (method == u"Page.javascriptDialogOpening"_s) {
        m_connection->command(u"Page.handleJavaScriptDialog"_s, {{u"accept"_s, false}}, m_session);
    } else if (method == u"Inspector.targetCrashed"_s) {
        fail({FetchFailureKind::RendererCrashed});
    } else if (method == u"Inspector.detached"_s) {
        fail({FetchFailureKind::RendererCrashed});
    }
}

void BrowserRead::checkQuiet()
{
    if (m_loadFired && m_requests.isEmpty() && !m_taking && !m_done)
        m_quiet.start(BrowserPageReader::QuietMs);
}

void BrowserRead::checkTimers()
{
    if (m_taking || m_done || !m_connection)
        return;
    // Asking is answered like taking the text: a page that does not answer hangs.
    m_answer.start();
    const QPointer<BrowserRead> self(this);
    m_connection->command(u"Runtime.evaluate"_s,
                          {{u"expression"_s, u"(() => { const f = window['%1']; return f ? f() : [0, 1e9]; })()"_s.arg(m_timerWatch)},
                           {u"returnByValue"_s, true}},
                          m_session, [self](const QJsonObject &result, const QString &error) {
        if (!self || self->m_done || self->m_taking)
            return;
        self->m_answer.stop();
        const QJsonArray counts = result.value(u"result"_s).toObject().value(u"value"_s).toArray();
        if (!error.isEmpty() || counts.size() != 2) {
            self->takeText();
            return;
        }
        const int pending = counts.at(0).toInt();
        const int sinceRun = int(std::min(counts.at(1).toDouble(), 1e9));
        if (pending == 0 && sinceRun >= BrowserPageReader::QuietMs) {
            self->takeText();
            return;
        }
        // Timers to come, or one just ran: quiet is counted from the last of them.
        if (!self->m_loadFired || !self->m_requests.isEmpty())
            return; // the network's end restarts the wait
        self->m_quiet.start(pending > 0 ? 100 : std::max(BrowserPageReader::QuietMs - sinceRun, 20));
    });
}

void BrowserRead::takeText()
{
    if (m_taking || m_done || !m_connection || m_session.isEmpty()) {
        if (!m_taking && !m_done)
            fail({FetchFailureKind::TimedOut}); // the tab never came to be
        return;
    }
    m_taking = true;
    m_quiet.stop();
    m_deadline.stop();
    m_answer.start();
    const QPointer<BrowserRead> self(this);
    m_connection->command(u"Runtime.evaluate"_s,
                          {{u"expression"_s, textExpression()}, {u"returnByValue"_s, true}}, m_session,
                          [self](const QJsonObject &result, const QString &error) {
        if (!self || self->m_done)
            return;
        const QJsonObject value = result.value(u"result"_s).toObject();
        if (!error.isEmpty() || result.contains(u"exceptionDetails"_s) || value.value(u"type"_s).toString() != u"string"_s) {
            self->fail({FetchFailureKind::PageHung});
            return;
        }
        self->done(value.value(u"value"_s).toString(), {});
    });
}

void BrowserRead::fail(const FetchFailure &failure)
{
    done(QString(), failure);
}

void BrowserRead::done(const QString &text, const FetchFailure &failure)
{
    if (m_done)
        return;
    m_done = true;
    m_deadline.stop();
    m_quiet.stop();
    m_answer.stop();
    closeTab();
    emit finished(text, failure, m_status);
    deleteLater();
}

void BrowserRead::closeTab()
{
    // The context goes with everything in it: the tab, and whatever the page opened.
    if (m_connection && !m_context.isEmpty())
        m_connection->command(u"Target.disposeBrowserContext"_s, {{u"browserContextId"_s, m_context}});
    m_context.clear();
}

// ---------------------------------------------------------------------------------------------

BrowserPageReader::BrowserPageReader(QObject *parent)
    : PageRenderer(parent)
{
}

BrowserPageReader::~BrowserPageReader()
{
    // Reads first (their tabs need the connection no more), then the browser with its group.
    const QList<BrowserRead *> reads = findChildren<BrowserRead *>(Qt::FindDirectChildrenOnly);
    for (BrowserRead *read : reads) {
        read->m_connection = nullptr;
        delete read;
    }
    delete m_browser;
}

BrowserProcess *BrowserPageReader::browser()
{
    if (m_browser && m_browser->isRunning())
        return m_browser;
    auto *process = new BrowserProcess(this);
    connect(process, &BrowserProcess::ended, this, [this, process] {
        if (m_browser == process)
            m_browser = nullptr;
        process->deleteLater();
        emit browserEnded();
    });
    if (!process->start())
        return nullptr; // ended() follows and removes it
    m_browser = process;
    DevToolsConnection *connection = process->connection();
    connect(connection, &DevToolsConnection::event, this, &BrowserPageReader::onEvent);
    // Windows that pages open show up as targets: they are closed at once.
    connection->command(u"Target.setDiscoverTargets"_s, {{u"discover"_s, true}});
    // A page must not learn that nobody looks: the agent a normal browser of this version sends.
    connection->command(u"Browser.getVersion"_s, {}, {}, [this, self = QPointer<BrowserPageReader>(this)](
                                                             const QJsonObject &result, const QString &) {
        if (self)
            m_userAgent = result.value(u"userAgent"_s).toString().replace(u"HeadlessChrome"_s, u"Chrome"_s);
    });
    return process;
}

BrowserRead *BrowserPageReader::read(const QString &address, int waitMs)
{
    if (!ChromiumInstalled()) {
        auto *read = new BrowserRead(this, nullptr, address, waitMs, {});
        QTimer::singleShot(0, read, [read] { read->fail({FetchFailureKind::ChromiumMissing}); });
        return read;
    }
    BrowserProcess *process = browser();
    auto *read = new BrowserRead(this, process ? process->connection() : nullptr, address, waitMs, m_userAgent);
    // From the event loop, like every other outcome, so that the caller can connect first.
    QTimer::singleShot(0, read, [read] { read->begin(); });
    return read;
}

void BrowserPageReader::stop()
{
    if (m_browser) {
        BrowserProcess *process = m_browser;
        m_browser = nullptr;
        process->stop();
    }
}

bool BrowserPageReader::isBrowserRunning() const
{
    return m_browser && m_browser->isRunning();
}

pid_t BrowserPageReader::processGroup() const
{
    return m_browser ? m_browser->processGroup() : 0;
}

QString BrowserPageReader::profileFolder() const
{
    return m_browser ? m_browser->profileFolder() : QString();
}

void BrowserPageReader::onEvent(const QString &method, const QJsonObject &params, const QString &sessionId)
{
    if (!sessionId.isEmpty() || method != u"Target.targetCreated"_s)
        return;
    const QJsonObject info = params.value(u"targetInfo"_s).toObject();
    if (info.value(u"type"_s).toString() == u"page"_s && !info.value(u"openerId"_s).toString().isEmpty()) {
        if (m_browser)
            m_browser->connection()->command(u"Target.closeTarget"_s, {{u"targetId"_s, info.value(u"targetId"_s)}});
    }
}
