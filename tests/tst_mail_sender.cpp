#include "notify/mail_sender.h"
#include "support/http_server.h"
#include "support/smtp_server.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

const QString Sender = u"alerts@example.com"_s;
const QString Recipient = u"13800000000@phone.example.cn"_s;
const QString Password = u"s3cret-密码"_s;

struct Outcome
{
    bool done = false;
    bool sent = false;
    QString reason;
};

// Sends and waits (in the test's event loop) for the one finished signal.
Outcome send(const MailMessage &message, const MailOptions &options = {})
{
    PendingMail *pending = SendMail(message, nullptr, options);
    QSignalSpy spy(pending, &PendingMail::finished);
    Outcome outcome;
    if (!spy.wait(20000))
        return outcome;
    outcome.done = spy.size() == 1;
    outcome.sent = spy.at(0).at(0).toBool();
    outcome.reason = spy.at(0).at(1).toString();
    return outcome;
}

} // namespace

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
    void hangingServerGivesUp();
    void abortStopsAtOnce();

private:
    TestSmtpServer *server(const QString &name);
    // The options a send to `smtp` needs: the implicit-TLS server listens on its own port, not 465.
    MailOptions optionsFor(const TestSmtpServer *smtp) const;

    QTemporaryDir m_dir;
    TestSmtpServer m_startTls;   // STARTTLS, login
    TestSmtpServer m_implicit;   // port-465 style, login
    TestSmtpServer m_plain;      // no TLS at all, though it offers a login
    TestSmtpServer m_stranger;   // STARTTLS with a certificate nobody trusts
    TestSmtpServer m_hang;       // takes the connection, says nothing
};

void TestMailSender::initTestCase()
{
    QVERIFY(m_dir.isValid());
    const TestCertificate trusted = MakeTestCertificate(m_dir.path(), u"trusted"_s);
    const TestCertificate stranger = MakeTestCertificate(m_dir.path(), u"stranger"_s);
    QVERIFY(!trusted.certificate.isNull() && !stranger.certificate.isNull());
    qputenv("SSL_CERT_FILE", trusted.certificateFile.toLocal8Bit());
    const QString trustedKey = m_dir.filePath(u"trusted.key"_s);
    QVERIFY(m_startTls.start(TestSmtpServer::Mode::StartTls, trusted.certificateFile, trustedKey, Sender, Password));
    QVERIFY(m_implicit.start(TestSmtpServer::Mode::ImplicitTls, trusted.certificateFile, trustedKey, Sender, Password));
    QVERIFY(m_plain.start(TestSmtpServer::Mode::Plain, {}, {}, Sender, Password));
    QVERIFY(m_stranger.start(TestSmtpServer::Mode::StartTls, stranger.certificateFile,
                             m_dir.filePath(u"stranger.key"_s), Sender, Password));
    QVERIFY(m_hang.start(TestSmtpServer::Mode::Hang));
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
    QTest::newRow("a dot line cannot end the mail") << u"starttls"_s << Password << u"dots"_s
                                                    << u"first\r\n.\r\nafter the dot\n.\nQUIT\r\n."_s << u"gb2312"_s << true;
    QTest::newRow("long subject, folded") << u"implicit"_s << Password << QString(u"价格上调了"_s).repeated(20)
                                          << u"x"_s << u"gb2312"_s << true;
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
    const qsizetype before = smtp->mails().size();

    const Outcome outcome = send({smtp->host(), Sender, password, Recipient, subject, body}, optionsFor(smtp));
    QVERIFY(outcome.done);
    QVERIFY2(outcome.sent, qPrintable(outcome.reason));
    QCOMPARE(outcome.reason, QString());

    QTRY_COMPARE(smtp->mails().size(), before + 1);
    const ReceivedMail mail = smtp->mails().constLast();
    QCOMPARE(mail.from, Sender);
    QCOMPARE(mail.rcpt, QStringList{Recipient});
    QCOMPARE(mail.login, password.isEmpty() ? QString() : Sender);
    QTEST(mail.tls, "tls");
    QCOMPARE(mail.subject, subject);
    QCOMPARE(mail.body, body);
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
    QTest::newRow("login name is not the whole address") << u"starttls"_s << QString() << u"alerts@example.org"_s
                                                         << Password << Recipient << u"s"_s << u"refused the login"_s;
    QTest::newRow("no TLS offered, with a password") << u"plain"_s << QString() << Sender << Password << Recipient
                                                     << u"s"_s << u"never sent over an unencrypted"_s;
    QTest::newRow("untrusted certificate") << u"stranger"_s << QString() << Sender << Password << Recipient << u"s"_s
                                           << u"certificate"_s;
    QTest::newRow("unreachable host") << QString() << u"127.0.0.1:1"_s << Sender << Password << Recipient << u"s"_s
                                      << u"onnect"_s;
    QTest::newRow("not a host") << QString() << u"smtp://127.0.0.1"_s << Sender << Password << Recipient << u"s"_s
                                << u"is not an SMTP host"_s;
    QTest::newRow("empty host") << QString() << QString() << Sender << Password << Recipient << u"s"_s
                                << u"is not an SMTP host"_s;
    QTest::newRow("header in the subject") << u"starttls"_s << QString() << Sender << Password << Recipient
                                           << u"s\r\nBcc: evil@example.com"_s << u"nothing was sent"_s;
    QTest::newRow("second recipient") << u"starttls"_s << QString() << Sender << Password
                                      << Recipient + u"\r\nRCPT TO:<evil@example.com>"_s << u"s"_s
                                      << u"nothing was sent"_s;
    QTest::newRow("header in the sender") << u"starttls"_s << QString() << Sender + u"\nBcc: evil@example.com"_s
                                          << Password << Recipient << u"s"_s << u"nothing was sent"_s;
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
    TestSmtpServer *smtp = server.isEmpty() ? nullptr : this->server(server);
    const qsizetype before = smtp ? smtp->mails().size() : 0;

    const Outcome outcome = send({smtp ? smtp->host() : host, sender, password, recipient, subject, u"body"_s},
                                 optionsFor(smtp));
    QVERIFY(outcome.done);
    QVERIFY(!outcome.sent);
    QVERIFY2(outcome.reason.contains(reason), qPrintable(outcome.reason));
    QVERIFY2(password.isEmpty() || !outcome.reason.contains(password), qPrintable(outcome.reason));
    if (smtp)
        QCOMPARE(smtp->mails().size(), before);
}

void TestMailSender::hangingServerGivesUp()
{
    const Outcome outcome = send({m_hang.host(), Sender, Password, Recipient, u"s"_s, u"b"_s}, MailOptions{300});
    QVERIFY(outcome.done);
    QVERIFY(!outcome.sent);
    QVERIFY2(outcome.reason.contains(u"0.3 seconds"_s), qPrintable(outcome.reason));
}

void TestMailSender::abortStopsAtOnce()
{
    PendingMail *hanging = SendMail({m_hang.host(), Sender, Password, Recipient, u"s"_s, u"b"_s});
    QSignalSpy aborted(hanging, &PendingMail::finished);
    QSignalSpy destroyed(hanging, &QObject::destroyed);
    hanging->abort();
    // A later send finishes while the dropped one stays silent.
    QVERIFY(send({m_startTls.host(), Sender, Password, Recipient, u"after"_s, u"b"_s}).sent);
    QTRY_COMPARE(destroyed.size(), 1);
    QCOMPARE(aborted.size(), 0);
}

QTEST_GUILESS_MAIN(TestMailSender)
#include "tst_mail_sender.moc"
