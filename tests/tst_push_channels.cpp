// Push to phones and chats: the exact request of each service against its documented format
// (signatures with a fixed clock), what each answer means, the failures without an answer, the
// address rules, and hits merged when they come faster than a service takes them. One HTTPS
// server on 127.0.0.1 answers as each service does.
#include "app/user_texts.h"
#include "notify/push_outbox.h"
#include "notify/push_sender.h"
#include "support/http_server.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>
#include <QUrlQuery>

using namespace Qt::StringLiterals;

// Registered so that channels and faults can be QTest data columns.
Q_DECLARE_METATYPE(PushChannel)
Q_DECLARE_METATYPE(PushFault)

namespace {

// Every timestamp and signature in requestOfEachChannel_data follows from this one value, through
// the clock set in send().
constexpr qint64 FixedNowMs = 1700000000123; // 2023-11-14 22:13:20.123 UTC
constexpr int AnswerWaitMs = 60000;

// The message of a hit, with what JSON must escape.
PushMessage hitMessage()
{
    // The body and context hold a line break and double quotes, which each JSON format must
    // escape.
    PushMessage message;
    message.title = u"发现关键词：价格"_s;
    message.body = u"https://shop.example/a?b=1\n今日\"价格\"上调"_s;
    message.keywords = u"价格"_s;
    message.url = u"https://shop.example/a?b=1"_s;
    message.context = u"今日\"价格\"上调"_s;
    // A fixed UTC+8 time. The webhook row expects it in ISO form with its offset.
    message.time = QDateTime(QDate(2023, 11, 15), QTime(6, 13, 20), QTimeZone(8 * 3600));
    return message;
}

} // namespace

class TestPushChannels : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();

    void requestOfEachChannel_data();
    void requestOfEachChannel();
    void answers_data();
    void answers();
    void sendsWithoutAnAnswer_data();
    void sendsWithoutAnAnswer();
    void pageWordsShowAsWritten_data();
    void pageWordsShowAsWritten();
    void secretsNeverInTheWords_data();
    void secretsNeverInTheWords();
    void addressRules_data();
    void addressRules();
    void hitsComingTooFastGoAsOne_data();
    void hitsComingTooFastGoAsOne();
    void theNextSendCountsUntilItsOwnAnswer();
    void passingFaultsAreTriedAgain_data();
    void passingFaultsAreTriedAgain();
    void aLostConnectionIsTriedAgain();
    void whichFaultsPass_data();
    void whichFaultsPass();
    void retryAfter_data();
    void retryAfter();

private:
    // Every channel's address points at the test server, under a path of its own.
    PushSettings settingsForAll() const;
    // Sends through one channel and waits for the outcome; nullopt when none came.
    // The tries after a passing fault come after 20, 40 and 80 ms.
    std::optional<PushOutcome> send(PushChannel channel, const PushSettings &settings, const PushMessage &message,
                                    int timeoutMs = 15000);
    std::optional<PushOutcome> send(PushChannel channel, const PushSettings &settings, const PushMessage &message,
                                    PushOptions options);

    // Holds the certificate files for the whole run.
    QTemporaryDir m_dir;
    TestCertificate m_certificate;
    // One TLS server for every test. Its recorded requests accumulate, so tests compare counts
    // taken before and after.
    TestHttpServer m_server;
    QNetworkAccessManager m_network;
};

void TestPushChannels::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_certificate = MakeTestCertificate(m_dir.path(), u"push"_s);
    QVERIFY(!m_certificate.certificate.isNull());
    // Set before the first TLS connection, so the test certificate is trusted.
    qputenv("SSL_CERT_FILE", m_certificate.certificateFile.toLocal8Bit());
    QVERIFY(m_server.listenTls(m_certificate.certificate, m_certificate.key));
}

void TestPushChannels::init()
{
    // Each test starts with a server that has heard nothing.
    m_server.route("/ntfy/alerts-7f3k", TestResponse::json(R"({"id":"xE73Iyuabi","time":1673542291,"event":"message"})"));
    m_server.route("/bark/push", TestResponse::json(R"({"code":200,"message":"success","timestamp":1673542291})"));
    m_server.route("/sc/SCT123456TKey.send", TestResponse::json(R"({"code":0,"message":"","data":{"pushid":"1","readkey":"r","error":"SUCCESS","errno":0}})"));
    m_server.route("/robot/send", TestResponse::json(R"({"errcode":0,"errmsg":"ok"})"));
    m_server.route("/open-apis/bot/v2/hook/5e3d587e-d78e", TestResponse::json(R"({"code":0,"data":{},"msg":"success"})"));
    m_server.route("/cgi-bin/webhook/send", TestResponse::json(R"({"errcode":0,"errmsg":"ok"})"));
    m_server.route("/tg/bot123456:ABC-DEF_ghi/sendMessage", TestResponse::json(R"({"ok":true,"result":{"message_id":7}})"));
    // The generic webhook's success is an empty 204.
    m_server.route("/hook", TestResponse::json("", 204));
}

PushSettings TestPushChannels::settingsForAll() const
{
    PushSettings s;
    // With a trailing slash here and none in the outbox tests, both forms must lead to the same
    // /ntfy/<topic> path.
    s.ntfyServer = m_server.url(u"/ntfy/"_s);
    s.ntfyTopic = u"alerts-7f3k"_s;
    s.ntfyToken = u"tk_secret0token"_s;
    s.barkServer = m_server.url(u"/bark"_s);
    s.barkKey = u"BarkDeviceKey42"_s;
    s.serverChanKey = u"SCT123456TKey"_s;
    s.serverChanServer = m_server.url(u"/sc"_s);
    // The access token stays in the webhook's query, and the timestamp and sign are appended after
    // it (see the DingTalk target).
    s.dingTalkWebhook = m_server.url(u"/robot/send?access_token=dt0access0token"_s);
    s.dingTalkSecret = u"SECa1b2c3d4e5f6"_s;
    s.feishuWebhook = m_server.url(u"/open-apis/bot/v2/hook/5e3d587e-d78e"_s);
    s.feishuSecret = u"feishu-secret-xyz"_s;
    s.weComWebhook = m_server.url(u"/cgi-bin/webhook/send?key=wecom-key-693a"_s);
    s.telegramServer = m_server.url(u"/tg"_s);
    s.telegramToken = u"123456:ABC-DEF_ghi"_s;
    s.telegramChat = u"-1001234567890"_s;
    s.webhookUrl = m_server.url(u"/hook?t=hook0token"_s);
    // A template with {title}, {url}, {context}, {time} and {keywords}, in an order of its own.
    s.webhookBody = u"{\"text\":\"{title}\",\"page\":\"{url}\",\"words\":\"{context}\",\"at\":\"{time}\",\"k\":\"{keywords}\"}"_s;
    return s;
}

