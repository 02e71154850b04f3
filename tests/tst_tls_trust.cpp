// Trust material is read when the first https address is fetched, and once per process. This is
// its own test program: what it checks is the state of the whole process.
#include "engine/tls_trust.h"
#include "support/fetch_rig.h"

#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

class TestTlsTrust : public QObject
{
    Q_OBJECT
private slots:
    void readOnFirstHttpsFetchOnly();
};

void TestTlsTrust::readOnFirstHttpsFetchOnly()
{
    QTemporaryDir folder;
    const TestCertificate first = MakeTestCertificate(folder.path(), u"first"_s);
    const TestCertificate second = MakeTestCertificate(folder.path(), u"second"_s);
    QVERIFY(!first.certificate.isNull() && !second.certificate.isNull());
    qputenv("SSL_CERT_FILE", first.certificateFile.toLocal8Bit());

    FetchRig rig;
    QVERIFY(rig.listening);
    rig.server.route("/p", TestResponse::html("<p>page</p>"));
    QCOMPARE(fetch(rig.fetcher, rig.server.url(u"/p"_s), {u"page"_s}, 30), u"page "_s);
    QVERIFY(!TrustMaterialLoaded());

    TestHttpServer firstServer;
    QVERIFY(firstServer.listenTls(first.certificate, first.key));
    firstServer.route("/p", TestResponse::html("<p>page</p>"));
    QCOMPARE(fetch(rig.fetcher, firstServer.url(u"/p"_s), {u"page"_s}, 30), u"page "_s);
    QVERIFY(TrustMaterialLoaded());

    // The variable is not read again: a certificate named only later is still a stranger, and
    // the first one stays trusted.
    qputenv("SSL_CERT_FILE", second.certificateFile.toLocal8Bit());
    TestHttpServer secondServer;
    QVERIFY(secondServer.listenTls(second.certificate, second.key));
    secondServer.route("/p", TestResponse::html("<p>page</p>"));
    QCOMPARE(fetch(rig.fetcher, secondServer.url(u"/p"_s), {u"page"_s}, 30), u"超时"_s);
    QCOMPARE(fetch(rig.fetcher, firstServer.url(u"/p"_s), {u"page"_s}, 30), u"page "_s);
    qunsetenv("SSL_CERT_FILE");
}

QTEST_GUILESS_MAIN(TestTlsTrust)
#include "tst_tls_trust.moc"
