#include "app/headless_pass.h"

#include "app/program_files.h"
#include "app/settings.h"
#include "app/text_file.h"
#include "app/own_settings.h"
#include "app/watch_rows_check.h"
#include "engine/browser/browser_page_reader.h"
#include "engine/fetch_scheduler.h"
#include "engine/page_fetcher.h"
#include "engine/watch_list.h"

#include <QFile>
#include <QPointer>

#include <utility>

using namespace Qt::StringLiterals;

QString ReadPassPlan(const QString &folder, std::optional<qint16> timeoutOption, PassPlan *plan)
{
    *plan = PassPlan();
    const ProgramFiles files(folder);
    const FileText settings = ReadFileLines(files.settingsPath());
    if (settings.missing)
        return u"no set.ini in %1: open the window once with this folder, or give the folder with --data-dir"_s.arg(folder);
    if (settings.unreadable)
        return settings.problem;
    if (!settings.problem.isEmpty())
        plan->warnings.append(settings.problem);

    SettingsFields fields;
    ApplySettingsLines(fields, settings.lines);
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
    const QSet<QString> browserAddresses = ReadRenderAddresses(folder, &unreadable);
    if (!unreadable.isEmpty())
        plan->warnings.append(u"tervane.ini cannot be read (%1): every page is read without the browser"_s.arg(unreadable));
    for (int p = 1; p <= list.count(); ++p) {
        if (!IsFlagSet(list.cell(p, CellMonitor)))
            continue;
        ++plan->markedRows;
        if (plan->rows.size() < WatchList::MaxEntries)
            plan->rows.append({list.cell(p, CellId), list.cell(p, CellUrl), SplitKeywords(list.cell(p, CellKeywords)),
                               browserAddresses.contains(list.cell(p, CellUrl))});
    }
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

HeadlessPass::HeadlessPass(PassPlan plan, QNetworkAccessManager *network, QObject *parent)
    : QObject(parent)
    , m_plan(std::move(plan))
    , m_browser(new BrowserPageReader(this)) // started only when a row needs it
    , m_fetcher(new PageFetcher(network, LogFn(), this)) // failures are reported per row instead
    , m_results(m_plan.rows.size())
    , m_contexts(m_plan.rows.size())
    , m_known(m_plan.rows.size(), false)
{
    m_fetcher->setBrowser(m_browser);
    QStringList hosts;
    for (int i = 0; i < m_plan.rows.size(); ++i)
        hosts.append(FetchScheduler::HostKey(m_plan.rows.at(i).url, i));
    const auto start = [this](int index, FetchScheduler::Done done) {
        const PassRow &row = m_plan.rows.at(index);
        PendingFetch *fetch = m_fetcher->FetchPage(row.url, row.keywords, m_plan.timeout, PageFetcher::FailureEntry::Written,
                                                   row.browser ? PageFetcher::Reading::Browser : PageFetcher::Reading::Direct);
        connect(fetch, &PendingFetch::finished, this, [this, index, fetch, done](const QString &result) {
            m_contexts[index] = fetch->contexts();
            done(result, fetch->failureReason());
        });
    };
    m_scheduler = new FetchScheduler(hosts, PassFetchesAtOnce, start, this);
    connect(m_scheduler, &FetchScheduler::fetched, this, [this](int index, const QString &result, const QString &reason) {
        m_results[index] = {result, result == FetchFailedResult() ? reason : QString(), std::exchange(m_contexts[index], {})};
        m_known[index] = true;
        report();
    });
    connect(m_scheduler, &FetchScheduler::finished, this, [this] { emit finished(PassExitStatus(m_results)); });
}

HeadlessPass::~HeadlessPass()
{
    // The fetches before the browser they read through; the browser's processes end with it.
    delete m_scheduler;
    delete m_fetcher;
    delete m_browser;
}

void HeadlessPass::start()
{
    // From the event loop, so that a caller can connect first and a pass of no rows still ends there.
    QMetaObject::invokeMethod(m_scheduler, &FetchScheduler::run, Qt::QueuedConnection);
}

void HeadlessPass::report()
{
    while (m_reported < m_known.size() && m_known.at(m_reported)) {
        emit rowDone(m_reported, m_results.at(m_reported));
        ++m_reported;
    }
}
