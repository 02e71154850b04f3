#include "engine/browser/browser_page_reader.h"

#include "engine/browser/browser_cookies.h"
#include "engine/browser/browser_process.h"
#include "engine/browser/devtools_connection.h"
#include "engine/browser/process_group.h"
#include "engine/browser/profile_forgetting.h"
#include "engine/browser/profile_lock.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QUrl>
#include <QUuid>

#include <csignal>

using namespace Qt::StringLiterals;

namespace {

// Runs in the read's own world: the text a browser shows of the page, or with a selector that of
// each element it matches (once: an element inside one taken already is passed over), at most
// `cap` characters. Answers [how, text], `how` being "text", "none" (nothing matches) or "bad"
// (the selector cannot be parsed). The page's own scripts cannot reach these functions.
const QString TextFunction = uR"(function (selector, cap) {
  const textOf = (e) => String(e.innerText ?? e.textContent ?? '');
  if (!selector) {
    const e = document.body || document.documentElement;
    return ['text', e ? textOf(e).slice(0, cap) : ''];
  }
  let found;
  try { found = document.querySelectorAll(selector); } catch (error) { return ['bad', '']; }
  const parts = [];
  let taken = null, length = 0;
  for (const e of found) {
    if (taken && taken.contains(e))
      continue;
    taken = e;
    const text = textOf(e);
    parts.push(text);
    length += text.length + 1;
    if (length > cap)
      break;
  }
  return parts.length ? ['text', parts.join('\n').slice(0, cap)] : ['none', ''];
})"_s;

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
  const now = performance.now.bind(performance);
  let generation = 0, lastRun = now();
  w.setTimeout = function (callback, ms, ...rest) {
    if (typeof callback !== 'function')
      return set.call(w, callback, ms, ...rest);
    const mine = generation + 1;
    let id;
    id = set.call(w, function () {
      pending.delete(id);
      const outer = generation;
      generation = mine;
      try { return callback.apply(this, arguments); } finally { generation = outer; lastRun = now(); }
    }, ms, ...rest);
    if (mine <= 3 && (+ms || 0) <= 2000)
      pending.add(id);
    return id;
  };
  w.clearTimeout = function (id) { pending.delete(id); return clear.call(w, id); };
  // Numbers only, whatever the page has done to Set or performance: the answer stays small.
  Object.defineProperty(w, '%1', { value: () => [+pending.size || 0, +(now() - lastRun) || 0] });
})())"_s.arg(name);
}

// What a normal (not headless) browser of this version announces, in its request headers, client
// hints and navigator: `version` is Browser.getVersion's answer.
QJsonObject normalUserAgent(const QJsonObject &version)
{
    QString agent = version.value(u"userAgent"_s).toString();
    agent.replace(u"HeadlessChrome"_s, u"Chrome"_s);
    if (agent.isEmpty())
        return {};
    // "HeadlessChrome/156.0.8078.149"
    const QString full = version.value(u"product"_s).toString().section(u'/', 1);
    const QString major = full.section(u'.', 0, 0);
    const auto brands = [](const QString &chromium) {
        return QJsonArray{QJsonObject{{u"brand"_s, u"Chromium"_s}, {u"version"_s, chromium}},
                          QJsonObject{{u"brand"_s, u"Not.A/Brand"_s}, {u"version"_s, u"99"_s}}};
    };
    return {
        {u"userAgent"_s, agent},
        {u"userAgentMetadata"_s,
         QJsonObject{{u"brands"_s, brands(major)},
                     {u"fullVersionList"_s, brands(full)},
                     {u"platform"_s, u"Linux"_s},
                     {u"platformVersion"_s, QString()},
                     {u"architecture"_s, u"x86"_s},
                     {u"bitness"_s, u"64"_s},
                     {u"model"_s, QString()},
                     {u"mobile"_s, false},
                     {u"wow64"_s, false}}},
    };
}

bool isWebAddress(const QString &address)
{
    const QString scheme = QUrl(address).scheme().toLower();
    return scheme == u"http"_s || scheme == u"https"_s;
}

} // namespace

// ---------------------------------------------------------------------------------------------

