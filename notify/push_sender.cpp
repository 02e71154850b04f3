/*
 * Sends one message to one push service, either as an HTTP POST through a QNetworkAccessManager or
 * by running the apprise program on a private temporary configuration file. Each try starts in
 * tryOnce and ends in complete (HTTP), appriseEnded (the process) or the deadline timer. complete
 * and appriseEnded hand their outcome to settle, which either finishes or arms m_retry to call
 * tryOnce again after a growing back-off or the wait the service asked for. finish runs at most
 * once, guarded by m_done: it removes the channel's secrets from the outcome's texts, emits
 * finished and deletes the object later; abort cleans up the same way but emits nothing. SendPush
 * creates the object and starts the first try, deferring it to the event loop when the request
 * cannot be built.
 */
#include "notify/push_sender.h"

#include "engine/tls_trust.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryFile>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// More of an answer than any service's verdict needs is not read.
constexpr qsizetype AnswerLimit = 64 * 1024;

} // namespace

// m_secrets is worked out once, here, and finish later scrubs them from every text it reports;
// nothing is sent until tryOnce runs.
PendingPush::PendingPush(QNetworkAccessManager *network, PushChannel channel, const PushSettings &settings,
                         const PushMessage &message, const PushOptions &options, QObject *parent)
    : QObject(parent)
    , m_network(network)
    , m_channel(channel)
    , m_settings(settings)
    , m_message(message)
    , m_options(options)
    , m_secrets(ChannelSecrets(settings, channel))
{
    m_deadline.setSingleShot(true);
    m_deadline.setTimerType(Qt::PreciseTimer); // the time limit as it is said, not 5 % earlier
    m_retry.setSingleShot(true);
    m_retry.setTimerType(Qt::PreciseTimer); // not before the wait a service asked for
    // An expired deadline goes straight to finish, not through settle, so a try that runs out of
    // time is never tried again, whatever retries are left.
    connect(&m_deadline, &QTimer::timeout, this, [this] {
        PushOutcome outcome;
        outcome.fault = PushFault::TimedOut;
        finish(outcome);
    });
    connect(&m_retry, &QTimer::timeout, this, &PendingPush::tryOnce);
}

PendingPush::~PendingPush()
{
    // A push destroyed by its parent still stops its request, kills apprise if it runs and removes
    // the URLs' file.
    dropReply();
    dropProcess();
}

QString FindAppriseProgram()
{
    return QStandardPaths::findExecutable(u"apprise"_s);
}

void PendingPush::dropProcess()
{
    if (m_process) {
        QProcess *process = m_process;
        m_process = nullptr;
        // Disconnected from this object first, so the killed process's finished and errorOccurred
        // no longer reach appriseEnded; without a parent it outlives this object until it has
        // ended.
        process->disconnect(this);
        process->setParent(nullptr);
        if (process->state() == QProcess::NotRunning) {
            process->deleteLater();
        } else {
            // Gone at once on SIGKILL; the object waits for its end without blocking anyone.
            QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
            QObject::connect(process, &QProcess::errorOccurred, process, [process](QProcess::ProcessError error) {
                if (error == QProcess::FailedToStart)
                    process->deleteLater();
            });
            process->kill();
        }
    }
    delete m_config; // removes the file with the URLs
    m_config = nullptr;
}

