/*
 * Turns a push message and the user's channel settings into one HTTP POST per service, and reads
 * each service's answer back into a PushOutcome, all without the network. BuildPushRequest shapes
 * the address, headers and body for each channel: it cuts text to that service's byte limit and
 * escapes it for JSON, Markdown, a header or a form, then checks the address with
 * PushAddressFault. JudgePushAnswer reads the HTTP status and the service's own success code.
 * Apprise goes another way: its URLs go to a configuration file and its body to standard input,
 * and JudgeAppriseExit reads its exit status and log lines. ChannelSecrets collects every
 * token-bearing setting, and WithoutSecrets masks those settings in text before it is shown.
 */
#include "notify/push_channels.h"

#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageAuthenticationCode>
#include <QRegularExpression>
#include <QUrlQuery>

#include <algorithm>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

// The most of a message's text each service takes in one piece; more is cut with an ellipsis.
qsizetype textLimitBytes(PushChannel channel)
{
    // The limits are UTF-8 bytes, not characters, because cutToBytes counts bytes; Webhook and
    // Apprise share the largest, 64 KiB.
    switch (channel) {
    case PushChannel::Ntfy:
        return 4096; // longer messages become attachments
    case PushChannel::Bark:
        return 3000; // the whole notification must stay within 4 KB
    case PushChannel::ServerChan:
        return 30000;
    case PushChannel::DingTalk:
        return 18000;
    case PushChannel::Feishu:
        return 18000;
    case PushChannel::WeCom:
        return 2048;
    case PushChannel::Telegram:
        return 4096;
    case PushChannel::Webhook:
    case PushChannel::Apprise:
        return 64 * 1024;
    }
    // Reached only for a value outside the listed enumerators; the smallest limit applies then.
    return 2048;
}

// The text cut to at most `limit` UTF-8 bytes between two characters, an ellipsis at the cut.
QString cutToBytes(const QString &text, qsizetype limit)
{
    // Text that already fits comes back unchanged, without an ellipsis.
    if (text.toUtf8().size() <= limit)
        return text;
    // Three bytes are kept back because "…" takes three bytes in UTF-8. Example: limit 10 and
    // "abcdéfghij" (11 bytes) give room 7. "abcd" takes 4, "é" 2 and "f" 1, making 7; "g" would
    // make 8. So the result is "abcdéf…", exactly 10 bytes.
    const qsizetype room = limit - 3; // the ellipsis
    qsizetype bytes = 0;
    qsizetype at = 0;
    while (at < text.size()) {
        // A surrogate pair is measured and stepped over as one code point of 4 bytes, so the cut
        // never splits it; a lone surrogate counts as 3 bytes.
        const bool pair = text.at(at).isHighSurrogate() && at + 1 < text.size();
        const char32_t c = pair ? QChar::surrogateToUcs4(text.at(at), text.at(at + 1)) : text.at(at).unicode();
        const qsizetype size = c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
        if (bytes + size > room)
            break;
        bytes += size;
        at += pair ? 2 : 1;
    }
    return text.left(at) + u'…';
}

// A header value in printable ASCII; anything else as an RFC 2047 encoded word, which ntfy reads.
QByteArray headerText(QString text)
{
    // Tabs and line breaks become one blank first, so the value stays on a single header line.
    text.replace(QRegularExpression(u"[\\r\\n\\t]+"_s), u" "_s);
    bool plain = true;
    for (const QChar c : std::as_const(text))
        plain = plain && c.unicode() >= 0x20 && c.unicode() < 0x7F;
    if (plain)
        return text.toLatin1();
    // The whole value becomes one Base64 encoded word of its UTF-8 bytes.
    return "=?UTF-8?B?" + text.toUtf8().toBase64() + "?=";
}

// The address of `path` below a server's base address (its trailing slashes dropped).
QUrl belowServer(QString server, const QString &path)
{
    // Trailing slashes are dropped so that the path, which starts with "/", joins with exactly one
    // slash. StrictMode lets a malformed result come back invalid, and PushAddressFault then
    // reports it.
    server = server.trimmed();
    while (server.endsWith(u'/'))
        server.chop(1);
    return QUrl(server + path, QUrl::StrictMode);
}

