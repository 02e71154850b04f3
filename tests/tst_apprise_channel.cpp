// The Apprise channel through Debian's real apprise program, against a local json:// stand-in: the
// request it makes, a refusal, a service that never answers (ended at the time limit), apprise
// missing, and the URLs never on a command line nor in the words shown or logged.
#include "app/user_texts.h"
#include "notify/push_outbox.h"
#include "notify/push_sender.h"
#include "support/http_server.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(PushChannel)
Q_DECLARE_METATYPE(PushFault)

namespace {

constexpr int AnswerWaitMs = 60000;
// A part of the stand-in's address that stands for a service's token.
const QString Token = u"hook-Xk93tq7Secret"_s;

PushMessage hitMessage()
{
    PushMessage message;
    message.title = u"发现关键词：价格"_s;
    message.body = u"今日\"价格\"上调"_s;
    message.keywords = u"价格"_s;
    message.url = u"https://shop.example/a?b=1"_s;
    message.time = QDateTime::currentDateTime();
    return message;
}

// The processes this test started, by their command lines (NUL between the arguments).
QHash<qint64, QByteArray> childCommandLines()
{
    QHash<qint64, QByteArray> children;
    const QString self = QString::number(::getpid());
    for (const QString &pid : QDir(u"/proc"_s).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat(u"/proc/"_s + pid + u"/stat"_s);
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        // pid (name) state ppid ...: the name may hold blanks, the fields after it do not.
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() < 2 || fields.at(1) != self.toLatin1())
            continue;
        QFile cmdline(u"/proc/"_s + pid + u"/cmdline"_s);
        if (cmdline.open(QIODevice::ReadOnly))
            children.insert(pid.toLongLong(), cmdline.readAll());
    }
    return children;
}

int modeOf(const QString &path)
{
    struct stat status{};
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? int(status.st_mode & 07777) : -1;
}

} // namespace

class TestAppriseChannel : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void requestMade();
    void refused_data();
    void refused();
    void hangEndedAtTheTimeLimit();
    void appriseMissing();
    void outboxSendsThroughApprise();
    void exitJudged_data();
    void exitJudged();
    void secretsOfUrls();

private:
    std::optional<PushOutcome> send(const PushSettings &settings, const PushOptions &options = {});

    QNetworkAccessManager m_network;
    TestHttpServer m_server;
};

void TestAppriseChannel::initTestCase()
{
    QVERIFY2(!FindAppriseProgram().isEmpty(), "apprise is not installed (scripts/deps.sh installs it)");
    QVERIFY(m_server.listen());
}

std::optional<PushOutcome> TestAppriseChannel::send(const PushSettings &settings, const PushOptions &options)
{
    PendingPush *push = SendPush(&m_network, PushChannel::Apprise, settings, hitMessage(), nullptr, options);
    QSignalSpy finished(push, &PendingPush::finished);
    if (!finished.wait(AnswerWaitMs))
        return std::nullopt;
    return finished.constFirst().constFirst().value<PushOutcome>();
}

void TestAppriseChannel::requestMade()
{
    m_server.route("/" + Token.toLatin1(), TestResponse::json("{}"));
    const qsizetype before = m_server.requests().size();
    PushSettings settings;
    settings.appriseUrls = u"  json://127.0.0.1:%1/%2  "_s.arg(m_server.port()).arg(Token);
    PushOptions options;
    options.timeoutMs = AnswerWaitMs; // a slow start of Python on a busy machine is no failure here
    const std::optional<PushOutcome> outcome = send(settings, options);
    QVERIFY(outcome);
    QVERIFY2(outcome->accepted, qPrintable(PushOutcomeText(*outcome)));
    QCOMPARE(PushOutcomeText(*outcome), u"Apprise 已送出消息"_s);
    QCOMPARE(m_server.requests().size(), before + 1);
    const TestRequest request = m_server.requests().constLast();
    QCOMPARE(request.method, QByteArray("POST"));
    QCOMPARE(request.target, "/" + Token.toLatin1());
    const QJsonObject body = QJsonDocument::fromJson(request.body).object();
    QCOMPARE(body.value(u"title"_s).toString(), hitMessage().title);
    QCOMPARE(body.value(u"message"_s).toString(), hitMessage().body + u'\n' + hitMessage().url);
}

