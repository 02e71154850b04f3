/*
 * Drives SendMail end to end against local SMTP servers. It uses TestSmtpServer instances for real
 * TLS and login dialogues, and the in-file ScriptedSmtp for dialogues that need a precise kind of
 * misbehaviour. initTestCase makes two certificates, points SSL_CERT_FILE at the trusted one and
 * starts every server before any send. It also loads libcurl and the CA bundle, so the timing
 * checks measure only the SMTP dialogue. Most sends go through send(), which waits in the event
 * loop for the single finished signal and records the result and the elapsed time. The abort tests
 * call SendMail directly, so they can abort a mail while it is stuck.
 */
#include "engine/tls_trust.h"
#include "notify/curl_library.h"
#include "notify/mail_sender.h"
#include "support/http_server.h"
#include "support/smtp_server.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

const QString Sender = u"alerts@example.com"_s;
const QString Recipient = u"13800000000@phone.example.cn"_s;
// This is the password initTestCase gives to every login server. It includes non-ASCII characters.
const QString Password = u"s3cret-密码"_s;

// Result of one send(). done stays false when no finished signal came within the wait, and ms is
// filled in only when one came.
struct Outcome
{
    bool done = false;
    bool sent = false;
    QString reason;
    qint64 ms = 0; // from SendMail to the finished signal
};

// Sends and waits (in the test's event loop) for the one finished signal.
Outcome send(const MailMessage &message, const MailOptions &options = {})
{
    QElapsedTimer clock;
    clock.start();
    // The spy is attached only after SendMail returns, so finished must not be emitted from inside
    // SendMail itself, or it would go unseen.
    PendingMail *pending = SendMail(message, nullptr, options);
    QSignalSpy spy(pending, &PendingMail::finished);
    Outcome outcome;
    // 40 seconds is more than the 30 a send may take, so a timeout here means no signal came at
    // all.
    if (!spy.wait(40000))
        return outcome;
    outcome.ms = clock.elapsed();
    // done also demands exactly one emission. The arguments are read from the first emission
    // either way, which wait() guarantees exists.
    outcome.done = spy.size() == 1;
    outcome.sent = spy.at(0).at(0).toBool();
    outcome.reason = spy.at(0).at(1).toString();
    return outcome;
}

// A plain SMTP server that plays dialogues the Python server has no mode for.
class ScriptedSmtp : public QObject
{
public:
    enum class Script {
        GreetThenSilent, // says hello, then nothing more
        SilentGoodbye,   // takes the mail, then leaves QUIT unanswered
        StallsInData,    // stops reading once the mail's text comes, until resume()
    };

    bool listen(Script script)
    {
        m_script = script;
        // The loop drains every queued connection. Each socket becomes a child of this object, and
        // only the latest is kept in m_socket.
        connect(&m_server, &QTcpServer::pendingConnectionAvailable, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                socket->setParent(this);
                m_socket = socket;
                if (m_script == Script::StallsInData)
                    socket->setReadBufferSize(64 * 1024); // what is not read stays with the sender
                // The greeting goes out at once. Everything after it is driven by serve() on
                // readyRead.
                socket->write("220 scripted.example ESMTP\r\n");
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { serve(socket); });
                connect(socket, &QTcpSocket::disconnected, this, [this] { m_closed = true; });
            }
        });
        // Port 0 lets the system pick a free port, which host() reads back.
        return m_server.listen(QHostAddress::LocalHost, 0);
    }
    QString host() const { return u"127.0.0.1:"_s + QString::number(m_server.serverPort()); }
    int mailsTaken() const { return m_mails; }
    bool quitSeen() const { return m_quit; }
    bool closed() const { return m_closed; }
    // The mail's text has begun to come, and a full buffer of it waits unread.
    bool stalledInData() const { return m_inData && m_socket && m_socket->bytesAvailable() >= 64 * 1024; }
    // m_resumed is set first, so the stall condition in serve() no longer holds when the queued
    // lines are read.
    void resume()
    {
        m_resumed = true;
        if (m_socket) {
            // A read buffer size of 0 means no limit in QAbstractSocket.
            m_socket->setReadBufferSize(0); // reading from the connection again
            serve(m_socket);
        }
    }

