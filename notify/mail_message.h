#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>

// The six texts of one mail, as its caller passes them; none is changed on the way out.
struct MailMessage
{
    QString host;      // "host" or "host:port"
    QString sender;    // the From address and the login name, whole
    QString password;  // empty: no login
    QString recipient; // the one recipient
    QString subject;
    QString body;
};

// Where the SMTP server listens.
struct MailServer
{
    QString host; // a name, an IPv4 address, or an IPv6 address without brackets
    int port = 25;
};

// "host" or "host:port" (an IPv6 address in brackets); nothing when the text is neither.
std::optional<MailServer> ParseMailHost(const QString &text);

// Why the message cannot be sent as it stands (a line break that would add a header or a
// recipient); empty when it can.
QString MailRefusal(const MailMessage &message);

// Whether every character has a place in GB2312 (and reads back the same everywhere).
bool FitsGb2312(const QString &text);

// The text in the mail's character set: "GB2312" when every character fits, else "UTF-8".
struct MailCharset
{
    QByteArray name;
    QByteArray bytes;
};
MailCharset EncodeForMail(const QString &text);

// An RFC 2047 header value: encoded words of at most 75 characters, folded onto continuation lines,
// never splitting a character.
QByteArray EncodeHeaderText(const QString &text);

// The whole mail as it goes over the wire after DATA: headers, a blank line, the base64 body,
// every line ended by CR LF. `messageId` is the part inside the angle brackets.
QByteArray ComposeMail(const MailMessage &message, const QDateTime &date, const QByteArray &messageId);

// A fresh Message-ID for a mail from `sender`: random, with the sender's domain when it has one.
QByteArray NewMessageId(const QString &sender);