void TestAppriseChannel::refused_data()
{
    QTest::addColumn<bool>("listening");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("reason"); // in apprise's own words
    QTest::newRow("HTTP 500") << true << 500 << u"error=500"_s;
    QTest::newRow("HTTP 403") << true << 403 << u"error=403"_s;
    QTest::newRow("connection refused") << false << 0 << u"Connection error"_s;
}

void TestAppriseChannel::refused()
{
    QFETCH(bool, listening);
    QFETCH(int, status);
    QFETCH(QString, reason);
    PushSettings settings;
    if (listening) {
        m_server.route("/" + Token.toLatin1(), TestResponse::json(QByteArray("{\"error\":\"") + Token.toUtf8() + QByteArray("\"}"), status));
        settings.appriseUrls = u"json://127.0.0.1:%1/%2"_s.arg(m_server.port()).arg(Token);
    } else {
        TestHttpServer closed; // a port just given up: nobody listens there any more
        QVERIFY(closed.listen());
        settings.appriseUrls = u"json://127.0.0.1:%1/%2"_s.arg(closed.port()).arg(Token);
    }
    PushOptions options;
    options.timeoutMs = AnswerWaitMs;
    const std::optional<PushOutcome> outcome = send(settings, options);
    QVERIFY(outcome);
    QVERIFY(!outcome->accepted);
    QCOMPARE(outcome->fault, PushFault::AppriseFailed);
    QCOMPARE(outcome->serviceCode, u"1"_s);
    const QString words = PushOutcomeText(*outcome);
    QVERIFY2(words.startsWith(u"Apprise 没有送出消息（退出状态 1）："_s), qPrintable(words));
    QVERIFY2(words.contains(reason), qPrintable(words));
    const QString entry = PushFailedEntryHead(PushChannel::Apprise, *outcome);
    for (const QString &shown : {words, entry}) {
        QVERIFY2(!shown.contains(Token), qPrintable(shown));
        QVERIFY2(!shown.contains(u"json://"_s), qPrintable(shown));
    }
}

// A service that takes the request and never answers: the send ends at its time limit, 15 s,
// apprise with it; meanwhile no command line shows the URL, and its file is the user's alone.
void TestAppriseChannel::hangEndedAtTheTimeLimit()
{
    QCOMPARE(PushOptions().timeoutMs, 15000);
    TestResponse silent;
    silent.silent = true;
    m_server.route("/" + Token.toLatin1(), silent);
    QSignalSpy received(&m_server, &TestHttpServer::requestReceived);
    PushSettings settings;
    // apprise's own read timeout is longer than ours, so the limit that ends the send is ours.
    settings.appriseUrls = u"json://127.0.0.1:%1/%2?rto=120"_s.arg(m_server.port()).arg(Token);
    QElapsedTimer clock;
    clock.start();
    PendingPush *push = SendPush(&m_network, PushChannel::Apprise, settings, hitMessage());
    QSignalSpy finished(push, &PendingPush::finished);
    QVERIFY(received.wait(14000)); // apprise has read its file and is waiting for the answer

    const QHash<qint64, QByteArray> children = childCommandLines();
    QCOMPARE(children.size(), 1);
    const qint64 apprisePid = children.constBegin().key();
    const QList<QByteArray> arguments = children.constBegin().value().split('\0');
    QVERIFY2(!children.constBegin().value().contains(Token.toLatin1()), children.constBegin().value().constData());
    QVERIFY2(!children.constBegin().value().contains("json://"), children.constBegin().value().constData());
    const qsizetype configAt = arguments.indexOf("--config");
    QVERIFY(configAt > 0 && configAt + 1 < arguments.size());
    const QString config = QString::fromLocal8Bit(arguments.at(configAt + 1));
    QCOMPARE(modeOf(config), 0600);
    QFile file(config);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), (settings.appriseUrls + u'\n').toUtf8());
    file.close();

    QVERIFY(finished.wait(AnswerWaitMs));
    const PushOutcome outcome = finished.constFirst().constFirst().value<PushOutcome>();
    QVERIFY2(outcome.fault == PushFault::TimedOut, qPrintable(PushOutcomeText(outcome)));
    QVERIFY(clock.elapsed() >= 14900);
    QVERIFY(!QFileInfo::exists(config)); // the URLs' file is gone with the send
    // apprise is ended and reaped.
    QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(u"/proc/%1"_s.arg(apprisePid)), AnswerWaitMs);
}

