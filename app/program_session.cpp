/*
 * Builds the objects of one run and wires them together. The fetcher logs through the log store
 * and asks the update timer whether it is armed. The monitor gets the fields, browser marks, row
 * conditions, row memory and clock through callbacks into this session. setUp reads set.ini,
 * data.ini, tervane.ini and rows.ini in that order. The render marks and conditions are held in
 * memory and written back to tervane.ini at each change. The end goes through finish, which sets
 * m_ended, logs the exit and writes both files; list edits after that only raise m_changedAfterEnd
 * for saveLateChanges.
 */
#include "app/program_session.h"

#include "app/log_store.h"
#include "app/login_control.h"
#include "app/monitor_control.h"
#include "app/text_file.h"
#include "app/update_check_timer.h"
#include "app/user_texts.h"
#include "engine/browser/browser_page_reader.h"
#include "engine/page_fetcher.h"
#include "engine/watch_list.h"
#include "notify/mail_outbox.h"
#include "notify/push_outbox.h"

#include <QDateTime>
#include <QNetworkAccessManager>

using namespace Qt::StringLiterals;

ProgramSession::ProgramSession(const QString &programFolder, QObject *parent)
    : QObject(parent)
    , m_files(programFolder)
    , m_list(new WatchList(this))
    , m_log(new LogStore(this))
    , m_network(new QNetworkAccessManager(this))
    , m_outbox(new MailOutbox(this))
    , m_push(new PushOutbox(m_network, this))
    , m_updateCheck(new UpdateCheckTimer(this))
    , m_browser(new BrowserPageReader(this))
    , m_memory(RowMemoryFile::InProgramFolder(programFolder))
{
    LogStore *log = m_log;
    // Only refused pushes are logged; an accepted outcome leaves no entry.
    connect(m_push, &PushOutbox::sent, this, [log](PushChannel channel, const PushOutcome &outcome) {
        if (!outcome.accepted)
            log->AddLogEntry(PushFailedEntryHead(channel, outcome));
    });
    const LogFn addLogEntry = [log](const QString &head) { log->AddLogEntry(head); };
    m_fetcher = new PageFetcher(m_network, addLogEntry, this);
    UpdateCheckTimer *updateCheck = m_updateCheck;
    m_fetcher->setUpdateCheckArmed([updateCheck] { return updateCheck->isArmed(); });
    m_fetcher->setBrowser(m_browser);
    m_logins = new LoginControl(programFolder, m_browser, m_fetcher, this);
    // The callback returns a copy of m_fields each time it is called, so the monitor sees every
    // edit made through setField up to that moment.
    m_monitor = new MonitorControl(m_list, m_fetcher, addLogEntry, [this] { return m_fields; }, this);
    m_monitor->setReadsInBrowser([this](const QString &url) { return readsInBrowser(url); });
    m_monitor->setRowHooks([this](const QString &url) { return rowConditions(url); },
                           [this](const QString &key) { return m_memory.recall(key); },
                           [this](const QString &key, const RowMemory &memory) { m_memory.remember(key, memory); },
                           [this](const OutageNotice &outage) { tellOutage(outage); });
    m_monitor->setUpdateCheck(m_updateCheck);
    m_monitor->setClock([log] { return log->now(); });
    connect(m_monitor, &MonitorControl::messageRequested, this, &ProgramSession::messageRequested);
    // The flag can turn true only for changes made after finish set m_ended; a change before the
    // end sets it to false.
    const auto changed = [this] { m_changedAfterEnd = m_ended; };
    connect(m_list, &QAbstractItemModel::dataChanged, this, changed);
    connect(m_list, &QAbstractItemModel::rowsInserted, this, changed);
    connect(m_list, &QAbstractItemModel::rowsRemoved, this, changed);
    connect(m_list, &QAbstractItemModel::modelReset, this, changed);
    // Each tick of the update check takes the timeout afresh; a text that gives no number keeps
    // the one in use.
    connect(m_updateCheck, &UpdateCheckTimer::due, this, [this] {
        if (const std::optional<qint16> timeout = ToWholeNumber(m_fields[LineTimeout]))
            m_monitor->settings().timeout = *timeout;
    });
}

ProgramSession::~ProgramSession()
{
    // Users before what they use: the monitoring (and its pass) before the fetcher, the fetches
    // and their replies before the network manager, everything that logs before the log.
    delete m_monitor;
    // Each one is deleted by hand to fix this order; a deleted child leaves its parent's list of
    // children, so nothing is deleted twice.
    delete m_fetcher;
    delete m_logins; // its login window's browser with it
    delete m_browser; // ends the browser's processes, if any still run
    delete m_updateCheck;
    delete m_outbox;
    delete m_push;
    delete m_network;
    delete m_log;
    delete m_list;
}

qint16 ProgramSession::timeout() const
{
    return m_monitor->settings().timeout;
}

HitChannels ProgramSession::hitChannels()
{
    // The settings reach the channels through a callback that reads m_own.notify, so a change
    // stored by setNotifySettings applies from the next hit on.
    return {{}, m_push, [this] { return m_own.notify; }};
}

