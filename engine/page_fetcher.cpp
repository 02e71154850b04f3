#include "engine/page_fetcher.h"

#include "engine/user_text.h"

#include "engine/keyword_scan.h"
#include "engine/login_cookies.h"
#include "engine/page_text/html_region.h"
#include "engine/page_text/html_stream.h"
#include "engine/page_decode.h"
#include "engine/release_memory.h"
#include "engine/tls_trust.h"

#include <QDateTime>
#include <QFile>
#include <QFutureWatcher>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkRequest>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

using namespace Qt::StringLiterals;

namespace {

// Pages from this size on give their freed memory back to the system once read.
constexpr qsizetype LargePageBytes = 4 * 1024 * 1024;

// The most a reply holds for us before it stops reading from the connection.
constexpr qint64 ReadPieceBytes = 256 * 1024;

QString timeoutHead()
{
    return UserText::tr("连接超时，请检查你的网络状态及程序配置。也有可能是网站原因。");
}

QString emptyPageHead()
{
    return UserText::tr("获取网页内容失败，请检查你的网络状态及程序配置。也有可能是网站原因。");
}

// Replies whose error only reflects an HTTP error status still carry a page worth searching (an
// error page is searched like any other); every other error (refused, TLS, decompression, too many
// redirects, ...) means no page arrived.
bool isHttpStatusError(const QNetworkReply *reply)
{
    const int code = int(reply->error());
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    return status >= 400 && ((code >= 200 && code < 300) || (code >= 400 && code < 500));
}

// The jar of the logged-in fetches' own network access. That access owns its jar, the login store
// is the fetcher's caller's: this one only hands over to the store set at the time.
class LoginJar : public QNetworkCookieJar
{
public:
    LoginJar(std::function<LoginCookies *()> store, QObject *parent) : QNetworkCookieJar(parent), m_store(std::move(store)) {}

    QList<QNetworkCookie> cookiesForUrl(const QUrl &url) const override
    {
        LoginCookies *store = m_store();
        if (!store)
            return {};
        // A login made meanwhile by another program counts from the next request on.
        store->reloadIfChanged();
        return store->cookiesForUrl(url);
    }
    bool setCookiesFromUrl(const QList<QNetworkCookie> &cookies, const QUrl &url) override
    {
        LoginCookies *store = m_store();
        return store && store->setCookiesFromUrl(cookies, url);
    }

private:
    std::function<LoginCookies *()> m_store;
};

} // namespace

QString FetchFailedResult()
{
    return u"超时"_s;
}

QString FindKeywords(const QString &text, const QStringList &keywords)
{
    QString found;
    for (const QString &keyword : keywords) {
        if (text.contains(keyword, Qt::CaseSensitive))
            found += keyword + u' ';
    }
    return found;
}

QString CacheBustedAddress(const QString &address, int n)
{
    qsizetype hash = address.indexOf(u'#');
    if (hash < 0)
        hash = address.size();
    const QString base = address.left(hash);
    QString separator = u"?"_s;
    if (base.contains(u'?'))
        separator = (base.endsWith(u'?') || base.endsWith(u'&')) ? QString() : u"&"_s;
    return base + separator + u"r="_s + QString::number(n) + address.mid(hash);
}

qint64 FetchDeadlineMs(qint64 startMs, qint16 timeout)
{
    if (timeout < 0)
        return 0;
    // Give up at the first moment the clock's whole-second count is more than `timeout` past the
    // start's: with timeout 6 and a start at 12.4 s, that is 19.0 s, 6.6 s later.
    const qint64 startSecond = startMs >= 0 ? startMs / 1000 : (startMs - 999) / 1000;
    return (startSecond + timeout + 1) * 1000 - startMs;
}

// ---------------------------------------------------------------------------------------------

PageFetcher::PageFetcher(QNetworkAccessManager *network, LogFn log, QObject *parent)
    : QObject(parent)
    , m_network(network)
    , m_log(std::move(log))
    , m_updateCheckArmed([] { return false; })
    , m_clock([] { return QDateTime::currentMSecsSinceEpoch(); })
{
}