void PendingPush::startApprise(const QString &program, const PushSettings &settings, const PushMessage &message)
{
    // The URLs hold the services' tokens: never on a command line, which every user can read in
    // /proc, but in a file that only this user can read, removed once apprise has ended.
    m_config = new QTemporaryFile(QDir(QDir::tempPath()).filePath(u"tervane-apprise-XXXXXX.txt"_s));
    // Any failure while writing the URLs (open, permissions, write or flush) ends the push as
    // AppriseCrashed with the file's error text, reported from the event loop after tryOnce has
    // returned; m_config stays allocated until dropProcess deletes it.
    if (!m_config->open()
        || !m_config->setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)
        || m_config->write(AppriseConfigText(settings)) < 0 || !m_config->flush()) {
        PushOutcome outcome;
        outcome.fault = PushFault::AppriseCrashed;
        outcome.serviceMessage = m_config->errorString();
        QTimer::singleShot(0, this, [this, outcome] { finish(outcome); });
        return;
    }
    // Closed so that apprise can open it by name; the file stays on disk until m_config is
    // deleted.
    m_config->close();

    auto *process = new QProcess(this);
    m_process = process;
    // Standard output and standard error both land in m_answer, which JudgeAppriseExit reads.
    process->setProcessChannelMode(QProcess::MergedChannels);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Without these variables only the URLs of the file named in the arguments are used.
    environment.remove(u"APPRISE_URLS"_s);
    environment.remove(u"APPRISE_CONFIG"_s);
    process->setProcessEnvironment(environment);
    connect(process, &QProcess::readyRead, this, [this] {
        if (!m_process)
            return;
        // At most 64 KiB of output is kept: only the room left is read and the rest is discarded,
        // so the buffer never grows past it. With 60 KiB kept and 10 KiB arriving, 4 KiB are read
        // and 6 KiB dropped.
        const qint64 room = 64 * 1024 - m_answer.size();
        if (room > 0)
            m_answer += m_process->read(room);
        m_process->readAll(); // the rest is dropped
    });
    connect(process, &QProcess::finished, this, [this](int exitCode, QProcess::ExitStatus status) {
        appriseEnded(exitCode, status == QProcess::CrashExit);
    });
    connect(process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            appriseEnded(-1, true);
    });
    // The message body goes to apprise's standard input once it runs; closing the write channel
    // tells it the input has ended.
    connect(process, &QProcess::started, this, [this, body = AppriseBody(message)] {
        if (!m_process)
            return;
        m_process->write(body);
        m_process->closeWriteChannel();
    });
    process->start(program, AppriseArguments(message, m_config->fileName()));
}

void PendingPush::appriseEnded(int exitCode, bool crashed)
{
    // Nothing is judged once the push has finished or been aborted.
    if (m_done)
        return;
    if (m_process)
        m_answer += m_process->readAll().left(qMax<qsizetype>(0, 64 * 1024 - m_answer.size()));
    PushOutcome outcome;
    // A crash, and a failed start (reported as exit -1 with crashed set), count as AppriseCrashed
    // without judging an exit code; settle gets -1, so any retry waits the plain back-off.
    if (crashed) {
        outcome.fault = PushFault::AppriseCrashed;
    } else {
        outcome = JudgeAppriseExit(exitCode, m_answer);
    }
    settle(outcome, -1);
}


void PendingPush::dropReply()
{
    if (!m_reply)
        return;
    // Disconnected before abort, so the finished signal that abort causes does not run complete.
    m_reply->disconnect(this);
    m_reply->abort();
    m_reply->deleteLater();
    m_reply = nullptr;
}

void PendingPush::abort()
{
    // PushOutbox notices an aborted push through QObject::destroyed, since finished never comes.
    if (m_done)
        return;
    m_done = true;
    m_deadline.stop();
    m_retry.stop();
    dropReply();
    dropProcess();
    deleteLater();
}

void PendingPush::readSome()
{
    if (!m_reply)
        return;
    // Keeps the first AnswerLimit bytes of the answer and skips everything after them.
    const qint64 room = AnswerLimit - m_answer.size();
    if (room > 0)
        m_answer += m_reply->read(room);
    m_reply->skip(m_reply->bytesAvailable()); // the rest is dropped unread
}

void PendingPush::complete()
{
    if (m_done || !m_reply)
        return;
    readSome();
    QNetworkReply *reply = m_reply;
    // A status of 0 means no HTTP answer arrived; the QNetworkReply error is kept so
    // PushFaultPasses can tell a passing fault from a lasting one.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    PushOutcome outcome;
    qint64 askedWaitMs = -1;
    if (status == 0) {
        outcome.fault = PushFault::NetworkError;
        outcome.networkError = reply->error();
    } else {
        outcome = JudgePushAnswer(m_channel, status, m_answer);
        if (outcome.fault == PushFault::Redirected) {
            // The Location header may be relative, so it is resolved against the reply's URL; only
            // its scheme and host are reported.
            const QUrl target = reply->url().resolved(
                QUrl::fromEncoded(reply->rawHeader("Location"), QUrl::TolerantMode));
            outcome.redirectTo = target.scheme() + u"://"_s + target.host();
        }
        // A wait the service asked for is looked for only when an HTTP answer came.
        askedWaitMs = PushRetryAfterMs(reply->rawHeader("Retry-After"), m_answer, QDateTime::currentDateTimeUtc());
    }
    settle(outcome, askedWaitMs);
}

