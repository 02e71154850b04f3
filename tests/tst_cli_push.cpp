// `tervane push` with the real binary: one message through every channel of the folder's
// tervane.ini, to an HTTPS server on 127.0.0.1 answering as the services do; the exit status and
// what it says, and never a secret on stdout or stderr.
#include "support/checked.h"
#include "support/file_bytes.h"
#include "support/http_server.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

const QStringList Secrets{u"tk_Push0Secret"_s, u"dt0access0token"_s, u"SECa1b2c3d4e5f6"_s, u"hook0token"_s};

struct Run
{
    int status = -1;
    QString out;
    QString err;
};

} // namespace

class TestCliPush : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void push_data();
    void push();
    void wrongArguments_data();
    void wrongArguments();
    void bodyUpToOneMiB_data();
    void bodyUpToOneMiB();
    void bodyRefused_data();
    void bodyRefused();
    void slowPipeIsReadToTheEnd();

private:
    // Runs `tervane push ARGS` into `result`; the server answers from this event loop. Call it
    // through CHECKED.
    void run(Run &result, const QStringList &args, const QByteArray &input = QByteArray());
    void writeIni(const QByteArray &text);

    QTemporaryDir m_dir;
    TestCertificate m_certificate;
    std::unique_ptr<TestHttpServer> m_server;
    QString m_folder;
};

void TestCliPush::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_certificate = MakeTestCertificate(m_dir.path(), u"push"_s);
    QVERIFY(!m_certificate.certificate.isNull());
    qputenv("SSL_CERT_FILE", m_certificate.certificateFile.toLocal8Bit()); // the child inherits it
    m_folder = m_dir.filePath(u"folder"_s);
    QVERIFY(QDir().mkpath(m_folder));
    writeBytes(m_dir.filePath(u"hits"_s), "1\t价格 \thttps://shop.example/a\n  价格: 今日价格上调\n");
}

void TestCliPush::init()
{
    m_server = std::make_unique<TestHttpServer>();
    QVERIFY(m_server->listenTls(m_certificate.certificate, m_certificate.key));
    m_server->route("/ntfy/cron", TestResponse::json(R"({"id":"c1","event":"message"})"));
    m_server->route("/robot/send", TestResponse::json(R"({"errcode":0,"errmsg":"ok"})"));
    m_server->route("/hook", TestResponse::json("", 204));
    writeIni("[ntfy]\nserver=" + m_server->url(u"/ntfy"_s).toUtf8() + "\ntopic=cron\ntoken=tk_Push0Secret\n"
             "[dingtalk]\nwebhook=" + m_server->url(u"/robot/send?access_token=dt0access0token"_s).toUtf8()
             + "\nsecret=SECa1b2c3d4e5f6\n[webhook]\nurl=" + m_server->url(u"/hook?t=hook0token"_s).toUtf8() + "\n");
}

void TestCliPush::writeIni(const QByteArray &text)
{
    writeBytes(QDir(m_folder).filePath(u"tervane.ini"_s), text);
}

void TestCliPush::run(Run &result, const QStringList &args, const QByteArray &input)
{
    QProcess process;
    QSignalSpy finished(&process, &QProcess::finished);
    process.start(QString::fromUtf8(TERVANE_BINARY), QStringList{u"push"_s} + args);
    VERIFY_STARTED(process);
    process.write(input); // through a pipe, in the pieces the pipe takes
    process.closeWriteChannel();
    QVERIFY(finished.wait(60000));
    result.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
    result.out = QString::fromUtf8(process.readAllStandardOutput());
    result.err = QString::fromUtf8(process.readAllStandardError());
}

void TestCliPush::push_data()
{
    QTest::addColumn<QByteArray>("hookPath"); // where the webhook's answer is set
    QTest::addColumn<TestResponse>("hookAnswer");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("err");

    QTest::newRow("every channel takes it")
        << QByteArray("/hook") << TestResponse::json("", 204) << 0
        << u"ntfy: 服务已接收（HTTP 200）\n钉钉: 服务已接收（HTTP 200）\nWebhook: 服务已接收（HTTP 204）\n"_s << QString();
    QTest::newRow("one refuses: the others still go, the reason on stderr")
        << QByteArray("/hook") << TestResponse::json(R"({"error":"bad token hook0token"})", 403) << 1
        << u"ntfy: 服务已接收（HTTP 200）\n钉钉: 服务已接收（HTTP 200）\n"_s
        << u"tervane push: Webhook: 服务拒绝了消息：HTTP 403\n"_s;
    QTest::newRow("DingTalk's own code refuses")
        << QByteArray("/robot/send") << TestResponse::json(R"({"errcode":310000,"errmsg":"sign not match"})") << 1
        << u"ntfy: 服务已接收（HTTP 200）\nWebhook: 服务已接收（HTTP 204）\n"_s
        << u"tervane push: 钉钉: 服务拒绝了消息（HTTP 200，错误码 310000）：sign not match\n"_s;
}

