/*
 * Runs tervane's mail command as a child process against an in-process SMTP server in STARTTLS
 * mode, then checks the exit status, stderr and whether a mail reached the server. initTestCase
 * makes a test certificate, points the child at it through SSL_CERT_FILE and writes the password
 * and body files that the rows name. mail fills {host} and {dir} into both the arguments and the
 * expected messages. The rows show status 0 for a sent mail, 1 when sending fails, and 2 when
 * arguments or files are refused before anything is sent. bodyThroughAPipe gives the body on
 * standard input.
 */
#include "support/checked.h"
#include "support/file_bytes.h"
#include "support/http_server.h"
#include "support/smtp_server.h"

#include <QDir>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

class TestCliMail : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void mail_data();
    void mail();
    void bodyThroughAPipe();

private:
    // Declared before m_server, so it is destroyed after the server that uses its certificate
    // files.
    QTemporaryDir m_dir;
    // Started once and shared by every row, so each row compares the mail count with the count
    // before its run.
    TestSmtpServer m_server;
};

void TestCliMail::initTestCase()
{
    QVERIFY(m_dir.isValid());
    const TestCertificate ca = MakeTestCertificate(m_dir.path(), u"ca"_s);
    QVERIFY(!ca.certificate.isNull());
    qputenv("SSL_CERT_FILE", ca.certificateFile.toLocal8Bit()); // the child inherits it
    // The server is given the login and password that the rows' good arguments must match.
    QVERIFY(m_server.start(TestSmtpServer::Mode::StartTls, ca.certificateFile, m_dir.filePath(u"ca.key"_s),
                           u"me@example.com"_s, u"pw 密"_s));
    // pw-lf and pw-crlf differ only in their line end. Both rows expect the mail to arrive, so the
    // line end is not taken as part of the password.
    writeBytes(m_dir.filePath(u"pw-lf"_s), "pw \xe5\xaf\x86\n");
    writeBytes(m_dir.filePath(u"pw-crlf"_s), "pw \xe5\xaf\x86\r\n");
    // Holds another password. Its row expects an SMTP 535 refusal and status 1.
    writeBytes(m_dir.filePath(u"pw-wrong"_s), "pw\n");
    // The body has a line holding only a dot, and the received body must keep that line.
    writeBytes(m_dir.filePath(u"body"_s), "第一行\n.\n价格€\n");
    // The most a body or password file may hold, and one byte more.
    writeBytes(m_dir.filePath(u"16MiB"_s), QByteArray(16 * 1024 * 1024, 'a'));
    writeBytes(m_dir.filePath(u"16MiB+1"_s), QByteArray(16 * 1024 * 1024 + 1, 'a'));
    // A folder to pass where a file is expected.
    QVERIFY(QDir(m_dir.path()).mkdir(u"folder"_s));
}

void TestCliMail::mail_data()
{
    QTest::addColumn<QStringList>("args"); // "{host}" and "{dir}" are filled in
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("err"); // a part of stderr; empty: stderr stays empty
    QTest::addColumn<bool>("arrives");

    // with() indexes into this list: 1 is the host, 5 the password file, 9 the subject and 11 the
    // body file.
    const QStringList good{u"--host"_s, u"{host}"_s, u"--from"_s, u"me@example.com"_s, u"--password-file"_s,
                           u"{dir}/pw-lf"_s, u"--to"_s, u"you@example.org"_s, u"--subject"_s, u"Tervane提醒你"_s,
                           u"--body-file"_s, u"{dir}/body"_s};
    // Returns a copy of good with the argument at index replaced by value.
    auto with = [&good](int index, const QString &value) {
        QStringList args = good;
        args[index] = value;
        return args;
    };
    QTest::newRow("sent") << good << 0 << QString() << true;
    QTest::newRow("password file with CR LF") << with(5, u"{dir}/pw-crlf"_s) << 0 << QString() << true;
    // mid(2) drops --host and its value, which come back at the end in --host=VALUE form, so the
    // option's position does not matter.
    QTest::newRow("name=value form") << (good.mid(2) + QStringList{u"--host={host}"_s}) << 0 << QString() << true;
    QTest::newRow("refused login") << with(5, u"{dir}/pw-wrong"_s) << 1 << u"535"_s << false;
    // A closed port: the send is tried and fails with status 1.
    QTest::newRow("unreachable") << with(1, u"127.0.0.1:1"_s) << 1 << u"the mail was not sent"_s << false;
    // A CR LF in the subject would start another header. The row expects status 1 and no mail.
    QTest::newRow("header injection") << with(9, u"s\r\nBcc: x@example.com"_s) << 1 << u"nothing was sent"_s << false;
    QTest::newRow("missing password file") << with(5, u"{dir}/none"_s) << 2
                                           << u"cannot read the password file '{dir}/none': No such file"_s << false;
    QTest::newRow("missing body file") << with(11, u"{dir}/none"_s) << 2
                                       << u"cannot read the body file '{dir}/none': No such file"_s << false;
    QTest::newRow("body file is a folder") << with(11, u"{dir}/folder"_s) << 2
                                           << u"cannot read the body file '{dir}/folder': "_s << false;
    // One byte over the limit is refused before sending, with status 2.
    QTest::newRow("body over 16 MiB") << with(11, u"{dir}/16MiB+1"_s) << 2
                                      << u"cannot read the body file '{dir}/16MiB+1': it is larger than 16 MiB; "
                                         "nothing was sent\n"_s
                                      << false;
    QTest::newRow("password over 16 MiB") << with(5, u"{dir}/16MiB+1"_s) << 2
                                          << u"cannot read the password file '{dir}/16MiB+1': it is larger than 16 "
                                             "MiB"_s
                                          << false;
    // A body of 16 MiB is taken: the send is tried (and fails, towards a closed port).
    QStringList whole = with(11, u"{dir}/16MiB"_s);
    // With a closed port the send fails after the file has been read. Status 1 rather than 2 shows
    // that the 16 MiB body passed the size check.
    whole[1] = u"127.0.0.1:1"_s;
    QTest::newRow("body of 16 MiB") << whole << 1 << u"the mail was not sent"_s << false;
    QTest::newRow("no host") << good.mid(2) << 2 << u"--host is missing"_s << false;
    // A port outside 1 to 65535 gives status 2, and the usage text follows the message.
    QTest::newRow("port out of range") << with(1, u"127.0.0.1:99999"_s) << 2
                                       << u"tervane mail: --host takes HOST or HOST:PORT with a port from 1 to 65535, "
                                          "not '127.0.0.1:99999'\nUsage: tervane mail"_s
                                       << false;
    QTest::newRow("port zero") << with(1, u"127.0.0.1:0"_s) << 2 << u"--host takes HOST or HOST:PORT"_s << false;
    QTest::newRow("port no number") << with(1, u"127.0.0.1:abc"_s) << 2 << u"not '127.0.0.1:abc'"_s << false;
    QTest::newRow("no host before the port") << with(1, u":25"_s) << 2 << u"--host takes"_s << false;
    QTest::newRow("unknown option") << (good + QStringList{u"--cc"_s, u"x"_s}) << 2 << u"unknown option '--cc'"_s
                                    << false;
    // --host is the last argument, with nothing after it.
    QTest::newRow("value missing") << (good.mid(2) + QStringList{u"--host"_s}) << 2 << u"--host needs a value"_s
                                   << false;
}

