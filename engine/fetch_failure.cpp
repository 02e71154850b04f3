/*
 * Words the reasons a page fetch fails, in Chinese passed through translation and in English, and
 * maps Qt network errors to those reasons. FailureWords and FailureWordsEnglish both search one
 * table through wordsOf, filling in a failure's detail and appending what it concerns.
 * FailureOfReply builds the failure from a QNetworkReply error and its TLS errors, with kindOfTls
 * choosing among the certificate kinds. A kind given no row in the table words as an empty string.
 */
#include "engine/fetch_failure.h"

#include "engine/user_text.h"

#include <array>

using namespace Qt::StringLiterals;

namespace {

// One table row: a failure kind and its two texts, where %1 takes the failure's detail.
struct Words
{
    FetchFailureKind kind;
    const char *chinese; // %1: the detail; translated for the window
    const char16_t *english;
};

// Every reason a fetch gives, in both languages. Nothing else in the program words them.
constexpr std::array Table{
    Words{FetchFailureKind::NotWebAddress, QT_TRANSLATE_NOOP("UserText", "不是 http 或 https 网址"), u"not an http or https address"},
    Words{FetchFailureKind::HostNotFound, QT_TRANSLATE_NOOP("UserText", "找不到服务器"), u"the server's name cannot be found"},
    Words{FetchFailureKind::ConnectionRefused, QT_TRANSLATE_NOOP("UserText", "服务器拒绝连接"), u"the server refused the connection"},
    Words{FetchFailureKind::ConnectionClosed, QT_TRANSLATE_NOOP("UserText", "服务器中断了连接"), u"the server closed the connection"},
    Words{FetchFailureKind::TimedOut, QT_TRANSLATE_NOOP("UserText", "超时未收到完整的网页"), u"no complete answer within the timeout"},
    Words{FetchFailureKind::CertificateExpired, QT_TRANSLATE_NOOP("UserText", "网站证书不可信：证书已过期"), u"certificate not trusted: it has expired"},
    Words{FetchFailureKind::CertificateWrongName, QT_TRANSLATE_NOOP("UserText", "网站证书不可信：证书与网址不符"),
          u"certificate not trusted: it was issued for another name"},
    Words{FetchFailureKind::CertificateSelfSigned, QT_TRANSLATE_NOOP("UserText", "网站证书不可信：自签名证书"), u"certificate not trusted: it is self-signed"},
    Words{FetchFailureKind::CertificateUntrusted, QT_TRANSLATE_NOOP("UserText", "网站证书不可信"), u"certificate not trusted"},
    Words{FetchFailureKind::HttpStatus, QT_TRANSLATE_NOOP("UserText", "服务器返回错误 HTTP %1"), u"the server answered HTTP %1"},
    Words{FetchFailureKind::TooManyRedirects, QT_TRANSLATE_NOOP("UserText", "重定向次数过多"), u"too many redirects"},
    Words{FetchFailureKind::InsecureRedirect, QT_TRANSLATE_NOOP("UserText", "https 网页被重定向到不加密的地址"),
          u"the https page redirected to an address without encryption"},
    Words{FetchFailureKind::TooLarge, QT_TRANSLATE_NOOP("UserText", "网页太大（超过 %1 MB）"), u"the page is larger than %1 MB"},
    Words{FetchFailureKind::Unpackable, QT_TRANSLATE_NOOP("UserText", "网页的压缩内容无法解压"),
          u"the page's compressed content cannot be unpacked (damaged, or far too large unpacked)"},
    Words{FetchFailureKind::NoVisibleText, QT_TRANSLATE_NOOP("UserText", "网页中没有可见的文字"), u"the page holds no visible text"},
    Words{FetchFailureKind::TextMadeByScripts, QT_TRANSLATE_NOOP("UserText", "网页中没有可见的文字，其文字可能由脚本生成"),
          u"the page holds no visible text; its text is probably made by scripts"},
    Words{FetchFailureKind::NetworkError, QT_TRANSLATE_NOOP("UserText", "网络错误（代码 %1）"), u"network error %1"},
    Words{FetchFailureKind::ChromiumMissing, QT_TRANSLATE_NOOP("UserText", "未安装 chromium 浏览器，请用 apt install chromium 安装"),
          u"chromium is not installed (apt install chromium)"},
    Words{FetchFailureKind::ChromiumVariableWrong, QT_TRANSLATE_NOOP("UserText", "环境变量 TERVANE_CHROMIUM 所指的 chromium 浏览器不存在或不能运行"),
          u"TERVANE_CHROMIUM names no chromium that can be run"},
    Words{FetchFailureKind::BrowserFailed, QT_TRANSLATE_NOOP("UserText", "chromium 浏览器无法启动或意外退出"),
          u"the chromium browser could not start or quit unexpectedly"},
    Words{FetchFailureKind::RendererCrashed, QT_TRANSLATE_NOOP("UserText", "网页在浏览器中崩溃"), u"the page crashed in the browser"},
    Words{FetchFailureKind::PageHung, QT_TRANSLATE_NOOP("UserText", "网页在浏览器中无响应"), u"the page stopped responding in the browser"},
    Words{FetchFailureKind::LeftTheWeb, QT_TRANSLATE_NOOP("UserText", "网页转向了不是 http 或 https 的地址，已阻止"),
          u"the page went on to an address that is not http or https; stopped"},
    Words{FetchFailureKind::BrowserLoadFailed, QT_TRANSLATE_NOOP("UserText", "浏览器无法打开网页"), u"the browser could not open the page"},
    Words{FetchFailureKind::PageTooHungry, QT_TRANSLATE_NOOP("UserText", "网页在浏览器中占用的内存过多（超过 %1 MB），已结束"),
          u"the page took more than %1 MB of memory in the browser; ended"},
    Words{FetchFailureKind::BrowserHung, QT_TRANSLATE_NOOP("UserText", "chromium 浏览器停止响应，已结束"), u"the chromium browser stopped answering; ended"},
    Words{FetchFailureKind::ProfileBusy, QT_TRANSLATE_NOOP("UserText", "登录窗口开着，浏览器资料正被占用"),
          u"the login window is open: the browser profile is in use"},
    Words{FetchFailureKind::RegionNotFound, QT_TRANSLATE_NOOP("UserText", "区域未找到"), u"region not found"},
    Words{FetchFailureKind::BadSelector, QT_TRANSLATE_NOOP("UserText", "区域选择器无效"), u"invalid selector"},
    Words{FetchFailureKind::NoNumber, QT_TRANSLATE_NOOP("UserText", "没有找到数值"), u"no number found"},
};

// Searches the table in order and uses the first row of the failure's kind. The Chinese text goes
// through UserText::tr, and the English is taken as written.
QString wordsOf(const FetchFailure &failure, bool chinese)
{
    for (const Words &words : Table) {
        if (words.kind != failure.kind)
            continue;
        QString text = chinese ? UserText::tr(words.chinese) : QString::fromUtf16(words.english);
        // Only texts with a placeholder take the detail: HttpStatus with detail 404 reads "the
        // server answered HTTP 404", while HostNotFound ignores its detail.
        if (text.contains(u"%1"_s))
            text = text.arg(failure.detail);
        // A region's failure names its selector after the reason.
        if (!failure.what.isEmpty())
            text += (chinese ? UserText::tr("：") : u": "_s) + failure.what;
        // With kind RegionNotFound and what "#price" the English result is "region not found:
        // #price"; the Chinese one uses the translated separator.
        return text;
    }
    return {};
}

// The three passes rank by kind, not by position in the list: for [SelfSignedCertificate,
// HostNameMismatch] the first pass already returns CertificateWrongName.
FetchFailureKind kindOfTls(const QList<QSslError> &errors)
{
    // The most telling problem first: a wrong name or an expired date says more than the chain.
    for (const QSslError &error : errors) {
        if (error.error() == QSslError::HostNameMismatch)
            return FetchFailureKind::CertificateWrongName;
    }
    for (const QSslError &error : errors) {
        if (error.error() == QSslError::CertificateExpired)
            return FetchFailureKind::CertificateExpired;
    }
    for (const QSslError &error : errors) {
        if (error.error() == QSslError::SelfSignedCertificate || error.error() == QSslError::SelfSignedCertificateInChain)
            return FetchFailureKind::CertificateSelfSigned;
    }
    // An empty list, or one holding none of the errors above, ends here.
    return FetchFailureKind::CertificateUntrusted;
}

} // namespace

