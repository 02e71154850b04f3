/*
 * Downloads one address into a file through a QSaveFile. Start creates the object and begin checks
 * the address, opens the temporary file and sends the request. readyRead goes to readSome, which
 * checks status and size before writing each chunk. The reply's finished goes to complete, which
 * drains the rest, checks the length and commits. Every failure ends in fail, and m_done keeps
 * finished() to one emission, whichever of the reply, the deadline or a check comes first.
 */
#include "extras/file_download.h"

#include "engine/tls_trust.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>
#include <QTimer>
#include <QUrl>

using namespace Qt::StringLiterals;

FileDownload *FileDownload::Start(QNetworkAccessManager *network, const QString &address, const QString &target,
                                  QObject *parent, const DownloadLimits &limits)
{
    // The object is parented to `parent` and lives until it or its parent deletes it.
    auto *download = new FileDownload(target, limits, parent);
    download->begin(network, address);
    return download;
}

FileDownload::FileDownload(const QString &target, const DownloadLimits &limits, QObject *parent)
    : QObject(parent)
    , m_target(target)
    , m_limits(limits)
{
}

FileDownload::~FileDownload()
{
    // m_reply is a QPointer, so this runs only while the reply still exists; disconnecting first
    // keeps the abort's signals from reaching a half-destroyed object.
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->abort();
    }
    // An unfinished QSaveFile removes its temporary file when it goes.
}

void FileDownload::begin(QNetworkAccessManager *network, const QString &address)
{
    const QUrl url(address, QUrl::StrictMode);
    const QString scheme = url.scheme();
    if (!url.isValid() || url.host().isEmpty() || (scheme != u"https"_s && scheme != u"http"_s)) {
        // Deferred to the event loop, so finished() arrives only after Start has returned and the
        // caller has connected.
        QTimer::singleShot(0, this, [this] { fail(u"not an http or https address"_s); });
        return;
    }
    m_file = std::make_unique<QSaveFile>(m_target);
    if (!m_file->open(QIODevice::WriteOnly)) {
        const QString reason = m_file->errorString();
        QTimer::singleShot(0, this, [this, reason] { fail(reason); });
        return;
    }
    QNetworkRequest request(url);
    request.setRawHeader("User-Agent", "Mozilla/5.0 (X11; Linux x86_64) Tervane/" TERVANE_VERSION);
    // Redirects are followed unless they lower security, such as from https to http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    // Qt's transfer timeout ends the reply when no data arrives for stallMs.
    request.setTransferTimeout(m_limits.stallMs);
    if (scheme == u"https"_s)
        request.setSslConfiguration(TrustedTlsConfiguration());
    m_reply = network->get(request);
    // Reparented to this object, so the reply is deleted together with the download.
    m_reply->setParent(this);
    // When the headers arrive, an announced length over the limit fails before any body is read.
    connect(m_reply, &QNetworkReply::metaDataChanged, this, [this] {
        if (!m_done && m_reply)
            tooLarge();
    });
    connect(m_reply, &QNetworkReply::readyRead, this, &FileDownload::readSome);
    connect(m_reply, &QNetworkReply::finished, this, &FileDownload::complete);
    // The stall limit restarts with every byte: a server that sends now and then would otherwise
    // hold the download (and its temporary file) for ever.
    m_deadline.setSingleShot(true);
    connect(&m_deadline, &QTimer::timeout, this, [this] {
        fail(u"the download did not finish within %1 seconds"_s.arg(QString::number(m_limits.totalMs / 1000.0)));
    });
    // One overall timer, started once and never restarted by arriving data.
    m_deadline.start(m_limits.totalMs);
}

bool FileDownload::statusIsError()
{
    const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // A status of 300 or more fails, so redirects Qt did not follow also count; a reply without a
    // status reads as 0 and passes.
    if (status >= 300) {
        fail(u"the server answered with status %1"_s.arg(status));
        return true;
    }
    return false;
}

// The length the server announces, before any of the body is taken. Compressed bodies announce
// the compressed length; their unpacked bytes are counted as they come.
bool FileDownload::tooLarge()
{
    const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
    // With the default 64 MiB limit, an announced 100000000 bytes fails here.
    if (length.isValid() && length.toLongLong() > m_limits.maxBytes) {
        fail(u"the server announces %1 bytes, more than the %2 a download may have"_s.arg(length.toLongLong())
                 .arg(m_limits.maxBytes));
        return true;
    }
    return false;
}

void FileDownload::readSome()
{
    // The status and length are checked before each chunk, so an error page's body is never
    // written to the file.
    if (m_done || !m_reply || statusIsError() || tooLarge())
        return;
    const QByteArray data = m_reply->readAll();
    // Bytes are counted as read from the reply, so a compressed body is measured after unpacking.
    m_bytes += data.size();
    if (m_bytes > m_limits.maxBytes) {
        fail(u"the file is larger than %1 bytes"_s.arg(m_limits.maxBytes));
        return;
    }
    // A short write fails the download.
    if (m_file->write(data) != data.size())
        fail(m_file->errorString());
}

void FileDownload::complete()
{
    if (m_done || !m_reply)
        return;
    if (m_reply->error() != QNetworkReply::NoError) {
        fail(m_reply->errorString());
        return;
    }
    // Reads what is left before the final checks; readSome may itself fail, hence the m_done test.
    readSome();
    if (m_done)
        return;
    if (statusIsError())
        return;
    // A body shorter than the length the server announced was cut off.
    const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
    // Skipped when Content-Encoding is set, since the announced length then counts compressed
    // bytes and m_bytes counts unpacked ones.
    if (length.isValid() && m_reply->rawHeader("Content-Encoding").isEmpty() && length.toLongLong() != m_bytes) {
        fail(u"the file arrived incomplete"_s);
        return;
    }
    // commit moves the temporary file to the target name; only after it does the download count as
    // saved.
    if (!m_file->commit()) {
        fail(m_file->errorString());
        return;
    }
    m_done = true;
    m_deadline.stop();
    // Deleted later because this runs inside the reply's own finished signal.
    m_reply->deleteLater();
    emit finished(true);
}

void FileDownload::fail(const QString &reason)
{
    if (m_done)
        return;
    m_done = true;
    m_deadline.stop();
    // An empty reason from Qt is replaced, so failureReason is never empty after a failure.
    m_reason = reason.isEmpty() ? u"the download failed"_s : reason;
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->abort();
        m_reply->deleteLater();
    }
    // cancelWriting and then reset discard the temporary file; the target is left untouched.
    if (m_file)
        m_file->cancelWriting();
    m_file.reset();
    emit finished(false);
}