void PendingPush::settle(const PushOutcome &outcome, qint64 askedWaitMs)
{
    // m_tries counts the tries made, this one included: with retries = 3, tries 1 to 3 may be
    // followed by another and the 4th always finishes, so at most 4 tries in all.
    if (m_tries > m_options.retries || !PushFaultPasses(outcome)) {
        finish(outcome);
        return;
    }
    // The back-off doubles with each try: with retryDelayMs 1000 it is 1000, 2000 and 4000 ms
    // after tries 1, 2 and 3.
    const qint64 backOff = qint64(m_options.retryDelayMs) << (m_tries - 1);
    // The service's wait replaces the back-off, and either is capped: Retry-After: 30 gives 30000,
    // cut to retryCapMs 10000.
    const qint64 wait = std::min<qint64>(askedWaitMs >= 0 ? askedWaitMs : backOff, m_options.retryCapMs);
    // Counted from the start of the first try: if it started 12 s ago and the wait is 10 s, 22 s
    // exceeds retryWithinMs 20000 and this outcome is final.
    if (m_sinceFirst.elapsed() + wait > m_options.retryWithinMs) {
        finish(outcome);
        return;
    }
    // The answer of this try is done with; the next one starts afresh.
    m_deadline.stop();
    dropReply();
    dropProcess();
    m_answer.clear();
    m_retry.start(int(wait));
}

void PendingPush::finish(PushOutcome outcome)
{
    if (m_done)
        return;
    m_done = true;
    m_deadline.stop();
    m_retry.stop();
    dropReply();
    dropProcess();
    outcome.serviceCode = WithoutSecrets(outcome.serviceCode, m_secrets);
    outcome.serviceMessage = WithoutSecrets(outcome.serviceMessage, m_secrets);
    outcome.redirectTo = WithoutSecrets(outcome.redirectTo, m_secrets);
    emit finished(outcome);
    // Deleted later, so slots connected to finished may still use the object.
    deleteLater();
}

void PendingPush::tryOnce()
{
    if (m_done)
        return;
    // m_network is a QPointer: a manager that is gone by the time of this try ends the push as
    // cancelled.
    if (!m_network) {
        PushOutcome outcome;
        outcome.fault = PushFault::NetworkError;
        outcome.networkError = QNetworkReply::OperationCanceledError;
        finish(outcome);
        return;
    }
    // m_sinceFirst starts on the first try only, so retryWithinMs counts from it.
    if (m_tries++ == 0)
        m_sinceFirst.start();
    if (m_channel == PushChannel::Apprise) {
        const QString program = m_options.appriseProgram.isEmpty() ? FindAppriseProgram() : m_options.appriseProgram;
        // A program that is not found or not executable ends the push at once as AppriseMissing.
        if (program.isEmpty() || !QFileInfo(program).isExecutable()) {
            PushOutcome outcome;
            outcome.fault = PushFault::AppriseMissing;
            finish(outcome);
            return;
        }
        startApprise(program, m_settings, m_message);
        // The deadline covers the whole apprise run; when it expires finish kills the process.
        m_deadline.start(m_options.timeoutMs);
        return;
    }
    // Built again for each try: the signatures hold the time.
    const qint64 now = m_options.clock ? m_options.clock() : QDateTime::currentMSecsSinceEpoch();
    const PushRequest built = BuildPushRequest(m_channel, m_settings, m_message, now);
    // A request that cannot be built ends the push without retries.
    if (built.fault != PushFault::None) {
        PushOutcome outcome;
        outcome.fault = built.fault;
        finish(outcome);
        return;
    }

    QNetworkRequest request(built.url);
    for (const auto &[name, value] : built.headers)
        request.setRawHeader(name, value);
    request.setRawHeader("User-Agent", "Tervane/" TERVANE_VERSION);
    // With manual redirects a 3xx answer reaches complete as it is and is judged Redirected.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    // Only HTTPS requests get the configuration from TrustedTlsConfiguration.
    if (built.url.scheme() == u"https"_s)
        request.setSslConfiguration(TrustedTlsConfiguration());

    QNetworkReply *reply = m_network->post(request, built.body);
    // Owned by this object, so the reply goes with it if it is destroyed.
    reply->setParent(this);
    m_reply = reply;
    connect(reply, &QNetworkReply::readyRead, this, &PendingPush::readSome);
    connect(reply, &QNetworkReply::finished, this, &PendingPush::complete);
    m_deadline.start(m_options.timeoutMs);
}

