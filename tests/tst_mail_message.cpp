/*
 * Table-driven Qt tests for the mail-building helpers: host parsing, refusing header fields that
 * hold line breaks or NUL, the GB2312 fit test, encoded-word header folding, whole-message
 * composition and Message-ID generation. Each test slot pairs with a _data slot whose columns
 * QFETCH and QTEST read by name, so a column renamed in one must be renamed in the other. The
 * composed message is compared byte for byte against fixed expectations, so any change to header
 * order, line endings or body encoding in ComposeMail shows up in wholeMail.
 */
#include "notify/mail_message.h"

#include <QStringDecoder>
#include <QTest>
#include <QTimeZone>

using namespace Qt::StringLiterals;

class TestMailMessage : public QObject
{
    Q_OBJECT
private slots:
    void parseHost_data();
    void parseHost();
    void refusal_data();
    void refusal();
    void gb2312_data();
    void gb2312();
    void headerWords_data();
    void headerWords();
    void wholeMail_data();
    void wholeMail();
    void messageId_data();
    void messageId();
};

// A bare name is expected to get port 25. Anything carrying a path, credentials, a scheme, a blank
// or a line break must be rejected, and so must ports outside 1 to 65535. parseHost never reads
// the host and port columns of a row whose valid is false.
void TestMailMessage::parseHost_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");

    QTest::newRow("name alone: port 25") << u"smtp.example.com"_s << true << u"smtp.example.com"_s << 25;
    QTest::newRow("465: implicit TLS") << u"smtp.example.com:465"_s << true << u"smtp.example.com"_s << 465;
    QTest::newRow("587: STARTTLS") << u"smtp.example.com:587"_s << true << u"smtp.example.com"_s << 587;
    QTest::newRow("IPv4 and port") << u"127.0.0.1:2525"_s << true << u"127.0.0.1"_s << 2525;
    // The brackets are stripped: only the address itself is expected back as the host.
    QTest::newRow("IPv6 in brackets") << u"[::1]:465"_s << true << u"::1"_s << 465;
    QTest::newRow("empty") << QString() << false << QString() << 0;
    QTest::newRow("port 0") << u"host:0"_s << false << QString() << 0;
    QTest::newRow("port too large") << u"host:65536"_s << false << QString() << 0;
    QTest::newRow("no port after colon") << u"host:"_s << false << QString() << 0;
    QTest::newRow("a path") << u"host/evil"_s << false << QString() << 0;
    QTest::newRow("credentials") << u"user@host"_s << false << QString() << 0;
    QTest::newRow("a scheme") << u"smtp://host"_s << false << QString() << 0;
    QTest::newRow("blank inside") << u"smtp host"_s << false << QString() << 0;
    QTest::newRow("line break") << u"host\r\nx"_s << false << QString() << 0;
}

void TestMailMessage::parseHost()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    // ParseMailHost reports a rejected text as an empty optional, not as an error string.
    const std::optional<MailServer> server = ParseMailHost(text);
    QCOMPARE(server.has_value(), valid);
    // For rejected input only validity is checked; dereferencing the empty optional below would be
    // undefined.
    if (!valid)
        return;
    QTEST(server->host, "host");
    QTEST(server->port, "port");
}

void TestMailMessage::refusal_data()
{
    QTest::addColumn<QString>("sender");
    QTest::addColumn<QString>("recipient");
    QTest::addColumn<QString>("subject");
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("refusal"); // a part of the reason; empty: the mail may go

    const QString ok = u"a@example.com"_s;
    QTest::newRow("plain") << ok << ok << u"Tervane提醒你"_s << u"x"_s << QString();
    // Line breaks are refused only in the fields that end up in headers or SMTP commands. The body
    // may hold them, even a lone dot line and text that looks like a header.
    QTest::newRow("line breaks in the body are fine") << ok << ok << u"s"_s << u"a\r\nBcc: b@c\n.\n"_s << QString();
    QTest::newRow("CR LF in the subject") << ok << ok << u"s\r\nBcc: evil@example.com"_s << u"x"_s << u"subject"_s;
    QTest::newRow("LF alone in the subject") << ok << ok << u"s\nBcc: evil@example.com"_s << u"x"_s << u"subject"_s;
    QTest::newRow("CR alone in the subject") << ok << ok << u"s\rX: y"_s << u"x"_s << u"subject"_s;
    QTest::newRow("a second recipient") << ok << u"a@example.com\r\nRCPT TO:<evil@example.com>"_s << u"s"_s << u"x"_s
                                        << u"recipient"_s;
    QTest::newRow("a header in the sender") << u"a@example.com\nBcc: evil@example.com"_s << ok << u"s"_s << u"x"_s
                                            << u"sender"_s;
    // The u""_s literal keeps the embedded NUL, so the string really holds U+0000 between its two
    // parts.
    QTest::newRow("NUL in the recipient") << ok << u"a@example.com\0b"_s << u"s"_s << u"x"_s << u"recipient"_s;
}

