#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QNetworkReply>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <array>

// Push to phones and chats: the services, what one message holds, how each service wants it
// sent and how it says whether it took it. Pure functions, without the network.

// Apprise is no web service but Debian's apprise program, which speaks to some 85 services
// (Discord, Slack, Matrix, Gotify, Pushover, e-mail, ...) named by URLs.
enum class PushChannel { Ntfy, Bark, ServerChan, DingTalk, Feishu, WeCom, Telegram, Webhook, Apprise };
inline constexpr std::array<PushChannel, 9> AllPushChannels{
    PushChannel::Ntfy,   PushChannel::Bark,  PushChannel::ServerChan, PushChannel::DingTalk, PushChannel::Feishu,
    PushChannel::WeCom,  PushChannel::Telegram, PushChannel::Webhook, PushChannel::Apprise};

// The channels as the user set them up; a channel is on when its identifying setting is not empty.
struct PushSettings
{
    QString ntfyServer = QStringLiteral("https://ntfy.sh");
    QString ntfyTopic;
    QString ntfyToken;
    QString barkServer = QStringLiteral("https://api.day.app");
    QString barkKey;
    QString serverChanKey;    // SendKey
    QString serverChanServer; // empty: the service's own address, from the SendKey
    QString dingTalkWebhook;
    QString dingTalkSecret;
    QString feishuWebhook;
    QString feishuSecret;
    QString weComWebhook;
    QString telegramServer = QStringLiteral("https://api.telegram.org");
    QString telegramToken;
    QString telegramChat;
    QString webhookUrl;
    QString webhookBody; // JSON with {title} {body} {keywords} {url} {context} {time}; empty: all of them
    QString appriseUrls; // one or more Apprise URLs (discord://…, mailtos://…), separated by blanks

    friend bool operator==(const PushSettings &, const PushSettings &) = default;
};

bool IsChannelOn(const PushSettings &settings, PushChannel channel);
QList<PushChannel> ChannelsOn(const PushSettings &settings);
// Everything of a channel's settings that must never be shown or logged: tokens, keys, and the
// webhook addresses, which hold tokens.
QStringList ChannelSecrets(const PushSettings &settings, PushChannel channel);
// The text with each of the secrets (of four characters or more) replaced by "***".
QString WithoutSecrets(QString text, const QStringList &secrets);

// One message for every channel.
struct PushMessage
{
    QString title;
    QString body;     // what the reader reads, lines joined by "\n"
    QString keywords; // the found keywords, joined by blanks
    QString url;      // the page; opened by a click where the service offers it (http and https only)
    QString context;  // the words around the hit, one line per keyword
    QDateTime time;
};

// Hits that come faster than a service takes them, as one message: the titles that differ joined
// by " | ", the bodies, keywords and words one after the other, the latest page to open.
PushMessage MergePushMessages(const QList<PushMessage> &messages);

// Why a send failed, for the user's own words (app/user_texts.h).
enum class PushFault {
    None,
    AddressInvalid,    // the channel's address is not an http or https address with a host
    AddressNotSecure,  // http to a host that is neither on the loopback nor on a private network
    TemplateNotJson,   // the webhook's body, filled in, is no JSON
    NetworkError,      // no answer: `networkError` says what happened
    TimedOut,          // no complete answer within the time limit
    Redirected,        // the service answered with a redirect, which is not followed
    HttpStatus,        // an HTTP error status
    ServiceRefused,    // the service's own answer says no (its error code and message)
    AnswerUnreadable,  // an answer that does not say whether the message was taken
    AppriseMissing,    // the apprise program is not installed
    AppriseFailed,     // apprise ended with another exit status than 0: `serviceCode` is it, `serviceMessage` why
    AppriseCrashed,    // apprise could not be started or ended by a signal
};

struct PushOutcome
{
    bool accepted = false;
    PushFault fault = PushFault::None;
    int httpStatus = 0;
    QNetworkReply::NetworkError networkError = QNetworkReply::NoError;
    QString serviceCode;    // the service's error code, as it gave it
    QString serviceMessage; // the service's own words, without secrets
    QString redirectTo;     // scheme and host of a redirect's target
};

// One HTTP POST as the service documents it.
struct PushRequest
{
    QUrl url;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    PushFault fault = PushFault::None; // set when nothing may be sent
};

// The request that sends `message` through `channel`; `nowMs` (since the epoch) for the signatures.
PushRequest BuildPushRequest(PushChannel channel, const PushSettings &settings, const PushMessage &message, qint64 nowMs);

// What the service's answer says: accepted only when its status and, where it has one, its own
// code say so.
PushOutcome JudgePushAnswer(PushChannel channel, int httpStatus, const QByteArray &body);

// http and https addresses with a host; http only to a host on the loopback or on a private
// network (a literal address there, "localhost", a name without a dot, or one under .local, .lan,
// .internal or .home.arpa).
PushFault PushAddressFault(const QUrl &url);

// The signatures of DingTalk's and Feishu's robots.
QByteArray DingTalkSignature(const QString &secret, qint64 timestampMs); // Base64, not yet URL-encoded
QByteArray FeishuSignature(const QString &secret, qint64 timestampSeconds);

// The Apprise URLs of the setting, one each, in the order written.
QStringList AppriseUrlList(const QString &urls);
// What apprise reads from its private configuration file: the URLs, one a line (its TEXT format).
QByteArray AppriseConfigText(const PushSettings &settings);
// What apprise reads on its standard input as the message's body: the body and the page to open.
QByteArray AppriseBody(const PushMessage &message);
// The arguments of the apprise program for one message; the URLs stay in the file at `configPath`.
QStringList AppriseArguments(const PushMessage &message, const QString &configPath);
// What apprise's exit status and what it wrote (with -v) say: accepted only with exit status 0;
// otherwise its own reasons, its errors and warnings, without their time stamps.
PushOutcome JudgeAppriseExit(int exitCode, const QByteArray &output);

// Text as the contents of a JSON string, without the quotes.
QString JsonEscaped(const QString &text);