private:
    void serve(QTcpSocket *socket)
    {
        // For StallsInData the loop stops once DATA has begun and until resume(). Further bytes
        // stay unread, so the client's writes back up. Otherwise the loop handles one complete
        // line at a time and leaves a partial line for the next readyRead.
        while (!(m_inData && m_script == Script::StallsInData && !m_resumed) && socket->canReadLine()) {
            const QByteArray line = socket->readLine();
            // GreetThenSilent reads and drops every line, so the client gets no reply after the
            // greeting.
            if (m_script == Script::GreetThenSilent)
                continue;
            if (m_inData) {
                // Only a line holding just a dot ends the text. Every other line, a dot-stuffed
                // one included, is swallowed as text.
                if (line == ".\r\n") {
                    m_inData = false;
                    ++m_mails;
                    socket->write("250 2.0.0 taken\r\n");
                }
                continue;
            }
            // Commands are matched on their first four letters, case-insensitively. Any command
            // other than QUIT and DATA, such as MAIL or RCPT, gets a plain 250.
            const QByteArray word = line.left(4).toUpper();
            if (word == "QUIT") {
                m_quit = true; // and no answer
            } else if (word == "DATA") {
                m_inData = true;
                socket->write("354 go on\r\n");
            } else {
                socket->write(word == "EHLO" ? "250 scripted.example\r\n" : "250 OK\r\n");
            }
        }
    }

    QTcpServer m_server;
    // QPointer turns null if the socket is deleted, which stalledInData() and resume() check
    // before use.
    QPointer<QTcpSocket> m_socket; // the latest connection
    Script m_script = Script::GreetThenSilent;
    bool m_inData = false;
    bool m_quit = false;
    bool m_resumed = false;
    bool m_closed = false;
    int m_mails = 0;
};

} // namespace

// The servers live for the whole run, so their mails() lists keep growing. That is why each test
// compares against the count taken before its send.
class TestMailSender : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void delivers_data();
    void delivers();
    void twoSendsTwoMails();
    void fails_data();
    void fails();
    void silentServerEndsBeforeTheDeadline_data();
    void silentServerEndsBeforeTheDeadline();
    void takenMailIsSentWithoutAwaitingTheGoodbye();
    void limitsEndInOrder_data();
    void limitsEndInOrder();
    void abortStopsAtOnce();
    void abortMidTextDeliversNothing();

private:
    // Maps a row's server name to its instance. Any name not matched here falls through to m_hang.
    TestSmtpServer *server(const QString &name);
    // The options a send to `smtp` needs: the implicit-TLS server listens on its own port, not 465.
    MailOptions optionsFor(const TestSmtpServer *smtp) const;

    QTemporaryDir m_dir;
    TestSmtpServer m_startTls;   // STARTTLS, login
    TestSmtpServer m_implicit;   // port-465 style, login
    TestSmtpServer m_plain;      // no TLS at all, though it offers a login
    TestSmtpServer m_stranger;   // STARTTLS with a certificate nobody trusts
    TestSmtpServer m_hang;       // takes the connection, says nothing
    ScriptedSmtp m_greetThenSilent;
    ScriptedSmtp m_silentGoodbye;
    ScriptedSmtp m_stallsInData;
};

void TestMailSender::initTestCase()
{
    QVERIFY(m_dir.isValid());
    const TestCertificate trusted = MakeTestCertificate(m_dir.path(), u"trusted"_s);
    const TestCertificate stranger = MakeTestCertificate(m_dir.path(), u"stranger"_s);
    QVERIFY(!trusted.certificate.isNull() && !stranger.certificate.isNull());
    // Only the trusted certificate is named here, before Curl() and TrustedCaBundlePem() run
    // below. The stranger's certificate is left out, which the untrusted-certificate row depends
    // on.
    qputenv("SSL_CERT_FILE", trusted.certificateFile.toLocal8Bit());
    const QString trustedKey = m_dir.filePath(u"trusted.key"_s);
    QVERIFY(m_startTls.start(TestSmtpServer::Mode::StartTls, trusted.certificateFile, trustedKey, Sender, Password));
    QVERIFY(m_implicit.start(TestSmtpServer::Mode::ImplicitTls, trusted.certificateFile, trustedKey, Sender, Password));
    // The plain server gets no certificate but still offers a login, for the row that must refuse
    // to send a password without TLS.
    QVERIFY(m_plain.start(TestSmtpServer::Mode::Plain, {}, {}, Sender, Password));
    QVERIFY(m_stranger.start(TestSmtpServer::Mode::StartTls, stranger.certificateFile,
                             m_dir.filePath(u"stranger.key"_s), Sender, Password));
    // The hang server needs no credentials, since its dialogue never gets past the connection.
    QVERIFY(m_hang.start(TestSmtpServer::Mode::Hang));
    QVERIFY(m_greetThenSilent.listen(ScriptedSmtp::Script::GreetThenSilent));
    QVERIFY(m_silentGoodbye.listen(ScriptedSmtp::Script::SilentGoodbye));
    QVERIFY(m_stallsInData.listen(ScriptedSmtp::Script::StallsInData));
    // libcurl and the trust are loaded before any send, so that the short deadlines below are
    // spent on the dialogue alone.
    QString why;
    QVERIFY2(Curl(&why), qPrintable(why));
    QVERIFY(!TrustedCaBundlePem().isEmpty());
}

