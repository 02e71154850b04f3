#include "notify/mail_sender.h"

#include "engine/tls_trust.h"
#include "notify/curl_library.h"

#include <QCoreApplication>
#include <QThread>

#include <atomic>
#include <mutex>

#include <sys/socket.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

// What one send needs and reports, shared by the window's thread and the worker; the worker may
// outlive the PendingMail that started it.
struct MailJob
{
    MailServer server;
    MailMessage message;
    QByteArray mail;
    QDeadlineTimer deadline;
    bool implicitTls = false;
    qint64 curlMs = 0; // libcurl's limits, set by the worker when it starts the transfer

    // Written by the worker, read once its thread has finished.
    bool sent = false;
    QString reason;

    void run();
    void cancel();

    // libcurl opens and closes the connection through these, so that a cancel can cut it.
    static curl_socket_t openSocket(void *job, curlsocktype purpose, curl_sockaddr *address);
    static int closeSocket(void *job, curl_socket_t socket);

private:
    std::atomic<bool> m_cancelled{false};
    std::mutex m_mutex;
    const CurlFunctions *m_curl = nullptr; // with m_multi
    CURLM *m_multi = nullptr;              // while the worker runs, under m_mutex
    curl_socket_t m_socket = CURL_SOCKET_BAD; // the open connection, under m_mutex
};

namespace {

struct Upload
{
    const QByteArray *data;
    qsizetype offset = 0;
};

size_t readMail(char *buffer, size_t size, size_t count, void *user)
{
    auto *upload = static_cast<Upload *>(user);
    const qsizetype left = upload->data->size() - upload->offset;
    const qsizetype n = std::min<qsizetype>(left, qsizetype(size * count));
    memcpy(buffer, upload->data->constData() + upload->offset, size_t(n));
    upload->offset += n;
    return size_t(n);
}

// What the worker learns from the dialogue while libcurl runs (on the worker alone).
struct Dialogue
{
    const std::atomic<bool> *cancelled;
    QByteArray lastRefusal; // the server's last 4xx or 5xx reply
    bool goodbye = false;   // QUIT has gone out: the mail was taken, only the goodbye is left
};

// Keeps the server's last refusal. Of the lines the client sends (which include the login) only
// the command word QUIT is looked for: libcurl says it only after a send that went through.
int watchDialogue(CURL *, curl_infotype type, char *data, size_t size, void *user)
{
    auto *dialogue = static_cast<Dialogue *>(user);
    const QByteArray line = QByteArray(data, qsizetype(size)).trimmed();
    if (type == CURLINFO_HEADER_IN && (line.startsWith('4') || line.startsWith('5')))
        dialogue->lastRefusal = line;
    else if (type == CURLINFO_HEADER_OUT && line.compare("QUIT", Qt::CaseInsensitive) == 0)
        dialogue->goodbye = true;
    return 0;
}

// libcurl waits for the server's answer to QUIT as long as for any other answer (and longer than
// its overall timeout) before it closes the connection; the answer is not needed, so the wait
// ends at libcurl's next look at the progress (within a second). A cancelled send ends likewise
// where libcurl waits without watching the wake-up call.
int watchProgress(void *user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    const auto *dialogue = static_cast<const Dialogue *>(user);
    return dialogue->cancelled->load() || dialogue->goodbye ? 1 : 0;
}

QString seconds(qint64 ms)
{
    return QString::number(double(ms) / 1000.0, 'g', 3);
}

QString failureText(const CurlFunctions &curl, CURLcode code, const char *errorBuffer, const QByteArray &refusal,
                    const MailJob &job)
{
    QString text;
    switch (code) {
    case CURLE_USE_SSL_FAILED:
        text = u"the server offers no TLS, and a password is never sent over an unencrypted connection"_s;
        break;
    case CURLE_OPERATION_TIMEDOUT:
        text = u"no complete answer from %1 within %2 seconds"_s.arg(job.server.host, seconds(job.curlMs));
        break;
    case CURLE_LOGIN_DENIED:
        text = u"the server refused the login of %1"_s.arg(job.message.sender);
        break;
    default:
        text = QString::fromUtf8(*errorBuffer ? errorBuffer : curl.easyStrerror(code));
        break;
    }
    if (!refusal.isEmpty())
        text += u" (server: "_s + QString::fromUtf8(refusal) + u")"_s;
    return text;
}

QByteArray urlHost(const MailServer &server)
{
    const QByteArray host = server.host.toUtf8();
    return server.host.contains(u':') ? "[" + host + "]" : host;
}

} // namespace