void TestMailMessage::refusal()
{
    QFETCH(QString, sender);
    QFETCH(QString, recipient);
    QFETCH(QString, subject);
    QFETCH(QString, body);
    QFETCH(QString, refusal);
    // The MailMessage fields are host, sender, password, recipient, subject and body, in that
    // order.
    const QString reason = MailRefusal({u"host"_s, sender, u"pw"_s, recipient, subject, body});
    // An empty expectation means no refusal. Otherwise the reason must name the offending field.
    // contains() with an empty string is always true, so the second check only bites on refused
    // rows.
    QCOMPARE(reason.isEmpty(), refusal.isEmpty());
    QVERIFY2(reason.contains(refusal), qPrintable(reason));
}

void TestMailMessage::gb2312_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("fits");

    QTest::newRow("ASCII") << u"Hello, world.\r\n"_s << true;
    QTest::newRow("empty") << QString() << true;
    QTest::newRow("common Chinese and full-width punctuation") << u"注意:你所监控的网页中出现关键词！"_s << true;
    QTest::newRow("pinyin letter") << u"é"_s << true;
    QTest::newRow("last hanzi of level 2") << u"齄"_s << true;
    QTest::newRow("GBK-only hanzi") << u"镕"_s << false;
    QTest::newRow("traditional form") << u"價"_s << false;
    QTest::newRow("euro sign") << u"€"_s << false;
    QTest::newRow("emoji") << u"😀"_s << false;
    // U+E000 starts the Unicode private use area.
    QTest::newRow("private use") << QString(QChar(0xE000)) << false;
    QTest::newRow("middle dot (read two ways)") << u"·"_s << false;
    QTest::newRow("em dash (read two ways)") << u"—"_s << false;
    QTest::newRow("vertical form (GBK only)") << QString(QChar(0xFE35)) << false;
    QTest::newRow("small roman numeral (GBK only)") << QString(QChar(0x2170)) << false;
}

void TestMailMessage::gb2312()
{
    QFETCH(QString, text);
    QTEST(FitsGb2312(text), "fits");
}

void TestMailMessage::headerWords_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("charset");

    // A single character outside GB2312 switches the whole text to UTF-8, so every word of one
    // header uses the same charset.
    QTest::newRow("short Chinese") << u"Tervane提醒你"_s << QByteArray("GB2312");
    QTest::newRow("long Chinese") << QString(u"价格上调"_s).repeated(30) << QByteArray("GB2312");
    QTest::newRow("long, outside GB2312") << QString(u"价€😀"_s).repeated(25) << QByteArray("UTF-8");
    QTest::newRow("empty") << QString() << QByteArray("GB2312");
}

void TestMailMessage::headerWords()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, charset);
    // EncodeHeaderText returns one or more encoded words joined by CRLF and a space, which is
    // header folding. The loop undoes that folding and checks each word on its own.
    const QByteArray encoded = EncodeHeaderText(text);
    const QByteArray head = "=?" + charset + "?B?";
    QString decoded;
    const QList<QByteArray> words = encoded.split('\n');
    for (qsizetype i = 0; i < words.size(); ++i) {
        QByteArray word = words.at(i);
        // Splitting on LF leaves a CR at the end of every word but the last.
        if (i + 1 < words.size()) {
            QVERIFY(word.endsWith('\r'));
            word.chop(1);
        }
        if (i > 0) {
            QVERIFY(word.startsWith(' ')); // a folded continuation line
            word.remove(0, 1);
        }
        // 75 bytes is the RFC 2047 limit for one encoded word, with its charset and delimiters
        // included.
        QVERIFY2(word.size() <= 75, word.constData());
        QVERIFY2(word.startsWith(head) && word.endsWith("?="), word.constData());
        // Every word decodes on its own: no character is split between two words.
        QStringDecoder wordDecoder(charset == "UTF-8" ? "UTF-8" : "GB2312");
        // The base64 payload lies between the =?charset?B? head and the closing ?=, hence the size
        // less the head and the two final bytes.
        decoded += wordDecoder.decode(QByteArray::fromBase64(word.mid(head.size(), word.size() - head.size() - 2)));
        QVERIFY(!wordDecoder.hasError());
    }
    // Joined together, the decoded words must give back the input exactly, so nothing may be lost
    // or repeated at a fold.
    QCOMPARE(decoded, text);
}