TestSmtpServer *TestMailSender::server(const QString &name)
{
    if (name == u"starttls"_s)
        return &m_startTls;
    if (name == u"implicit"_s)
        return &m_implicit;
    if (name == u"plain"_s)
        return &m_plain;
    if (name == u"stranger"_s)
        return &m_stranger;
    return &m_hang;
}

MailOptions TestMailSender::optionsFor(const TestSmtpServer *smtp) const
{
    MailOptions options;
    // Only the implicit-TLS server needs an option, because its port is not 465. Every other
    // server, and a null pointer from fails(), gets the defaults.
    if (smtp == &m_implicit)
        options.implicitTlsPort = m_implicit.port();
    return options;
}

void TestMailSender::delivers_data()
{
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("subject");
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("charset");
    QTest::addColumn<bool>("tls");

    const QString notice = u"注意:你所监控的网页中出现关键词！网页地址：http://example.com/a?b=1出现的关键词：价格 上调 "_s;
    QTest::newRow("STARTTLS, GB2312") << u"starttls"_s << Password << u"Tervane提醒你"_s << notice << u"gb2312"_s << true;
    QTest::newRow("implicit TLS, GB2312") << u"implicit"_s << Password << u"Tervane提醒你"_s << notice << u"gb2312"_s << true;
    QTest::newRow("outside GB2312: UTF-8") << u"starttls"_s << Password << u"价格€ 😀 價"_s << u"鎔€😀\r\n第二行"_s
                                           << u"utf-8"_s << true;
    // The body mixes dot lines ending in CRLF and in LF alone, a QUIT line and a trailing dot. All
    // of it must arrive unchanged, with none of it ending the text early.
    QTest::newRow("a dot line cannot end the mail") << u"starttls"_s << Password << u"dots"_s
                                                    << u"first\r\n.\r\nafter the dot\n.\nQUIT\r\n."_s << u"gb2312"_s << true;
    QTest::newRow("long subject, folded") << u"implicit"_s << Password << QString(u"价格上调了"_s).repeated(20)
                                          << u"x"_s << u"gb2312"_s << true;
    // Without a password no login is attempted, so a server without TLS is acceptable. The tls
    // column records whether the connection was encrypted anyway.
    QTest::newRow("no TLS offered, no password: sent without login") << u"plain"_s << QString() << u"s"_s << u"b"_s
                                                                     << u"gb2312"_s << false;
    QTest::newRow("TLS offered, no password: sent without login") << u"starttls"_s << QString() << u"s"_s << u"b"_s
                                                                  << u"gb2312"_s << true;
}