// A setting used as one path segment: trimmed and percent-encoded, so that a "/", "?" or "#" in a
// topic or key cannot change the path or start a query.
QString pathSegment(const QString &text)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(text.trimmed()));
}

// Only http and https with a host count; a relative path or any other scheme is not a web address.
bool isWebAddress(const QString &address)
{
    const QUrl url(address, QUrl::StrictMode);
    return url.isValid() && !url.host().isEmpty() && (url.scheme() == u"http"_s || url.scheme() == u"https"_s);
}

QPair<QByteArray, QByteArray> header(const QByteArray &name, const QByteArray &value)
{
    return {name, value};
}

QByteArray json(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// The title and the body as one text, for the chats that take a single text.
QString oneText(const PushMessage &message, PushChannel channel)
{
    QString text = message.title;
    if (!message.body.isEmpty())
        text += (text.isEmpty() ? QString() : u"\n"_s) + message.body;
    return cutToBytes(text, textLimitBytes(channel));
}

// True for loopback, private and link-local literal addresses, and for names that resolve only
// locally; PushAddressFault allows plain http only to these hosts.
bool isPrivateHost(const QString &host)
{
    QHostAddress address;
    if (address.setAddress(host)) {
        // An IPv4 address written as IPv6 (::ffff:a.b.c.d) is that IPv4 address.
        bool mapped = false;
        const quint32 ipv4 = address.protocol() == QAbstractSocket::IPv6Protocol ? address.toIPv4Address(&mapped) : 0;
        if (mapped)
            address = QHostAddress(ipv4);
        if (address.isLoopback())
            return true;
        static const QList<QPair<QHostAddress, int>> privateNets{
            QHostAddress::parseSubnet(u"10.0.0.0/8"_s),     QHostAddress::parseSubnet(u"172.16.0.0/12"_s),
            QHostAddress::parseSubnet(u"192.168.0.0/16"_s), QHostAddress::parseSubnet(u"169.254.0.0/16"_s),
            QHostAddress::parseSubnet(u"100.64.0.0/10"_s), // carrier-grade NAT, and the mesh VPNs that use it
            QHostAddress::parseSubnet(u"fc00::/7"_s),        QHostAddress::parseSubnet(u"fe80::/10"_s),
        };
        return std::any_of(privateNets.begin(), privateNets.end(),
                           [&address](const QPair<QHostAddress, int> &net) { return address.isInSubnet(net); });
    }
    // Not a literal address. A dotless name such as "printer" counts as private, and so does
    // "localhost" or a name under the suffixes below.
    const QString name = host.toLower();
    if (!name.contains(u'.') || name == u"localhost"_s)
        return true;
    for (const QString &suffix : {u".localhost"_s, u".local"_s, u".lan"_s, u".internal"_s, u".home.arpa"_s}) {
        if (name.endsWith(suffix))
            return true;
    }
    return false;
}

// A line of the message as Markdown that shows it as written: a web address alone on its line as
// a link showing that address, anything else with every ASCII punctuation escaped and its leading
// blanks dropped, so that text from a page makes no image, link, heading, list, quote or markup.
QString markdownLine(const QString &line)
{
    const QString trimmed = line.trimmed();
    if (isWebAddress(trimmed)) {
        // The angle-bracket link is used only when the encoded address holds no "<", ">" or blank,
        // because any of those would end or break it.
        const QByteArray encoded = QUrl(trimmed, QUrl::StrictMode).toEncoded();
        if (!encoded.contains('<') && !encoded.contains('>') && !encoded.contains(' '))
            return u'<' + QString::fromLatin1(encoded) + u'>';
    }
    QString out;
    out.reserve(line.size() * 2);
    qsizetype at = 0;
    // Leading blanks are dropped because indentation would turn the line into a code block or a
    // nested list.
    while (at < line.size() && (line.at(at) == u' ' || line.at(at) == u'\t'))
        ++at;
    for (; at < line.size(); ++at) {
        const QChar c = line.at(at);
        // Only ASCII punctuation and symbols get a backslash. "# Sale!" becomes "\# Sale\!", while
        // "é" stays as it is.
        if (c.unicode() < 0x80 && (c.isPunct() || c.isSymbol()))
            out += u'\\';
        out += c;
    }
    return out;
}

// Feishu's text messages turn <at user_id="all"> into a mention of everyone in the group: a
// zero-width space after each "<" keeps such tags as text.
QString feishuPlainText(QString text)
{
    text.replace(u"<"_s, u"<\u200B"_s);
    return text;
}

// Replaces each placeholder in the webhook pattern with the message's field, JSON-escaped, because
// the pattern is JSON with placeholders inside string quotes. Any other text in braces, such as
// "{other}", stays as written.
QString fillTemplate(const QString &pattern, const PushMessage &message)
{
    // The time is written in ISO format with its own UTC offset; an invalid time fills in empty
    // text.
    const QList<QPair<QString, QString>> values{
        {u"{title}"_s, message.title},
        {u"{body}"_s, message.body},
        {u"{keywords}"_s, message.keywords},
        {u"{url}"_s, message.url},
        {u"{context}"_s, message.context},
        {u"{time}"_s, message.time.isValid() ? message.time.toOffsetFromUtc(message.time.offsetFromUtc()).toString(Qt::ISODate)
                                               : QString()},
    };
    // One walk over the pattern, so that a value holding "{title}" is not filled in again.
    QString out;
    qsizetype at = 0;
    while (at < pattern.size()) {
        bool filled = false;
        if (pattern.at(at) == u'{') {
            for (const auto &[name, value] : values) {
                if (QStringView(pattern).mid(at).startsWith(name)) {
                    // A title `say "hi"` goes in as `say \"hi\"`, so the JSON string stays closed.
                    out += JsonEscaped(value);
                    at += name.size();
                    filled = true;
                    break;
                }
            }
        }
        if (!filled)
            out += pattern.at(at++);
    }
    return out;
}

// Used when the setting is blank: each placeholder as a JSON string field of the same name.
const QString DefaultWebhookBody = u"{\"title\":\"{title}\",\"body\":\"{body}\",\"keywords\":\"{keywords}\","
                                   "\"url\":\"{url}\",\"context\":\"{context}\",\"time\":\"{time}\"}"_s;

// The service's code as text: a number or a string, whichever it sent.
QString codeText(const QJsonValue &value)
{
    // JSON numbers arrive as doubles: 200.0 gives "200", and any fraction is dropped.
    if (value.isDouble())
        return QString::number(qint64(value.toDouble()));
    if (value.isBool())
        return value.toBool() ? u"true"_s : u"false"_s;
    return value.toString();
}

} // namespace

