/*
 * Runs the update check as a stage machine driven by the update timer. Run fetches the version
 * file with the window title as the only keyword. versionArrived ends the check unless the fetch
 * succeeded with a 2xx status and did not find the title; otherwise it asks the user and moves on
 * to download. downloaded either reports the failure or, after the user's OK, shows the folder,
 * emits ended and calls the end-program hook. end() returns to Idle and tells the timer the check
 * is over.
 */
#include "extras/update_check.h"

#include "app/update_check_timer.h"
#include "app/user_texts.h"
#include "engine/page_fetcher.h"
#include "app/own_settings.h"

using namespace Qt::StringLiterals;

UpdateCheck::UpdateCheck(UpdateCheckTimer *timer, PageFetcher *fetcher, QNetworkAccessManager *network,
                         std::function<qint16()> timeout, const QString &programFolder, QObject *parent)
    : QObject(parent)
    , m_timer(timer)
    , m_fetcher(fetcher)
    , m_network(network)
    , m_timeout(std::move(timeout))
    , m_folder(programFolder)
{
    connect(m_timer, &UpdateCheckTimer::due, this, &UpdateCheck::Run);
}

QString UpdateCheck::VersionFilePath()
{
    return u"/kestrio/update/banben.txt"_s;
}

QString UpdateCheck::ArchivePath()
{
    return u"/kestrio/soft/kestrio.rar"_s;
}

QString UpdateCheck::ArchiveFile(const QString &programFolder)
{
    return programFolder + u"/Tervane最新版.rar"_s;
}

QString UpdateCheck::address(const QString &path) const
{
    // The address comes from default OwnSettings with only the update server replaced by m_server.
    OwnSettings settings;
    settings.updateServer = m_server;
    return UpdateServerAddress(settings, path);
}

void UpdateCheck::say(const QString &text, const QString &title, std::function<void()> closed)
{
    // Without a message hook the continuation runs at once, so the check goes on without waiting
    // for an OK.
    if (m_hooks.message)
        m_hooks.message(text, title, std::move(closed));
    else if (closed)
        closed();
}

void UpdateCheck::Run()
{
    // A tick during a check, or after a finished download (Stage::Done), does nothing.
    if (m_stage != Stage::Idle)
        return;
    const QString versionFile = address(VersionFilePath());
    const QString mark = m_hooks.versionMark ? m_hooks.versionMark() : QString();
    // An empty address or an empty title ends the check before anything is fetched.
    if (versionFile.isEmpty() || mark.isEmpty()) {
        end(u"no update server"_s);
        return;
    }
    m_stage = Stage::Fetching;
    // The timeout callback's value is passed, or 6 when there is none.
    PendingFetch *fetch = m_fetcher->FetchPage(versionFile, {mark}, m_timeout ? m_timeout() : qint16(6));
    m_fetch = fetch;
    connect(fetch, &PendingFetch::finished, this,
            [this, fetch](const QString &result) { versionArrived(result, fetch->httpStatus()); });
}

void UpdateCheck::versionArrived(const QString &result, int httpStatus)
{
    // The version file has been read (or not): the timer is disarmed, so page fetches log their
    // failures again while the user answers or the archive downloads.
    m_timer->disarm();
    // The fetcher's failure marker means the version file could not be read at all.
    if (result == FetchFailedResult()) {
        end(u"no version file"_s);
        return;
    }
    if (httpStatus < 200 || httpStatus >= 300) {
        end(u"the server answered with status %1"_s.arg(httpStatus)); // an error page, not a version file
        return;
    }
    // A non-empty result means the title was found in the version file, so this version is
    // current.
    if (!result.isEmpty()) {
        end(u"current"_s);
        return;
    }
    m_stage = Stage::Asking;
    // The QPointer lets the OK arrive after this object is gone without touching freed memory.
    say(UpdateQuestionText(), {}, [self = QPointer(this)] {
        if (self)
            self->download();
    });
}

void UpdateCheck::download()
{
    // Only the first OK in the Asking stage starts a download.
    if (m_stage != Stage::Asking)
        return;
    m_stage = Stage::Downloading;
    m_download = FileDownload::Start(m_network, address(ArchivePath()), ArchiveFile(m_folder), this,
                                     m_downloadLimits);
    connect(m_download, &FileDownload::finished, this, &UpdateCheck::downloaded);
}

void UpdateCheck::downloaded(bool saved)
{
    // The reason is taken before deleteLater, while the download object is certainly still there.
    const QString reason = m_download ? m_download->failureReason() : QString();
    if (m_download)
        m_download->deleteLater();
    // A failed download goes through end(), so the stage is Idle again and a later tick can check
    // anew.
    if (!saved) {
        say(DownloadFailedText(), {}, {});
        end(u"download failed: "_s + reason);
        return;
    }
    // Done is never left: end() is not called on this path, so ended() is emitted only after the
    // user's OK.
    m_stage = Stage::Done;
    say(UpdateSavedText(), UpdateSavedTitle(),
        [self = QPointer(this)] {
            if (!self)
                return;
            if (self->m_hooks.showFolder)
                self->m_hooks.showFolder(self->m_folder);
            emit self->ended(u"downloaded"_s);
            if (self->m_hooks.endProgram)
                self->m_hooks.endProgram();
        });
}

void UpdateCheck::end(const QString &outcome)
{
    m_stage = Stage::Idle;
    m_timer->checkEnded();
    emit ended(outcome);
}