void PageFetcher::setLoginCookies(LoginCookies *cookies)
{
    m_login = cookies;
    if (!cookies || m_loginNetwork)
        return;
    m_loginNetwork = new QNetworkAccessManager(this);
    m_loginNetwork->setProxy(m_network->proxy());
    // The jar asks whichever store is set at the time; without one it holds nothing.
    m_loginNetwork->setCookieJar(new LoginJar([this] { return m_login.data(); }, m_loginNetwork));
}

LoginCookies *PageFetcher::loginCookies() const
{
    return m_login;
}

int PageFetcher::nextCacheBuster()
{
    // A single-precision value in [0, 1): 24 random bits.
    const float r = float(m_random() >> 8) * (1.0f / 16777216.0f);
    return std::min(int(r * 1000.0f) + 1, 1000);
}

bool PageFetcher::logFailure(const FetchFailure &failure, const QString &address)
{
    const QString head = failure.kind == FetchFailureKind::TimedOut ? timeoutHead() : emptyPageHead();
    if (!m_log || m_updateCheckArmed())
        return false;
    m_log(head + UserText::tr("（") + FailureWords(failure) + UserText::tr("）") + u"\r\n"_s + UserText::tr("网址：") + address
          + u"\r\n"_s);
    return true;
}

PendingFetch *PageFetcher::FetchPage(const QString &address, const QStringList &keywords, qint16 timeout,
                                     FailureEntry entry, Reading reading, const ReadConditions &conditions)
{
    auto *fetch = new PendingFetch(this);
    fetch->m_logsFailure = entry == FailureEntry::Written;
    fetch->m_fetcher = this;
    fetch->m_address = address;
    fetch->m_keywords = keywords;
    fetch->m_conditions = conditions;
    if (!conditions.region.isEmpty()) {
        fetch->m_region = PageRegion::Parse(conditions.region.toStdString());
        if (!fetch->m_region) {
            QTimer::singleShot(0, fetch, [fetch] {
                fetch->giveUp({FetchFailureKind::BadSelector, 0, fetch->m_conditions.region});
            });
            return fetch;
        }
    }

    const QUrl url(CacheBustedAddress(address, nextCacheBuster()), QUrl::TolerantMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != u"http"_s && scheme != u"https"_s)) {
        // Report asynchronously, like every other outcome, so callers can connect first.
        QTimer::singleShot(0, fetch, [fetch] { fetch->giveUp({FetchFailureKind::NotWebAddress}); });
        return fetch;
    }

    const qint64 waitMs = std::min<qint64>(FetchDeadlineMs(m_clock(), timeout), INT_MAX / 2);
    if (reading == Reading::Browser) {
        if (!m_browser) {
            QTimer::singleShot(0, fetch, [fetch] { fetch->giveUp({FetchFailureKind::BrowserFailed}); });
            return fetch;
        }
        // A region is chosen in the page itself, by the browser.
        RenderedRead *read = m_browser->read(url.toString(QUrl::FullyEncoded), int(waitMs), conditions.region);
        fetch->m_browserRead = read;
        connect(read, &RenderedRead::finished, fetch, &PendingFetch::browserRead);
        // The read keeps its own time; this is the last word should the browser never answer.
        fetch->m_deadline.setSingleShot(true);
        connect(&fetch->m_deadline, &QTimer::timeout, fetch, [fetch] {
            fetch->giveUp({FetchFailureKind::PageHung});
        });
        fetch->m_deadline.start(int(waitMs) + PageRenderer::AnswerGraceMs + 2000);
        return fetch;
    }

    fetch->m_ownRedirects = m_login != nullptr;
    fetch->m_redirectsLeft = m_limits.maxRedirects;
    startDirect(fetch, url);

    fetch->m_deadline.setSingleShot(true);
    fetch->m_deadline.setTimerType(Qt::PreciseTimer);
    connect(&fetch->m_deadline, &QTimer::timeout, fetch, [fetch] {
        fetch->giveUp({FetchFailureKind::TimedOut});
    });
    fetch->m_deadline.start(int(waitMs));
    return fetch;
}