bool IsChannelOn(const PushSettings &s, PushChannel channel)
{
    // Settings of blanks only count as not set.
    const auto set = [](const QString &text) { return !text.trimmed().isEmpty(); };
    switch (channel) {
    case PushChannel::Ntfy:
        return set(s.ntfyTopic);
    case PushChannel::Bark:
        return set(s.barkKey);
    case PushChannel::ServerChan:
        return set(s.serverChanKey);
    case PushChannel::DingTalk:
        return set(s.dingTalkWebhook);
    case PushChannel::Feishu:
        return set(s.feishuWebhook);
    case PushChannel::WeCom:
        return set(s.weComWebhook);
    case PushChannel::Telegram:
        // Telegram needs both its token and its chat; one alone leaves it off.
        return set(s.telegramToken) && set(s.telegramChat);
    case PushChannel::Webhook:
        return set(s.webhookUrl);
    case PushChannel::Apprise:
        return !AppriseUrlList(s.appriseUrls).isEmpty();
    }
    return false;
}

QList<PushChannel> ChannelsOn(const PushSettings &settings)
{
    QList<PushChannel> on;
    // The result keeps the order of AllPushChannels.
    for (PushChannel channel : AllPushChannels) {
        if (IsChannelOn(settings, channel))
            on.append(channel);
    }
    return on;
}