void TestAppriseChannel::appriseMissing()
{
    const qsizetype before = m_server.requests().size();
    PushSettings settings;
    settings.appriseUrls = u"json://127.0.0.1:%1/%2"_s.arg(m_server.port()).arg(Token);
    PushOptions options;
    options.appriseProgram = u"/nonexistent/bin/apprise"_s;
    const std::optional<PushOutcome> outcome = send(settings, options);
    QVERIFY(outcome);
    QCOMPARE(outcome->fault, PushFault::AppriseMissing);
    QVERIFY2(PushOutcomeText(*outcome).contains(u"apt install apprise"_s), qPrintable(PushOutcomeText(*outcome)));
    QCOMPARE(m_server.requests().size(), before);

    // Not found on PATH either.
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", "/nonexistent");
    const QString found = FindAppriseProgram();
    qputenv("PATH", path);
    QCOMPARE(found, QString());
}

// The outbox sends a hit's message through Apprise like through any other channel.
void TestAppriseChannel::outboxSendsThroughApprise()
{
    m_server.route("/" + Token.toLatin1(), TestResponse::json("{}"));
    const qsizetype before = m_server.requests().size();
    PushSettings settings;
    settings.appriseUrls = u"json://127.0.0.1:%1/%2"_s.arg(m_server.port()).arg(Token);
    QCOMPARE(ChannelsOn(settings), QList<PushChannel>{PushChannel::Apprise});
    PushOutbox outbox(&m_network);
    PushOptions options;
    options.timeoutMs = AnswerWaitMs;
    outbox.setOptions(options);
    QSignalSpy sent(&outbox, &PushOutbox::sent);
    outbox.post(settings, hitMessage());
    QVERIFY(sent.wait(AnswerWaitMs));
    QCOMPARE(sent.constFirst().constFirst().value<PushChannel>(), PushChannel::Apprise);
    QVERIFY(sent.constFirst().at(1).value<PushOutcome>().accepted);
    QCOMPARE(m_server.requests().size(), before + 1);
}

void TestAppriseChannel::exitJudged_data()
{
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("message");
    QTest::newRow("sent") << 0 << QByteArray() << true << QString();
    QTest::newRow("warning") << 1
                             << QByteArray("2026-12-13 20:10:59,456 - WARNING - Failed to send JSON POST notification: "
                                           "Internal server error., error=500.\n")
                             << false << u"Failed to send JSON POST notification: Internal server error., error=500."_s;
    QTest::newRow("errors, once each")
        << 1
        << QByteArray("2026-12-13 20:10:46,206 - ERROR - Invalid Apprise TEXT configuration format found x on line 1.\n"
                      "2026-12-13 20:10:46,207 - ERROR - Invalid Apprise TEXT configuration format found x on line 1.\n"
                      "Usage:  [OPTIONS] SERVER_URL\n")
        << false << u"Invalid Apprise TEXT configuration format found x on line 1."_s;
    QTest::newRow("nothing to notify") << 3 << QByteArray() << false << QString();
}

void TestAppriseChannel::exitJudged()
{
    QFETCH(int, exitCode);
    QFETCH(QByteArray, output);
    QFETCH(bool, accepted);
    QFETCH(QString, message);
    const PushOutcome outcome = JudgeAppriseExit(exitCode, output);
    QCOMPARE(outcome.accepted, accepted);
    QCOMPARE(outcome.fault, accepted ? PushFault::None : PushFault::AppriseFailed);
    QCOMPARE(outcome.serviceCode, accepted ? QString() : QString::number(exitCode));
    QCOMPARE(outcome.serviceMessage, message);
}

void TestAppriseChannel::secretsOfUrls()
{
    PushSettings settings;
    settings.appriseUrls = u"discord://4174216298/JHMHI8qBe7bk2ZwO5U711o3dV_js\n"
                           u"mailtos://userid:pass0word@gmail.com?to=me@example.org"_s;
    QCOMPARE(AppriseUrlList(settings.appriseUrls).size(), 2);
    const QString said = u"discord 4174216298 failed for JHMHI8qBe7bk2ZwO5U711o3dV_js; login userid:pass0word at gmail.com"_s;
    const QString shown = WithoutSecrets(said, ChannelSecrets(settings, PushChannel::Apprise));
    QCOMPARE(shown, u"discord *** failed for ***; login ***:*** at gmail.com"_s);
    QVERIFY(IsChannelOn(settings, PushChannel::Apprise));
    settings.appriseUrls = u"  \n "_s;
    QVERIFY(!IsChannelOn(settings, PushChannel::Apprise));
}

QTEST_GUILESS_MAIN(TestAppriseChannel)
#include "tst_apprise_channel.moc"