void TestCliPush::push()
{
    QFETCH(QByteArray, hookPath);
    QFETCH(TestResponse, hookAnswer);
    QFETCH(int, status);
    QFETCH(QString, out);
    QFETCH(QString, err);
    m_server->route(hookPath, hookAnswer);
    Run result;
    // Options in any order, with "=" or without.
    CHECKED(run(result, {u"--title=Tervane 命中"_s, u"--body-file"_s, m_dir.filePath(u"hits"_s), u"--data-dir"_s, m_folder}));
    QCOMPARE(result.out, out);
    QCOMPARE(result.err, err);
    QCOMPARE(result.status, status);
    // One request to each channel, the body file as the message.
    QCOMPARE(m_server->requests().size(), 3);
    for (const TestRequest &request : m_server->requests()) {
        if (request.target == "/ntfy/cron") {
            QCOMPARE(QString::fromUtf8(request.body), u"1\t价格 \thttps://shop.example/a\n  价格: 今日价格上调\n"_s);
            QCOMPARE(request.headers.value("title"), "=?UTF-8?B?" + u"Tervane 命中"_s.toUtf8().toBase64() + "?=");
        }
    }
    for (const QString &secret : Secrets) {
        QVERIFY(!result.out.contains(secret));
        QVERIFY(!result.err.contains(secret));
    }
}

void TestCliPush::wrongArguments_data()
{
    QTest::addColumn<QStringList>("args"); // "{dir}" the folder, "{hits}" the body file
    QTest::addColumn<QByteArray>("ini");   // tervane.ini, "-" for none at all; empty: the channels of init()
    QTest::addColumn<QString>("err");      // how stderr begins

    QTest::newRow("no title") << QStringList{u"--data-dir"_s, u"{dir}"_s, u"--body-file"_s, u"{hits}"_s} << QByteArray()
                              << u"tervane push: --title is missing\n"_s;
    QTest::newRow("unknown argument")
        << QStringList{u"--data-dir"_s, u"{dir}"_s, u"--title"_s, u"t"_s, u"--body-file"_s, u"{hits}"_s, u"--loud"_s}
        << QByteArray() << u"tervane push: unknown option '--loud'\n"_s;
    QTest::newRow("a value missing") << QStringList{u"--data-dir"_s, u"{dir}"_s, u"--body-file"_s, u"{hits}"_s, u"--title"_s}
                                     << QByteArray() << u"tervane push: --title needs a value\n"_s;
    QTest::newRow("an option given twice")
        << QStringList{u"--title=a"_s, u"--data-dir"_s, u"{dir}"_s, u"--title"_s, u"b"_s, u"--body-file"_s, u"{hits}"_s}
        << QByteArray() << u"tervane push: --title is given twice\n"_s;
    QTest::newRow("no tervane.ini")
        << QStringList{u"--data-dir"_s, u"{dir}"_s, u"--title"_s, u"t"_s, u"--body-file"_s, u"{hits}"_s} << QByteArray("-")
        << u"tervane push: no tervane.ini in {dir}:"_s;
    QTest::newRow("no channel set up")
        << QStringList{u"--data-dir"_s, u"{dir}"_s, u"--title"_s, u"t"_s, u"--body-file"_s, u"{hits}"_s}
        << QByteArray("[ntfy]\nserver=https://ntfy.sh\ntopic=\n") << u"tervane push: no channel is set up in {dir}/tervane.ini\n"_s;
}

void TestCliPush::wrongArguments()
{
    QFETCH(QStringList, args);
    QFETCH(QByteArray, ini);
    QFETCH(QString, err);
    for (QString &arg : args)
        arg.replace(u"{dir}"_s, m_folder).replace(u"{hits}"_s, m_dir.filePath(u"hits"_s));
    err.replace(u"{dir}"_s, m_folder);
    if (ini == "-")
        QVERIFY(QFile::remove(QDir(m_folder).filePath(u"tervane.ini"_s)));
    else if (!ini.isEmpty())
        writeIni(ini);
    Run result;
    CHECKED(run(result, args));
    QCOMPARE(result.status, 2);
    QCOMPARE(result.out, QString());
    QVERIFY2(result.err.startsWith(err), qPrintable(result.err));
    QVERIFY(result.err.contains(u"Usage: tervane push [--data-dir DIR] --title TEXT --body-file FILE\n"_s));
    QCOMPARE(m_server->requests().size(), 0);
}

namespace {

// A body of `size` bytes: lines of digits, so that a piece lost anywhere shows.
QByteArray bodyOf(qsizetype size)
{
    QByteArray body;
    body.reserve(size);
    for (int line = 0; body.size() < size; ++line)
        body += QByteArray::number(line) + '\n';
    body.truncate(size);
    return body;
}

} // namespace

void TestCliPush::bodyUpToOneMiB_data()
{
    QTest::addColumn<bool>("piped"); // through standard input, else from a file
    QTest::newRow("a file of 1 MiB") << false;
    QTest::newRow("a pipe of 1 MiB") << true;
}