void PageFetcher::startDirect(PendingFetch *fetch, const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    QNetworkRequest request(url);
    request.setRawHeader("CONTENT-TYPE", "application/x-www-form-urlencoded");
    // Caches and CDNs on the way revalidate instead of handing out a stale copy.
    request.setRawHeader("Cache-Control", "no-cache");
    request.setRawHeader("Pragma", "no-cache");
    request.setRawHeader("User-Agent", "Mozilla/5.0 (X11; Linux x86_64) Tervane/" TERVANE_VERSION);
    if (fetch->m_ownRedirects) {
        // Qt carries a hop's Cookie header on to the next address when the jar has none for it:
        // a logged-in fetch follows its redirects itself, each hop a request of its own.
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    } else {
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
        request.setMaximumRedirectsAllowed(m_limits.maxRedirects);
    }
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    if (scheme == u"https"_s)
        request.setSslConfiguration(TrustedTlsConfiguration()); // the CA store is read on the first one

    QNetworkAccessManager *network = fetch->m_ownRedirects && m_loginNetwork ? m_loginNetwork : m_network;
    QNetworkReply *reply = network->get(request);
    fetch->m_reply = reply;
    reply->setParent(fetch);
    // Hand the body over in bounded pieces: whatever arrives in one go is copied on this thread.
    reply->setReadBufferSize(ReadPieceBytes);
    connect(reply, &QNetworkReply::readyRead, fetch, &PendingFetch::readSome);
    connect(reply, &QNetworkReply::finished, fetch, &PendingFetch::complete);
    connect(reply, &QNetworkReply::sslErrors, fetch, [fetch](const QList<QSslError> &errors) { fetch->m_tlsErrors = errors; });
}

// ---------------------------------------------------------------------------------------------

namespace {

// The page's text goes through the keyword search in pieces as it is made. The body's memory goes
// back piece by piece as it is decoded, and the decoded page's as it is parsed: a large page is
// never held whole twice.
// Once `cancelled` is set (the fetch was dropped) the walk stops at its next slice.
// Whether the bytes hold a <script element, in any letter case.
bool holdsScript(QByteArrayView bytes)
{
    static constexpr char Name[] = "script";
    for (qsizetype at = bytes.indexOf('<'); at >= 0 && at + 7 <= bytes.size(); at = bytes.indexOf('<', at + 1)) {
        qsizetype i = 0;
        while (i < 6 && (bytes.at(at + 1 + i) | 0x20) == Name[i])
            ++i;
        if (i == 6)
            return true;
    }
    return false;
}

// The keyword search of a text in pieces, letter case ignored or not, and its first number.
class TextJudge
{
public:
    TextJudge(const QStringList &keywords, const ReadConditions &conditions)
        : m_keywords(keywords)
        , m_conditions(conditions)
        , m_scan(conditions.ignoreCase ? folded(keywords) : keywords)
    {
    }

    void feed(std::string_view utf8)
    {
        if (m_conditions.ignoreCase) {
            const QByteArray f = FoldLatinCase(QString::fromUtf8(utf8.data(), qsizetype(utf8.size()))).toUtf8();
            m_scan.feed(std::string_view(f.constData(), size_t(f.size())));
        } else {
            m_scan.feed(utf8);
        }
        if (m_conditions.number)
            m_numbers.feed(utf8);
    }

    bool sawText() const { return m_scan.sawText(); }

    void into(JudgedText &out) const;

private:
    static QStringList folded(const QStringList &keywords)
    {
        QStringList out;
        for (const QString &keyword : keywords)
            out.append(FoldLatinCase(keyword));
        return out;
    }

    QStringList m_keywords;
    ReadConditions m_conditions;
    KeywordScan m_scan;
    NumberScan m_numbers;
};

} // namespace