QStringList ChannelSecrets(const PushSettings &s, PushChannel channel)
{
    QStringList secrets;
    // An address with its token in the path or in the query: the whole address, and each part.
    const auto address = [&secrets](const QString &text) {
        secrets.append(text.trimmed());
        const QUrl url(text.trimmed());
        const QStringList segments = url.path().split(u'/', Qt::SkipEmptyParts);
        if (!segments.isEmpty())
            secrets.append(segments.constLast());
        for (const auto &[name, value] : QUrlQuery(url).queryItems(QUrl::FullyDecoded))
            secrets.append(value);
    };
    switch (channel) {
    case PushChannel::Ntfy:
        secrets << s.ntfyTopic.trimmed() << s.ntfyToken.trimmed(); // the topic is as good as a password
        break;
    case PushChannel::Bark:
        secrets << s.barkKey.trimmed();
        break;
    case PushChannel::ServerChan:
        secrets << s.serverChanKey.trimmed();
        break;
    case PushChannel::DingTalk:
        address(s.dingTalkWebhook);
        secrets << s.dingTalkSecret.trimmed();
        break;
    case PushChannel::Feishu:
        address(s.feishuWebhook);
        secrets << s.feishuSecret.trimmed();
        break;
    case PushChannel::WeCom:
        address(s.weComWebhook);
        break;
    case PushChannel::Telegram:
        secrets << s.telegramToken.trimmed();
        break;
    case PushChannel::Webhook:
        address(s.webhookUrl);
        break;
    case PushChannel::Apprise:
        // Apprise URLs carry their tokens anywhere: as the user, the password, the host (a
        // webhook's id), path segments and query values. A host with a dot is a server's name.
        for (const QString &text : AppriseUrlList(s.appriseUrls)) {
            secrets.append(text);
            const QUrl url(text, QUrl::TolerantMode);
            secrets << url.userName() << url.password();
            // The host as written: QUrl would turn a number into an IPv4 address.
            static const QRegularExpression hostPart(u"^[^:/]*://(?:[^@/?#]*@)?([^:/?#]*)"_s);
            const QString host = hostPart.match(text).captured(1);
            // A host with a dot stays visible; a dotless host is hidden as an id.
            if (!host.contains(u'.'))
                secrets.append(host);
            secrets += url.path().split(u'/', Qt::SkipEmptyParts);
            for (const auto &[name, value] : QUrlQuery(url).queryItems(QUrl::FullyDecoded))
                secrets.append(value);
        }
        break;
    }
    // Empty settings add empty strings, which are removed here, so the list holds only text to
    // hide.
    secrets.removeAll(QString());
    return secrets;
}

QString WithoutSecrets(QString text, const QStringList &secrets)
{
    // Longest first, so a secret that contains a shorter one is replaced whole; replacing the
    // shorter one first would leave pieces of the longer one that no later pass finds.
    QStringList longestFirst = secrets;
    std::sort(longestFirst.begin(), longestFirst.end(),
              [](const QString &a, const QString &b) { return a.size() > b.size(); });
    for (const QString &secret : std::as_const(longestFirst)) {
        // Secrets shorter than four characters are left in place, because masking them would also
        // mask ordinary words.
        if (secret.size() >= 4) {
            text.replace(secret, u"***"_s);
            // The percent-encoded form is masked as well, because secrets also appear inside
            // request addresses: "a b" also matches "a%20b".
            const QString encoded = QString::fromLatin1(QUrl::toPercentEncoding(secret));
            if (encoded != secret)
                text.replace(encoded, u"***"_s);
        }
    }
    return text;
}