MailLimits MailLimitsFor(qint64 remainingMs)
{
    MailLimits limits;
    limits.guardMs = std::max<qint64>(remainingMs, 0);
    // The margin covers libcurl's last second of goodbye (see watchProgress) and the report's way
    // back to the window's thread: 2 seconds of a full send, a fifth of a shorter one.
    const qint64 margin = std::min<qint64>(limits.guardMs / 5, 2000);
    limits.curlMs = limits.guardMs - margin;
    return limits;
}

void MailJob::cancel()
{
    m_cancelled = true;
    std::lock_guard lock(m_mutex);
    // libcurl says goodbye to an SMTP server by waiting for the answer to QUIT, looking at the
    // cancel only once a second; with the connection shut, that wait ends at once.
    if (m_socket != CURL_SOCKET_BAD)
        ::shutdown(m_socket, SHUT_RDWR);
    if (m_multi)
        m_curl->multiWakeup(m_multi);
}

curl_socket_t MailJob::openSocket(void *user, curlsocktype, curl_sockaddr *address)
{
    auto *job = static_cast<MailJob *>(user);
    const curl_socket_t socket = ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
    if (socket == CURL_SOCKET_BAD)
        return CURL_SOCKET_BAD;
    std::lock_guard lock(job->m_mutex);
    if (job->m_cancelled) {
        ::close(socket);
        return CURL_SOCKET_BAD;
    }
    job->m_socket = socket;
    return socket;
}

int MailJob::closeSocket(void *user, curl_socket_t socket)
{
    auto *job = static_cast<MailJob *>(user);
    // Under the lock, so that a cancel never shuts a number the system has given out again.
    std::lock_guard lock(job->m_mutex);
    if (job->m_socket == socket)
        job->m_socket = CURL_SOCKET_BAD;
    return ::close(socket);
}

