#include "support/http_server.h"

#include "support/checked.h"

#include <QFile>
#include <QProcess>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <zlib.h>

using namespace Qt::StringLiterals;

// Sets only the Content-Type header and the body; the status keeps the TestResponse default.
TestResponse TestResponse::html(const QByteArray &body, const QByteArray &contentType)
{
    TestResponse response;
    response.headers.append({"Content-Type", contentType});
    response.body = body;
    return response;
}

TestResponse TestResponse::json(const QByteArray &body, int status)
{
    TestResponse response;
    response.status = status;
    response.headers.append({QByteArray("Content-Type"), QByteArray("application/json; charset=utf-8")});
    response.body = body;
    return response;
}

// No body is set, only the Location header for the client to follow.
TestResponse TestResponse::redirect(const QByteArray &location, int status)
{
    TestResponse response;
    response.status = status;
    response.headers.append({"Location", location});
    return response;
}

TestHttpServer::TestHttpServer(QObject *parent)
    : QObject(parent)
{
}

TestHttpServer::~TestHttpServer() = default;

bool TestHttpServer::listen()
{
    m_server = new QTcpServer(this);
    // For a QSslServer, pendingConnectionAvailable comes only after the handshake, so serve()
    // never sees an encrypted socket that is not yet ready.
    connect(m_server, &QTcpServer::pendingConnectionAvailable, this, &TestHttpServer::accept);
    // Port 0 lets the system pick a free port, which url() reads back.
    return m_server->listen(QHostAddress::LocalHost, 0);
}

bool TestHttpServer::listenTls(const QSslCertificate &certificate, const QSslKey &key)
{
    auto *server = new QSslServer(this);
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setLocalCertificate(certificate);
    config.setPrivateKey(key);
    // The server does not ask the client for a certificate.
    config.setPeerVerifyMode(QSslSocket::VerifyNone);
    server->setSslConfiguration(config);
    m_server = server;
    m_tls = true;
    connect(m_server, &QTcpServer::pendingConnectionAvailable, this, &TestHttpServer::accept);
    return m_server->listen(QHostAddress::LocalHost, 0);
}

quint16 TestHttpServer::port() const
{
    return m_server ? m_server->serverPort() : 0;
}

QString TestHttpServer::url(const QString &path) const
{
    return (m_tls ? u"https"_s : u"http"_s) + u"://127.0.0.1:"_s + QString::number(port()) + path;
}

void TestHttpServer::route(const QByteArray &path, const TestResponse &response)
{
    // A second route for the same path replaces the first. Routes may be added while the server
    // runs.
    m_routes.insert(path, response);
}

void TestHttpServer::handle(const QByteArray &path, Handler handler)
{
    // In answer(), a handler for a path takes precedence over a route for it.
    m_handlers.insert(path, std::move(handler));
}

void TestHttpServer::accept()
{
    while (m_server->hasPendingConnections()) {
        QTcpSocket *socket = m_server->nextPendingConnection();
        // Reparenting ties each socket's lifetime to the server.
        socket->setParent(this);
        ++m_open;
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { serve(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            --m_open;
            m_pending.remove(socket);
            socket->deleteLater();
        });
        // Bytes that arrived before readyRead was connected raise no new signal, so serve() runs
        // once now.
        serve(socket);
    }
}

void TestHttpServer::serve(QTcpSocket *socket)
{
    // The per-socket buffer persists across readyRead calls until a whole request is in.
    QByteArray &buffer = m_pending[socket];
    buffer += socket->readAll();
    const qsizetype end = buffer.indexOf("\r\n\r\n");
    if (end < 0)
        return;
    // Splitting on '\n' and trimming handles CRLF line ends.
    const QList<QByteArray> lines = buffer.left(end).split('\n');
    TestRequest request;
    // "GET /a?x HTTP/1.1" gives method GET and target /a?x. Parts that are missing become empty.
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    request.method = first.value(0);
    request.target = first.value(1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines.at(i).indexOf(':');
        // Lines with no colon, or with the colon first, carry no header name and are skipped.
        if (colon <= 0)
            continue;
        const QByteArray name = lines.at(i).left(colon).trimmed();
        const QByteArray value = lines.at(i).mid(colon + 1).trimmed();
        request.headers.insert(name.toLower(), value);
        request.headerLines.append({name, value});
    }
    // The body, once all of it has come.
    const qsizetype length = request.headers.value("content-length").toLongLong();
    if (buffer.size() < end + 4 + length)
        return;
    request.body = buffer.mid(end + 4, length);
    // Only this request's bytes are removed; anything after it stays for the next call.
    buffer.remove(0, end + 4 + length);
    m_requests.append(request);
    emit requestReceived(request);
    // Take up every connection the client has opened by now, then count.
    while (m_server->waitForNewConnection(0)) {
    }
    // The peak number of connections open at once is taken after the waiting ones were taken up.
    m_mostOpen = std::max(m_mostOpen, m_open);
    answer(socket, request);
}

