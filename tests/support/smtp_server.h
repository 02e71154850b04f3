#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <functional>

// One mail as the test SMTP server took it.
struct ReceivedMail
{
    QString from;        // envelope sender
    QStringList rcpt;    // envelope recipients
    QString login;       // the login name, empty without a login
    bool tls = false;    // the mail came over TLS
    QByteArray data;     // the bytes after DATA, as they arrived (dot-stuffing undone)
    QString subject;     // decoded by Python's mail parser
    QString body;
    QString charset;
};

// One connection as the test SMTP server saw it, on the server's monotonic clock in ms.
struct SmtpConnection
{
    double openedMs = -1;
    double closedMs = -1; // -1: still open
};

// Debian's aiosmtpd under /usr/bin/python3 (tests/support/smtp_server.py) on 127.0.0.1.
class TestSmtpServer
{
public:
    enum class Mode { StartTls, ImplicitTls, Plain, Hang };

    ~TestSmtpServer();

    // Starts the server; `user` empty: no login accepted. Fails the test when it cannot start.
    bool start(Mode mode, const QString &certificateFile = {}, const QString &keyFile = {},
               const QString &user = {}, const QString &password = {});
    quint16 port() const { return m_port; }
    QString host() const { return QStringLiteral("127.0.0.1:") + QString::number(m_port); }

    // The mails that have arrived so far (read from the server's output without waiting).
    QList<ReceivedMail> mails();
    // The connections taken so far, in the order they came (read the same way).
    QList<SmtpConnection> connections();
    // Wait, without running the event loop (nothing posted runs meanwhile), until connection
    // `index` has opened, or closed; false when it has not within `timeoutMs`.
    bool waitForOpen(qsizetype index, int timeoutMs);
    bool waitForClose(qsizetype index, int timeoutMs);

private:
    void readOutput();
    bool waitFor(const std::function<bool()> &done, int timeoutMs);

    QProcess m_process;
    quint16 m_port = 0;
    QByteArray m_pending;
    QList<ReceivedMail> m_mails;
    QList<SmtpConnection> m_connections;
};