std::optional<PushOutcome> TestPushChannels::send(PushChannel channel, const PushSettings &settings,
                                                  const PushMessage &message, int timeoutMs)
{
    PushOptions options;
    options.timeoutMs = timeoutMs;
    // The short first retry delay keeps tests with passing faults quick.
    options.retryDelayMs = 20;
    return send(channel, settings, message, options);
}

std::optional<PushOutcome> TestPushChannels::send(PushChannel channel, const PushSettings &settings,
                                                  const PushMessage &message, PushOptions options)
{
    // A fixed clock makes the signatures and timestamps repeatable.
    options.clock = [] { return FixedNowMs; };
    PendingPush *push = SendPush(&m_network, channel, settings, message, this, options);
    QSignalSpy finished(push, &PendingPush::finished);
    // nullopt only when no finished signal came within AnswerWaitMs. The send's own timeout is a
    // separate, shorter limit.
    if (!finished.wait(AnswerWaitMs))
        return std::nullopt;
    // The first argument of the first finished emission is the outcome.
    return finished.at(0).at(0).value<PushOutcome>();
}

void TestPushChannels::requestOfEachChannel_data()
{
    QTest::addColumn<PushChannel>("channel");
    QTest::addColumn<QByteArray>("target");
    QTest::addColumn<QList<QByteArray>>("headers"); // "name: value", each of them sent
    QTest::addColumn<QByteArray>("body");

    const QByteArray json = "application/json; charset=utf-8";
    // The title header is an RFC 2047 encoded word, UTF-8 in base64. The body is the plain message
    // body, and the token travels as a bearer authorization.
    QTest::newRow("ntfy: the topic, title as an encoded word, the page to open, the token")
        << PushChannel::Ntfy << QByteArray("/ntfy/alerts-7f3k")
        << QList<QByteArray>{"content-type: text/plain; charset=utf-8",
                             "title: =?UTF-8?B?5Y+R546w5YWz6ZSu6K+N77ya5Lu35qC8?=",
                             "click: https://shop.example/a?b=1", "authorization: Bearer tk_secret0token"}
        << QByteArray("https://shop.example/a?b=1\n今日\"价格\"上调");
    // The expected JSON keys are in sorted order, so the comparison relies on that order. The same
    // holds for the other JSON rows except the webhook.
    QTest::newRow("Bark: JSON to /push with the device key")
        << PushChannel::Bark << QByteArray("/bark/push") << QList<QByteArray>{"content-type: " + json}
        << QByteArray(R"({"body":"https://shop.example/a?b=1\n今日\"价格\"上调","device_key":"BarkDeviceKey42",)"
                      R"("group":"Tervane","title":"发现关键词：价格","url":"https://shop.example/a?b=1"})");
    // desp is the page address in angle brackets, a blank line, then the context with each quote
    // escaped by a backslash (%5C%22).
    QTest::newRow("ServerChan: a form to <key>.send, Markdown paragraphs, the page's words escaped")
        << PushChannel::ServerChan << QByteArray("/sc/SCT123456TKey.send")
        << QList<QByteArray>{"content-type: application/x-www-form-urlencoded"}
        << QByteArray("title=%E5%8F%91%E7%8E%B0%E5%85%B3%E9%94%AE%E8%AF%8D%EF%BC%9A%E4%BB%B7%E6%A0%BC&desp="
                      "%3Chttps%3A%2F%2Fshop.example%2Fa%3Fb%3D1%3E%0A%0A%E4%BB%8A%E6%97%A5%5C%22%E4%BB%B7%E6%A0%BC%5C%22%E4%B8%8A%E8%B0%83");
    // timestamp is FixedNowMs in milliseconds. sign is percent-encoded, with its '+' and '='
    // written as %2B and %3D.
    QTest::newRow("DingTalk: timestamp and signature in the address")
        << PushChannel::DingTalk
        << QByteArray("/robot/send?access_token=dt0access0token&timestamp=1700000000123"
                      "&sign=8qyxAWyAXc7Bpg17qcXGE4eyXykQN%2Bpvv3WCK8lkKsU%3D")
        << QList<QByteArray>{"content-type: " + json}
        << QByteArray(R"({"msgtype":"text","text":{"content":"发现关键词：价格\nhttps://shop.example/a?b=1\n今日\"价格\"上调"}})");
    // 1700000000123 ms / 1000 = 1700000000 s, sent as a string, with the signature in the body
    // instead of the address.
    QTest::newRow("Feishu: timestamp in seconds and signature in the body")
        << PushChannel::Feishu << QByteArray("/open-apis/bot/v2/hook/5e3d587e-d78e")
        << QList<QByteArray>{"content-type: " + json}
        << QByteArray(R"({"content":{"text":"发现关键词：价格\nhttps://shop.example/a?b=1\n今日\"价格\"上调"},)"
                      R"("msg_type":"text","sign":"RpXbw7bncheMXKEHLeETmnhcqsBrZOUBOwyPTuLV4ic=","timestamp":"1700000000"})");
    QTest::newRow("WeCom: text to the robot's address")
        << PushChannel::WeCom << QByteArray("/cgi-bin/webhook/send?key=wecom-key-693a")
        << QList<QByteArray>{"content-type: " + json}
        << QByteArray(R"({"msgtype":"text","text":{"content":"发现关键词：价格\nhttps://shop.example/a?b=1\n今日\"价格\"上调"}})");
    QTest::newRow("Telegram: sendMessage to the chat")
        << PushChannel::Telegram << QByteArray("/tg/bot123456:ABC-DEF_ghi/sendMessage")
        << QList<QByteArray>{"content-type: " + json}
        << QByteArray(R"({"chat_id":"-1001234567890","disable_web_page_preview":true,)"
                      R"("text":"发现关键词：价格\nhttps://shop.example/a?b=1\n今日\"价格\"上调"})");
    // The template's order is kept, and each value is escaped where it is inserted, so the
    // context's quotes become \".
    QTest::newRow("generic webhook: the template, each value JSON-escaped")
        << PushChannel::Webhook << QByteArray("/hook?t=hook0token") << QList<QByteArray>{"content-type: " + json}
        << QByteArray(R"({"text":"发现关键词：价格","page":"https://shop.example/a?b=1","words":"今日\"价格\"上调",)"
                      R"("at":"2023-11-15T06:13:20+08:00","k":"价格"})");
}

void TestPushChannels::requestOfEachChannel()
{
    QFETCH(PushChannel, channel);
    QFETCH(QByteArray, target);
    QFETCH(QList<QByteArray>, headers);
    QFETCH(QByteArray, body);
    // A count taken before the send, because the shared server's request list keeps growing.
    const qsizetype before = m_server.requests().size();
    const std::optional<PushOutcome> outcome = send(channel, settingsForAll(), hitMessage());
    QVERIFY(outcome);
    QVERIFY2(outcome->accepted, qPrintable(PushOutcomeText(*outcome)));
    QCOMPARE(m_server.requests().size(), before + 1);
    const TestRequest request = m_server.requests().constLast();
    QCOMPARE(request.method, QByteArray("POST"));
    QCOMPARE(request.target, target);
    for (const QByteArray &header : headers) {
        // Each expected line is split at ': ', and its lower-case name is looked up in the
        // received headers.
        const qsizetype colon = header.indexOf(": ");
        QCOMPARE(header.left(colon) + ": " + request.headers.value(header.left(colon)), header);
    }
    // Compared as text, so a mismatch prints readable characters.
    QCOMPARE(QString::fromUtf8(request.body), QString::fromUtf8(body));
}

void TestPushChannels::answers_data()
{
    QTest::addColumn<PushChannel>("channel");
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("words"); // what the user reads

    const auto row = [](const char *name, PushChannel channel, const char *path, int status, const char *answer,
                        const QString &words) {
        QTest::newRow(name) << channel << QByteArray(path) << status << QByteArray(answer) << words;
    };
    // The last column is the text the user reads, and accepted is checked against it below.
    row("ntfy published", PushChannel::Ntfy, "/ntfy/alerts-7f3k", 200, R"({"id":"a1","event":"message"})",
        u"服务已接收（HTTP 200）"_s);
    row("ntfy refuses the token", PushChannel::Ntfy, "/ntfy/alerts-7f3k", 401,
        R"({"code":40101,"http":401,"error":"unauthorized"})", u"服务拒绝了消息（HTTP 401，错误码 40101）：unauthorized"_s);
    // A 200 whose body has no message id is not counted as accepted.
    row("ntfy 200 without a message id", PushChannel::Ntfy, "/ntfy/alerts-7f3k", 200, "<html>portal</html>",
        u"服务的回应（HTTP 200）没有说明消息是否被接收"_s);
    row("Bark refuses the key", PushChannel::Bark, "/bark/push", 400,
        R"({"code":400,"message":"failed to get device token"})",
        u"服务拒绝了消息（HTTP 400，错误码 400）：failed to get device token"_s);
    row("ServerChan refuses the key", PushChannel::ServerChan, "/sc/SCT123456TKey.send", 200,
        R"({"code":40001,"message":"bad pushtoken"})", u"服务拒绝了消息（HTTP 200，错误码 40001）：bad pushtoken"_s);
    row("DingTalk errcode: signature does not match", PushChannel::DingTalk, "/robot/send", 200,
        R"({"errcode":310000,"errmsg":"sign not match"})", u"服务拒绝了消息（HTTP 200，错误码 310000）：sign not match"_s);
    row("Feishu code: signature check failed", PushChannel::Feishu, "/open-apis/bot/v2/hook/5e3d587e-d78e", 200,
        R"({"code":19021,"data":{},"msg":"sign match fail or timestamp is not within one hour from current time"})",
        u"服务拒绝了消息（HTTP 200，错误码 19021）：sign match fail or timestamp is not within one hour from current time"_s);
    // The older answer shape with StatusCode 0 still counts as accepted.
    row("Feishu's older answer", PushChannel::Feishu, "/open-apis/bot/v2/hook/5e3d587e-d78e", 200,
        R"({"Extra":null,"StatusCode":0,"StatusMessage":"success"})", u"服务已接收（HTTP 200）"_s);
    row("WeCom errcode: invalid key", PushChannel::WeCom, "/cgi-bin/webhook/send", 200,
        R"({"errcode":93000,"errmsg":"invalid webhook url"})", u"服务拒绝了消息（HTTP 200，错误码 93000）：invalid webhook url"_s);
    row("Telegram: chat not found", PushChannel::Telegram, "/tg/bot123456:ABC-DEF_ghi/sendMessage", 400,
        R"({"ok":false,"error_code":400,"description":"Bad Request: chat not found"})",
        u"服务拒绝了消息（HTTP 400，错误码 400）：Bad Request: chat not found"_s);
    // Without JSON in the answer, only the HTTP status shows in the text.
    row("webhook 500", PushChannel::Webhook, "/hook", 500, "oops", u"服务拒绝了消息：HTTP 500"_s);
    row("DingTalk 503 without JSON", PushChannel::DingTalk, "/robot/send", 503, "busy", u"服务拒绝了消息：HTTP 503"_s);
}

void TestPushChannels::answers()
{
    QFETCH(PushChannel, channel);
    QFETCH(QByteArray, path);
    QFETCH(int, status);
    QFETCH(QByteArray, answer);
    QFETCH(QString, words);
    m_server.route(path, TestResponse::json(answer, status));
    const std::optional<PushOutcome> outcome = send(channel, settingsForAll(), hitMessage());
    QVERIFY(outcome);
    QCOMPARE(PushOutcomeText(*outcome), words);
    // accepted must hold exactly when the text starts with the accepted wording, which keeps flag
    // and text in step.
    QCOMPARE(outcome->accepted, words.startsWith(u"服务已接收"_s));
}

void TestPushChannels::sendsWithoutAnAnswer_data()
{
    QTest::addColumn<QString>("address"); // the webhook's; "<closed>" for a port nobody listens on
    QTest::addColumn<TestResponse>("response");
    QTest::addColumn<QString>("words");
    QTest::addColumn<bool>("reached"); // whether the request reached the server (Qt sends it again once after a hang-up)

    TestResponse silent;
    silent.silent = true;
    TestResponse hangUp;
    hangUp.hangUp = true;
    // The silent server gets a 500 ms limit (see the send below), so this row ends quickly.
    QTest::newRow("a server that never answers") << u"/hook"_s << silent << u"在限定时间内没有收到服务的回应"_s << true;
    QTest::newRow("a server that hangs up") << u"/hook"_s << hangUp << u"服务器没有回应就关闭了连接"_s << true;
    // The redirect's target is named only by scheme and host, and it is not followed.
    QTest::newRow("a redirect to plain http is not followed")
        << u"/hook"_s << TestResponse::redirect("http://127.0.0.1:9/hook", 307)
        << u"服务把请求转到了别处（HTTP 307，转到 http://127.0.0.1），没有跟随；请检查地址"_s << true;
    QTest::newRow("nobody listens") << u"<closed>"_s << TestResponse() << u"服务器拒绝连接"_s << false;
    // Plain http to a public host is refused before anything is sent.
    QTest::newRow("plain http to a public host is not sent")
        << u"http://hooks.example.com/hook"_s << TestResponse() << u"地址必须以 https 开头（只有本机或局域网中的服务器可以用 http）"_s << false;
    QTest::newRow("not a web address") << u"ftp://127.0.0.1/hook"_s << TestResponse()
                                       << u"地址不是有效的 http 或 https 地址"_s << false;
}

void TestPushChannels::sendsWithoutAnAnswer()
{
    QFETCH(QString, address);
    QFETCH(TestResponse, response);
    QFETCH(QString, words);
    QFETCH(bool, reached);
    PushSettings settings = settingsForAll();
    if (address == u"<closed>"_s) {
        // A port that was just given up: nobody listens there any more.
        TestHttpServer closed;
        QVERIFY(closed.listen());
        settings.webhookUrl = closed.url(u"/hook"_s);
    } else if (address.startsWith(u'/')) {
        settings.webhookUrl = m_server.url(address);
    } else {
        settings.webhookUrl = address;
    }
    m_server.route("/hook", response);
    // Only m_server's count is compared. The closed server's port and the refused addresses never
    // add to it.
    const qsizetype before = m_server.requests().size();
    // The server that never answers meets a short limit; the others keep the usual one.
    const std::optional<PushOutcome> outcome = send(PushChannel::Webhook, settings, hitMessage(), response.silent ? 500 : 15000);
    QVERIFY(outcome);
    QVERIFY(!outcome->accepted);
    QCOMPARE(PushOutcomeText(*outcome), words);
    // reached says whether a request reached the shared server.
    QCOMPARE(m_server.requests().size() > before, reached);
}

void TestPushChannels::pageWordsShowAsWritten_data()
{
    QTest::addColumn<QString>("words"); // a line of the page's words around a hit
    QTest::addColumn<QString>("markdown");

    // Characters Markdown could read as markup, down to ':' '/' '.' '?' and '=', get a backslash,
    // so neither image nor link can form.
    QTest::newRow("a tracking image") << uR"(价格 ![x](https://t.example/p.gif?id=7))"_s
                                      << uR"(价格 \!\[x\]\(https\:\/\/t\.example\/p\.gif\?id\=7\))"_s;
    QTest::newRow("a disguised link") << uR"([https://shop.example/a](https://evil.example/login))"_s
                                      << uR"(\[https\:\/\/shop\.example\/a\]\(https\:\/\/evil\.example\/login\))"_s;
    QTest::newRow("an HTML image and an entity") << uR"(<img src=https://t.example/p.gif> &lt;b&gt;)"_s
                                                 << uR"(\<img src\=https\:\/\/t\.example\/p\.gif\> \&lt\;b\&gt\;)"_s;
    QTest::newRow("a heading, emphasis and code") << uR"(# 大标题 **粗** `x` ~~y~~)"_s
                                                  << uR"(\# 大标题 \*\*粗\*\* \`x\` \~\~y\~\~)"_s;
    // The four leading spaces are dropped, so no indented code block forms, and '1.', '>', '-' and
    // '|' are escaped.
    QTest::newRow("a list item, a quote and an indented block") << uR"(    1. > 引用 - | 表 |)"_s
                                                                << uR"(1\. \> 引用 \- \| 表 \|)"_s;
    QTest::newRow("a reference-style link") << uR"([a]: https://evil.example)"_s << uR"(\[a\]\: https\:\/\/evil\.example)"_s;
    QTest::newRow("a mention of everyone in a Feishu group")
        << uR"(<at user_id="all">所有人</at> alpha)"_s << uR"(\<at user\_id\=\"all\"\>所有人\<\/at\> alpha)"_s;
    // A backslash already in the words is doubled so it shows as one, and the '_' after it gets
    // its own.
    QTest::newRow("a backslash stays one") << uR"(C:\价格\_x)"_s << uR"(C\:\\价格\\\_x)"_s;
    // A line that is only an address becomes an angle-bracket link with its non-ASCII characters
    // percent-encoded, instead of being escaped.
    QTest::newRow("an address alone on its line shows itself")
        << uR"(https://evil.example/价格?q=1)"_s << uR"(<https://evil.example/%E4%BB%B7%E6%A0%BC?q=1>)"_s;
}

void TestPushChannels::pageWordsShowAsWritten()
{
    // ServerChan's text is Markdown; the page's words must not turn into markup on the phone.
    QFETCH(QString, words);
    QFETCH(QString, markdown);
    PushMessage message = hitMessage();
    message.body = u"https://shop.example/a?b=1\n"_s + words;
    message.context = words;
    const PushRequest request = BuildPushRequest(PushChannel::ServerChan, settingsForAll(), message, FixedNowMs);
    QCOMPARE(request.fault, PushFault::None);
    const QUrlQuery form(QString::fromLatin1(request.body));
    // FullyDecoded undoes the form encoding, so the Markdown is compared as the service receives
    // it.
    QCOMPARE(form.queryItemValue(u"desp"_s, QUrl::FullyDecoded), u"<https://shop.example/a?b=1>\n\n"_s + markdown);
    // The chats that take plain text take the words as they are.
    for (PushChannel channel : {PushChannel::DingTalk, PushChannel::WeCom, PushChannel::Telegram}) {
        const PushRequest plain = BuildPushRequest(channel, settingsForAll(), message, FixedNowMs);
        // Plain-text chats carry the words only JSON-escaped, with no Markdown escaping.
        QVERIFY(QString::fromUtf8(plain.body).contains(JsonEscaped(words)));
    }
    // Feishu's text turns <at ...> into a mention: a zero-width space keeps every tag text.
    const PushRequest feishu = BuildPushRequest(PushChannel::Feishu, settingsForAll(), message, FixedNowMs);
    // Digs content.text out of the Feishu JSON body.
    QString text = QJsonDocument::fromJson(feishu.body).object().value(u"content"_s).toObject().value(u"text"_s).toString();
    QVERIFY2(!text.contains(u"<a"_s), qPrintable(text));
    // Removing the zero-width spaces gives back title, newline and body unchanged, so they are the
    // only change.
    QCOMPARE(text.remove(QChar(0x200B)), message.title + u'\n' + message.body);
}

void TestPushChannels::secretsNeverInTheWords_data()
{
    QTest::addColumn<PushChannel>("channel");
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<TestResponse>("answer");
    QTest::addColumn<QStringList>("secrets"); // as settingsForAll() writes them

    // Each answer quotes a secret from settingsForAll() back, in its code, its message or both.
    QTest::newRow("Telegram quotes the token")
        << PushChannel::Telegram << QByteArray("/tg/bot123456:ABC-DEF_ghi/sendMessage")
        << TestResponse::json(R"({"ok":false,"error_code":401,"description":"Unauthorized: bot123456:ABC-DEF_ghi"})", 401)
        << QStringList{u"123456:ABC-DEF_ghi"_s};
    QTest::newRow("DingTalk quotes the access token")
        << PushChannel::DingTalk << QByteArray("/robot/send")
        << TestResponse::json(R"({"errcode":300001,"errmsg":"token dt0access0token is not exist"})")
        << QStringList{u"dt0access0token"_s, u"SECa1b2c3d4e5f6"_s};
    QTest::newRow("WeCom quotes its whole address")
        << PushChannel::WeCom << QByteArray("/cgi-bin/webhook/send")
        << TestResponse::json(QByteArray(R"({"errcode":93000,"errmsg":"invalid webhook url )")
                              + m_server.url(u"/cgi-bin/webhook/send?key=wecom-key-693a"_s).toUtf8() + "\"}")
        << QStringList{u"wecom-key-693a"_s};
    QTest::newRow("Bark gives the device key as its error code")
        << PushChannel::Bark << QByteArray("/bark/push")
        << TestResponse::json(R"({"code":"BarkDeviceKey42","message":"unknown device BarkDeviceKey42"})", 400)
        << QStringList{u"BarkDeviceKey42"_s};
    QTest::newRow("ntfy names the topic in its code and its words")
        << PushChannel::Ntfy << QByteArray("/ntfy/alerts-7f3k")
        << TestResponse::json(R"({"code":"alerts-7f3k","http":403,"error":"forbidden: alerts-7f3k, tk_secret0token"})", 403)
        << QStringList{u"alerts-7f3k"_s, u"tk_secret0token"_s};
}

void TestPushChannels::secretsNeverInTheWords()
{
    // A service that quotes the request back names the token; the user's words never do.
    QFETCH(PushChannel, channel);
    QFETCH(QByteArray, path);
    QFETCH(TestResponse, answer);
    QFETCH(QStringList, secrets);
    m_server.route(path, answer);
    const std::optional<PushOutcome> outcome = send(channel, settingsForAll(), hitMessage());
    QVERIFY(outcome);
    QVERIFY(!outcome->accepted);
    const QString words = PushOutcomeText(*outcome);
    // Masked secrets show as ***, so the text proves that masking happened, not just that the
    // secret was left out.
    QVERIFY2(words.contains(u"***"_s), qPrintable(words));
    for (const QString &secret : std::as_const(secrets)) {
        QVERIFY2(!words.contains(secret), qPrintable(words));
        // The code and the message kept in the outcome are masked too, not only the text made from
        // them.
        QVERIFY2(!outcome->serviceCode.contains(secret), qPrintable(outcome->serviceCode));
        QVERIFY2(!outcome->serviceMessage.contains(secret), qPrintable(outcome->serviceMessage));
    }
}

void TestPushChannels::addressRules_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<PushFault>("fault");
    QTest::newRow("https") << u"https://ntfy.sh/x"_s << PushFault::None;
    QTest::newRow("http on the loopback") << u"http://127.0.0.1:8080/x"_s << PushFault::None;
    QTest::newRow("http to localhost") << u"http://localhost/x"_s << PushFault::None;
    QTest::newRow("http to ::1") << u"http://[::1]:80/x"_s << PushFault::None;
    QTest::newRow("http at home, 192.168") << u"http://192.168.1.20/x"_s << PushFault::None;
    QTest::newRow("http at home, 10") << u"http://10.1.2.3/x"_s << PushFault::None;
    QTest::newRow("http at home, 172.16") << u"http://172.31.0.9/x"_s << PushFault::None;
    QTest::newRow("http at home, unique local IPv6") << u"http://[fd12::5]/x"_s << PushFault::None;
    QTest::newRow("http to a name without a dot") << u"http://nas:2586/x"_s << PushFault::None;
    QTest::newRow("http to .lan") << u"http://ntfy.lan/x"_s << PushFault::None;
    QTest::newRow("http to .home.arpa") << u"http://ntfy.home.arpa/x"_s << PushFault::None;
    QTest::newRow("http over a mesh VPN, 100.64/10") << u"http://100.101.102.103:2586/x"_s << PushFault::None;
    QTest::newRow("http at the top of 100.64/10") << u"http://100.127.255.254/x"_s << PushFault::None;
    QTest::newRow("http at home, IPv4 written as IPv6") << u"http://[::ffff:192.168.1.20]/x"_s << PushFault::None;
    QTest::newRow("http on the loopback written as IPv6") << u"http://[::ffff:127.0.0.1]:8080/x"_s << PushFault::None;
    QTest::newRow("http to a public IPv4 written as IPv6") << u"http://[::ffff:8.8.8.8]/x"_s << PushFault::AddressNotSecure;
    QTest::newRow("http to 100.128, public") << u"http://100.128.0.1/x"_s << PushFault::AddressNotSecure;
    QTest::newRow("http to 100.63, public") << u"http://100.63.255.255/x"_s << PushFault::AddressNotSecure;
    QTest::newRow("http to 172.32, public") << u"http://172.32.0.1/x"_s << PushFault::AddressNotSecure;
    QTest::newRow("http to a public name") << u"http://ntfy.sh/x"_s << PushFault::AddressNotSecure;
    QTest::newRow("http to a public address") << u"http://8.8.8.8/x"_s << PushFault::AddressNotSecure;
    QTest::newRow("no host") << u"https:///x"_s << PushFault::AddressInvalid;
    QTest::newRow("another scheme") << u"file:///etc/passwd"_s << PushFault::AddressInvalid;
}

void TestPushChannels::addressRules()
{
    QFETCH(QString, address);
    QFETCH(PushFault, fault);
    QCOMPARE(PushAddressFault(QUrl(address)), fault);
}

void TestPushChannels::hitsComingTooFastGoAsOne_data()
{
    QTest::addColumn<bool>("programEnds"); // the end sends them at once; else the interval's end does
    QTest::newRow("when the interval is over") << false;
    QTest::newRow("when the program ends") << true;
}

void TestPushChannels::hitsComingTooFastGoAsOne()
{
    QFETCH(bool, programEnds);
    constexpr int IntervalMs = 400;
    PushOutbox outbox(&m_network);
    PushOptions options;
    // The fixed clock is shared with every send the outbox makes.
    options.clock = [] { return FixedNowMs; };
    outbox.setOptions(options);
    // At the end, an interval of an hour shows that nothing waits for it.
    outbox.setInterval(PushChannel::Ntfy, programEnds ? 3600 * 1000 : IntervalMs);
    PushSettings settings;
    settings.ntfyServer = m_server.url(u"/ntfy"_s);
    settings.ntfyTopic = u"alerts-7f3k"_s;
    QSignalSpy sent(&outbox, &PushOutbox::sent);
    QSignalSpy idle(&outbox, &PushOutbox::idle);
    const qsizetype before = m_server.requests().size();
    QElapsedTimer sinceFirst;

    PushMessage first = hitMessage();
    first.body = u"first"_s;
    sinceFirst.start();
    // The first hit goes out at once, because nothing has been sent on the channel yet.
    outbox.post(settings, first);
    QVERIFY(sent.wait(AnswerWaitMs));
    QCOMPARE(m_server.requests().size(), before + 1);
    QCOMPARE(m_server.requests().constLast().body, QByteArray("first"));

    PushMessage second = hitMessage();
    second.body = u"second"_s;
    PushMessage third = hitMessage();
    third.title = u"发现关键词：缺货 "_s;
    third.body = u"third"_s;
    outbox.post(settings, second);
    outbox.post(settings, third);
    // The second and third are merged into one waiting message, so only one is pending.
    QCOMPARE(outbox.pending(), 1); // waiting for the interval, nothing sent
    QCOMPARE(m_server.requests().size(), before + 1);

    if (programEnds)
        outbox.flush();
    // idle comes once the merged message has had its answer.
    QVERIFY(idle.wait(AnswerWaitMs));
    QCOMPARE(sent.size(), 2);
    if (!programEnds) // not before the interval since the first send is over
        QVERIFY2(sinceFirst.elapsed() >= IntervalMs, qPrintable(QString::number(sinceFirst.elapsed())));
    // Both went as one message.
    QCOMPARE(m_server.requests().size(), before + 2);
    const TestRequest merged = m_server.requests().constLast();
    // Bodies are joined with a blank line.
    QCOMPARE(merged.body, QByteArray("second\n\nthird"));
    // Titles are joined with ' | ' and encoded as one RFC 2047 word.
    QCOMPARE(QString::fromLatin1(merged.headers.value("title")),
             u"=?UTF-8?B?"_s + QString::fromLatin1(u"发现关键词：价格 | 发现关键词：缺货 "_s.toUtf8().toBase64()) + u"?="_s);
    QCOMPARE(outbox.pending(), 0);
}

void TestPushChannels::theNextSendCountsUntilItsOwnAnswer()
{
    // A message that comes while the channel sends goes out as soon as the answer is in; the send
    // before it, deleted later, does not make the outbox forget the one now on its way.
    PushOutbox outbox(&m_network);
    // An interval of 0 means no waiting between sends, but still one send at a time on the
    // channel.
    outbox.setInterval(PushChannel::Ntfy, 0);
    PushSettings settings;
    settings.ntfyServer = m_server.url(u"/ntfy"_s);
    settings.ntfyTopic = u"alerts-7f3k"_s;
    QSignalSpy sent(&outbox, &PushOutbox::sent);
    QSignalSpy idle(&outbox, &PushOutbox::idle);
    const qsizetype before = m_server.requests().size();

    PushMessage first = hitMessage();
    first.body = u"first"_s;
    PushMessage second = hitMessage();
    second.body = u"second"_s;
    outbox.post(settings, first);
    outbox.post(settings, second);
    // pending counts the message in flight as well as the one waiting.
    QCOMPARE(outbox.pending(), 2); // one on its way, one waiting
    QVERIFY(sent.wait(AnswerWaitMs));
    QCOMPARE(sent.size(), 1);
    // The second went out with the first's answer; the first's send is deleted now.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(outbox.pending(), 1);
    QCOMPARE(idle.size(), 0);

    // The second send's own answer brings pending to 0 and emits idle exactly once.
    QTRY_COMPARE_WITH_TIMEOUT(sent.size(), 2, AnswerWaitMs);
    QCOMPARE(outbox.pending(), 0);
    QCOMPARE(idle.size(), 1);
    QCOMPARE(m_server.requests().size(), before + 2);
    QCOMPARE(m_server.requests().constLast().body, QByteArray("second"));
}

void TestPushChannels::passingFaultsAreTriedAgain_data()
{
    QTest::addColumn<PushChannel>("channel");
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QList<TestResponse>>("answers"); // one per try; the last one for every later try
    QTest::addColumn<int>("withinMs");                // the bound on the tries
    QTest::addColumn<int>("delayMs");                 // the wait before the first try again
    QTest::addColumn<int>("tries");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<int>("leastMs"); // the waits between the tries, at the least

    const TestResponse taken = TestResponse::json("", 204);
    const TestResponse dingTalkTaken = TestResponse::json(R"({"errcode":0,"errmsg":"ok"})");
    // Retry-After of 1 s, longer than the 100 ms delay, so the wait comes from the answer.
    TestResponse ntfyTooMany = TestResponse::json(R"({"code":42901,"http":429,"error":"limit reached"})", 429);
    ntfyTooMany.headers.append(qMakePair(QByteArray("Retry-After"), QByteArray("1")));
    // An hour asked for, which the 1.5 s cap must cut.
    TestResponse askingAnHour = TestResponse::json("", 429);
    askingAnHour.headers.append(qMakePair(QByteArray("Retry-After"), QByteArray("3600")));
    const TestResponse telegramTooMany = TestResponse::json(
        R"({"ok":false,"error_code":429,"description":"Too Many Requests: retry after 1","parameters":{"retry_after":1}})", 429);

    // Waits of 100, 200 and 400 ms; a wait asked for is capped at 1.5 s. The bound lets a second
    // try start after 2 s and no third after 4 s more, however slow the first try is.
    QTest::newRow("a 503, then taken") << PushChannel::Webhook << QByteArray("/hook")
                                       << QList<TestResponse>{TestResponse::json("", 503), taken} << 20000 << 100 << 2 << true << 100;
    // Three 502s then success: 4 tries with waits of 100 + 200 + 400 = 700 ms.
    QTest::newRow("a 502 three times, then taken")
        << PushChannel::DingTalk << QByteArray("/robot/send")
        << QList<TestResponse>{TestResponse::json("", 502), TestResponse::json("", 502), TestResponse::json("", 502), dingTalkTaken}
        << 20000 << 100 << 4 << true << 700;
    // After the fourth try the last 500 is reported, again after 700 ms of waits.
    QTest::newRow("a 500 every time: three more tries, then the last answer")
        << PushChannel::Webhook << QByteArray("/hook") << QList<TestResponse>{TestResponse::json("", 500)} << 20000 << 100 << 4
        << false << 700;
    // With a 5000 ms bound and a 2000 ms delay, the second try starts near 2 s. A third would
    // start near 6 s, past the bound, so there are 2 tries.
    QTest::newRow("tries end at the bound on their time")
        << PushChannel::Webhook << QByteArray("/hook") << QList<TestResponse>{TestResponse::json("", 500)} << 5000 << 2000
        << 2 << false << 2000;
    // The 1 s Retry-After replaces the 100 ms delay, so at least 1000 ms pass.
    QTest::newRow("ntfy's 429 waits the Retry-After")
        << PushChannel::Ntfy << QByteArray("/ntfy/alerts-7f3k")
        << QList<TestResponse>{ntfyTooMany, TestResponse::json(R"({"id":"a1","event":"message"})")} << 20000 << 100 << 2 << true << 1000;
    QTest::newRow("Telegram's 429 waits its retry_after")
        << PushChannel::Telegram << QByteArray("/tg/bot123456:ABC-DEF_ghi/sendMessage")
        << QList<TestResponse>{telegramTooMany, TestResponse::json(R"({"ok":true,"result":{"message_id":7}})")} << 20000 << 100 << 2
        << true << 1000;
    // retryCapMs is max(1500, 400) = 1500 here, so at least 1500 ms pass.
    QTest::newRow("a wait of an hour asked for is capped")
        << PushChannel::Webhook << QByteArray("/hook") << QList<TestResponse>{askingAnHour, taken} << 20000 << 100 << 2 << true << 1500;
    // These refusals end after one try, whatever answer would come next.
    QTest::newRow("a refusal, 400, is not tried again")
        << PushChannel::Telegram << QByteArray("/tg/bot123456:ABC-DEF_ghi/sendMessage")
        << QList<TestResponse>{TestResponse::json(R"({"ok":false,"error_code":400,"description":"Bad Request: chat not found"})", 400), taken}
        << 20000 << 100 << 1 << false << 0;
    QTest::newRow("a 404 is not tried again") << PushChannel::Webhook << QByteArray("/hook")
                                              << QList<TestResponse>{TestResponse::json("", 404), taken} << 20000 << 100 << 1 << false << 0;
    // A service code in a 200 is final, even when its message reads like a rate limit.
    QTest::newRow("the service's own code is not tried again")
        << PushChannel::DingTalk << QByteArray("/robot/send")
        << QList<TestResponse>{TestResponse::json(R"({"errcode":130101,"errmsg":"send too fast"})"), dingTalkTaken} << 20000 << 100 << 1
        << false << 0;
    // A redirect is not followed and not retried.
    QTest::newRow("a redirect is not tried again")
        << PushChannel::Webhook << QByteArray("/hook")
        << QList<TestResponse>{TestResponse::redirect("https://127.0.0.1:9/hook", 307), taken} << 20000 << 100 << 1 << false << 0;
}

void TestPushChannels::passingFaultsAreTriedAgain()
{
    QFETCH(PushChannel, channel);
    QFETCH(QByteArray, path);
    QFETCH(QList<TestResponse>, answers);
    QFETCH(int, withinMs);
    QFETCH(int, delayMs);
    QFETCH(int, tries);
    QFETCH(bool, accepted);
    QFETCH(int, leastMs);
    m_server.route(path, answers.constFirst());
    // Counts the tries the server has heard.
    int heard = 0;
    // Each request is answered with the answer of its try.
    const QMetaObject::Connection next = connect(&m_server, &TestHttpServer::requestReceived, this, [&](const TestRequest &) {
        ++heard;
        m_server.route(path, answers.at(std::min<qsizetype>(heard - 1, answers.size() - 1)));
    });
    PushOptions options;
    options.retryDelayMs = delayMs;
    // The cap is never below 1500 ms, and grows with longer delays so that the 2000 ms row's
    // doubled wait is not cut.
    options.retryCapMs = std::max(1500, delayMs * 4);
    options.retryWithinMs = withinMs;
    QElapsedTimer took;
    took.start();
    const std::optional<PushOutcome> outcome = send(channel, settingsForAll(), hitMessage(), options);
    const qint64 elapsed = took.elapsed();
    // Disconnected before the checks, so an early return cannot leave the lambda bound to this
    // function's locals.
    disconnect(next);
    QVERIFY(outcome);
    QCOMPARE(heard, tries);
    QCOMPARE(outcome->accepted, accepted);
    QVERIFY2(elapsed >= leastMs, qPrintable(QString::number(elapsed)));
    // An upper bound that catches retries which would not stop.
    QVERIFY2(elapsed < leastMs + 20000, qPrintable(QString::number(elapsed)));
}

void TestPushChannels::aLostConnectionIsTriedAgain()
{
    // Nobody listens: the send is tried four times, with waits between the tries.
    PushSettings settings = settingsForAll();
    {
        TestHttpServer closed;
        QVERIFY(closed.listen());
        settings.webhookUrl = closed.url(u"/hook"_s); // given up at the end of this block
    }
    PushOptions options;
    // Four tries with waits of 100 + 200 + 400 = 700 ms account for the elapsed bound below.
    options.retryDelayMs = 100;
    QElapsedTimer took;
    took.start();
    const std::optional<PushOutcome> outcome = send(PushChannel::Webhook, settings, hitMessage(), options);
    QVERIFY(outcome);
    // The outcome keeps the network error of the last try.
    QCOMPARE(outcome->networkError, QNetworkReply::ConnectionRefusedError);
    QVERIFY2(took.elapsed() >= 700, qPrintable(QString::number(took.elapsed())));
}

void TestPushChannels::whichFaultsPass_data()
{
    QTest::addColumn<PushFault>("fault");
    QTest::addColumn<int>("status");
    QTest::addColumn<QNetworkReply::NetworkError>("error");
    QTest::addColumn<bool>("passes");
    const auto row = [](const char *name, PushFault fault, int status, QNetworkReply::NetworkError error, bool passes) {
        QTest::newRow(name) << fault << status << error << passes;
    };
    // Connection-level errors pass, so they are tried again.
    row("connection refused", PushFault::NetworkError, 0, QNetworkReply::ConnectionRefusedError, true);
    row("connection closed", PushFault::NetworkError, 0, QNetworkReply::RemoteHostClosedError, true);
    row("host not found", PushFault::NetworkError, 0, QNetworkReply::HostNotFoundError, true);
    row("network down for a moment", PushFault::NetworkError, 0, QNetworkReply::TemporaryNetworkFailureError, true);
    // A failed TLS handshake is final.
    row("certificate not trusted", PushFault::NetworkError, 0, QNetworkReply::SslHandshakeFailedError, false);
    row("HTTP 503", PushFault::HttpStatus, 503, QNetworkReply::NoError, true);
    row("HTTP 429", PushFault::HttpStatus, 429, QNetworkReply::NoError, true);
    // A 429 still passes when the service also gave its own code.
    row("HTTP 429 with the service's code", PushFault::ServiceRefused, 429, QNetworkReply::NoError, true);
    row("HTTP 403", PushFault::HttpStatus, 403, QNetworkReply::NoError, false);
    row("the service's code in a 200", PushFault::ServiceRefused, 200, QNetworkReply::NoError, false);
    // A send that ran out of time is not tried again.
    row("no complete answer in time", PushFault::TimedOut, 0, QNetworkReply::NoError, false);
    row("not sendable", PushFault::AddressNotSecure, 0, QNetworkReply::NoError, false);
}

void TestPushChannels::whichFaultsPass()
{
    QFETCH(PushFault, fault);
    QFETCH(int, status);
    QFETCH(QNetworkReply::NetworkError, error);
    QFETCH(bool, passes);
    PushOutcome outcome;
    outcome.fault = fault;
    outcome.httpStatus = status;
    outcome.networkError = error;
    QCOMPARE(PushFaultPasses(outcome), passes);
}

void TestPushChannels::retryAfter_data()
{
    QTest::addColumn<QByteArray>("header");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<qint64>("ms");
    QTest::newRow("seconds") << QByteArray("7") << QByteArray() << qint64(7000);
    // Thirty seconds after the fixed now gives 30000 ms.
    QTest::newRow("an HTTP date") << QByteArray("Wed, 15 Nov 2023 00:00:30 GMT") << QByteArray() << qint64(30000);
    // A date equal to now gives 0, not a negative wait.
    QTest::newRow("a date gone by") << QByteArray("Wed, 15 Nov 2023 00:00:00 GMT") << QByteArray() << qint64(0);
    // Without a header, Telegram's JSON retry_after of 12 gives 12000 ms.
    QTest::newRow("Telegram's retry_after") << QByteArray()
                                            << QByteArray(R"({"ok":false,"parameters":{"retry_after":12}})") << qint64(12000);
    // -1 means no wait was asked for, including when header and body cannot be read.
    QTest::newRow("nothing asked") << QByteArray() << QByteArray(R"({"ok":false})") << qint64(-1);
    QTest::newRow("nonsense") << QByteArray("soon") << QByteArray("<html>") << qint64(-1);
}

void TestPushChannels::retryAfter()
{
    QFETCH(QByteArray, header);
    QFETCH(QByteArray, answer);
    QFETCH(qint64, ms);
    // A fixed now makes the HTTP-date rows repeatable.
    const QDateTime now(QDate(2023, 11, 15), QTime(0, 0), Qt::UTC);
    QCOMPARE(PushRetryAfterMs(header, answer, now), ms);
}

QTEST_GUILESS_MAIN(TestPushChannels)
#include "tst_push_channels.moc"