void TestHttpServer::answer(QTcpSocket *socket, const TestRequest &request)
{
    QByteArray path = request.target;
    // Routes match on the path alone: /a?x=1 is looked up as /a, while request.target keeps the
    // query.
    if (const qsizetype query = path.indexOf('?'); query >= 0)
        path.truncate(query);
    TestResponse response;
    if (auto handler = m_handlers.constFind(path); handler != m_handlers.constEnd()) {
        response = (*handler)(request);
    } else if (auto it = m_routes.constFind(path); it != m_routes.constEnd()) {
        response = *it;
    } else {
        response.status = 404;
        response.body = "<html><body>not here</body></html>";
    }
    // Silent sends nothing and keeps the connection open, leaving the client to time out.
    if (response.silent)
        return;
    if (response.hangUp) {
        socket->disconnectFromHost();
        return;
    }
    // The reason phrase is always "Status"; clients go by the number.
    QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + " Status\r\n";
    for (const auto &[name, value] : std::as_const(response.headers))
        head += name + ": " + value + "\r\n";
    // An endless body is chunked and never ends: it has no Content-Length and no final zero-size
    // chunk.
    if (response.endless) {
        head += "Transfer-Encoding: chunked\r\n\r\n";
        socket->write(head);
        const QByteArray chunk = QByteArray(64 * 1024, 'x');
        // The chunk size goes in hex: 65536 is written as 10000.
        const QByteArray framed = QByteArray::number(chunk.size(), 16) + "\r\n" + chunk + "\r\n";
        socket->write(framed);
        // Keep the pipe full for as long as the client reads. Over TLS the encrypted bytes wait
        // in a buffer of their own: they count too, or the body would pile up in memory.
        auto *tls = qobject_cast<QSslSocket *>(socket);
        auto refill = [socket, tls, framed] {
            const qint64 waiting = socket->bytesToWrite() + (tls ? tls->encryptedBytesToWrite() : 0);
            // Another chunk is written only when fewer than four framed chunks are waiting, so the
            // output never piles up.
            if (waiting < 4 * framed.size())
                socket->write(framed);
        };
        // With the socket as the context object, both connections end with the socket.
        connect(socket, &QTcpSocket::bytesWritten, socket, refill);
        if (tls)
            connect(tls, &QSslSocket::encryptedBytesWritten, socket, refill);
        return;
    }
    head += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
    head += "Connection: close\r\n\r\n";
    // One byte is sent per tick, and the connection closes with the last one. For "abc" at 100 ms
    // the bytes go at 100, 200 and 300 ms. An empty body closes at the first tick.
    if (response.trickleMs > 0) {
        socket->write(head);
        auto *tick = new QTimer(socket); // goes with the connection
        connect(tick, &QTimer::timeout, socket, [socket, tick, body = response.body, sent = qsizetype(0)]() mutable {
            if (sent < body.size())
                socket->write(body.mid(sent++, 1));
            if (sent == body.size()) {
                tick->stop();
                socket->disconnectFromHost();
            }
        });
        tick->start(response.trickleMs);
        return;
    }
    // With cutAt 4 and a 10-byte body, Content-Length still says 10 but only 4 bytes go before the
    // close.
    socket->write(head + (response.cutAt >= 0 ? response.body.left(response.cutAt) : response.body));
    socket->disconnectFromHost();
}

