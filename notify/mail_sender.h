#pragma once

#include "notify/mail_message.h"

#include <QDeadlineTimer>
#include <QObject>
#include <QString>
#include <QTimer>

#include <memory>
#include <optional>

struct MailJob;

// How long a send may take when no deadline is given: 30 seconds from SendMail.
inline constexpr int MailTimeLimitMs = 30000;

struct MailOptions
{
    // The send is over by then, whatever the server does; none: MailTimeLimitMs from SendMail.
    std::optional<QDeadlineTimer> deadline;
    int implicitTlsPort = 465;   // this port speaks TLS from the first byte; every other STARTTLS
};

// The limits one send works with, all inside its deadline. libcurl's own limits (the connection
// and the whole transfer) end `margin` before the deadline, so that libcurl ends a slow send
// itself and says why; the guard, at the deadline, only ends what libcurl does not.
struct MailLimits
{
    qint64 curlMs = 0;  // libcurl's connect and overall timeout; 0: no time is left to start
    qint64 guardMs = 0; // the guard: the time left to the deadline
};
// The limits for a send with `remainingMs` left to its deadline.
MailLimits MailLimitsFor(qint64 remainingMs);

// One mail on its way. Emits finished() exactly once unless aborted, then deletes itself.
class PendingMail : public QObject
{
    Q_OBJECT
public:
    ~PendingMail() override;

    // Drops the send: the connection is closed at once and finished() is not emitted.
    void abort();

signals:
    // `sent`: the server took the mail. Otherwise `reason` says why not, in plain words, with
    // the server's last reply when there was one; it never holds the password.
    void finished(bool sent, const QString &reason);

private:
    friend PendingMail *SendMail(const MailMessage &, QObject *, const MailOptions &);
    explicit PendingMail(QObject *parent);
    void start(std::shared_ptr<MailJob> job);
    void refuse(const QString &reason);
    void workerDone();
    void finish(bool sent, const QString &reason);

    std::shared_ptr<MailJob> m_job;
    QTimer m_guard;
    bool m_done = false;
};

// Sends one mail over SMTP with libcurl (loaded at the first send) on a worker thread and returns
// at once (SendMail). When libcurl cannot be loaded, finished() says so. finished() comes by the
// deadline of the options at the latest; once the server has taken the mail, its goodbye is not
// waited for.
// Logs in with the whole sender address when the password is not empty; port 465 speaks TLS
// from the start, any other port (25 when none is given) upgrades with STARTTLS. A password is
// never sent over an unencrypted connection: without TLS only a mail without a password goes
// out, and then without a login. The server's certificate is checked against the trust of
// engine/tls_trust.h. A line break in the sender, the recipient or the subject refuses the send
// before anything goes out.
PendingMail *SendMail(const MailMessage &message, QObject *parent = nullptr, const MailOptions &options = {});
