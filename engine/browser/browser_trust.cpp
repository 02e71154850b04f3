// NSS first: a structure of its own has a member named like Qt's "slots" keyword.
#include <cert.h>
#include <nss.h>
#include <pk11pub.h>

#include "engine/browser/browser_trust.h"

#include <QFile>

#include <dlfcn.h>

using namespace Qt::StringLiterals;

namespace {

// The functions of libnss3 used here, looked up when first needed.
struct NssFunctions
{
    // Each member has the signature of the libnss3 function it is filled from. Only the types come
    // from the NSS headers, and the symbols are resolved at run time.
    NSSInitContext *(*initContext)(const char *config, const char *certPrefix, const char *keyPrefix,
                                   const char *secmodName, NSSInitParameters *parameters, PRUint32 flags);
    SECStatus (*shutdownContext)(NSSInitContext *context);
    PK11SlotInfo *(*internalKeySlot)();
    PRBool (*needUserInit)(PK11SlotInfo *slot);
    SECStatus (*initPin)(PK11SlotInfo *slot, const char *ssoPin, const char *userPin);
    void (*freeSlot)(PK11SlotInfo *slot);
    CERTCertDBHandle *(*defaultCertDb)();
    CERTCertificate *(*newTempCertificate)(CERTCertDBHandle *handle, SECItem *der, char *nickname, PRBool isPerm,
                                           PRBool copyDer);
    SECStatus (*importCert)(PK11SlotInfo *slot, CERTCertificate *cert, CK_OBJECT_HANDLE key, const char *nickname,
                            PRBool includeTrust);
    SECStatus (*decodeTrustString)(CERTCertTrust *trust, const char *text);
    SECStatus (*changeCertTrust)(CERTCertDBHandle *handle, CERTCertificate *cert, CERTCertTrust *trust);
    void (*destroyCertificate)(CERTCertificate *cert);
};

// The library is loaded and every symbol looked up once, on the first call. The function-local
// static keeps that outcome for good, so a failure is never retried.
const NssFunctions *nss(QString *why)
{
    // The lambda runs on the first call only and writes its reason into that call's `why`. A later
    // call after a failure gets nothing from it.
    static const NssFunctions *loaded = [why]() -> const NssFunctions * {
        void *library = dlopen("libnss3.so", RTLD_NOW | RTLD_LOCAL);
        if (!library) {
            *why = u"NSS (libnss3) cannot be loaded: %1"_s.arg(QString::fromLocal8Bit(dlerror()));
            return nullptr;
        }
        // It is static so that the returned pointer outlives the lambda.
        static NssFunctions functions{};
        bool complete = true;
        // Every lookup runs, but only the first missing symbol's name is written to `why`.
        const auto find = [library, &complete, why](auto &function, const char *name) {
            function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(dlsym(library, name));
            if (!function && complete) {
                complete = false;
                *why = u"NSS (libnss3) lacks %1"_s.arg(QLatin1StringView(name));
            }
        };
        find(functions.initContext, "NSS_InitContext");
        find(functions.shutdownContext, "NSS_ShutdownContext");
        find(functions.internalKeySlot, "PK11_GetInternalKeySlot");
        find(functions.needUserInit, "PK11_NeedUserInit");
        find(functions.initPin, "PK11_InitPin");
        find(functions.freeSlot, "PK11_FreeSlot");
        find(functions.defaultCertDb, "CERT_GetDefaultCertDB");
        find(functions.newTempCertificate, "CERT_NewTempCertificate");
        find(functions.importCert, "PK11_ImportCert");
        find(functions.decodeTrustString, "CERT_DecodeTrustString");
        find(functions.changeCertTrust, "CERT_ChangeCertTrust");
        find(functions.destroyCertificate, "CERT_DestroyCertificate");
        return complete ? &functions : nullptr;
    }();
    // This is reached on a later call after a failure, where the lambda wrote nothing. It relies
    // on the caller having cleared `why`.
    if (!loaded && why->isEmpty())
        *why = u"NSS (libnss3) cannot be used"_s;
    return loaded;
}

} // namespace

bool WriteBrowserTrust(const QString &folder, const QList<QSslCertificate> &certificates, QString *why)
{
    // It is cleared first because nss() decides whether to write its fallback reason by whether
    // `why` is empty.
    why->clear();
    const NssFunctions *f = nss(why);
    if (!f)
        return false;
    // The "sql:" prefix makes NSS use its SQLite database format in the folder.
    const QByteArray config = "sql:" + QFile::encodeName(folder);
    // Its own context, not NSS's global state: nothing else in this program is touched.
    NSSInitContext *context = f->initContext(config.constData(), "", "", "", nullptr,
                                             NSS_INIT_NOROOTINIT | NSS_INIT_OPTIMIZESPACE);
    if (!context) {
        *why = u"NSS cannot make a certificate database in %1"_s.arg(folder);
        return false;
    }
    // In a new database the internal slot needs a user PIN. An empty one is set, so the browser
    // can open the database without asking for a password.
    PK11SlotInfo *slot = f->internalKeySlot();
    bool ok = slot != nullptr;
    if (ok && f->needUserInit(slot))
        ok = f->initPin(slot, "", "") == SECSuccess;
    // `ok` in the condition stops at the first certificate that fails. The rest are not imported.
    for (qsizetype i = 0; ok && i < certificates.size(); ++i) {
        QByteArray der = certificates.at(i).toDer();
        // The item points into `der` without copying. Passing PR_TRUE for copyDer below makes NSS
        // take its own copy, so `der` may go at the end of the iteration.
        SECItem item{siBuffer, reinterpret_cast<unsigned char *>(der.data()), unsigned(der.size())};
        CERTCertificate *certificate = f->newTempCertificate(f->defaultCertDb(), &item, nullptr, PR_FALSE, PR_TRUE);
        if (!certificate) {
            ok = false;
            break;
        }
        // Nicknames are numbered by position: the third certificate is "tervane-2".
        const QByteArray nickname = "tervane-" + QByteArray::number(i);
        CERTCertTrust trust{};
        // "C": an authority for TLS servers; "P": a server's own certificate, trusted as it is.
        ok = f->importCert(slot, certificate, CK_INVALID_HANDLE, nickname.constData(), PR_FALSE) == SECSuccess
            && f->decodeTrustString(&trust, "CP,,") == SECSuccess
            && f->changeCertTrust(f->defaultCertDb(), certificate, &trust) == SECSuccess;
        // This releases the temporary reference whether the import succeeded or not.
        f->destroyCertificate(certificate);
    }
    // The slot and certificate references are released before the context shuts down.
    if (slot)
        f->freeSlot(slot);
    f->shutdownContext(context);
    // A single reason covers every refused step, a missing slot included.
    if (!ok)
        *why = u"NSS refused a certificate of SSL_CERT_FILE"_s;
    return ok;
}