void MailJob::run()
{
    // Loaded here, on the worker, the first time a mail goes out.
    const CurlFunctions *loaded = Curl(&reason);
    if (!loaded)
        return;
    const CurlFunctions &curl = *loaded;
    CURL *easy = curl.easyInit();
    CURLM *multi = curl.multiInit();
    if (!easy || !multi) {
        reason = u"the mail library could not start"_s;
        curl.easyCleanup(easy);
        curl.multiCleanup(multi);
        return;
    }
    {
        std::lock_guard lock(m_mutex);
        m_curl = loaded;
        m_multi = multi;
    }

    const QByteArray url = (implicitTls ? "smtps://" : "smtp://") + urlHost(server) + ":"
        + QByteArray::number(server.port);
    const QByteArray from = message.sender.toUtf8();
    const QByteArray to = message.recipient.toUtf8();
    const QByteArray password = message.password.toUtf8();
    const QByteArray trust = TrustedCaBundlePem();
    curl_blob trustBlob{const_cast<char *>(trust.constData()), size_t(trust.size()), CURL_BLOB_COPY};
    curl_slist *recipients = curl.slistAppend(nullptr, to.constData());
    Upload upload{&mail};
    Dialogue dialogue{&m_cancelled, {}, false};
    char errorBuffer[CURL_ERROR_SIZE] = {};

    curl.easySetopt(easy, CURLOPT_URL, url.constData());
    curl.easySetopt(easy, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
    curl.easySetopt(easy, CURLOPT_MAIL_FROM, from.constData());
    curl.easySetopt(easy, CURLOPT_MAIL_RCPT, recipients);
    if (!password.isEmpty()) {
        curl.easySetopt(easy, CURLOPT_USERNAME, from.constData());
        curl.easySetopt(easy, CURLOPT_PASSWORD, password.constData());
        curl.easySetopt(easy, CURLOPT_USE_SSL, long(CURLUSESSL_ALL));
    } else {
        curl.easySetopt(easy, CURLOPT_USE_SSL, long(CURLUSESSL_TRY));
    }
    curl.easySetopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl.easySetopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    curl.easySetopt(easy, CURLOPT_CAINFO_BLOB, &trustBlob);
    curl.easySetopt(easy, CURLOPT_UPLOAD, 1L);
    curl.easySetopt(easy, CURLOPT_READFUNCTION, readMail);
    curl.easySetopt(easy, CURLOPT_READDATA, &upload);
    curl.easySetopt(easy, CURLOPT_INFILESIZE_LARGE, curl_off_t(mail.size()));
    curl.easySetopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl.easySetopt(easy, CURLOPT_ERRORBUFFER, errorBuffer);
    curl.easySetopt(easy, CURLOPT_VERBOSE, 1L);
    curl.easySetopt(easy, CURLOPT_DEBUGFUNCTION, watchDialogue);
    curl.easySetopt(easy, CURLOPT_DEBUGDATA, &dialogue);
    // The connection is closed as the transfer ends, with this handle's callbacks; a kept one
    // would be closed in the cleanup, waiting for the goodbye with nothing to end the wait.
    curl.easySetopt(easy, CURLOPT_FORBID_REUSE, 1L);
    curl.easySetopt(easy, CURLOPT_OPENSOCKETFUNCTION, &MailJob::openSocket);
    curl.easySetopt(easy, CURLOPT_OPENSOCKETDATA, this);
    curl.easySetopt(easy, CURLOPT_CLOSESOCKETFUNCTION, &MailJob::closeSocket);
    curl.easySetopt(easy, CURLOPT_CLOSESOCKETDATA, this);
    curl.easySetopt(easy, CURLOPT_NOPROGRESS, 0L);
    curl.easySetopt(easy, CURLOPT_XFERINFOFUNCTION, watchProgress);
    curl.easySetopt(easy, CURLOPT_XFERINFODATA, &dialogue);

    // libcurl's clock starts with the transfer: its limits are taken from the deadline only now,
    // after loading libcurl and the trust, so that they end before the guard.
    curlMs = MailLimitsFor(deadline.remainingTime()).curlMs;
    curl.easySetopt(easy, CURLOPT_TIMEOUT_MS, long(curlMs));
    curl.easySetopt(easy, CURLOPT_CONNECTTIMEOUT_MS, long(curlMs));

    CURLcode result = CURLE_OK;
    bool finished = false;
    // No time left (a timeout of 0 would be none at all for libcurl): nothing goes out.
    const bool late = curlMs <= 0;
    if (!late && !m_cancelled && curl.multiAddHandle(multi, easy) == CURLM_OK) {
        // A cancelled send is ended by libcurl itself (watchProgress fails it at the next step):
        // a transfer taken away while it runs counts as a success to libcurl, which then closes
        // the mail's text and lets the server deliver what it has. A few steps at most.
        int running = 1;
        int stepsAfterCancel = 0;
        while (running && !(m_cancelled && ++stepsAfterCancel > 3)) {
            if (curl.multiPerform(multi, &running) != CURLM_OK)
                break;
            if (running && !m_cancelled && curl.multiPoll(multi, nullptr, 0, 1000, nullptr) != CURLM_OK)
                break;
        }
        int left = 0;
        while (CURLMsg *msg = curl.multiInfoRead(multi, &left)) {
            if (msg->msg == CURLMSG_DONE) {
                result = msg->data.result;
                finished = true;
            }
        }
        curl.multiRemoveHandle(multi, easy);
    }

    {
        std::lock_guard lock(m_mutex);
        m_multi = nullptr;
    }
    curl.easyCleanup(easy);
    curl.multiCleanup(multi);
    curl.slistFreeAll(recipients);

    if (m_cancelled)
        reason = u"the send was cancelled"_s;
    else if (late)
        reason = u"no time was left to send the mail"_s;
    else if (!finished)
        reason = u"the mail library failed"_s;
    else if (result != CURLE_OK)
        reason = failureText(curl, result, errorBuffer, dialogue.lastRefusal, *this);
    else
        sent = true;
}

// ---------------------------------------------------------------------------------------------

PendingMail::PendingMail(QObject *parent)
    : QObject(parent)
{
}

PendingMail::~PendingMail()
{
    if (m_job)
        m_job->cancel();
}

void PendingMail::start(std::shared_ptr<MailJob> job)
{
    m_job = std::move(job);
    QThread *thread = QThread::create([job = m_job] { job->run(); });
    connect(thread, &QThread::finished, this, &PendingMail::workerDone);
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    if (QCoreApplication *app = QCoreApplication::instance()) {
        // Quitting while a mail is on its way: close its connection and let the worker end
        // before the program's statics go.
        connect(app, &QCoreApplication::aboutToQuit, thread, [thread, job = m_job] {
            job->cancel();
            thread->wait();
        });
    }
    thread->start();

    // libcurl ends the send before the deadline by itself; the guard is the last word should it
    // not (the worker may still be loading libcurl, or be stuck where libcurl keeps no time).
    const qint64 guardMs = MailLimitsFor(m_job->deadline.remainingTime()).guardMs;
    m_guard.setSingleShot(true);
    m_guard.setTimerType(Qt::PreciseTimer);
    connect(&m_guard, &QTimer::timeout, this, [this, guardMs] {
        m_job->cancel();
        finish(false, u"the send did not end within its %1 seconds"_s.arg(seconds(guardMs)));
    });
    m_guard.start(int(guardMs));
}

void PendingMail::refuse(const QString &reason)
{
    // Reported from the event loop, like every other outcome, so that callers can connect first.
    QTimer::singleShot(0, this, [this, reason] { finish(false, reason); });
}

void PendingMail::workerDone()
{
    if (m_job)
        finish(m_job->sent, m_job->reason);
}

void PendingMail::finish(bool sent, const QString &reason)
{
    if (m_done)
        return;
    m_done = true;
    m_guard.stop();
    emit finished(sent, reason);
    deleteLater();
}

void PendingMail::abort()
{
    if (m_done)
        return;
    m_done = true;
    m_guard.stop();
    if (m_job)
        m_job->cancel();
    deleteLater();
}

PendingMail *SendMail(const MailMessage &message, QObject *parent, const MailOptions &options)
{
    auto *pending = new PendingMail(parent);
    if (const QString refusal = MailRefusal(message); !refusal.isEmpty()) {
        pending->refuse(refusal + u"; nothing was sent"_s);
        return pending;
    }
    const std::optional<MailServer> server = ParseMailHost(message.host);
    if (!server) {
        pending->refuse(u"'%1' is not an SMTP host (host or host:port)"_s.arg(message.host));
        return pending;
    }
    auto job = std::make_shared<MailJob>();
    job->server = *server;
    job->message = message;
    job->mail = ComposeMail(message, QDateTime::currentDateTime(), NewMessageId(message.sender));
    job->deadline = options.deadline.value_or(QDeadlineTimer(MailTimeLimitMs));
    job->implicitTls = server->port == options.implicitTlsPort;
    pending->start(std::move(job));
    return pending;
}
