#include "notify/push_sender.h"

#include "engine/tls_trust.h"

#include <QDateTime>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

using namespace Qt::StringLiterals;

namespace {

// More of an answer than any service's verdict needs is not read.
constexpr qsizetype AnswerLimit = 64 * 1024;

} // namespace

PendingPush::PendingPush(PushChannel channel, QStringList secrets, QObject *parent)
    : QObject(parent)
    , m_channel(channel)
    , m_secrets(std::move(secrets))
{
    m_deadline.setSingleShot(true);
}

PendingPush::~PendingPush()
{
    dropReply();
}

void PendingPush::dropReply()
{
    if (!m_reply)
        return;
    m_reply->disconnect(this);
    m_reply->abort();
    m_reply->deleteLater();
    m_reply = nullptr;
}

void PendingPush::abort()
{
    if (m_done)
        return;
    m_done = true;
    m_deadline.stop();
    dropReply();
    deleteLater();
}

void PendingPush::readSome()
{
    if (!m_reply)
        return;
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
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    PushOutcome outcome;
    if (status == 0) {
        outcome.fault = PushFault::NetworkError;
        outcome.networkError = reply->error();
    } else {
        outcome = JudgePushAnswer(m_channel, status, m_answer);
        if (outcome.fault == PushFault::Redirected) {
            const QUrl target = reply->url().resolved(
                QUrl::fromEncoded(reply->rawHeader("Location"), QUrl::TolerantMode));
            outcome.redirectTo = target.scheme() + u"://"_s + target.host();
        }
    }
    finish(outcome);
}

void PendingPush::finish(PushOutcome outcome)
{
    if (m_done)
        return;
    m_done = true;
    m_deadline.stop();
    dropReply();
    outcome.serviceMessage = WithoutSecrets(outcome.serviceMessage, m_secrets);
    outcome.redirectTo = WithoutSecrets(outcome.redirectTo, m_secrets);
    emit finished(outcome);
    deleteLater();
}

PendingPush *SendPush(QNetworkAccessManager *network, PushChannel channel, const PushSettings &settings,
                      const PushMessage &message, QObject *parent, const PushOptions &options)
{
    auto *push = new PendingPush(channel, ChannelSecrets(settings, channel), parent);
    const qint64 now = options.clock ? options.clock() : QDateTime::currentMSecsSinceEpoch();
    const PushRequest built = BuildPushRequest(channel, settings, message, now);
    if (built.fault != PushFault::None) {
        // Told from the event loop, like every other outcome, so callers can connect first.
        PushOutcome outcome;
        outcome.fault = built.fault;
        QTimer::singleShot(0, push, [push, outcome] { push->finish(outcome); });
        return push;
    }

    QNetworkRequest request(built.url);
    for (const auto &[name, value] : built.headers)
        request.setRawHeader(name, value);
    request.setRawHeader("User-Agent", "Tervane/" TERVANE_VERSION);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    if (built.url.scheme() == u"https"_s)
        request.setSslConfiguration(TrustedTlsConfiguration());

    QNetworkReply *reply = network->post(request, built.body);
    reply->setParent(push);
    push->m_reply = reply;
    QObject::connect(reply, &QNetworkReply::readyRead, push, &PendingPush::readSome);
    QObject::connect(reply, &QNetworkReply::finished, push, &PendingPush::complete);
    QObject::connect(&push->m_deadline, &QTimer::timeout, push, [push] {
        PushOutcome outcome;
        outcome.fault = PushFault::TimedOut;
        push->finish(outcome);
    });
    push->m_deadline.start(options.timeoutMs);
    return push;
}