QString ProgramSession::setNotifySettings(const NotifySettings &settings)
{
    const QString problem = SaveNotifySettings(m_files.folder(), settings);
    // The settings in force change only when the file was written, so memory and tervane.ini keep
    // the same values.
    if (problem.isEmpty())
        m_own.notify = settings;
    return problem;
}

void ProgramSession::setField(SettingsLine line, const QString &text)
{
    // Line breaks are taken out so that the text stays on its field's single line of set.ini.
    m_fields[line] = WithoutLineBreaks(text);
}

QStringList ProgramSession::setUp()
{
    // The files are created before they are read, so a first start reads the defaults that were
    // just written.
    QStringList problems = m_files.CreateMissingFiles();
    problems += LoadFiles();
    // LoadOwnSettings appends its problems to the same list; the next three reads report nothing
    // here.
    m_own = LoadOwnSettings(m_files.folder(), &problems);
    m_renderAddresses = ReadRenderAddresses(m_files.folder());
    m_conditions = ReadRowConditions(m_files.folder());
    m_memory.load();
    if (const QString problem = m_logins->load(); !problem.isEmpty())
        problems.append(problem);
    // What rows no longer there (or changed since) found goes.
    QList<QString> kept;
    for (int p = 1; p <= m_list->count(); ++p) {
        const QString url = m_list->cell(p, CellUrl);
        // The key combines the address, the keywords and the conditions, so a row whose keywords
        // or conditions changed gets a new key, and keepOnly drops the memory stored under its old
        // one.
        kept.append(RowMemoryKey(url, m_list->cell(p, CellKeywords), rowConditions(url)));
    }
    m_memory.keepOnly(kept);
    emit ownSettingsRead();
    m_log->AddLogEntry(ProgramStartedEntry());
    // The update check is armed last, after the start entry is in the log.
    m_updateCheck->arm();
    return problems;
}

namespace {

// Rows are walked from 1 to count(); any row holding the address counts, because marks and
// conditions are shared by address.
bool holdsAddress(const WatchList *list, const QString &url)
{
    for (int p = 1; p <= list->count(); ++p) {
        if (list->cell(p, CellUrl) == url)
            return true;
    }
    return false;
}

} // namespace

QString ProgramSession::setReadsInBrowser(const QString &url, bool browser, const QString &formerUrl)
{
    QSet<QString> addresses = m_renderAddresses;
    // The former address loses its mark only when it differs from url and no row still holds it;
    // for example, when one of two rows with address A is changed to B, the other row keeps A's
    // mark.
    if (!formerUrl.isEmpty() && formerUrl != url && !holdsAddress(m_list, formerUrl))
        addresses.remove(formerUrl);
    // The mark belongs to the address: rows with the same address share it.
    if (browser)
        addresses.insert(url);
    else
        addresses.remove(url);
    // Nothing is written when the set is unchanged, for example when an address that is already
    // marked is marked again.
    if (addresses == m_renderAddresses)
        return {};
    m_renderAddresses = addresses;
    // The member is replaced before the save, so it holds the new marks even when the write fails
    // and a message is returned.
    return SaveRenderAddresses(m_files.folder(), m_renderAddresses);
}

QString ProgramSession::setRowConditions(const QString &url, const RowConditions &conditions, const QString &formerUrl)
{
    QHash<QString, RowConditions> all = m_conditions;
    if (!formerUrl.isEmpty() && formerUrl != url && !holdsAddress(m_list, formerUrl))
        all.remove(formerUrl);
    // The conditions belong to the address: rows with the same address share them.
    if (conditions.isDefault())
        all.remove(url);
    else
        all.insert(url, conditions);
    // Setting default conditions on an address that has none changes nothing, so no write takes
    // place.
    if (all == m_conditions)
        return {};
    m_conditions = all;
    return SaveRowConditions(m_files.folder(), m_conditions);
}

void ProgramSession::tellOutage(const OutageNotice &outage)
{
    // With failingRows off, neither the push nor the desktop notice goes out.
    if (!m_own.notify.failingRows)
        return;
    // A notice whose failure is no failure means the row reads again; its body then carries no
    // failure words.
    const bool recovered = !outage.failure.isFailure();
    DesktopNotice notice;
    notice.summary = OutageNoticeSummary(recovered);
    notice.body = OutageNoticeBody(outage.position, outage.url, recovered ? QString() : FailureWords(outage.failure));
    notice.openAddress = outage.url;
    notice.actionLabel = OpenPageActionText();
    PushMessage message;
    message.title = notice.summary;
    message.body = notice.body;
    message.url = outage.url;
    message.time = QDateTime::currentDateTime();
    // The push is posted whatever the desktop switch says; only the desktop signal depends on it.
    m_push->post(m_own.notify.push, message);
    if (m_own.notify.desktop)
        emit outageNotice(notice);
}