PushMessage MergePushMessages(const QList<PushMessage> &messages)
{
    // A single message passes through unchanged; an empty list gives a message with every field
    // empty.
    if (messages.size() == 1)
        return messages.constFirst();
    PushMessage merged;
    QStringList titles;
    QStringList bodies;
    QStringList keywords;
    QStringList contexts;
    for (const PushMessage &message : messages) {
        // A title is kept only once, but every body is kept, and the bodies are separated by a
        // blank line.
        if (!titles.contains(message.title))
            titles.append(message.title);
        bodies.append(message.body);
        if (!message.keywords.isEmpty())
            keywords.append(message.keywords);
        if (!message.context.isEmpty())
            contexts.append(message.context);
        if (!message.url.isEmpty())
            merged.url = message.url;
        // The merged time is the last message's time, even an invalid one; the url is the last one
        // that is not empty.
        merged.time = message.time;
    }
    merged.title = titles.join(u" | "_s);
    merged.body = bodies.join(u"\n\n"_s);
    merged.keywords = keywords.join(u' ');
    merged.context = contexts.join(u'\n');
    return merged;
}

PushFault PushAddressFault(const QUrl &url)
{
    // Anything other than http or https with a host is invalid; https may go to any host, but
    // plain http only to a host that isPrivateHost accepts.
    if (!url.isValid() || url.host().isEmpty() || (url.scheme() != u"https"_s && url.scheme() != u"http"_s))
        return PushFault::AddressInvalid;
    if (url.scheme() == u"http"_s && !isPrivateHost(url.host()))
        return PushFault::AddressNotSecure;
    return PushFault::None;
}

QByteArray DingTalkSignature(const QString &secret, qint64 timestampMs)
{
    const QByteArray key = secret.toUtf8();
    const QByteArray text = QByteArray::number(timestampMs) + '\n' + key;
    // HMAC-SHA256 of "<timestamp in ms>\n<secret>", keyed with the secret and Base64-encoded;
    // BuildPushRequest percent-encodes it for the query.
    return QMessageAuthenticationCode::hash(text, key, QCryptographicHash::Sha256).toBase64();
}

QByteArray FeishuSignature(const QString &secret, qint64 timestampSeconds)
{
    // Feishu signs nothing with the joined text as the key.
    const QByteArray key = QByteArray::number(timestampSeconds) + '\n' + secret.toUtf8();
    // The timestamp is in whole seconds here, and the result is Base64 like DingTalk's.
    return QMessageAuthenticationCode::hash(QByteArray(), key, QCryptographicHash::Sha256).toBase64();
}

QStringList AppriseUrlList(const QString &urls)
{
    // Any run of whitespace, line breaks included, separates the URLs; a blank setting gives an
    // empty list.
    return urls.split(QRegularExpression(u"\\s+"_s), Qt::SkipEmptyParts);
}

QByteArray AppriseConfigText(const PushSettings &settings)
{
    QByteArray text;
    for (const QString &url : AppriseUrlList(settings.appriseUrls))
        text += url.toUtf8() + '\n';
    return text;
}

QByteArray AppriseBody(const PushMessage &message)
{
    QString body = message.body;
    // The page is added on a line of its own only when it is http or https and not already in the
    // body.
    if (isWebAddress(message.url) && !body.contains(message.url))
        body += (body.isEmpty() ? u""_s : u"\n"_s) + message.url;
    return cutToBytes(body, textLimitBytes(PushChannel::Apprise)).toUtf8();
}

QStringList AppriseArguments(const PushMessage &message, const QString &configPath)
{
    // -v: its reasons on failure. The body comes on standard input, the URLs from the file only
    // (no default configuration files, no APPRISE_URLS).
    return {u"-v"_s, u"--title"_s, QString(message.title).replace(u'\n', u' '), u"--config"_s, configPath};
}

