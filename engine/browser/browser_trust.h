#pragma once

#include <QList>
#include <QSslCertificate>
#include <QString>

// Chromium on Linux trusts, beside its own root store, what the NSS database in
// $HOME/.pki/nssdb trusts for TLS servers. The browser is given a home of its own holding such a
// database when the plain fetch trusts more than the system does (SSL_CERT_FILE), so that a page
// read through the browser is trusted exactly when it is trusted without.

// Writes a new NSS database into the existing folder `folder` that trusts `certificates` for TLS
// servers, each as an authority and as a server's own certificate, like the plain fetch does.
// NSS is loaded at the first call rather than linked. False, with the reason in *why, when it
// cannot be loaded or refuses a step.
bool WriteBrowserTrust(const QString &folder, const QList<QSslCertificate> &certificates, QString *why);
