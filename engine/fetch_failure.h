#pragma once

#include <QList>
#include <QNetworkReply>
#include <QSslError>
#include <QString>

// Why a page could not be read.
enum class FetchFailureKind {
    None,
    NotWebAddress,        // not an http or https address with a host
    HostNotFound,
    ConnectionRefused,
    ConnectionClosed,     // the server closed or reset the connection before the answer was whole
    TimedOut,             // no complete answer within the timeout
    CertificateExpired,
    CertificateWrongName, // the certificate names another host
    CertificateSelfSigned,
    CertificateUntrusted, // any other reason not to trust it
    HttpStatus,           // an error status and no text: detail is the status
    TooManyRedirects,
    InsecureRedirect,     // an https page sent on to an address without encryption
    TooLarge,             // detail is the limit in MB
    Unpackable,           // compressed content that is damaged or unpacks to far too much
    NoVisibleText,
    TextMadeByScripts,    // no visible text, but scripts that probably make it
    NetworkError,         // anything else the network reports: detail is Qt's error code
    // Pages read through the browser:
    ChromiumMissing,      // the browser is not installed
    ChromiumVariableWrong, // TERVANE_CHROMIUM names no program that can be run
    BrowserFailed,        // the browser could not start, or quit while reading
    RendererCrashed,      // the page's renderer crashed
    PageHung,             // the page did not answer for its text
    LeftTheWeb,           // the page went on to an address that is not http or https
    BrowserLoadFailed,    // the browser could not open the page, for a reason not listed above
    PageTooHungry,        // the page took more memory than the browser may hold: detail is the limit in MB
    BrowserHung,          // the browser stopped answering and was ended
    ProfileBusy,          // the login's browser profile was in use (the login window) until the deadline
    // A row's conditions (a region read through the browser is matched there):
    RegionNotFound,       // the region's selector matches nothing on the page: `what` is the selector
    BadSelector,          // the region's selector cannot be read: `what` is the selector
    NoNumber,             // the row compares a number, and its text holds none
};

struct FetchFailure
{
    FetchFailureKind kind = FetchFailureKind::None;
    int detail = 0;
    QString what = {}; // the selector of a region's failure

    bool isFailure() const { return kind != FetchFailureKind::None; }
    bool operator==(const FetchFailure &) const = default;
};

// The head of the entry a row writes when its page can be read again after failing.
QString ReadAgainHead(); // "网页恢复读取"

// The reason in one short Chinese phrase, for the log and the window; the one table of them.
QString FailureWords(const FetchFailure &failure);
// The same reason in English, for the command line's standard error.
QString FailureWordsEnglish(const FetchFailure &failure);

// What a reply's network error means; `tlsErrors` are the certificate problems the handshake met.
FetchFailure FailureOfReply(QNetworkReply::NetworkError error, const QList<QSslError> &tlsErrors);