PushOutcome JudgeAppriseExit(int exitCode, const QByteArray &output)
{
    PushOutcome outcome;
    // Exit status 0 counts as success, with no fault, code or message.
    if (exitCode == 0) {
        outcome.accepted = true;
        return outcome;
    }
    outcome.fault = PushFault::AppriseFailed;
    outcome.serviceCode = QString::number(exitCode);
    // "2024-01-02 03:04:05,678 - WARNING - Failed to send ..." : the words after the level.
    static const QRegularExpression reason(u"^[-0-9: ,]*- (?:ERROR|WARNING|CRITICAL) - (.*)$"_s,
                                           QRegularExpression::MultilineOption);
    QStringList reasons;
    for (auto it = reason.globalMatch(QString::fromUtf8(output)); it.hasNext();) {
        const QString words = it.next().captured(1).trimmed();
        // A repeated reason is kept once; the reasons are joined by blanks and cut to 300
        // characters.
        if (!words.isEmpty() && !reasons.contains(words))
            reasons.append(words);
    }
    outcome.serviceMessage = reasons.join(u' ').left(300);
    return outcome;
}

QString JsonEscaped(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'"':
            out += u"\\\""_s;
            break;
        case u'\\':
            out += u"\\\\"_s;
            break;
        case u'\n':
            out += u"\\n"_s;
            break;
        case u'\r':
            out += u"\\r"_s;
            break;
        case u'\t':
            out += u"\\t"_s;
            break;
        default:
            if (c.unicode() < 0x20 || c.unicode() == 0x2028 || c.unicode() == 0x2029)
                out += u"\\u%1"_s.arg(c.unicode(), 4, 16, QChar(u'0'));
            else
                out += c;
        }
    }
    return out;
}

