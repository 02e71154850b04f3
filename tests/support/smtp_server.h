#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>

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

private:
    QProcess m_process;
    quint16 m_port = 0;
    QByteArray m_pending;
    QList<ReceivedMail> m_mails;
};