BrowserRead::BrowserRead(BrowserPageReader *reader, DevToolsConnection *connection, const QString &address,
                         int waitMs, const QString &selector)
    : RenderedRead(reader)
    , m_connection(connection)
    , m_address(address)
    , m_selector(selector)
{
    m_deadline.setSingleShot(true);
    m_deadline.setTimerType(Qt::PreciseTimer);
    m_deadline.setInterval(std::max(waitMs, 0));
    m_quiet.setSingleShot(true);
    m_quiet.setInterval(BrowserPageReader::QuietMs);
    m_answer.setSingleShot(true);
    m_answer.setInterval(BrowserPageReader::AnswerGraceMs);
    connect(&m_deadline, &QTimer::timeout, this, [this] {
        // The login window kept the profile all the time.
        if (m_waitingForProfile)
            fail({FetchFailureKind::ProfileBusy});
        // The page's answer never came: nothing to read. Otherwise what the page shows so far.
        else if (!m_responded)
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
    const QPointer<BrowserRead> self(this);
    const QPointer<DevToolsConnection> connection(m_connection);
    connect(m_connection, &DevToolsConnection::event, this, &BrowserRead::onEvent);
    connect(m_connection, &DevToolsConnection::closed, this, [this] { fail({FetchFailureKind::BrowserFailed}); });
    // A read that waited for the profile keeps the deadline it had.
    if (!m_deadline.isActive())
        m_deadline.start();

    if (m_defaultContext) {
        // The login's profile: cookies and site storage are those of its own context. The guards
        // are set on that context as a whole (no download, no permission), as they would be on a
        // context of the read's own.
        m_connection->command(u"Browser.setDownloadBehavior"_s, {{u"behavior"_s, u"deny"_s}});
        m_connection->command(u"Browser.grantPermissions"_s, {{u"permissions"_s, QJsonArray()}});
        m_connection->command(u"Target.createTarget"_s, {{u"url"_s, u"about:blank"_s}}, {},
                              [self, connection](const QJsonObject &result, const QString &error) {
            const QString target = result.value(u"targetId"_s).toString();
            if (self)
                self->tabMade(target, error);
            else if (connection && !target.isEmpty()) // dropped meanwhile: the tab goes at once
                connection->command(u"Target.closeTarget"_s, {{u"targetId"_s, target}});
        });
        return;
    }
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
    if (m_done) {
        closeTab();
        return;
    }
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
        // Images, sound, video and fonts change nothing in the text: they are not fetched (the
        // style sheets are, since they decide what is shown).
        {u"Fetch.enable"_s, {{u"patterns"_s, QJsonArray{QJsonObject{{u"resourceType"_s, u"Image"_s}},
                                                     QJsonObject{{u"resourceType"_s, u"Media"_s}},
                                                     QJsonObject{{u"resourceType"_s, u"Font"_s}},
                                                     QJsonObject{{u"urlPattern"_s, u"*/favicon.ico"_s}}}}}},
    };
    if (!m_userAgent.isEmpty())
        setUp.append({u"Network.setUserAgentOverride"_s, m_userAgent});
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
    } else if (method == u"Fetch.requestPaused"_s) {
        m_connection->command(u"Fetch.failRequest"_s,
                              {{u"requestId"_s, params.value(u"requestId"_s)}, {u"errorReason"_s, u"BlockedByClient"_s}},
                              m_session);
    } else if (method == u"Page.javascriptDialogOpening"_s) {
        m_connection->command(u"Page.handleJavaScriptDialog"_s, {{u"accept"_s, false}}, m_session);
    } else if (method == u"Inspector.targetCrashed"_s || method == u"Inspector.detached"_s) {
        auto *reader = qobject_cast<BrowserPageReader *>(parent());
        fail(reader ? reader->rendererGone() : FetchFailure{FetchFailureKind::RendererCrashed});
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
    // A world of the read's own in the page's document: the page's scripts see nothing of it, and
    // what they redefine in theirs (innerText, String, Array) does not reach it.
    const QPointer<BrowserRead> self(this);
    m_connection->command(u"Page.createIsolatedWorld"_s,
                          {{u"frameId"_s, m_target}, {u"worldName"_s, u"tervane"_s}, {u"grantUniveralAccess"_s, false}},
                          m_session, [self](const QJsonObject &result, const QString &error) {
        if (!self || self->m_done)
            return;
        const int context = result.value(u"executionContextId"_s).toInt();
        if (!error.isEmpty() || context == 0) {
            self->fail({FetchFailureKind::PageHung});
            return;
        }
        self->takeTextIn(context);
    });
}

void BrowserRead::takeTextIn(int worldContext)
{
    const QPointer<BrowserRead> self(this);
    const QJsonArray arguments{QJsonObject{{u"value"_s, m_selector}},
                               QJsonObject{{u"value"_s, BrowserPageReader::MaxTextChars}}};
    m_connection->command(u"Runtime.callFunctionOn"_s,
                          {{u"functionDeclaration"_s, TextFunction},
                           {u"executionContextId"_s, worldContext},
                           {u"arguments"_s, arguments},
                           {u"returnByValue"_s, true}},
                          m_session, [self](const QJsonObject &result, const QString &error) {
        if (!self || self->m_done)
            return;
        const QJsonArray answer = result.value(u"result"_s).toObject().value(u"value"_s).toArray();
        if (!error.isEmpty() || result.contains(u"exceptionDetails"_s) || answer.size() != 2) {
            self->fail({FetchFailureKind::PageHung});
            return;
        }
        const QString how = answer.at(0).toString();
        if (how == u"bad"_s)
            self->fail({FetchFailureKind::BadSelector});
        else if (how == u"none"_s)
            self->fail({FetchFailureKind::RegionNotFound});
        else
            self->done(answer.at(1).toString(), {});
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
    if (m_defaultContext) {
        if (auto *reader = qobject_cast<BrowserPageReader *>(parent()))
            reader->readEnded(m_connection);
    }
    emit finished(text, failure, m_status);
    deleteLater();
}

void BrowserRead::closeTab()
{
    // The context goes with everything in it: the tab, and whatever the page opened.
    if (m_connection && !m_context.isEmpty())
        m_connection->command(u"Target.disposeBrowserContext"_s, {{u"browserContextId"_s, m_context}});
    m_context.clear();
    // In the profile's own context the tab goes alone (the windows it opened were closed as they
    // came).
    if (m_connection && m_defaultContext && !m_target.isEmpty())
        m_connection->command(u"Target.closeTarget"_s, {{u"targetId"_s, m_target}});
    if (m_defaultContext)
        m_target.clear();
}

// ---------------------------------------------------------------------------------------------

BrowserPageReader::BrowserPageReader(QObject *parent)
    : PageRenderer(parent)
{
    m_watch.setInterval(WatchIntervalMs);
    connect(&m_watch, &QTimer::timeout, this, &BrowserPageReader::watch);
    m_profilePoll.setInterval(ProfilePollMs);
    connect(&m_profilePoll, &QTimer::timeout, this, &BrowserPageReader::pollProfile);
}

void BrowserPageReader::setLimits(qint64 memoryBytes, int answerMs)
{
    m_memoryLimit = memoryBytes;
    m_answerLimit = answerMs;
}

QList<BrowserRead *> BrowserPageReader::readsUnderWay() const
{
    QList<BrowserRead *> reads = findChildren<BrowserRead *>(Qt::FindDirectChildrenOnly);
    reads.removeIf([this](const BrowserRead *read) {
        return read->m_done || !m_browser || read->m_connection != m_browser->connection();
    });
    return reads;
}

FetchFailure BrowserPageReader::rendererGone() const
{
    if (m_rendererEnded.isValid() && m_rendererEnded.elapsed() < 5000)
        return {FetchFailureKind::PageTooHungry, int(m_memoryLimit / (1024 * 1024))};
    return {FetchFailureKind::RendererCrashed};
}

void BrowserPageReader::watch()
{
    const QList<BrowserRead *> reads = readsUnderWay();
    if (reads.isEmpty() || !isBrowserRunning()) {
        m_watch.stop();
        m_asked.invalidate();
        return;
    }
    if (m_asked.isValid() && m_asked.elapsed() > m_answerLimit) {
        // The browser hangs: its reads fail with that reason, and it goes; the next read starts
        // a new one.
        m_asked.invalidate();
        stop();
        for (const QPointer<BrowserRead> &read : QList<QPointer<BrowserRead>>(reads.begin(), reads.end())) {
            if (read)
                read->fail({FetchFailureKind::BrowserHung});
        }
        return;
    }
    if (!m_asked.isValid()) {
        m_asked.start();
        DevToolsConnection *connection = m_browser->connection();
        connection->command(u"Browser.getVersion"_s, {}, {},
                            [self = QPointer<BrowserPageReader>(this), connection](const QJsonObject &, const QString &) {
            if (self && self->m_browser && self->m_browser->connection() == connection)
                self->m_asked.invalidate();
        });
    }
    const QList<pid_t> processes = ProcessTree(m_browser->processGroup());
    qint64 held = 0;
    for (pid_t pid : processes)
        held += ProcessResidentBytes(pid);
    if (held > m_memoryLimit) {
        // The page that eats the memory lives in the largest renderer: it goes, the browser stays.
        const pid_t renderer = LargestRenderer(processes);
        if (renderer > 0 && ::kill(renderer, SIGKILL) == 0)
            m_rendererEnded.start();
    }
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

BrowserProcess *BrowserPageReader::browser(bool *busy)
{
    const bool login = readsWithLogin();
    if (m_browser && m_browser->isRunning()) {
        // A login came or went since it started: a browser of the other kind, once it is idle.
        if (m_browser->usesPersistentProfile() == login || !readsUnderWay().isEmpty())
            return m_browser;
        BrowserProcess *other = m_browser;
        m_browser = nullptr;
        other->stop();
    }
    auto *process = new BrowserProcess(this);
    if (login) {
        auto lock = std::make_unique<ProfileLock>(m_loginPaths.lock);
        const ProfileLock::Outcome outcome = m_loginPaths.makeFolder().isEmpty() ? lock->tryTake()
                                                                                : ProfileLock::Outcome::Failed;
        if (outcome != ProfileLock::Outcome::Taken) {
            delete process;
            if (busy)
                *busy = outcome == ProfileLock::Outcome::Busy;
            return nullptr;
        }
        process->setProfile(m_loginPaths.profile, std::move(lock));
        ++m_profileHolders;
    }
    connect(process, &BrowserProcess::ended, this, [this, process] {
        if (m_browser == process)
            m_browser = nullptr;
        process->deleteLater();
        emit browserEnded();
        if (process->usesPersistentProfile())
            holderEnded();
    });
    if (!process->start())
        return nullptr; // ended() follows and removes it
    m_browser = process;
    DevToolsConnection *connection = process->connection();
    connect(connection, &DevToolsConnection::event, this, &BrowserPageReader::onEvent);
    // Windows that pages open show up as targets: they are closed at once.
    connection->command(u"Target.setDiscoverTargets"_s, {{u"discover"_s, true}});
    // A page must not learn that nobody looks: the agent a normal browser of this version sends,
    // from the first read on (reads wait for it).
    m_versionKnown = false;
    const auto askVersion = [self = QPointer<BrowserPageReader>(this), connection] {
        // The answer comes once, with an error when the browser is gone first.
        connection->command(u"Browser.getVersion"_s, {}, {}, [self, connection](const QJsonObject &result, const QString &) {
            if (self)
                self->versionKnown(connection, result);
        });
    };
    if (login && m_loginCookies) {
        // What the store holds now (plain fetches keep what sites renew) goes in before any read.
        const QPointer<DevToolsConnection> alive(connection);
        PutBrowserCookies(connection, m_loginCookies->all(), [alive, askVersion](const QString &) {
            if (alive)
                askVersion();
        });
    } else {
        askVersion();
    }
    return process;
}

BrowserRead *BrowserPageReader::read(const QString &address, int waitMs, const QString &selector)
{
    if (!ChromiumInstalled()) {
        auto *read = new BrowserRead(this, nullptr, address, waitMs, selector);
        const FetchFailure missing{ChromiumFromVariable() ? FetchFailureKind::ChromiumVariableWrong
                                                          : FetchFailureKind::ChromiumMissing};
        QTimer::singleShot(0, read, [read, missing] { read->fail(missing); });
        return read;
    }
    bool busy = false;
    BrowserProcess *process = m_profileWaiting.isEmpty() ? browser(&busy) : nullptr;
    if (!process && (busy || !m_profileWaiting.isEmpty())) {
        // Another browser holds the login profile: the read waits, its deadline running.
        auto *read = new BrowserRead(this, nullptr, address, waitMs, selector);
        read->m_waitingForProfile = true;
        read->m_deadline.start();
        m_profileWaiting.append(read);
        if (!m_profilePoll.isActive())
            m_profilePoll.start();
        return read;
    }
    auto *read = new BrowserRead(this, process ? process->connection() : nullptr, address, waitMs, selector);
    read->m_defaultContext = process && process->usesPersistentProfile();
    if (process && !m_watch.isActive()) {
        m_asked.invalidate();
        m_watch.start();
    }
    if (process && !m_versionKnown) {
        m_waiting.append(read);
        return read;
    }
    read->m_userAgent = m_userAgent;
    // From the event loop, like every other outcome, so that the caller can connect first.
    QTimer::singleShot(0, read, [read] { read->begin(); });
    return read;
}

void BrowserPageReader::pollProfile()
{
    m_profileWaiting.removeIf([](const QPointer<BrowserRead> &read) { return !read || read->m_done; });
    if (m_profileWaiting.isEmpty()) {
        m_profilePoll.stop();
        return;
    }
    bool busy = false;
    BrowserProcess *process = browser(&busy);
    if (!process && busy)
        return;
    m_profilePoll.stop();
    const QList<QPointer<BrowserRead>> waiting = std::exchange(m_profileWaiting, {});
    if (process && !m_watch.isActive()) {
        m_asked.invalidate();
        m_watch.start();
    }
    for (const QPointer<BrowserRead> &read : waiting) {
        if (!read)
            continue;
        read->m_waitingForProfile = false;
        read->m_connection = process ? process->connection() : nullptr;
        read->m_defaultContext = process && process->usesPersistentProfile();
        if (process && !m_versionKnown) {
            m_waiting.append(read);
        } else {
            read->m_userAgent = m_userAgent;
            QTimer::singleShot(0, read, [read = read.data()] { read->begin(); });
        }
    }
}

void BrowserPageReader::versionKnown(DevToolsConnection *connection, const QJsonObject &version)
{
    // Without an answer the browser is gone: its reads find that out as they begin.
    const QJsonObject agent = normalUserAgent(version);
    if (m_browser && m_browser->connection() == connection) {
        m_userAgent = agent;
        m_versionKnown = true;
    }
    const QList<QPointer<BrowserRead>> waiting = std::exchange(m_waiting, {});
    for (const QPointer<BrowserRead> &read : waiting) {
        if (!read)
            continue;
        if (read->m_connection != connection) {
            m_waiting.append(read); // a later browser's
            continue;
        }
        read->m_userAgent = agent;
        QTimer::singleShot(0, read, [read = read.data()] { read->begin(); });
    }
}

void BrowserPageReader::stop()
{
    if (m_browser) {
        BrowserProcess *process = m_browser;
        m_browser = nullptr;
        // The login profile's lock goes with the browser's last process (browserEnded()).
        process->stop();
    }
    // Reads that wait for the profile fail too: they waited for a browser of this reader.
    const QList<QPointer<BrowserRead>> waiting = std::exchange(m_profileWaiting, {});
    m_profilePoll.stop();
    for (const QPointer<BrowserRead> &read : waiting) {
        if (read)
            read->fail({FetchFailureKind::ProfileBusy});
    }
}

void BrowserPageReader::freeLoginProfile()
{
    if (m_browser && m_browser->usesPersistentProfile())
        stop();
    m_freeing = true;
    if (m_profileHolders == 0) {
        QTimer::singleShot(0, this, [self = QPointer<BrowserPageReader>(this)] {
            if (self && self->m_freeing && self->m_profileHolders == 0) {
                self->m_freeing = false;
                emit self->loginProfileFree();
            }
        });
    }
}

void BrowserPageReader::holderEnded()
{
    if (--m_profileHolders == 0 && m_freeing) {
        m_freeing = false;
        emit loginProfileFree();
    }
}

void BrowserPageReader::setLogin(const LoginPaths &paths, LoginCookies *cookies)
{
    m_loginPaths = paths;
    m_loginCookies = cookies;
    m_login = cookies != nullptr && !paths.folder.isEmpty();
}

bool BrowserPageReader::readsWithLogin() const
{
    if (!m_login || !m_loginCookies)
        return false;
    m_loginCookies->reloadIfChanged();
    return !m_loginCookies->isEmpty() || QFileInfo(m_loginPaths.profile).isDir();
}

void BrowserPageReader::readEnded(DevToolsConnection *connection)
{
    if (m_browser && m_browser->connection() == connection && m_browser->usesPersistentProfile())
        takeRenewals();
}

void BrowserPageReader::takeRenewals()
{
    if (!m_browser || !m_loginCookies)
        return;
    if (m_takingRenewals) {
        m_renewalsAgain = true;
        return;
    }
    m_takingRenewals = true;
    const QPointer<BrowserPageReader> self(this);
    TakeBrowserCookies(m_browser->connection(), [self](const QList<QJsonObject> &cookies, const QString &error) {
        if (!self)
            return;
        self->m_takingRenewals = false;
        if (error.isEmpty() && self->m_loginCookies) {
            QList<QNetworkCookie> browser;
            for (const QJsonObject &cookie : cookies)
                browser.append(CookieFromDevTools(cookie));
            bool changed = false;
            const QList<QNetworkCookie> merged = WithRenewals(self->m_loginCookies->all(), browser, &changed);
            // A store that cannot be written keeps what it has; the next read tries again.
            if (changed)
                self->m_loginCookies->replaceAll(merged);
        }
        if (std::exchange(self->m_renewalsAgain, false))
            self->takeRenewals();
    });
}

void BrowserPageReader::forgetLogins(const QStringList &sites)
{
    QString problem;
    if (m_loginCookies) {
        if (sites.isEmpty()) {
            problem = m_loginCookies->forgetAll();
        } else {
            for (const QString &site : sites) {
                if (const QString why = m_loginCookies->forget(site); problem.isEmpty())
                    problem = why;
            }
        }
    }
    forgetInProfile(sites, problem);
}

void BrowserPageReader::forgetInProfile(const QStringList &sites, const QString &storeProblem)
{
    const QPointer<BrowserPageReader> self(this);
    const auto tell = [self, storeProblem](const QString &profileProblem) {
        if (self)
            emit self->loginsForgotten(storeProblem.isEmpty() ? profileProblem : storeProblem);
    };
    // This reader's browser runs on the profile: it forgets there.
    if (m_browser && m_browser->isRunning() && m_browser->usesPersistentProfile()) {
        auto *forgetting = new ProfileForgetting(m_browser->connection(), sites, this);
        connect(forgetting, &ProfileForgetting::done, this, tell);
        return;
    }
    const auto later = [this, tell](const QString &problem) {
        QTimer::singleShot(0, this, [tell, problem] { tell(problem); });
    };
    if (m_loginPaths.profile.isEmpty() || !QFileInfo(m_loginPaths.profile).isDir()) {
        later(QString());
        return;
    }
    auto lock = std::make_unique<ProfileLock>(m_loginPaths.lock);
    QString why;
    if (lock->tryTake(&why) != ProfileLock::Outcome::Taken) {
        later(u"the login could not be removed from the browser profile: %1"_s.arg(why));
        return;
    }
    if (sites.isEmpty()) {
        // Nobody uses the profile: it goes whole, site storage, history and all.
        const bool removed = QDir(m_loginPaths.profile).removeRecursively();
        lock.reset();
        later(removed ? QString() : u"the browser profile %1 could not be removed"_s.arg(m_loginPaths.profile));
        return;
    }
    // A browser of its own on the profile, for as long as the forgetting takes.
    auto *process = new BrowserProcess(this);
    process->setProfile(m_loginPaths.profile, std::move(lock));
    ++m_profileHolders;
    auto outcome = std::make_shared<QString>();
    connect(process, &BrowserProcess::ended, this, [this, process, outcome, tell] {
        process->deleteLater();
        tell(*outcome);
        holderEnded();
    });
    if (!process->start()) {
        *outcome = u"chromium could not be started to remove the login from the browser profile"_s;
        return; // ended() follows
    }
    const QPointer<BrowserProcess> running(process);
    auto *forgetting = new ProfileForgetting(process->connection(), sites, process);
    connect(forgetting, &ProfileForgetting::done, process, [running, outcome](const QString &problem) {
        *outcome = problem;
        if (running)
            running->stop();
    });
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
