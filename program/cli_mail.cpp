// `tervane mail`: one mail through the same sender the window uses.
#include "program/cli.h"
#include "program/command_options.h"

#include "notify/mail_message.h"
#include "notify/mail_sender.h"

#include <QCoreApplication>

#include <cstdio>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

constexpr qint64 MailCommandLimitMs = 29000;
// The largest password or body file the command takes; a larger one is refused, never cut.
constexpr qint64 MaxFileBytes = 16 * 1024 * 1024;

// A file the command cannot use: said on stderr, without the usage (the arguments were right).
int fileError(const QString &message)
{
    WriteUtf8(stderr, u"tervane mail: "_s + message + u"; nothing was sent\n"_s);
    return 2;
}

} // namespace

int RunMailCommand(const QStringList &args, QDeadlineTimer started)
{
    MailMessage message;
    QString passwordFile;
    QString bodyFile;
    CommandOptions options(u"mail"_s, QString(),
                           u"Sends one mail with login, as the window sends its notice: port 465 speaks TLS at once, any\n"
                           "other port (25 when none is given) STARTTLS. The whole send ends within 30 seconds."_s);
    const auto takeHost = [&message](const QString &text) {
        if (!ParseMailHost(text))
            return u"--host takes HOST or HOST:PORT with a port from 1 to 65535, not '%1'"_s.arg(text);
        message.host = text;
        return QString();
    };
    options.value(u"--host"_s, u"HOST[:PORT]"_s, u"the SMTP server (an IPv6 address in brackets)"_s, takeHost).required();
    options.text(u"--from"_s, u"ADDRESS"_s, &message.sender, u"the sender's mailbox, which is also the login"_s).required();
    options.path(u"--password-file"_s, u"FILE"_s, &passwordFile, u"a file that holds the password (up to 16 MiB)"_s).required();
    options.text(u"--to"_s, u"ADDRESS"_s, &message.recipient, u"the recipient's mailbox"_s).required();
    options.text(u"--subject"_s, u"TEXT"_s, &message.subject, u"the subject"_s).required();
    options.path(u"--body-file"_s, u"FILE"_s, &bodyFile, u"a UTF-8 file that holds the body (up to 16 MiB)"_s).required();
    options.setNotes(u"Exit status: 0 the server took the mail, 1 it did not (the reason on stderr), 2 a wrong argument\n"
                     "or a file that cannot be read."_s);
    if (const std::optional<int> status = options.parse(args))
        return *status;

    QByteArray password;
    if (const std::optional<QString> why = ReadWholeFile(passwordFile, MaxFileBytes, &password))
        return fileError(u"cannot read the password file '%1': %2"_s.arg(passwordFile, *why));
    if (password.endsWith('\n'))
        password.chop(password.endsWith("\r\n") ? 2 : 1);
    QByteArray body;
    if (const std::optional<QString> why = ReadWholeFile(bodyFile, MaxFileBytes, &body))
        return fileError(u"cannot read the body file '%1': %2"_s.arg(bodyFile, *why));

    message.password = QString::fromUtf8(password);
    message.body = QString::fromUtf8(body);
    int status = 1;
    // The command is over within 30 seconds of its start, whatever the server does: the send has
    // 29 of them, and the rest is for starting and ending the program.
    MailOptions sending;
    sending.deadline = started + MailCommandLimitMs;
    PendingMail *pending = SendMail(message, nullptr, sending);
    QObject::connect(pending, &PendingMail::finished, qApp, [&status](bool sent, const QString &reason) {
        if (!sent)
            WriteUtf8(stderr, u"tervane mail: the mail was not sent: "_s + reason + u'\n');
        status = sent ? 0 : 1;
        QCoreApplication::exit(status);
    });
    QCoreApplication::exec();
    return status;
}
