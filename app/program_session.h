#pragma once

#include "app/program_files.h"
#include "app/settings.h"
#include "app/hit_alerts.h"
#include "app/own_settings.h"
#include "app/row_memory_file.h"
#include "notify/desktop_notice.h"

#include <QObject>
#include <QString>
#include <QStringList>

class BrowserPageReader;
class LoginControl;
class LogStore;
class MailOutbox;
class PushOutbox;
class MonitorControl;
class PageFetcher;
class QNetworkAccessManager;
class UpdateCheckTimer;
struct OutageNotice;
class WatchList;

// One run of the program behind the main window: the settings fields, the watch list, the log,
// monitoring, and the reading and writing of set.ini and data.ini at start-up and exit.
class ProgramSession : public QObject
{
    Q_OBJECT
public:
    explicit ProgramSession(const QString &programFolder, QObject *parent = nullptr);
    ~ProgramSession() override;

    const ProgramFiles &files() const { return m_files; }
    WatchList *watchList() const { return m_list; }
    LogStore *log() const { return m_log; }
    MonitorControl *monitor() const { return m_monitor; }
    UpdateCheckTimer *updateCheck() const { return m_updateCheck; }
    PageFetcher *fetcher() const { return m_fetcher; }
    QNetworkAccessManager *network() const { return m_network; }
    // Every mail the program sends goes out through here; it outlives the windows.
    MailOutbox *outbox() const { return m_outbox; }
    // Every push too; a hit's push that fails is logged.
    PushOutbox *pushOutbox() const { return m_push; }
    // What a hit reaches beyond the window: the push outbox and the settings (the window adds the desktop).
    HitChannels hitChannels();
    // The desktop switch and the channels, as tervane.ini holds them.
    const NotifySettings &notifySettings() const { return m_own.notify; }
    // Writes them into tervane.ini; they are in force from the next hit on. Returns a message for
    // the user when the file could not be written (they are then not in force either).
    QString setNotifySettings(const NotifySettings &settings);
    // The program's own settings file (tervane.ini), read by setUp(), which then emits
    // ownSettingsRead().
    const OwnSettings &ownSettings() const { return m_own; }
    // The browser that marked rows are read through; it runs only while monitoring needs it.
    BrowserPageReader *browser() const { return m_browser; }
    // The logins of the program folder: the cookie store, the login window, the forgetting.
    LoginControl *logins() const { return m_logins; }
    // Whether the page at `url` is read through the browser (tervane.ini's "render" section).
    bool readsInBrowser(const QString &url) const { return m_renderAddresses.contains(url); }
    // Marks or unmarks the page at `url`, and drops the mark of `formerUrl` (the address the row
    // had before an edit) when no row holds that address any more. Writes tervane.ini at once.
    // Returns a message for the user when the file could not be written.
    QString setReadsInBrowser(const QString &url, bool browser, const QString &formerUrl = QString());
    // Drops the marks and conditions of addresses no row holds (after rows were deleted).
    QString forgetUnusedBrowserMarks();

    // A row's conditions, by its address (tervane.ini's "conditions" section); none when unset.
    RowConditions rowConditions(const QString &url) const { return m_conditions.value(url); }
    // Sets the conditions of `url`, and drops those of `formerUrl` (the address the row had before
    // an edit) when no row holds it any more. Writes tervane.ini at once; a message for the user
    // when it could not be written.
    QString setRowConditions(const QString &url, const RowConditions &conditions, const QString &formerUrl = QString());
    // What rows that alert on what appears or disappears found last ("rows.ini").
    RowMemoryFile &rowMemory() { return m_memory; }

    // The timeout fetches use now: the working copy's.
    qint16 timeout() const;

    // The settings fields as the window shows them; the window hands every edit in.
    const SettingsFields &fields() const { return m_fields; }
    void setField(SettingsLine line, const QString &text);

    // Start-up before the window shows: CreateMissingFiles, LoadFiles, the own settings file, the
    // "启动程序" entry and the update check armed. Returns what went wrong with the files, for the user.
    QStringList setUp();

    // set.ini into the fields and the watch list, data.ini into the log.
    QStringList LoadFiles();
    // The fields and the watch list into set.ini, the log into data.ini. A file that could not be
    // read at start-up is left as it is, since it may hold what the program never saw.
    QStringList SaveFiles();

    // A close the user asked for: refused with a message while monitoring runs; otherwise the
    // exit is logged and both files are written. `problems` receives what could not be saved.
    bool requestClose(QStringList *problems);

    // The desktop session ends or a signal asks the program to end: the exit is logged and both
    // files are written, also while monitoring runs. Runs once; later calls do nothing.
    // Monitoring is stopped first, so the rows are stored as "停止", as Stop leaves them.
    QStringList endSession();
    bool hasEnded() const { return m_ended; }
    // After the end, windows that stayed open may still change the watch list: writes set.ini
    // again when they did. Returns what could not be saved.
    QStringList saveLateChanges();

    // The desktop session is about to end (it may still be cancelled): both files are written as
    // the end would leave them (the exit entry on top, every row "停止"), while the program itself
    // goes on unchanged, monitoring included.
    QStringList saveForSessionEnd();

signals:
    // The fields were filled from set.ini.
    void fieldsReplaced();
    void ownSettingsRead();
    void messageRequested(const QString &text);
    // A row keeps failing, or reads again after that, and the user asked to hear of it: for the
    // desktop (the push has gone out already).
    void outageNotice(const DesktopNotice &notice);

private:
    QStringList finish();
    QStringList writeFiles(const QStringList &entryLines, const QString &exitEntry);
    void tellOutage(const OutageNotice &outage);

    ProgramFiles m_files;
    SettingsFields m_fields;
    // In the order of their dependencies: each one points only at those above it. The destructor
    // deletes them from the bottom up.
    WatchList *m_list;
    LogStore *m_log;
    QNetworkAccessManager *m_network;
    MailOutbox *m_outbox;
    PushOutbox *m_push;
    UpdateCheckTimer *m_updateCheck;
    PageFetcher *m_fetcher = nullptr;
    MonitorControl *m_monitor = nullptr;
    OwnSettings m_own;
    BrowserPageReader *m_browser;
    LoginControl *m_logins = nullptr;
    QSet<QString> m_renderAddresses;
    QHash<QString, RowConditions> m_conditions;
    RowMemoryFile m_memory;
    bool m_settingsUnreadable = false;
    bool m_logUnreadable = false;
    bool m_ended = false;
    bool m_changedAfterEnd = false;
};