void TestMailSender::delivers()
{
    QFETCH(QString, server);
    QFETCH(QString, password);
    QFETCH(QString, subject);
    QFETCH(QString, body);
    TestSmtpServer *smtp = this->server(server);
    // The server keeps every mail of the run, so the new one is recognised by the count.
    const qsizetype before = smtp->mails().size();

    const Outcome outcome = send({smtp->host(), Sender, password, Recipient, subject, body}, optionsFor(smtp));
    QVERIFY(outcome.done);
    QVERIFY2(outcome.sent, qPrintable(outcome.reason));
    QCOMPARE(outcome.reason, QString());

    // This check polls, because the server may record the mail after the client has already seen
    // success.
    QTRY_COMPARE(smtp->mails().size(), before + 1);
    const ReceivedMail mail = smtp->mails().constLast();
    QCOMPARE(mail.from, Sender);
    QCOMPARE(mail.rcpt, QStringList{Recipient});
    // A login is expected exactly when a password was given, and its user name is the whole sender
    // address.
    QCOMPARE(mail.login, password.isEmpty() ? QString() : Sender);
    QTEST(mail.tls, "tls");
    QCOMPARE(mail.subject, subject);
    QCOMPARE(mail.body, body);
    // The server reports the charset in lower case. The Content-Type check below upper-cases it to
    // match the header as written.
    QTEST(mail.charset, "charset");
    QVERIFY(!mail.data.contains(password.toUtf8()) || password.isEmpty());

    // The headers a real provider expects, each on its own line.
    const QByteArray headers = mail.data.left(mail.data.indexOf("\r\n\r\n") + 2);
    const QByteArray from = "\r\nFrom: " + Sender.toUtf8() + "\r\n";
    const QByteArray to = "\r\nTo: " + Recipient.toUtf8() + "\r\n";
    for (const QByteArray &header : {from, to,
                                     QByteArray("\r\nMessage-ID: <"), QByteArray("\r\nMIME-Version: 1.0\r\n"),
                                     QByteArray("\r\nX-Priority: 1\r\n"), QByteArray("\r\nSubject: =?"),
                                     QByteArray("\r\nContent-Transfer-Encoding: base64\r\n")}) {
        QVERIFY2(headers.contains(header), header.constData());
    }
    QVERIFY(headers.startsWith("Date: "));
    const QByteArray contentType = "Content-Type: text/plain; charset=" + mail.charset.toUpper().toLatin1() + "\r\n";
    QVERIFY(headers.contains(contentType));
}

void TestMailSender::twoSendsTwoMails()
{
    const qsizetype before = m_startTls.mails().size();
    const QString other = u"other@example.net"_s;
    // Two sends in a row to one server must give two separate mails with their own recipients and
    // subjects, so nothing carries over between sends.
    QVERIFY(send({m_startTls.host(), Sender, Password, Recipient, u"one"_s, u"1"_s}).sent);
    QVERIFY(send({m_startTls.host(), Sender, Password, other, u"two"_s, u"2"_s}).sent);
    QTRY_COMPARE(m_startTls.mails().size(), before + 2);
    QCOMPARE(m_startTls.mails().at(before).rcpt, QStringList{Recipient});
    QCOMPARE(m_startTls.mails().at(before + 1).rcpt, QStringList{other});
    QCOMPARE(m_startTls.mails().at(before + 1).subject, u"two"_s);
}

void TestMailSender::fails_data()
{
    QTest::addColumn<QString>("server"); // empty: the host column stands as it is
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("sender");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("recipient");
    QTest::addColumn<QString>("subject");
    QTest::addColumn<QString>("reason"); // a part of the reason

    QTest::newRow("refused login") << u"starttls"_s << QString() << Sender << u"wrong"_s << Recipient << u"s"_s
                                   << u"535"_s;
    QTest::newRow("refused login, implicit TLS") << u"implicit"_s << QString() << Sender << u"wrong"_s << Recipient
                                                 << u"s"_s << u"535"_s;
    // The server knows only Sender's address. A sender that differs from it only in its domain
    // must be refused at login, so the login name is the whole address.
    QTest::newRow("login name is not the whole address") << u"starttls"_s << QString() << u"alerts@example.org"_s
                                                         << Password << Recipient << u"s"_s << u"refused the login"_s;
    // With a password offered and no TLS, the send must stop rather than log in unencrypted.
    QTest::newRow("no TLS offered, with a password") << u"plain"_s << QString() << Sender << Password << Recipient
                                                     << u"s"_s << u"never sent over an unencrypted"_s;
    QTest::newRow("untrusted certificate") << u"stranger"_s << QString() << Sender << Password << Recipient << u"s"_s
                                           << u"certificate"_s;
    // Port 1 on loopback is expected to have no listener. The reason is matched on onnect so that
    // either capitalisation passes.
    QTest::newRow("unreachable host") << QString() << u"127.0.0.1:1"_s << Sender << Password << Recipient << u"s"_s
                                      << u"onnect"_s;
    QTest::newRow("not a host") << QString() << u"smtp://127.0.0.1"_s << Sender << Password << Recipient << u"s"_s
                                << u"is not an SMTP host"_s;
    QTest::newRow("empty host") << QString() << QString() << Sender << Password << Recipient << u"s"_s
                                << u"is not an SMTP host"_s;
    // These three rows put a line break into a header field or a command. They must end with
    // nothing sent, and the server's mail count must not move.
    QTest::newRow("header in the subject") << u"starttls"_s << QString() << Sender << Password << Recipient
                                           << u"s\r\nBcc: evil@example.com"_s << u"nothing was sent"_s;
    QTest::newRow("second recipient") << u"starttls"_s << QString() << Sender << Password
                                      << Recipient + u"\r\nRCPT TO:<evil@example.com>"_s << u"s"_s
                                      << u"nothing was sent"_s;
    QTest::newRow("header in the sender") << u"starttls"_s << QString() << Sender + u"\nBcc: evil@example.com"_s
                                          << Password << Recipient << u"s"_s << u"nothing was sent"_s;
    // The test server refuses this mailbox, and its own reply is expected word for word in the
    // reason.
    QTest::newRow("recipient refused") << u"starttls"_s << QString() << Sender << Password << u"nobody@refused.example"_s
                                       << u"s"_s << u"server: 550 5.1.1 No such mailbox here"_s;
}

