/*
 * Builds the text of an outgoing mail and checks its fields. ParseMailHost splits the host field,
 * and MailRefusal rejects line breaks in the sender, recipient and subject. Each text is then
 * written in GB2312 or UTF-8. EncodeForMail serves both the subject and the body, and both go
 * through the same per-character GB2312 test, which uses a GB18030 encoder. ComposeMail puts
 * together the headers, the RFC 2047 subject and a base64 body with CR LF line ends, and wraps the
 * random id from NewMessageId in angle brackets.
 */
#include "notify/mail_message.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStringEncoder>

using namespace Qt::StringLiterals;

namespace {

// GB2312 positions whose reading differs between decoders (GB2312 proper against GBK) or that
// only GBK fills: a text holding them goes out as UTF-8 so that it reads back the same.
bool isAmbiguousGb2312(uchar lead, uchar trail)
{
    // Joins the two bytes into one code, so lead 0xB0 and trail 0xA1 give 0xB0A1.
    const int code = lead << 8 | trail;
    return code == 0xA1A4 || code == 0xA1AA || (code >= 0xA2A1 && code <= 0xA2AA) || code == 0xA2E3
        || (code >= 0xA6E0 && code <= 0xA6F5) || (code >= 0xA8BB && code <= 0xA8C0);
}

bool fitsGb2312(char32_t c, QStringEncoder &gb18030)
{
    if (c < 0x80)
        return true;
    if (c >= 0xE000 && c <= 0xF8FF) // private use: GBK's user-defined areas
        return false;
    const QString one = QString::fromUcs4(&c, 1);
    // A GB2312 character encodes to the same two bytes in GB18030, so any other length, or an
    // encoder error, rejects the character.
    const QByteArray bytes = gb18030.encode(one);
    if (gb18030.hasError() || bytes.size() != 2)
        return false;
    const uchar lead = uchar(bytes.at(0));
    const uchar trail = uchar(bytes.at(1));
    // Only leads A1–A9 and B0–F7 with trails A1–FE are GB2312's rows; other two-byte GBK codes
    // fall outside.
    const bool leadOk = (lead >= 0xA1 && lead <= 0xA9) || (lead >= 0xB0 && lead <= 0xF7);
    return leadOk && trail >= 0xA1 && trail <= 0xFE && !isAmbiguousGb2312(lead, trail);
}

QByteArray base64Lines(const QByteArray &bytes)
{
    const QByteArray all = bytes.toBase64();
    QByteArray out;
    out.reserve(all.size() + all.size() / 76 * 2 + 2);
    // Splits the base64 into lines of at most 76 characters, each ended by CR LF. 45 bytes give 60
    // characters on one line, and empty input gives no line at all.
    for (qsizetype i = 0; i < all.size(); i += 76) {
        out += all.mid(i, 76);
        out += "\r\n";
    }
    return out;
}

QByteArray rfc2822Date(const QDateTime &date)
{
    // dayOfWeek runs from 1 for Monday to 7 for Sunday, hence the index minus one.
    static const char *const days[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    static const char *const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const QDate d = date.date();
    const QTime t = date.time();
    // The offset is in minutes: −330 gives absOffset 330, printed as "-0530".
    const int offset = date.offsetFromUtc() / 60;
    const int absOffset = offset < 0 ? -offset : offset;
    return QString::asprintf("%s, %d %s %04d %02d:%02d:%02d %c%02d%02d", days[d.dayOfWeek() - 1], d.day(),
                             months[d.month() - 1], d.year(), t.hour(), t.minute(), t.second(),
                             offset < 0 ? '-' : '+', absOffset / 60, absOffset % 60)
        .toLatin1();
}

} // namespace

std::optional<MailServer> ParseMailHost(const QString &text)
{
    // Group 1 is a bracketed IPv6 address and group 2 a name that neither starts nor ends with a
    // dot or hyphen. "[::1]:587" gives host "::1" and port 587, while "mail.example.org" keeps
    // port 25.
    static const QRegularExpression pattern(
        uR"(^(?:\[([0-9A-Fa-f:.]+)\]|([A-Za-z0-9_](?:[A-Za-z0-9_.-]*[A-Za-z0-9_])?))(?::([0-9]{1,5}))?$)"_s);
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    MailServer server;
    server.host = match.captured(1).isEmpty() ? match.captured(2) : match.captured(1);
    if (match.hasCaptured(3)) {
        server.port = match.captured(3).toInt();
        // Five digits also allow 0 and up to 99999, so "host:0" and "host:70000" are refused here.
        if (server.port < 1 || server.port > 65535)
            return std::nullopt;
    }
    return server;
}

QString MailRefusal(const MailMessage &message)
{
    // CR, LF or NUL in these header fields could end the header line early or add a header or
    // recipient.
    const auto breaks = [](const QString &text) {
        return text.contains(u'\r') || text.contains(u'\n') || text.contains(QChar(0));
    };
    if (breaks(message.sender))
        return u"the sender address holds a line break"_s;
    if (breaks(message.recipient))
        return u"the recipient address holds a line break"_s;
    if (breaks(message.subject))
        return u"the subject holds a line break"_s;
    return {};
}

bool FitsGb2312(const QString &text)
{
    QStringEncoder gb18030("GB18030");
    for (const char32_t c : text.toUcs4()) {
        // One character outside GB2312 sends the whole text as UTF-8.
        if (!fitsGb2312(c, gb18030))
            return false;
    }
    return true;
}

MailCharset EncodeForMail(const QString &text)
{
    if (FitsGb2312(text)) {
        // For text that passed, GB18030's bytes equal GB2312's, so the label says GB2312.
        QStringEncoder gb18030("GB18030");
        return {"GB2312", gb18030.encode(text)};
    }
    return {"UTF-8", text.toUtf8()};
}

QByteArray EncodeHeaderText(const QString &text)
{
    const MailCharset charset = EncodeForMail(text);
    const QByteArray head = "=?" + charset.name + "?B?";
    // 75 characters at most per encoded word: the base64 part holds at most 60 characters,
    // that is 45 bytes of text.
    constexpr qsizetype maxBytes = 45;
    QStringEncoder encoder(charset.name == "UTF-8" ? "UTF-8" : "GB18030");
    QByteArray out;
    QByteArray chunk;
    const auto flush = [&] {
        // Every word after the first goes on a continuation line starting with CR LF and a space.
        if (!out.isEmpty())
            out += "\r\n ";
        out += head + chunk.toBase64() + "?=";
        chunk.clear();
    };
    for (const char32_t c : text.toUcs4()) {
        // Encoding one character at a time keeps its bytes within one word. With 3-byte UTF-8
        // characters, 15 fill 45 bytes and the 16th starts a new word.
        const QByteArray bytes = encoder.encode(QString::fromUcs4(&c, 1));
        if (chunk.size() + bytes.size() > maxBytes)
            flush();
        chunk += bytes;
    }
    // The second test makes sure at least one encoded word is written even when no character was
    // read.
    if (!chunk.isEmpty() || out.isEmpty())
        flush();
    return out;
}

QByteArray ComposeMail(const MailMessage &message, const QDateTime &date, const QByteArray &messageId)
{
    const MailCharset body = EncodeForMail(message.body);
    QByteArray mail;
    mail += "Date: " + rfc2822Date(date) + "\r\n";
    mail += "From: " + message.sender.toUtf8() + "\r\n";
    mail += "To: " + message.recipient.toUtf8() + "\r\n";
    mail += "Subject: " + EncodeHeaderText(message.subject) + "\r\n";
    mail += "Message-ID: <" + messageId + ">\r\n";
    mail += "MIME-Version: 1.0\r\n";
    // Base64 keeps 8-bit bytes, and body lines such as a lone dot, out of the SMTP dialogue.
    mail += "Content-Type: text/plain; charset=" + body.name + "\r\n";
    mail += "Content-Transfer-Encoding: base64\r\n";
    mail += "X-Priority: 1\r\n";
    mail += "\r\n";
    mail += base64Lines(body.bytes);
    return mail;
}

QByteArray NewMessageId(const QString &sender)
{
    static const QRegularExpression domainPattern(u"^[A-Za-z0-9](?:[A-Za-z0-9.-]*[A-Za-z0-9])?$"_s);
    QString domain = sender.mid(sender.lastIndexOf(u'@') + 1);
    if (!sender.contains(u'@') || !domainPattern.match(domain).hasMatch())
        domain = u"tervane.invalid"_s;
    quint64 random[2];
    QRandomGenerator::system()->fillRange(random);
    // 16 bytes from the system generator give 32 hex characters before the '@'.
    const QByteArray unique = QByteArray(reinterpret_cast<const char *>(random), sizeof random).toHex();
    return unique + "@" + domain.toLatin1();
}