QString ProgramSession::forgetUnusedBrowserMarks()
{
    QHash<QString, RowConditions> conditions = m_conditions;
    // erase returns the next position, so the iterator advances by hand only when nothing was
    // erased.
    for (auto it = conditions.begin(); it != conditions.end();) {
        if (!holdsAddress(m_list, it.key()))
            it = conditions.erase(it);
        else
            ++it;
    }
    QString conditionsProblem;
    if (conditions != m_conditions) {
        m_conditions = conditions;
        conditionsProblem = SaveRowConditions(m_files.folder(), m_conditions);
    }
    QSet<QString> addresses = m_renderAddresses;
    // The loop walks the member while removing from the copy, so the set being walked never
    // changes under the loop.
    for (const QString &url : std::as_const(m_renderAddresses)) {
        if (!holdsAddress(m_list, url))
            addresses.remove(url);
    }
    if (addresses == m_renderAddresses)
        return conditionsProblem;
    m_renderAddresses = addresses;
    const QString problem = SaveRenderAddresses(m_files.folder(), m_renderAddresses);
    // When the render save fails, its message is returned in place of the conditions' message.
    return problem.isEmpty() ? conditionsProblem : problem;
}

QStringList ProgramSession::LoadFiles()
{
    QStringList problems;
    m_list->SetUpWatchList();

    const FileText settings = ReadFileLines(m_files.settingsPath());
    // An unreadable set.ini is remembered so that writeFiles leaves it as it is.
    m_settingsUnreadable = settings.unreadable;
    // A missing file was reported when it could not be created.
    if (!settings.missing && !settings.problem.isEmpty())
        problems.append(settings.problem);
    ApplySettingsLines(m_fields, settings.lines);
    // The window shows the fields before the watch entries are loaded into the list.
    emit fieldsReplaced();
    m_list->LoadWatchEntries(EntryLinesOf(settings.lines));

    // data.ini is read as one text, while set.ini is read as lines.
    FileText log = ReadFileText(m_files.logPath());
    m_logUnreadable = log.unreadable;
    if (!log.missing && !log.problem.isEmpty())
        problems.append(log.problem);
    // Each line of the file followed by CR LF, whatever line ends the file had.
    m_log->setText(NormalizeLineEnds(std::move(log.text)));
    return problems;
}

QStringList ProgramSession::SaveFiles()
{
    // No exit entry is passed here, because finish has already added it to the log.
    return writeFiles(m_list->WatchEntryLines(), {});
}

QStringList ProgramSession::writeFiles(const QStringList &entryLines, const QString &exitEntry)
{
    QStringList problems;
    const auto keep = [](const QString &path) { return FileFaultText(FileFault::KeptUnread, path); };
    if (m_settingsUnreadable) {
        problems.append(keep(m_files.settingsPath()));
    } else if (const QString problem = m_files.writeSettings(SettingsFileText(m_fields, entryLines));
               !problem.isEmpty()) {
        problems.append(problem);
    }
    if (m_logUnreadable) {
        problems.append(keep(m_files.logPath()));
    } else if (const QString problem = m_files.writeLog(QList<QStringView>{exitEntry} + m_log->pieces() + QList<QStringView>{u"\r\n"});
               !problem.isEmpty()) {
        problems.append(problem);
    }
    return problems;
}

bool ProgramSession::requestClose(QStringList *problems)
{
    // A close after the end succeeds at once and writes nothing again.
    if (m_ended)
        return true;
    if (m_monitor->isRunning()) {
        emit messageRequested(CloseWhileMonitoringText());
        return false;
    }
    const QStringList result = finish();
    if (problems)
        *problems = result;
    return true;
}

QStringList ProgramSession::endSession()
{
    if (m_ended)
        return {};
    // Monitoring is stopped even while it runs, unlike requestClose, which refuses to close in
    // that case.
    m_monitor->StopMonitoring();
    return finish();
}

QStringList ProgramSession::saveForSessionEnd()
{
    if (m_ended)
        return {};
    // Copies of the rows are marked 停止 in a separate list, so the live list and monitoring stay as
    // they are; the exit entry goes to writeFiles only as text placed on top.
    WatchList stopped;
    for (int p = 1; p <= m_list->count(); ++p) {
        stopped.appendEntry(m_list->entry(p));
        stopped.setCell(p, CellStatus, u"停止"_s);
    }
    return writeFiles(stopped.WatchEntryLines(), m_log->entryText(ProgramEndedEntry()));
}

QStringList ProgramSession::saveLateChanges()
{
    if (!m_changedAfterEnd)
        return {};
    // The flag is cleared before writing, so a failed write is not repeated by the next call
    // unless the list changes again.
    m_changedAfterEnd = false;
    const QStringList problems = writeFiles(m_list->WatchEntryLines(), {});
    return problems;
}

QStringList ProgramSession::finish()
{
    // m_ended is set before the save, so list changes from then on count as late changes.
    m_ended = true;
    m_log->AddLogEntry(ProgramEndedEntry());
    return SaveFiles();
}