void TestMailSender::fails()
{
    QFETCH(QString, server);
    QFETCH(QString, host);
    QFETCH(QString, sender);
    QFETCH(QString, password);
    QFETCH(QString, recipient);
    QFETCH(QString, subject);
    QFETCH(QString, reason);
    // Rows with no server name use the host column as it is, with the default options that
    // optionsFor(nullptr) gives.
    TestSmtpServer *smtp = server.isEmpty() ? nullptr : this->server(server);
    const qsizetype before = smtp ? smtp->mails().size() : 0;

    const Outcome outcome = send({smtp ? smtp->host() : host, sender, password, recipient, subject, u"body"_s},
                                 optionsFor(smtp));
    QVERIFY(outcome.done);
    QVERIFY(!outcome.sent);
    QVERIFY2(outcome.reason.contains(reason), qPrintable(outcome.reason));
    // No reason may echo the password back.
    QVERIFY2(password.isEmpty() || !outcome.reason.contains(password), qPrintable(outcome.reason));
    if (smtp)
        QCOMPARE(smtp->mails().size(), before);
}

void TestMailSender::silentServerEndsBeforeTheDeadline_data()
{
    QTest::addColumn<QString>("host");
    // The hosts are known here because QTest runs initTestCase before any _data function.
    QTest::newRow("says nothing") << m_hang.host();
    QTest::newRow("greets, then says nothing") << m_greetThenSilent.host();
}

void TestMailSender::silentServerEndsBeforeTheDeadline()
{
    QFETCH(QString, host);
    // The send gets only two seconds. The reason must come from libcurl's own timeout, not from
    // the guard.
    const Outcome outcome = send({host, Sender, Password, Recipient, u"s"_s, u"b"_s},
                                 MailOptions{.deadline = QDeadlineTimer(2000)});
    QVERIFY(outcome.done);
    QVERIFY(!outcome.sent);
    // libcurl ended the send itself and said why; the guard at the deadline had nothing to do.
    QVERIFY2(outcome.reason.startsWith(u"no complete answer from 127.0.0.1"_s), qPrintable(outcome.reason));
    // One second of slack beyond the deadline. A send held up until the 40-second wait in send()
    // would fail here.
    QVERIFY2(outcome.ms < 2000 + 1000, qPrintable(QString::number(outcome.ms)));
}

void TestMailSender::takenMailIsSentWithoutAwaitingTheGoodbye()
{
    // No password, so neither TLS nor a login is needed against the plain scripted server.
    const Outcome outcome = send({m_silentGoodbye.host(), Sender, QString(), Recipient, u"s"_s, u"b"_s});
    QVERIFY(outcome.done);
    QVERIFY2(outcome.sent, qPrintable(outcome.reason));
    QCOMPARE(m_silentGoodbye.mailsTaken(), 1);
    QVERIFY(m_silentGoodbye.quitSeen());
    // Far inside the 30 seconds a send may take: the unanswered QUIT held nothing up.
    QVERIFY2(outcome.ms < 10000, qPrintable(QString::number(outcome.ms)));
}