// The most a body may hold goes out whole (a webhook of one's own takes it uncut), also through a
// pipe, which gives it in many reads.
void TestCliPush::bodyUpToOneMiB()
{
    QFETCH(bool, piped);
    const QByteArray body = bodyOf(1024 * 1024);
    const QString file = m_dir.filePath(u"1MiB"_s);
    writeBytes(file, body);
    writeIni("[webhook]\nurl=" + m_server->url(u"/hook?t=hook0token"_s).toUtf8() + "\nbody={\"b\": \"{body}\"}\n");
    Run result;
    CHECKED(run(result, {u"--data-dir"_s, m_folder, u"--title"_s, u"t"_s, u"--body-file"_s, piped ? u"-"_s : file},
                piped ? body : QByteArray()));
    QCOMPARE(result.err, QString());
    QCOMPARE(result.status, 0);
    QCOMPARE(m_server->requests().size(), 1);
    const QJsonObject sent = QJsonDocument::fromJson(m_server->requests().constFirst().body).object();
    QCOMPARE(sent.value(u"b"_s).toString().size(), body.size());
    QVERIFY(sent.value(u"b"_s).toString() == QString::fromLatin1(body));
}

void TestCliPush::bodyRefused_data()
{
    QTest::addColumn<QString>("bodyFile"); // "-": standard input; "{dir}" the folder of files
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QString>("err");      // the whole of stderr

    QTest::newRow("missing file") << u"{dir}/nothing"_s << QByteArray()
                                  << u"tervane push: cannot read the body file '{dir}/nothing': No such file or directory; "
                                     "nothing was sent\n"_s;
    QTest::newRow("a file over 1 MiB") << u"{dir}/1MiB+1"_s << QByteArray()
                                       << u"tervane push: cannot read the body file '{dir}/1MiB+1': it is larger than 1 MiB; "
                                          "nothing was sent\n"_s;
    QTest::newRow("a pipe of 1 MiB and one byte") << u"-"_s << bodyOf(1024 * 1024 + 1)
                                                  << u"tervane push: cannot read the body file '-': it is larger than 1 MiB; "
                                                     "nothing was sent\n"_s;
    QTest::newRow("a pipe of 2 MB") << u"-"_s << bodyOf(2000000)
                                    << u"tervane push: cannot read the body file '-': it is larger than 1 MiB; "
                                       "nothing was sent\n"_s;
}

// A body that cannot be read whole is refused with the reason, and nothing goes out.
void TestCliPush::bodyRefused()
{
    QFETCH(QString, bodyFile);
    QFETCH(QByteArray, input);
    QFETCH(QString, err);
    writeBytes(m_dir.filePath(u"1MiB+1"_s), bodyOf(1024 * 1024 + 1));
    bodyFile.replace(u"{dir}"_s, m_dir.path());
    err.replace(u"{dir}"_s, m_dir.path());
    Run result;
    CHECKED(run(result, {u"--data-dir"_s, m_folder, u"--title"_s, u"t"_s, u"--body-file"_s, bodyFile}, input));
    QCOMPARE(result.err, err);
    QCOMPARE(result.out, QString());
    QCOMPARE(result.status, 2);
    QCOMPARE(m_server->requests().size(), 0);
}

// A writer that is slow to finish: its second line comes only after the program has read the
// first one (the pipe is seen empty), and still goes out with it.
void TestCliPush::slowPipeIsReadToTheEnd()
{
    const QString fifo = m_dir.filePath(u"slow"_s);
    QVERIFY(::mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0);
    // Open for reading and writing, so that neither this end nor the program's waits for the other.
    const int pipe = ::open(QFile::encodeName(fifo).constData(), O_RDWR | O_CLOEXEC);
    QVERIFY(pipe >= 0);
    const auto unread = [pipe] {
        int bytes = -1;
        return ::ioctl(pipe, FIONREAD, &bytes) == 0 ? bytes : -1;
    };
    writeIni("[ntfy]\nserver=" + m_server->url(u"/ntfy"_s).toUtf8() + "\ntopic=cron\n");
    QProcess process;
    process.setStandardInputFile(fifo);
    QSignalSpy finished(&process, &QProcess::finished);
    process.start(QString::fromUtf8(TERVANE_BINARY),
                  {u"push"_s, u"--data-dir"_s, m_folder, u"--title"_s, u"t"_s, u"--body-file"_s, u"-"_s});
    VERIFY_STARTED(process);
    const QByteArray first = "1\t价格 \thttps://shop.example/a\n";
    const QByteArray second = "2\t价格 \thttps://shop.example/b\n";
    QCOMPARE(::write(pipe, first.constData(), size_t(first.size())), ssize_t(first.size()));
    QTRY_COMPARE_WITH_TIMEOUT(unread(), 0, 30000);
    QCOMPARE(::write(pipe, second.constData(), size_t(second.size())), ssize_t(second.size()));
    ::close(pipe);
    QVERIFY(finished.wait(60000));
    QCOMPARE(QString::fromUtf8(process.readAllStandardError()), QString());
    QCOMPARE(process.exitCode(), 0);
    QCOMPARE(m_server->requests().size(), 1);
    QCOMPARE(m_server->requests().constFirst().body, first + second);
}

QTEST_GUILESS_MAIN(TestCliPush)
#include "tst_cli_push.moc"