// Each HTTP channel sets the address, the headers and the body. The address check at the end runs
// only when no fault is set yet, so TemplateNotJson or Apprise's AddressInvalid is kept.
PushRequest BuildPushRequest(PushChannel channel, const PushSettings &s, const PushMessage &message, qint64 nowMs)
{
    PushRequest request;
    const QByteArray jsonType = "application/json; charset=utf-8";
    // Only an http or https page is offered as a link to click.
    const bool openable = isWebAddress(message.url);
    switch (channel) {
    case PushChannel::Ntfy:
        request.url = belowServer(s.ntfyServer, u"/"_s + pathSegment(s.ntfyTopic));
        request.headers.append(header("Content-Type", "text/plain; charset=utf-8"));
        if (!message.title.isEmpty())
            request.headers.append(header("Title", headerText(message.title)));
        if (openable)
            request.headers.append(header("Click", QUrl(message.url).toEncoded()));
        if (!s.ntfyToken.trimmed().isEmpty())
            request.headers.append(header("Authorization", "Bearer " + s.ntfyToken.trimmed().toUtf8()));
        request.body = cutToBytes(message.body, textLimitBytes(channel)).toUtf8();
        break;
    case PushChannel::Bark: {
        request.url = belowServer(s.barkServer, u"/push"_s);
        request.headers.append(header("Content-Type", jsonType));
        QJsonObject object{{u"device_key"_s, s.barkKey.trimmed()},
                           {u"title"_s, message.title},
                           {u"body"_s, cutToBytes(message.body, textLimitBytes(channel))},
                           {u"group"_s, u"Tervane"_s}};
        if (openable)
            object.insert(u"url"_s, message.url);
        request.body = json(object);
        break;
    }
    case PushChannel::ServerChan: {
        const QString key = s.serverChanKey.trimmed();
        // A SendKey of the form "sctp<digits>t…" picks a host numbered by those digits; a server
        // set in the settings overrides both forms.
        static const QRegularExpression sc3(u"^sctp(\\d+)t"_s);
        if (!s.serverChanServer.trimmed().isEmpty())
            request.url = belowServer(s.serverChanServer, u"/"_s + pathSegment(key) + u".send"_s);
        else if (const QRegularExpressionMatch match = sc3.match(key); match.hasMatch())
            request.url = QUrl(u"https://%1.push.ft07.com/send/%2.send"_s.arg(match.captured(1), pathSegment(key)));
        else
            request.url = QUrl(u"https://sctapi.ftqq.com/"_s + pathSegment(key) + u".send"_s);
        request.headers.append(header("Content-Type", "application/x-www-form-urlencoded"));
        // The title holds at most 32 characters; the text is Markdown, where a paragraph needs a
        // blank line, and where the words from the page must show as they stand.
        QStringList lines = cutToBytes(message.body, textLimitBytes(channel) / 2).split(u'\n');
        for (QString &line : lines)
            line = markdownLine(line);
        // left(32) counts UTF-16 units, so a title with characters outside the BMP keeps fewer of
        // them.
        request.body = "title=" + QUrl::toPercentEncoding(message.title.left(32)) + "&desp="
                       + QUrl::toPercentEncoding(cutToBytes(lines.join(u"\n\n"_s), textLimitBytes(channel)));
        break;
    }
    case PushChannel::DingTalk: {
        QByteArray address = QUrl(s.dingTalkWebhook.trimmed(), QUrl::StrictMode).toEncoded();
        if (!s.dingTalkSecret.trimmed().isEmpty()) {
            // The signature joins the webhook's own query with "&", or starts a query with "?".
            // The timestamp sent is the same nowMs that was signed.
            address += QUrl(s.dingTalkWebhook.trimmed()).hasQuery() ? '&' : '?';
            address += "timestamp=" + QByteArray::number(nowMs) + "&sign="
                       + QUrl::toPercentEncoding(QString::fromLatin1(DingTalkSignature(s.dingTalkSecret.trimmed(), nowMs)));
        }
        request.url = QUrl::fromEncoded(address, QUrl::StrictMode);
        request.headers.append(header("Content-Type", jsonType));
        request.body = json({{u"msgtype"_s, u"text"_s}, {u"text"_s, QJsonObject{{u"content"_s, oneText(message, channel)}}}});
        break;
    }
    case PushChannel::Feishu: {
        request.url = QUrl(s.feishuWebhook.trimmed(), QUrl::StrictMode);
        request.headers.append(header("Content-Type", jsonType));
        QJsonObject object{{u"msg_type"_s, u"text"_s},
                           {u"content"_s, QJsonObject{{u"text"_s, feishuPlainText(oneText(message, channel))}}}};
        if (!s.feishuSecret.trimmed().isEmpty()) {
            // Feishu signs whole seconds, and the timestamp is sent as a string.
            const qint64 seconds = nowMs / 1000;
            object.insert(u"timestamp"_s, QString::number(seconds));
            object.insert(u"sign"_s, QString::fromLatin1(FeishuSignature(s.feishuSecret.trimmed(), seconds)));
        }
        request.body = json(object);
        break;
    }
    case PushChannel::WeCom:
        request.url = QUrl(s.weComWebhook.trimmed(), QUrl::StrictMode);
        request.headers.append(header("Content-Type", jsonType));
        request.body = json({{u"msgtype"_s, u"text"_s}, {u"text"_s, QJsonObject{{u"content"_s, oneText(message, channel)}}}});
        break;
    case PushChannel::Telegram:
        // The token is percent-encoded except for ":", which stays as written in the path.
        request.url = belowServer(s.telegramServer, u"/bot"_s
                                                        + QString::fromLatin1(QUrl::toPercentEncoding(s.telegramToken.trimmed(), ":"))
                                                        + u"/sendMessage"_s);
        request.headers.append(header("Content-Type", jsonType));
        request.body = json({{u"chat_id"_s, s.telegramChat.trimmed()},
                             {u"text"_s, oneText(message, channel)},
                             {u"disable_web_page_preview"_s, true}});
        break;
    case PushChannel::Webhook: {
        request.url = QUrl(s.webhookUrl.trimmed(), QUrl::StrictMode);
        request.headers.append(header("Content-Type", jsonType));
        const QString pattern = s.webhookBody.trimmed().isEmpty() ? DefaultWebhookBody : s.webhookBody;
        request.body = fillTemplate(pattern, message).toUtf8();
        QJsonParseError error{};
        // The filled body is parsed only as a check; when it is not JSON, it is still kept but
        // marked TemplateNotJson.
        QJsonDocument::fromJson(request.body, &error);
        if (error.error != QJsonParseError::NoError)
            request.fault = PushFault::TemplateNotJson;
        break;
    }
    case PushChannel::Apprise:
        // Sent through the apprise program (notify/push_sender.h), not as a request of ours.
        request.fault = PushFault::AddressInvalid;
        break;
    }
    if (request.fault == PushFault::None)
        request.fault = PushAddressFault(request.url);
    return request;
}