void TestCliMail::mail()
{
    QFETCH(QStringList, args);
    QFETCH(int, status);
    QFETCH(QString, err);
    QFETCH(bool, arrives);
    // Filled in every argument, including --host=VALUE forms and file paths.
    for (QString &arg : args) {
        arg.replace(u"{host}"_s, m_server.host());
        arg.replace(u"{dir}"_s, m_dir.path());
    }
    // The expected messages quote file paths, so {dir} is filled in there too.
    err.replace(u"{dir}"_s, m_dir.path());
    // Counted before the run, because the server keeps the mails of earlier rows.
    const qsizetype before = m_server.mails().size();
    QProcess process;
    QSignalSpy finished(&process, &QProcess::finished);
    process.start(QString::fromUtf8(TERVANE_BINARY), QStringList{u"mail"_s} + args);
    VERIFY_STARTED(process);
    QVERIFY(finished.wait(40000));
    const QString stderrText = QString::fromUtf8(process.readAllStandardError());
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    // An empty err demands an empty stderr; otherwise a substring must appear.
    QVERIFY2(err.isEmpty() ? stderrText.isEmpty() : stderrText.contains(err), qPrintable(stderrText));
    QCOMPARE(process.exitCode(), status);
    // mail writes nothing to stdout in any row.
    QCOMPARE(process.readAllStandardOutput(), QByteArray());
    if (arrives) {
        // QTRY_COMPARE keeps the event loop running until the server holds the new mail, which can
        // come after the child has already exited.
        QTRY_COMPARE(m_server.mails().size(), before + 1);
        const ReceivedMail mail = m_server.mails().constLast();
        QCOMPARE(mail.login, u"me@example.com"_s);
        QCOMPARE(mail.rcpt, QStringList{u"you@example.org"_s});
        QCOMPARE(mail.subject, u"Tervane提醒你"_s);
        // The body arrives exactly as it is in the file, including the line holding only a dot.
        QCOMPARE(mail.body, u"第一行\n.\n价格€\n"_s);
    } else {
        // A failed row must leave the server's mail count unchanged.
        QCOMPARE(m_server.mails().size(), before);
    }
}

// A body file that is a pipe (/dev/stdin, or a shell's <(...)) is read to its end, past what one
// read of the pipe gives.
void TestCliMail::bodyThroughAPipe()
{
    // Adds numbered lines until the body holds at least 300000 UTF-16 code units.
    QString body;
    for (int line = 0; body.size() < 300000; ++line)
        body += u"第%1行\n"_s.arg(line);
    const qsizetype before = m_server.mails().size();
    QProcess process;
    QSignalSpy finished(&process, &QProcess::finished);
    process.start(QString::fromUtf8(TERVANE_BINARY),
                  {u"mail"_s, u"--host"_s, m_server.host(), u"--from"_s, u"me@example.com"_s, u"--password-file"_s,
                   m_dir.filePath(u"pw-lf"_s), u"--to"_s, u"you@example.org"_s, u"--subject"_s, u"s"_s,
                   u"--body-file"_s, u"/dev/stdin"_s});
    VERIFY_STARTED(process);
    // Writes the whole body to the child's stdin and then closes it, so the program reaches the
    // end of the pipe.
    process.write(body.toUtf8());
    process.closeWriteChannel();
    QVERIFY(finished.wait(40000));
    QCOMPARE(QString::fromUtf8(process.readAllStandardError()), QString());
    QCOMPARE(process.exitCode(), 0);
    QTRY_COMPARE(m_server.mails().size(), before + 1);
    // The received body must equal everything that was written, not just the first part.
    QCOMPARE(m_server.mails().constLast().body, body);
}

QTEST_GUILESS_MAIN(TestCliMail)
#include "tst_cli_mail.moc"
