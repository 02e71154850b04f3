/*
 * Runs one pass over the watch list without a window. ReadPassPlan turns a program folder's
 * set.ini and tervane.ini into a PassPlan of the marked rows. HeadlessPass fetches those rows
 * through a FetchScheduler and PageFetcher, judges rows that have conditions (optionally against a
 * memory file), and emits rowDone in row order. PassExitStatus then maps the results to 0, 1 or 2.
 * The per-row lists are indexed by row and sized at construction. Callers connect, optionally set
 * cookies, then call start.
 */
#include "app/headless_pass.h"

#include "app/program_files.h"
#include "app/settings.h"
#include "app/text_file.h"
#include "app/own_settings.h"
#include "app/row_memory_file.h"
#include "app/user_texts.h"
#include "app/watch_rows_check.h"
#include "engine/browser/browser_page_reader.h"
#include "engine/fetch_scheduler.h"
#include "engine/page_fetcher.h"
#include "engine/watch_list.h"

#include <QFile>
#include <QPointer>

#include <utility>

using namespace Qt::StringLiterals;

// Rows without a hit show nothing. The number text appears only when the row has a number
// condition and the fetch actually read a number.
QString JudgedResult(const RowVerdict &verdict, const std::optional<FoundNumber> &number, const RowConditions &conditions)
{
    if (!verdict.hit)
        return {};
    // The number as a plain figure, for scripts that read the line.
    return HitShownText(verdict.found, conditions.number.isSet() && number ? NumberValueText(number->value) : QString(),
                        verdict.gone);
}

// The plan is reset first, so nothing from an earlier plan carries over. Failures are returned as
// text, while lesser problems go into plan->warnings and the pass still runs.
QString ReadPassPlan(const QString &folder, std::optional<qint16> timeoutOption, PassPlan *plan, const QString &statePath)
{
    *plan = PassPlan();
    plan->statePath = statePath;
    const ProgramFiles files(folder);
    const FileText settings = ReadFileLines(files.settingsPath());
    // A missing file is refused with a hint that names the folder. An unreadable file returns its
    // problem text. Any other problem only becomes a warning, and the lines that were read are
    // used.
    if (settings.missing)
        return u"no set.ini in %1: open the window once with this folder, or give the folder with --data-dir"_s.arg(folder);
    if (settings.unreadable)
        return settings.problem;
    if (!settings.problem.isEmpty())
        plan->warnings.append(settings.problem);

    SettingsFields fields;
    ApplySettingsLines(fields, settings.lines);
    // A given option wins without looking at the file's field. Otherwise only a field that
    // TimeoutRefusal accepts reaches ToWholeNumber.
    if (timeoutOption) {
        plan->timeout = *timeoutOption;
    } else if (const QString refusal = TimeoutRefusal(fields[LineTimeout]); !refusal.isEmpty()) {
        return refusal + u" (set.ini, line 7: \"%1\")"_s.arg(fields[LineTimeout]);
    } else {
        plan->timeout = *ToWholeNumber(fields[LineTimeout]);
    }

    WatchList list;
    list.LoadWatchEntries(EntryLinesOf(settings.lines));
    QString unreadable;
    // Failing to read this file is only a warning, and the pass goes on.
    const QSet<QString> browserAddresses = ReadRenderAddresses(folder, &unreadable);
    if (!unreadable.isEmpty())
        plan->warnings.append(u"tervane.ini cannot be read (%1): every page is read without the browser"_s.arg(unreadable));
    const QHash<QString, RowConditions> conditions = ReadRowConditions(folder);
    bool timingDropped = false;
    // Watch list rows are numbered from 1. Every row with the monitor flag is counted, but only
    // the first WatchList::MaxEntries are kept: with 15 marked rows, markedRows is 15 and rows
    // holds the first MaxEntries of them.
    for (int p = 1; p <= list.count(); ++p) {
        if (!IsFlagSet(list.cell(p, CellMonitor)))
            continue;
        ++plan->markedRows;
        if (plan->rows.size() >= WatchList::MaxEntries)
            continue;
        const QString url = list.cell(p, CellUrl);
        PassRow row{list.cell(p, CellId), url, SplitKeywords(list.cell(p, CellKeywords)), browserAddresses.contains(url),
                    list.cell(p, CellKeywords), conditions.value(url)};
        // The window's memory is its own: without a file of this command's, every find alerts.
        if (statePath.isEmpty() && row.conditions.when != AlertTiming::Every) {
            // One warning after the loop covers all rows switched this way.
            row.conditions.when = AlertTiming::Every;
            timingDropped = true;
        }
        plan->rows.append(row);
    }
    if (timingDropped)
        plan->warnings.append(u"rows set to alert when something appears or disappears alert on every find here; give --state FILE to keep what they found"_s);
    // With no rows, the raw file (up to MaxTextFileBytes) goes to WatchRowsFault. A file that
    // cannot be opened gives empty bytes. If no fault is found, the plan is valid with zero rows.
    if (plan->rows.isEmpty()) {
        // Nothing to check: the user's choice, or a file that is not what it should be.
        QFile file(files.settingsPath());
        const QByteArray bytes = file.open(QIODevice::ReadOnly) ? file.read(MaxTextFileBytes) : QByteArray();
        if (const QString fault = WatchRowsFault(bytes, settings.lines); !fault.isEmpty())
            return fault;
    }
    if (plan->markedRows > WatchList::MaxEntries) {
        plan->warnings.append(u"%1 rows are marked 是; as in the window, only the first 12 are checked"_s.arg(
            plan->markedRows));
    }
    return {};
}

