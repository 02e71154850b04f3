// `tervane mail`: one mail through the same sender the window uses.
#include "program/cli.h"

#include "notify/mail_sender.h"

#include <QCoreApplication>
#include <QFile>
#include <QHash>

#include <cstdio>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

constexpr qint64 MailCommandLimitMs = 29000;
// The largest password or body file the command takes; a larger one is refused, never cut.
constexpr qint64 MaxFileBytes = 16 * 1024 * 1024;

const char *const mailUsage =
    "Usage: tervane mail --host HOST[:PORT] --from ADDRESS --password-file FILE --to ADDRESS\n"
    "                    --subject TEXT --body-file FILE\n";

void writeUtf8(std::FILE *stream, const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}

int usageError(const QString &message)
{
    writeUtf8(stderr, u"tervane mail: "_s + message + u'\n');
    std::fputs(mailUsage, stderr);
    return 2;
}

// A file the command cannot use: said on stderr, without the usage (the arguments were right).
int fileError(const QString &message)
{
    writeUtf8(stderr, u"tervane mail: "_s + message + u"; nothing was sent\n"_s);
    return 2;
}

// Reads a whole file of at most MaxFileBytes. Otherwise returns why not: the system's reason, or
// that the file is larger (one byte past the limit is read to tell, so a device or a file that
// grows meanwhile is caught too, and no more is ever held).
std::optional<QString> readFile(const QString &path, QByteArray *bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return file.errorString();
    *bytes = file.read(MaxFileBytes + 1);
    if (file.error() != QFile::NoError)
        return file.errorString();
    if (bytes->size() > MaxFileBytes)
        return u"it is larger than %1 MiB"_s.arg(MaxFileBytes / (1024 * 1024));
    return std::nullopt;
}

} // namespace

int RunMailCommand(const QStringList &args, QDeadlineTimer started)
{
    static const QStringList names{u"--host"_s, u"--from"_s, u"--password-file"_s, u"--to"_s, u"--subject"_s,
                                   u"--body-file"_s};
    QHash<QString, QString> values;
    for (qsizetype i = 0; i < args.size(); ++i) {
        QString name = args.at(i);
        QString value;
        const qsizetype equals = name.indexOf(u'=');
        if (name.startsWith(u"--"_s) && equals > 0) {
            value = name.mid(equals + 1);
            name.truncate(equals);
        } else if (i + 1 < args.size()) {
            value = args.at(++i);
        } else if (names.contains(name)) {
            return usageError(u"%1 needs a value"_s.arg(name));
        }
        if (!names.contains(name))
            return usageError(u"unknown argument '%1'"_s.arg(name));
        values.insert(name, value);
    }
    for (const QString &name : names) {
        if (!values.contains(name))
            return usageError(u"%1 is missing"_s.arg(name));
    }

    QByteArray password;
    const QString passwordFile = values.value(u"--password-file"_s);
    if (const std::optional<QString> why = readFile(passwordFile, &password))
        return fileError(u"cannot read the password file '%1': %2"_s.arg(passwordFile, *why));
    if (password.endsWith('\n'))
        password.chop(password.endsWith("\r\n") ? 2 : 1);
    QByteArray body;
    const QString bodyFile = values.value(u"--body-file"_s);
    if (const std::optional<QString> why = readFile(bodyFile, &body))
        return fileError(u"cannot read the body file '%1': %2"_s.arg(bodyFile, *why));

    const MailMessage message{values.value(u"--host"_s), values.value(u"--from"_s), QString::fromUtf8(password),
                              values.value(u"--to"_s), values.value(u"--subject"_s), QString::fromUtf8(body)};
    int status = 1;
    // The command is over within 30 seconds of its start, whatever the server does: the send has
    // 29 of them, and the rest is for starting and ending the program.
    MailOptions options;
    options.deadline = started + MailCommandLimitMs;
    PendingMail *pending = SendMail(message, nullptr, options);
    QObject::connect(pending, &PendingMail::finished, qApp, [&status](bool sent, const QString &reason) {
        if (!sent)
            writeUtf8(stderr, u"tervane mail: the mail was not sent: "_s + reason + u'\n');
        status = sent ? 0 : 1;
        QCoreApplication::exit(status);
    });
    QCoreApplication::exec();
    return status;
}
