#pragma once

#include "extras/file_download.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class PageFetcher;
class PendingFetch;
class QNetworkAccessManager;
class UpdateCheckTimer;

// What the update check needs from the window: its title, message boxes and the desktop.
struct UpdateCheckHooks
{
    // The text looked for in the version file: the main window's title.
    std::function<QString()> versionMark;
    // A box with an OK button; `closed` runs once the user has pressed OK.
    std::function<void(const QString &text, const QString &title, std::function<void()> closed)> message;
    std::function<void(const QString &folder)> showFolder;
    // Ends the program after a successful download, the exit logged and the files saved.
    std::function<void()> endProgram;
};

// Looks once per arming of the update timer for a newer version on the maker's server: the
// version file is fetched with the window title as the one keyword; when the title is missing
// from it, the user is told, the archive is downloaded into the program folder, the folder is
// shown and the program ends. The archive is only saved, never opened or run.
class UpdateCheck : public QObject
{
    Q_OBJECT
public:
    enum class Stage { Idle, Fetching, Asking, Downloading, Done };

    UpdateCheck(UpdateCheckTimer *timer, PageFetcher *fetcher, QNetworkAccessManager *network,
                std::function<qint16()> timeout, const QString &programFolder, QObject *parent = nullptr);

    // Base address of the update server ("https://host"); empty: the check fetches nothing.
    void setServer(const QString &baseAddress) { m_server = baseAddress; }
    void setHooks(UpdateCheckHooks hooks) { m_hooks = std::move(hooks); }
    // How long and how large the archive's download may be (the defaults of DownloadLimits).
    void setDownloadLimits(const DownloadLimits &limits) { m_downloadLimits = limits; }

    static QString VersionFilePath();  // "/kestrio/update/banben.txt"
    static QString ArchivePath();      // "/kestrio/soft/kestrio.rar"
    static QString ArchiveFile(const QString &programFolder); // folder + "/Tervane最新版.rar"

    Stage stage() const { return m_stage; }

    // One tick of the update timer: starts the check unless one is under way.
    void Run();

signals:
    // The check is over; `outcome` says how, in plain words (for tests and the curious). A failed
    // download reads "download failed: " and the reason.
    void ended(const QString &outcome);

private:
    void versionArrived(const QString &result, int httpStatus);
    void download();
    void downloaded(bool saved);
    void end(const QString &outcome);
    QString address(const QString &path) const;
    void say(const QString &text, const QString &title, std::function<void()> closed);

    UpdateCheckTimer *m_timer;
    PageFetcher *m_fetcher;
    QNetworkAccessManager *m_network;
    std::function<qint16()> m_timeout;
    QString m_folder;
    QString m_server;
    UpdateCheckHooks m_hooks;
    DownloadLimits m_downloadLimits;
    Stage m_stage = Stage::Idle;
    QPointer<PendingFetch> m_fetch;
    QPointer<FileDownload> m_download;
};
