#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <memory>

class QNetworkAccessManager;
class QNetworkReply;
class QSaveFile;

struct DownloadLimits
{
    // The largest body taken: ample for an archive of the program or of the mail component. A
    // larger announced length is refused before any of the body is read; a body without one is
    // stopped as it passes this.
    qint64 maxBytes = 64LL * 1024 * 1024;
    int stallMs = 60000;        // no data for this long ends the download
    int totalMs = 5 * 60000;    // the whole download, however slowly the data keeps coming
};

// Saves the body of an address into a file without holding up the window. The body goes into a
// temporary file beside the target, which is renamed to the target only when the whole body has
// arrived: a failed or partial download leaves no file behind, and an older file of that name
// stays as it was. An answer with an HTTP error status is a failure; its page is never saved.
// A download ends by DownloadLimits::totalMs at the latest, and never holds more than maxBytes.
class FileDownload : public QObject
{
    Q_OBJECT
public:
    // Starts at once; finished() follows exactly once, also for an address that cannot be used.
    static FileDownload *Start(QNetworkAccessManager *network, const QString &address, const QString &target,
                               QObject *parent = nullptr, const DownloadLimits &limits = {});
    ~FileDownload() override;

    QString target() const { return m_target; }
    // Why the download failed, in plain words; empty after success.
    QString failureReason() const { return m_reason; }

signals:
    void finished(bool saved);

private:
    FileDownload(const QString &target, const DownloadLimits &limits, QObject *parent);
    void begin(QNetworkAccessManager *network, const QString &address);
    void readSome();
    void complete();
    void fail(const QString &reason);
    bool statusIsError();
    bool tooLarge();

    QString m_target;
    DownloadLimits m_limits;
    QPointer<QNetworkReply> m_reply;
    QTimer m_deadline;
    std::unique_ptr<QSaveFile> m_file;
    qint64 m_bytes = 0;
    QString m_reason;
    bool m_done = false;
};