struct JudgedText
{
    QString result;
    HitContexts contexts;
    QList<bool> found;
    std::optional<FoundNumber> number;
    bool empty = false;       // the page (or region) holds no visible text
    bool scripts = false;     // ... but scripts, which probably make it
    bool regionFound = true;
};

namespace {

void TextJudge::into(JudgedText &out) const
{
    out.empty = !m_scan.sawText();
    // Found as the keywords were searched, reported as the user wrote them.
    const HitContexts contexts = m_scan.contexts();
    qsizetype next = 0;
    for (qsizetype i = 0; i < m_keywords.size(); ++i) {
        const bool found = m_scan.found(i);
        out.found.append(found);
        if (!found)
            continue;
        out.result += m_keywords.at(i) + u' ';
        if (next < contexts.size()) {
            KeywordContext context = contexts.at(next++);
            context.keyword = m_keywords.at(i);
            out.contexts.append(context);
        }
    }
    if (m_conditions.number)
        out.number = m_numbers.result();
}

JudgedText pageResult(QByteArray body, const QByteArray &contentType, const QStringList &keywords,
                                const ReadConditions &conditions, const PageRegion *region,
                                const std::atomic<bool> *cancelled)
{
    const bool large = body.size() >= LargePageBytes;
    QString page = DecodePageReleasing(std::move(body), contentType);
    TextJudge judge(keywords, conditions);
    HtmlStreamOptions options;
    options.cancelled = cancelled;
    // The text goes to the parser front to back: what it has taken goes back to the system.
    options.inputConsumed = ConsumedTextReleaser(page);
    bool regionFound = true;
    options.region = region;
    options.regionFound = region ? &regionFound : nullptr;
    HtmlToTextStream(page, [&judge](std::string_view utf8) { judge.feed(utf8); }, options);
    page = QString();
    if (large)
        ReleaseFreedMemory();
    JudgedText out;
    judge.into(out);
    out.regionFound = regionFound;
    return out;
}

} // namespace

void PendingFetch::readSome()
{
    if (m_done || !m_reply)
        return;
    if (m_body.isEmpty()) {
        // A body of announced length gets its whole buffer at once, not a series of ever larger
        // copies (a compressed answer announces less and grows from there).
        bool known = false;
        const qint64 length = m_reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
        if (known && length > 0 && length <= m_fetcher->m_limits.maxBodyBytes)
            m_body.reserve(qsizetype(length));
    }
    // Straight into the body: no intermediate copy per piece.
    const qint64 available = m_reply->bytesAvailable();
    if (available > 0) {
        const qsizetype had = m_body.size();
        m_body.resize(had + qsizetype(available));
        const qint64 got = m_reply->read(m_body.data() + had, available);
        m_body.resize(had + qsizetype(std::max<qint64>(got, 0)));
    }
    if (m_body.size() > m_fetcher->m_limits.maxBodyBytes)
        giveUp({FetchFailureKind::TooLarge, int(m_fetcher->m_limits.maxBodyBytes / (1024 * 1024))});
}

bool PendingFetch::followRedirect()
{
    const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QUrl location = m_reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
    if (!(status == 301 || status == 302 || status == 303 || status == 307 || status == 308) || !location.isValid())
        return false;
    const QUrl from = m_reply->url();
    const QUrl next = from.resolved(location);
    const QString scheme = next.scheme().toLower();
    if (m_redirectsLeft-- <= 0) {
        giveUp(FailureOfReply(QNetworkReply::TooManyRedirectsError, {}));
    } else if (scheme != u"http"_s && scheme != u"https"_s) {
        giveUp(FailureOfReply(QNetworkReply::ProtocolUnknownError, {}));
    } else if (from.scheme().toLower() == u"https"_s && scheme == u"http"_s) {
        giveUp(FailureOfReply(QNetworkReply::InsecureRedirectError, {}));
    } else {
        // What the hop's answer set is in the jar already.
        m_reply->disconnect(this);
        m_reply->deleteLater();
        m_reply = nullptr;
        m_body.clear();
        m_tlsErrors.clear();
        m_fetcher->startDirect(this, next);
    }
    return true;
}