PushOutcome JudgePushAnswer(PushChannel channel, int httpStatus, const QByteArray &body)
{
    PushOutcome outcome;
    outcome.httpStatus = httpStatus;
    const bool statusOk = httpStatus >= 200 && httpStatus < 300;
    // A 3xx answer ends the judgement at once: redirects are not followed, and the body is not
    // read.
    if (httpStatus >= 300 && httpStatus < 400) {
        outcome.fault = PushFault::Redirected;
        return outcome;
    }
    // A body that is not a JSON object gives an empty object, so no verdict is found and `says`
    // stays unset.
    const QJsonObject answer = QJsonDocument::fromJson(body).object();
    // The service's own verdict: its success code, its error code and its words.
    std::optional<bool> says;
    QJsonValue code;
    QString words;
    // Returns false and sets nothing when the code key is missing. Otherwise the service says yes
    // only when the code is a number equal to `success`; the string "0" counts as no.
    const auto verdict = [&](const QString &codeKey, double success, const QString &wordsKey) {
        if (!answer.contains(codeKey))
            return false;
        code = answer.value(codeKey);
        says = code.isDouble() && code.toDouble() == success;
        words = answer.value(wordsKey).toString();
        return true;
    };
    switch (channel) {
    case PushChannel::Ntfy:
        // A published message comes back with its id; a refusal carries ntfy's code and error.
        if (statusOk && answer.value(u"id"_s).isString()) {
            says = true;
        } else if (answer.contains(u"code"_s)) {
            says = false;
            code = answer.value(u"code"_s);
            words = answer.value(u"error"_s).toString();
        }
        break;
    case PushChannel::Bark:
        verdict(u"code"_s, 200, u"message"_s);
        break;
    case PushChannel::ServerChan:
        verdict(u"code"_s, 0, u"message"_s);
        break;
    case PushChannel::DingTalk:
    case PushChannel::WeCom:
        verdict(u"errcode"_s, 0, u"errmsg"_s);
        break;
    case PushChannel::Feishu:
        // Feishu answers with one of two sets of keys; the second set is tried only when the first
        // code key is missing.
        if (!verdict(u"code"_s, 0, u"msg"_s))
            verdict(u"StatusCode"_s, 0, u"StatusMessage"_s);
        break;
    case PushChannel::Telegram:
        if (answer.contains(u"ok"_s)) {
            says = answer.value(u"ok"_s).toBool();
            code = answer.value(u"error_code"_s);
            words = answer.value(u"description"_s).toString();
        }
        break;
    case PushChannel::Webhook:
    case PushChannel::Apprise:
        says = statusOk;
        break;
    }
    outcome.serviceCode = code.isUndefined() || code.isNull() ? QString() : codeText(code);
    outcome.serviceMessage = words.left(300);
    // Acceptance needs both the service's yes and a 2xx status; on success the service code and
    // message are cleared.
    if (says == true && statusOk) {
        outcome.accepted = true;
        outcome.serviceCode.clear();
        outcome.serviceMessage.clear();
        return outcome;
    }
    // Example from DingTalk: status 200 with {"errcode":1,"errmsg":"x"} gives ServiceRefused with
    // code "1". A 500 without a known code gives HttpStatus, and a 200 with unknown JSON gives
    // AnswerUnreadable.
    if (says == false && channel != PushChannel::Webhook && !outcome.serviceCode.isEmpty())
        outcome.fault = PushFault::ServiceRefused;
    else if (!statusOk)
        outcome.fault = PushFault::HttpStatus;
    else
        outcome.fault = PushFault::AnswerUnreadable;
    return outcome;
}
