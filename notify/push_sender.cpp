#include "notify/push_sender.h"

#include "engine/tls_trust.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryFile>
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
    m_deadline.setTimerType(Qt::PreciseTimer); // the time limit as it is said, not 5 % earlier
}

PendingPush::~PendingPush()
{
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
    if (!m_config->open()
        || !m_config->setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)
        || m_config->write(AppriseConfigText(settings)) < 0 || !m_config->flush()) {
        PushOutcome outcome;
        outcome.fault = PushFault::AppriseCrashed;
        outcome.serviceMessage = m_config->errorString();
        QTimer::singleShot(0, this, [this, outcome] { finish(outcome); });
        return;
    }
    m_config->close();

    auto *process = new QProcess(this);
    m_process = process;
    process->setProcessChannelMode(QProcess::MergedChannels);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(u"APPRISE_URLS"_s);
    environment.remove(u"APPRISE_CONFIG"_s);
    process->setProcessEnvironment(environment);
    connect(process, &QProcess::readyRead, this, [this] {
        if (!m_process)
            return;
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
    if (m_done)
        return;
    if (m_process)
        m_answer += m_process->readAll().left(qMax<qsizetype>(0, 64 * 1024 - m_answer.size()));
    PushOutcome outcome;
    if (crashed) {
        outcome.fault = PushFault::AppriseCrashed;
    } else {
        outcome = JudgeAppriseExit(exitCode, m_answer);
    }
    finish(outcome);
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
    dropProcess();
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
    dropProcess();
    outcome.serviceMessage = WithoutSecrets(outcome.serviceMessage, m_secrets);
    outcome.redirectTo = WithoutSecrets(outcome.redirectTo, m_secrets);
    emit finished(outcome);
    deleteLater();
}

PendingPush *SendPush(QNetworkAccessManager *network, PushChannel channel, const PushSettings &settings,
                      const PushMessage &message, QObject *parent, const PushOptions &options)
{
    auto *push = new PendingPush(channel, ChannelSecrets(settings, channel), parent);
    if (channel == PushChannel::Apprise) {
        const QString program = options.appriseProgram.isEmpty() ? FindAppriseProgram() : options.appriseProgram;
        if (program.isEmpty() || !QFileInfo(program).isExecutable()) {
            PushOutcome outcome;
            outcome.fault = PushFault::AppriseMissing;
            QTimer::singleShot(0, push, [push, outcome] { push->finish(outcome); });
            return push;
        }
        push->startApprise(program, settings, message);
        QObject::connect(&push->m_deadline, &QTimer::timeout, push, [push] {
            PushOutcome outcome;
            outcome.fault = PushFault::TimedOut;
            push->finish(outcome);
        });
        push->m_deadline.start(options.timeoutMs);
        return push;
    }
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