void PendingFetch::complete()
{
    if (m_done || !m_reply)
        return;
    readSome();
    if (m_done)
        return;
    if (m_ownRedirects && m_reply->error() == QNetworkReply::NoError && followRedirect())
        return;
    m_deadline.stop();
    m_httpStatus = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (m_reply->error() != QNetworkReply::NoError && !isHttpStatusError(m_reply)) {
        giveUp(FailureOfReply(m_reply->error(), m_tlsErrors));
        return;
    }
    const QByteArray contentType = m_reply->header(QNetworkRequest::ContentTypeHeader).toByteArray();
    m_reply->disconnect(this);
    m_reply->deleteLater();
    m_reply = nullptr;

    // Decoding and the HTML walk run off the window's thread: a large page must not stall it.
    auto *watcher = new QFutureWatcher<JudgedText>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] { judged(watcher->result()); });
    // A fetch that is dropped (Stop, exit) stops the walk too: exit waits for the pool's threads.
    watcher->setFuture(QtConcurrent::run([body = std::move(m_body), contentType, keywords = m_keywords,
                                          conditions = m_conditions, region = m_region,
                                          cancelled = m_cancelled]() mutable {
        // Looked for before the body goes to the decoder, which gives its memory back as it goes.
        const bool scripts = holdsScript(body);
        JudgedText page = pageResult(std::move(body), contentType, keywords, conditions, region.get(), cancelled.get());
        page.scripts = scripts;
        return page;
    }));
}

void PendingFetch::judged(JudgedText page)
{
    if (m_done)
        return;
    if (!page.regionFound) {
        giveUp({FetchFailureKind::RegionNotFound, 0, m_conditions.region});
    } else if (page.empty && !m_region) {
        // An error status with nothing to read says more than "no text".
        if (m_httpStatus >= 400)
            giveUp({FetchFailureKind::HttpStatus, m_httpStatus});
        else
            giveUp({page.scripts ? FetchFailureKind::TextMadeByScripts : FetchFailureKind::NoVisibleText});
    } else if (m_conditions.number && !page.number) {
        giveUp({FetchFailureKind::NoNumber});
    } else {
        m_contexts = std::move(page.contexts);
        m_found = std::move(page.found);
        m_number = std::move(page.number);
        finish(page.result);
    }
}

void PendingFetch::browserRead(const QString &text, const FetchFailure &failure, int httpStatus)
{
    m_browserRead = nullptr;
    if (m_done)
        return;
    m_httpStatus = httpStatus;
    if (failure.isFailure()) {
        FetchFailure named = failure;
        if (named.kind == FetchFailureKind::RegionNotFound || named.kind == FetchFailureKind::BadSelector)
            named.what = m_conditions.region; // the reason names the selector
        giveUp(named);
        return;
    }
    // The rendered text (of the region, when there is one) is searched as the text of an HTML page is.
    TextJudge judge(m_keywords, m_conditions);
    if (!text.trimmed().isEmpty())
        judge.feed(text.toStdString());
    JudgedText page;
    judge.into(page);
    judged(std::move(page));
}

void PendingFetch::giveUp(const FetchFailure &failure)
{
    if (m_done)
        return;
    m_failure = failure;
    if (m_browserRead)
        m_browserRead->abort();
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->abort();
    }
    if (m_logsFailure)
        m_fetcher->logFailure(m_failure, m_address);
    finish(FetchFailedResult());
}

void PendingFetch::finish(const QString &result)
{
    if (m_done)
        return;
    m_done = true;
    m_deadline.stop();
    if (result != FetchFailedResult())
        m_failure = {};
    emit finished(result);
    deleteLater();
}

PendingFetch::~PendingFetch()
{
    m_cancelled->store(true);
    if (m_browserRead)
        m_browserRead->abort();
}

void PendingFetch::abort()
{
    m_cancelled->store(true);
    if (m_done)
        return;
    m_done = true;
    m_deadline.stop();
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->abort();
    }
    if (m_browserRead)
        m_browserRead->abort();
    deleteLater();
}
