/*
 * Builds the program's TLS trust once per process, on first use. trust() makes a client
 * configuration: the default configuration plus any certificates from the file named by
 * SSL_CERT_FILE, with peer verification required. TrustedCaBundlePem joins the system CAs and
 * those extra certificates into one PEM text. Both go through trust(), so either call sets the
 * loaded flag.
 */
#include "engine/tls_trust.h"

#include <atomic>

namespace {

std::atomic<bool> loaded{false};

struct Trust
{
    QList<QSslCertificate> extra;
    QSslConfiguration configuration;
};

const Trust &trust()
{
    // A function-local static is built once even when several threads call at once; `loaded` turns
    // true only inside that build.
    static const Trust once = [] {
        Trust made;
        made.extra = ExtraTrustedCertificates();
        made.configuration = QSslConfiguration::defaultConfiguration();
        if (!made.extra.isEmpty())
            made.configuration.addCaCertificates(made.extra);
        made.configuration.setPeerVerifyMode(QSslSocket::VerifyPeer);
        loaded = true;
        return made;
    }();
    return once;
}

} // namespace

QList<QSslCertificate> ExtraTrustedCertificates()
{
    const QString extra = qEnvironmentVariable("SSL_CERT_FILE");
    if (extra.isEmpty())
        return {};
    return QSslCertificate::fromPath(extra, QSsl::Pem);
}

QSslConfiguration TrustedTlsConfiguration()
{
    return trust().configuration;
}

QByteArray TrustedCaBundlePem()
{
    static const QByteArray pem = [] {
        QByteArray all;
        // Calling trust() here means building the bundle also reads SSL_CERT_FILE and sets
        // `loaded`.
        for (const QSslCertificate &certificate : QSslConfiguration::systemCaCertificates() + trust().extra)
            all += certificate.toPem();
        return all;
    }();
    return pem;
}

bool TrustMaterialLoaded()
{
    return loaded;
}