TestCertificate MakeTestCertificate(const QString &folder, const QString &name, CertificateFlaw flaw)
{
    // On any failure the certificate and key stay null, which callers check with isNull().
    TestCertificate made;
    const QString keyFile = folder + u'/' + name + u".key"_s;
    made.certificateFile = folder + u'/' + name + u".pem"_s;
    QProcess maker;
    // The expired certificate's validity ended one day before now.
    if (flaw == CertificateFlaw::Expired) {
        // openssl's req cannot date a certificate in the past; Python's cryptography can.
        static const char script[] = R"(
import datetime, ipaddress, sys
from cryptography import x509
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import rsa
from cryptography.x509.oid import NameOID
key = rsa.generate_private_key(public_exponent=65537, key_size=2048)
name = x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, "127.0.0.1")])
now = datetime.datetime.utcnow()
cert = (x509.CertificateBuilder().subject_name(name).issuer_name(name).public_key(key.public_key())
        .serial_number(x509.random_serial_number())
        .not_valid_before(now - datetime.timedelta(days=30)).not_valid_after(now - datetime.timedelta(days=1))
        .add_extension(x509.SubjectAlternativeName([x509.IPAddress(ipaddress.ip_address("127.0.0.1"))]), False)
        .sign(key, hashes.SHA256()))
open(sys.argv[1], "wb").write(key.private_bytes(serialization.Encoding.PEM, serialization.PrivateFormat.TraditionalOpenSSL,
                                                serialization.NoEncryption()))
open(sys.argv[2], "wb").write(cert.public_bytes(serialization.Encoding.PEM))
)";
        maker.start(QStringLiteral(TERVANE_SYSTEM_PYTHON), {u"-c"_s, QString::fromLatin1(script), keyFile, made.certificateFile});
    } else {
        // OtherName makes the certificate name another host, so it does not match 127.0.0.1.
        // Otherwise both the CN and the IP subject alternative name are 127.0.0.1.
        const QString host = flaw == CertificateFlaw::OtherName ? u"other.example"_s : u"127.0.0.1"_s;
        const QString alternative = flaw == CertificateFlaw::OtherName ? u"DNS:other.example"_s : u"IP:127.0.0.1"_s;
        maker.start(u"openssl"_s, {u"req"_s, u"-x509"_s, u"-newkey"_s, u"rsa:2048"_s, u"-nodes"_s, u"-days"_s, u"2"_s,
                                   u"-subj"_s, u"/CN="_s + host, u"-addext"_s, u"subjectAltName="_s + alternative,
                                   u"-keyout"_s, keyFile, u"-out"_s, made.certificateFile});
    }
    // Only a failure to start fails the test here. A timeout or a nonzero exit just returns the
    // null result.
    if (!maker.waitForStarted(30000)) {
        QTest::qFail(qPrintable(StartFailure(maker)), __FILE__, __LINE__);
        return made;
    }
    if (!maker.waitForFinished(60000) || maker.exitCode() != 0)
        return made;
    QFile cert(made.certificateFile);
    QFile key(keyFile);
    if (cert.open(QIODevice::ReadOnly) && key.open(QIODevice::ReadOnly)) {
        made.certificate = QSslCertificate(&cert, QSsl::Pem);
        made.key = QSslKey(&key, QSsl::Rsa, QSsl::Pem);
    }
    return made;
}

namespace {

// windowBits picks the wrapper: 15 gives a zlib header and 15+16 a gzip header. The output is
// sized by deflateBound, so a single Z_FINISH call compresses all of the input.
QByteArray deflateWith(const QByteArray &data, int windowBits)
{
    z_stream stream{};
    deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, windowBits, 9, Z_DEFAULT_STRATEGY);
    QByteArray out(qsizetype(deflateBound(&stream, uLong(data.size()))), Qt::Uninitialized);
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    stream.avail_in = uInt(data.size());
    stream.next_out = reinterpret_cast<Bytef *>(out.data());
    stream.avail_out = uInt(out.size());
    deflate(&stream, Z_FINISH);
    out.truncate(qsizetype(stream.total_out));
    deflateEnd(&stream);
    return out;
}

} // namespace

QByteArray GzipCompress(const QByteArray &data)
{
    return deflateWith(data, 15 + 16);
}

QByteArray ZlibCompress(const QByteArray &data)
{
    return deflateWith(data, 15);
}
