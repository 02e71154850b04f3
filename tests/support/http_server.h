#pragma once

#include <QByteArray>
#include <QHash>
#include <QMetaType>
#include <QList>
#include <QObject>
#include <QPair>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>

#include <functional>

class QTcpServer;
class QTcpSocket;

// What the server answers on one path.
struct TestResponse
{
    int status = 200;
    QList<QPair<QByteArray, QByteArray>> headers; // sent as given, after the status line
    QByteArray body;
    bool silent = false;  // read the request and never answer
    bool endless = false; // a chunked body that never ends
    bool hangUp = false;  // close the connection without answering
    qsizetype cutAt = -1; // announce the whole body, send this many bytes of it and close
    int trickleMs = 0;    // announce the whole body, then send it one byte every this many ms

    static TestResponse html(const QByteArray &body, const QByteArray &contentType = "text/html");
    static TestResponse json(const QByteArray &body, int status = 200);
    static TestResponse redirect(const QByteArray &location, int status = 302);
};

Q_DECLARE_METATYPE(TestResponse) // a column of test data

struct TestRequest
{
    QByteArray method;
    QByteArray target; // path and query as sent
    QHash<QByteArray, QByteArray> headers; // names in lower case
    QList<QPair<QByteArray, QByteArray>> headerLines; // every header line in order, names as sent
    QByteArray body; // as many bytes as Content-Length announced
};

// A small HTTP/1.1 server on 127.0.0.1 for tests: canned answers per path, every request recorded.
// With a certificate and key it speaks HTTPS.
class TestHttpServer : public QObject
{
    Q_OBJECT
public:
    explicit TestHttpServer(QObject *parent = nullptr);
    ~TestHttpServer() override;

    bool listen();
    bool listenTls(const QSslCertificate &certificate, const QSslKey &key);
    quint16 port() const;
    // "http://127.0.0.1:PORT" + path (https:// when serving TLS).
    QString url(const QString &path) const;

    // Answer for a path (the query is ignored when matching). Unknown paths get 404.
    void route(const QByteArray &path, const TestResponse &response);
    // Answer for a path made from each request (a login form, a page for members only).
    using Handler = std::function<TestResponse(const TestRequest &request)>;
    void handle(const QByteArray &path, Handler handler);
    QList<TestRequest> requests() const { return m_requests; }

    // The most connections that were open at once when a request arrived, counting those the
    // client had opened and the server had not yet taken up. A client that sends several requests
    // at once opens their connections together, before it sends the first request.
    int mostConnectionsAtOnce() const { return m_mostOpen; }

signals:
    void requestReceived(const TestRequest &request);

private:
    void accept();
    void serve(QTcpSocket *socket);
    void answer(QTcpSocket *socket, const TestRequest &request);

    QTcpServer *m_server = nullptr;
    bool m_tls = false;
    QHash<QByteArray, TestResponse> m_routes;
    QHash<QByteArray, Handler> m_handlers;
    QList<TestRequest> m_requests;
    QHash<QTcpSocket *, QByteArray> m_pending;
    int m_open = 0;
    int m_mostOpen = 0;
};

// A throw-away certificate for 127.0.0.1, made with the openssl command.
struct TestCertificate
{
    QSslCertificate certificate;
    QSslKey key;
    QString certificateFile; // PEM, usable as SSL_CERT_FILE
};
// A self-signed certificate for 127.0.0.1, valid for two days; or with a flaw a client must see.
// A maker (openssl, or Python for a date in the past) that cannot start fails the test with the
// reason; any failure leaves it null.
enum class CertificateFlaw { None, Expired, OtherName };
TestCertificate MakeTestCertificate(const QString &folder, const QString &name, CertificateFlaw flaw = CertificateFlaw::None);

// gzip- and zlib-wrapped deflate of the data, as servers send with Content-Encoding.
QByteArray GzipCompress(const QByteArray &data);
QByteArray ZlibCompress(const QByteArray &data);
