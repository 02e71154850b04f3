#pragma once

#include <QByteArray>
#include <QList>
#include <QSslCertificate>
#include <QSslConfiguration>

// Whom the program trusts over TLS, for pages and for mail alike: the system's trusted CAs plus,
// when the standard SSL_CERT_FILE variable names a file, the certificates in that file.
//
// Reading the system's CA store costs tens of milliseconds, so it happens only when a TLS
// connection is about to be made, and once per process: the first call of either function below
// reads the store and SSL_CERT_FILE; later calls reuse what it read. Safe from any thread.

// The certificates of the file named by SSL_CERT_FILE (none when unset or unreadable), read now.
QList<QSslCertificate> ExtraTrustedCertificates();

// A client configuration that verifies the peer against that trust.
QSslConfiguration TrustedTlsConfiguration();

// The same trust as one PEM bundle, for libraries that take their CAs as text (libcurl).
QByteArray TrustedCaBundlePem();

// Whether this process has read its trust material yet.
bool TrustMaterialLoaded();