QString ReadAgainHead()
{
    // Translated through UserText::tr, as the Chinese reasons are.
    return UserText::tr("网页恢复读取");
}

QString FailureWords(const FetchFailure &failure)
{
    // The Chinese column, passed through UserText::tr.
    return wordsOf(failure, true);
}

QString FailureWordsEnglish(const FetchFailure &failure)
{
    // The English column, as written.
    return wordsOf(failure, false);
}

FetchFailure FailureOfReply(QNetworkReply::NetworkError error, const QList<QSslError> &tlsErrors)
{
    switch (error) {
    case QNetworkReply::NoError:
        // No error gives a default-constructed FetchFailure.
        return {};
    case QNetworkReply::HostNotFoundError:
        return {FetchFailureKind::HostNotFound};
    case QNetworkReply::ConnectionRefusedError:
        return {FetchFailureKind::ConnectionRefused};
    case QNetworkReply::RemoteHostClosedError:
        return {FetchFailureKind::ConnectionClosed};
    case QNetworkReply::TimeoutError:
        return {FetchFailureKind::TimedOut};
    case QNetworkReply::SslHandshakeFailedError:
        // A failed handshake is named by its most telling certificate problem.
        return {kindOfTls(tlsErrors)};
    case QNetworkReply::TooManyRedirectsError:
        return {FetchFailureKind::TooManyRedirects};
    case QNetworkReply::ProtocolUnknownError:
        return {FetchFailureKind::NotWebAddress};
    case QNetworkReply::UnknownContentError:
        return {FetchFailureKind::Unpackable};
    case QNetworkReply::InsecureRedirectError:
        return {FetchFailureKind::InsecureRedirect};
    default:
        break;
    }
    // An error not listed above that has TLS errors attached is still worded as a certificate
    // problem.
    if (!tlsErrors.isEmpty())
        return {kindOfTls(tlsErrors)};
    // Anything else keeps its numeric code as the detail that fills %1: a code of 205 words as
    // "network error 205".
    return {FetchFailureKind::NetworkError, int(error)};
}