PendingPush *SendPush(QNetworkAccessManager *network, PushChannel channel, const PushSettings &settings,
                      const PushMessage &message, QObject *parent, const PushOptions &options)
{
    auto *push = new PendingPush(network, channel, settings, message, options, parent);
    // A request that cannot be sent is told from the event loop too, so callers can connect first.
    const qint64 now = options.clock ? options.clock() : QDateTime::currentMSecsSinceEpoch();
    // The request is built here only to decide how to start; tryOnce builds it again with a fresh
    // time.
    if (BuildPushRequest(channel, settings, message, now).fault != PushFault::None)
        QTimer::singleShot(0, push, &PendingPush::tryOnce);
    else
        push->tryOnce();
    return push;
}

bool PushFaultPasses(const PushOutcome &outcome)
{
    // An accepted message is never sent again.
    if (outcome.accepted)
        return false;
    if (outcome.fault == PushFault::NetworkError) {
        switch (outcome.networkError) {
        case QNetworkReply::ConnectionRefusedError:
        case QNetworkReply::RemoteHostClosedError:
        case QNetworkReply::HostNotFoundError:
        case QNetworkReply::TimeoutError:
        case QNetworkReply::TemporaryNetworkFailureError:
        case QNetworkReply::NetworkSessionFailedError:
        case QNetworkReply::UnknownNetworkError:
        case QNetworkReply::ProxyConnectionRefusedError:
        case QNetworkReply::ProxyConnectionClosedError:
        case QNetworkReply::ProxyTimeoutError:
            return true;
        default:
            return false; // a certificate that is not trusted, an address Qt cannot use...
        }
    }
    // For HTTP-type faults only 429 and 500 to 599 pass: 503 is retried, 404 is not.
    if (outcome.fault == PushFault::HttpStatus || outcome.fault == PushFault::ServiceRefused
        || outcome.fault == PushFault::AnswerUnreadable)
        return outcome.httpStatus == 429 || (outcome.httpStatus >= 500 && outcome.httpStatus < 600);
    // Timeouts, redirects, unbuildable requests and apprise faults end here.
    return false;
}

qint64 PushRetryAfterMs(const QByteArray &retryAfterHeader, const QByteArray &answer, const QDateTime &now)
{
    const QByteArray header = retryAfterHeader.trimmed();
    if (!header.isEmpty()) {
        bool number = false;
        const qint64 seconds = header.toLongLong(&number);
        // Whole seconds become milliseconds ("120" gives 120000); a negative number means no wait
        // asked for.
        if (number)
            return seconds >= 0 ? seconds * 1000 : -1;
        // An HTTP date: "Wed, 21 Oct 2015 07:28:00 GMT".
        QDateTime at = QLocale::c().toDateTime(QString::fromLatin1(header), u"ddd, dd MMM yyyy HH:mm:ss 'GMT'"_s);
        at.setTimeSpec(Qt::UTC);
        if (at.isValid())
            return std::max<qint64>(0, now.msecsTo(at));
    }
    // Read only when no header gave an answer; retry_after may be fractional, 1.5 gives 1500, and
    // an answer that is no JSON object gives -1.
    const QJsonValue telegram = QJsonDocument::fromJson(answer).object().value(u"parameters"_s).toObject().value(u"retry_after"_s);
    if (telegram.isDouble() && telegram.toDouble() >= 0)
        return qint64(telegram.toDouble() * 1000);
    return -1;
}