void HeadlessPass::setLoginCookies(LoginCookies *cookies)
{
    m_fetcher->setLoginCookies(cookies);
}

// Any non-empty result other than the failure text counts as a hit. For example, {"超时", "", "a "}
// gives 0, {"超时", ""} gives 2, and {"", ""} or an empty list gives 1.
int PassExitStatus(const QList<PassRowResult> &results)
{
    bool failed = false;
    for (const PassRowResult &row : results) {
        if (row.result == FetchFailedResult())
            failed = true;
        else if (!row.result.isEmpty())
            return 0;
    }
    return failed ? 2 : 1;
}

// Every per-row list is sized to the plan's rows here, and m_known starts all false.
HeadlessPass::HeadlessPass(PassPlan plan, QNetworkAccessManager *network, QObject *parent)
    : QObject(parent)
    , m_plan(std::move(plan))
    , m_browser(new BrowserPageReader(this)) // started only when a row needs it
    , m_fetcher(new PageFetcher(network, LogFn(), this)) // failures are reported per row instead
    , m_results(m_plan.rows.size())
    , m_contexts(m_plan.rows.size())
    , m_known(m_plan.rows.size(), false)
    , m_numbers(m_plan.rows.size())
{
    m_fetcher->setBrowser(m_browser);
    if (!m_plan.statePath.isEmpty()) {
        // The memory is loaded once, here, and used by every row of the pass.
        m_memory = new RowMemoryFile(m_plan.statePath);
        m_memory->load(); // an unreadable file is only read, never written over
    }
    QStringList hosts;
    // One host key per row lets the scheduler keep fetches to the same host apart.
    for (int i = 0; i < m_plan.rows.size(); ++i)
        hosts.append(FetchScheduler::HostKey(m_plan.rows.at(i).url, i));
    // The scheduler calls this with a row index and the callback that ends that row. Each fetch
    // uses the plan's timeout and reads through the browser only for rows marked so.
    const auto start = [this](int index, FetchScheduler::Done done) {
        const PassRow &row = m_plan.rows.at(index);
        PendingFetch *fetch = m_fetcher->FetchPage(row.url, row.keywords, m_plan.timeout, PageFetcher::FailureEntry::Written,
                                                   row.browser ? PageFetcher::Reading::Browser : PageFetcher::Reading::Direct,
                                                   ReadConditionsOf(row.conditions));
        connect(fetch, &PendingFetch::finished, this, [this, index, fetch, done](const QString &result) {
            m_contexts[index] = fetch->contexts();
            const PassRow &row = m_plan.rows.at(index);
            // A failed read, or a row with default conditions, passes the fetcher's result through
            // unjudged, so the memory is not touched.
            if (result == FetchFailedResult() || row.conditions.isDefault()) {
                done(result, fetch->failureReason());
                return;
            }
            // A failed read leaves the memory as it is.
            const bool remembers = m_memory && row.conditions.when != AlertTiming::Every;
            // Memory is used only with a --state file and a timing other than Every.
            const QString key = remembers ? RowMemoryKey(row.url, row.keywordsCell, row.conditions) : QString();
            const RowVerdict verdict = JudgeRead(row.conditions, row.keywords, fetch->keywordsFound(), fetch->number(),
                                                 remembers ? m_memory->recall(key) : RowMemory());
            // The new memory is stored before done, so it is in place when the row's result
            // arrives.
            if (remembers)
                m_memory->remember(key, verdict.memory);
            if (fetch->number())
                m_numbers[index] = fetch->number()->text;
            // The read succeeded, so there is no failure reason to pass on.
            done(JudgedResult(verdict, fetch->number(), row.conditions), QString());
        });
    };
    m_scheduler = new FetchScheduler(hosts, PassFetchesAtOnce, start, this);
    connect(m_scheduler, &FetchScheduler::fetched, this, [this](int index, const QString &result, const QString &reason) {
        // A reason is kept only for a failed fetch. std::exchange moves the contexts out and
        // leaves an empty entry behind.
        m_results[index] = {result, result == FetchFailedResult() ? reason : QString(), m_numbers.at(index),
                            std::exchange(m_contexts[index], {})};
        m_known[index] = true;
        report();
    });
    // The exit status is computed over all results once the scheduler reports every row finished.
    connect(m_scheduler, &FetchScheduler::finished, this, [this] { emit finished(PassExitStatus(m_results)); });
}

HeadlessPass::~HeadlessPass()
{
    // The fetches before the browser they read through; the browser's processes end with it.
    delete m_scheduler;
    // Qt would delete these children only after this body runs, starting with the browser because
    // it was made first; the explicit deletes fix the order.
    delete m_fetcher;
    delete m_browser;
    delete m_memory;
}

void HeadlessPass::start()
{
    // From the event loop, so that a caller can connect first and a pass of no rows still ends there.
    QMetaObject::invokeMethod(m_scheduler, &FetchScheduler::run, Qt::QueuedConnection);
}

// Emits the longest run of known rows after the last one reported. With four rows arriving 2, 0,
// 1: row 2 emits nothing, row 0 emits 0, and row 1 emits 1 and 2, leaving m_reported at 3.
void HeadlessPass::report()
{
    while (m_reported < m_known.size() && m_known.at(m_reported)) {
        emit rowDone(m_reported, m_results.at(m_reported));
        ++m_reported;
    }
}