void TestMailMessage::wholeMail_data()
{
    QTest::addColumn<QString>("subject");
    QTest::addColumn<QString>("body");
    QTest::addColumn<QByteArray>("expected");

    // head, middle and tail are the fixed header lines around Subject and Content-Type, the only
    // lines that vary by row. Together they pin the exact header order.
    const QByteArray head = "Date: Sun, 13 Dec 2026 04:09:17 +0800\r\n"
                            "From: me@example.com\r\n"
                            "To: you@example.org\r\n";
    const QByteArray middle = "Message-ID: <abc@example.com>\r\n"
                              "MIME-Version: 1.0\r\n";
    const QByteArray tail = "Content-Transfer-Encoding: base64\r\n"
                            "X-Priority: 1\r\n"
                            "\r\n";
    // Base64 has no dot in its alphabet, so no encoded body line can be a lone dot. The dot line
    // in this row therefore leaves the expected layout unchanged.
    QTest::newRow("ASCII with a dot line") << u"Hi"_s << u"a\r\n.\r\nb"_s
                                           << head + "Subject: =?GB2312?B?SGk=?=\r\n" + middle
            + "Content-Type: text/plain; charset=GB2312\r\n" + tail + "YQ0KLg0KYg==\r\n";
    QTest::newRow("GB2312") << u"注意"_s << u"价格上调"_s
                            << head + "Subject: =?GB2312?B?16LS4g==?=\r\n" + middle
            + "Content-Type: text/plain; charset=GB2312\r\n" + tail + "vNu48cnPtfc=\r\n";
    QTest::newRow("outside GB2312") << u"€"_s << u"价格€"_s
                                    << head + "Subject: =?UTF-8?B?4oKs?=\r\n" + middle
            + "Content-Type: text/plain; charset=UTF-8\r\n" + tail + "5Lu35qC84oKs\r\n";
    // An empty body gives no base64 line at all. The message ends with the blank line that closes
    // the headers.
    QTest::newRow("empty body") << u"s"_s << QString()
                                << head + "Subject: =?GB2312?B?cw==?=\r\n" + middle
            + "Content-Type: text/plain; charset=GB2312\r\n" + tail;
}

void TestMailMessage::wholeMail()
{
    QFETCH(QString, subject);
    QFETCH(QString, body);
    // A fixed time with a fixed +08:00 offset, plus the fixed id passed below, makes the output
    // repeatable byte for byte.
    const QDateTime date(QDate(2026, 12, 13), QTime(4, 9, 17), QTimeZone(8 * 3600));
    const MailMessage message{u"host"_s, u"me@example.com"_s, u"secret"_s, u"you@example.org"_s, subject, body};
    const QByteArray mail = ComposeMail(message, date, "abc@example.com");
    QTEST(mail, "expected");
    // The password travels inside MailMessage but must never appear in the composed text.
    QVERIFY(!mail.contains("secret"));
}

void TestMailMessage::messageId_data()
{
    QTest::addColumn<QString>("sender");
    QTest::addColumn<QByteArray>("domain");

    QTest::newRow("the sender's domain") << u"me@mail.example.com"_s << QByteArray("@mail.example.com");
    // A sender with no domain, or one holding a blank or an angle bracket, falls back to a fixed
    // domain instead.
    QTest::newRow("no domain") << u"me"_s << QByteArray("@tervane.invalid");
    QTest::newRow("odd domain") << u"me@exa mple>"_s << QByteArray("@tervane.invalid");
}

void TestMailMessage::messageId()
{
    QFETCH(QString, sender);
    QFETCH(QByteArray, domain);
    const QByteArray first = NewMessageId(sender);
    const QByteArray second = NewMessageId(sender);
    QVERIFY2(first.endsWith(domain), first.constData());
    // The part before the domain is expected to be exactly 32 bytes whatever the sender. The
    // domain column includes its @.
    QCOMPARE(first.size(), 32 + domain.size());
    // Two calls for the same sender must not give the same id.
    QVERIFY(first != second);
}

// Runs every private slot under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestMailMessage)
#include "tst_mail_message.moc"
