#pragma once

#include "notify/push_channels.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>

class QNetworkAccessManager;
class QNetworkReply;
class QProcess;
class QTemporaryFile;

struct PushOptions
{
    int timeoutMs = 15000;              // one try, from the request to the service's answer
    std::function<qint64()> clock;      // milliseconds since the epoch, for signatures; empty: now
    // A try that meets a passing fault (PushFaultPasses) is made again, up to `retries` times:
    // after retryDelayMs, twice that, four times that, or after the wait the service asked for,
    // at most retryCapMs; and only while the next try starts within retryWithinMs of the first.
    int retries = 3;
    int retryDelayMs = 1000;
    int retryCapMs = 10000;
    int retryWithinMs = 20000;
    QString appriseProgram;             // the apprise program; empty: "apprise" found on PATH
};

// The apprise program found on PATH, or empty when it is not installed.
QString FindAppriseProgram();

// One message on its way to one service, tried again after a passing fault. Emits finished()
// exactly once unless aborted, with the last try's outcome, then deletes itself.
class PendingPush : public QObject
{
    Q_OBJECT
public:
    ~PendingPush() override;

    PushChannel channel() const { return m_channel; }
    // Drops the send: finished() is not emitted.
    void abort();

signals:
    // What the service answered; its words never hold the channel's secrets.
    void finished(const PushOutcome &outcome);

private:
    friend PendingPush *SendPush(QNetworkAccessManager *, PushChannel, const PushSettings &, const PushMessage &,
                                 QObject *, const PushOptions &);
    PendingPush(QNetworkAccessManager *network, PushChannel channel, const PushSettings &settings,
                const PushMessage &message, const PushOptions &options, QObject *parent);
    void tryOnce();
    void readSome();
    void complete();
    // After a try: another one later, or the end.
    void settle(const PushOutcome &outcome, qint64 askedWaitMs);
    void finish(PushOutcome outcome);
    // Stops the request and lets its reply go; nothing more of it reaches this object.
    void dropReply();
    // Apprise: starts the program on a private configuration file holding the URLs.
    void startApprise(const QString &program, const PushSettings &settings, const PushMessage &message);
    void appriseEnded(int exitCode, bool crashed);
    // Ends apprise if it still runs (it goes away by itself then) and removes the URLs' file.
    void dropProcess();

    QPointer<QNetworkAccessManager> m_network;
    PushChannel m_channel;
    PushSettings m_settings;
    PushMessage m_message;
    PushOptions m_options;
    QStringList m_secrets;
    QPointer<QNetworkReply> m_reply;
    QPointer<QProcess> m_process;
    QTemporaryFile *m_config = nullptr;
    QByteArray m_answer;
    QTimer m_deadline;
    QTimer m_retry;
    QElapsedTimer m_sinceFirst;
    int m_tries = 0;
    bool m_done = false;
};

// Whether a try's fault may pass if the same message is sent again: no connection or a broken one,
// a 5xx, or a 429. A refusal (any other 4xx, or the service's own error code in its answer), an
// address or template that cannot be sent, a redirect and a try that ran out of time (the service
// may have taken it) are not tried again.
bool PushFaultPasses(const PushOutcome &outcome);
// The wait a service asked for before the next try, in milliseconds: its Retry-After header
// (seconds or an HTTP date) or Telegram's parameters.retry_after; -1 when it asked for none.
qint64 PushRetryAfterMs(const QByteArray &retryAfterHeader, const QByteArray &answer, const QDateTime &now);

// Sends `message` through `channel` as its service documents it, over `network`, and returns at
// once. Redirects are not followed: the service's own address answers, or the send fails.
PendingPush *SendPush(QNetworkAccessManager *network, PushChannel channel, const PushSettings &settings,
                      const PushMessage &message, QObject *parent = nullptr, const PushOptions &options = {});
