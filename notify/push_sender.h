#pragma once

#include "notify/push_channels.h"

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
    int timeoutMs = 15000;              // the whole send, from the request to the service's answer
    std::function<qint64()> clock;      // milliseconds since the epoch, for signatures; empty: now
    QString appriseProgram;             // the apprise program; empty: "apprise" found on PATH
};

// The apprise program found on PATH, or empty when it is not installed.
QString FindAppriseProgram();

// One message on its way to one service. Emits finished() exactly once unless aborted, then
// deletes itself.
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
    PendingPush(PushChannel channel, QStringList secrets, QObject *parent);
    void readSome();
    void complete();
    void finish(PushOutcome outcome);
    // Stops the request and lets its reply go; nothing more of it reaches this object.
    void dropReply();
    // Apprise: starts the program on a private configuration file holding the URLs.
    void startApprise(const QString &program, const PushSettings &settings, const PushMessage &message);
    void appriseEnded(int exitCode, bool crashed);
    // Ends apprise if it still runs (it goes away by itself then) and removes the URLs' file.
    void dropProcess();

    PushChannel m_channel;
    QStringList m_secrets;
    QPointer<QNetworkReply> m_reply;
    QPointer<QProcess> m_process;
    QTemporaryFile *m_config = nullptr;
    QByteArray m_answer;
    QTimer m_deadline;
    bool m_done = false;
};

// Sends `message` through `channel` as its service documents it, over `network`, and returns at
// once. Redirects are not followed: the service's own address answers, or the send fails.
PendingPush *SendPush(QNetworkAccessManager *network, PushChannel channel, const PushSettings &settings,
                      const PushMessage &message, QObject *parent = nullptr, const PushOptions &options = {});