void TestMailSender::limitsEndInOrder_data()
{
    QTest::addColumn<qint64>("remaining");
    QTest::addColumn<qint64>("curl");
    QTest::addColumn<qint64>("guard");
    // In every row, curl is the remaining time less the smaller of 2000 ms and a fifth of it,
    // rounded down. For 30000 that keeps back 2000 and gives 28000. For 2000 it keeps back 400 and
    // gives 1600. For 9 it keeps back 1 and gives 8. The guard always gets the full remaining
    // time, and negative input clamps both limits to 0, so libcurl always stops no later than the
    // guard.
    QTest::newRow("a window's send") << qint64(30000) << qint64(28000) << qint64(30000);
    QTest::newRow("the command's send") << qint64(28700) << qint64(26700) << qint64(28700);
    QTest::newRow("short: a fifth is kept back") << qint64(2000) << qint64(1600) << qint64(2000);
    QTest::newRow("a few milliseconds") << qint64(9) << qint64(8) << qint64(9);
    QTest::newRow("none left") << qint64(0) << qint64(0) << qint64(0);
    QTest::newRow("past the deadline") << qint64(-40) << qint64(0) << qint64(0);
}

void TestMailSender::limitsEndInOrder()
{
    QFETCH(qint64, remaining);
    const MailLimits limits = MailLimitsFor(remaining);
    QTEST(limits.curlMs, "curl");
    QTEST(limits.guardMs, "guard");
}

// abort() itself closes the connection, and at once: before the aborted mail is deleted (its
// destructor cancels too), and long before the worker, which also wakes once a second by itself,
// could have seen the cancel on its own.
void TestMailSender::abortStopsAtOnce()
{
    // The index of the connection this test is about to open, since the hang server keeps the
    // earlier ones.
    const qsizetype connection = m_hang.connections().size();
    // Called directly rather than through send(), so the mail can be aborted while the worker is
    // still waiting.
    PendingMail *hanging = SendMail({m_hang.host(), Sender, Password, Recipient, u"s"_s, u"b"_s});
    QSignalSpy aborted(hanging, &PendingMail::finished);
    QSignalSpy destroyed(hanging, &QObject::destroyed);
    // The worker has connected and waits for a greeting that never comes.
    QVERIFY(m_hang.waitForOpen(connection, 20000));
    hanging->abort();
    // Waited for outside the event loop: the aborted mail cannot be deleted meanwhile.
    QVERIFY(m_hang.waitForClose(connection, 10000));
    // Zero means the mail object still existed when its connection closed, so the close came from
    // abort() and not from the destructor.
    QCOMPARE(destroyed.size(), 0);
    const SmtpConnection seen = m_hang.connections().at(connection);
    // Under 500 ms from open to close is well below the worker's once-a-second wake.
    QVERIFY2(seen.closedMs - seen.openedMs < 500, qPrintable(u"open for %1 ms"_s.arg(seen.closedMs - seen.openedMs)));
    // A later send finishes while the dropped one stays silent.
    QVERIFY(send({m_startTls.host(), Sender, Password, Recipient, u"after"_s, u"b"_s}).sent);
    QTRY_COMPARE(destroyed.size(), 1);
    // An aborted mail never emits finished.
    QCOMPARE(aborted.size(), 0);
}

void TestMailSender::abortMidTextDeliversNothing()
{
    // Far more text than the connection's buffers hold: the send is stuck half way through it.
    const QString body = QString(16 * 1024 * 1024, u'x');
    PendingMail *pending = SendMail({m_stallsInData.host(), Sender, QString(), Recipient, u"s"_s, body});
    QSignalSpy finished(pending, &PendingMail::finished);
    // Waits until a full 64 KiB of the text lies unread at the server, which means the client is
    // blocked mid-text.
    QTRY_VERIFY_WITH_TIMEOUT(m_stallsInData.stalledInData(), 20000);
    pending->abort();
    // The server reads on until the connection closes: what came is no mail, for its end never did.
    m_stallsInData.resume();
    QTRY_VERIFY_WITH_TIMEOUT(m_stallsInData.closed(), 20000);
    QCOMPARE(m_stallsInData.mailsTaken(), 0);
    // Here too, abort() suppresses the finished signal.
    QCOMPARE(finished.size(), 0);
}

QTEST_GUILESS_MAIN(TestMailSender)
#include "tst_mail_sender.moc"
