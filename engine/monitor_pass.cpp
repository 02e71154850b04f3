/*
 * Walks the given row positions one at a time. fetchNext starts a fetch for the next valid row;
 * onFetched judges the read under the row's conditions, writes the row's report, tells outages
 * and, on a hit, logs it, paints the row red and hands it to the hit hook. Only one fetch is in
 * flight at a time, and the walk moves on from onFetched, or from alertsDone when the alerts
 * finish after the hook returned. m_over stops every step once finish has run, which happens once
 * per pass and ends with the object deleting itself.
 */
#include "engine/monitor_pass.h"

#include "engine/user_text.h"

#include "engine/page_fetcher.h"
#include "engine/watch_list.h"

using namespace Qt::StringLiterals;

QString HitLogHead(const PassHit &hit)
{
    // The keyword line goes in when keywords were found, and always for a row without a number, so
    // the head is never empty; a number-only hit gets just its number line.
    QStringList lines;
    if (!hit.found.isEmpty() || hit.number.isEmpty())
        lines.append((hit.gone ? UserText::tr("关键词消失：") : UserText::tr("发现关键词：")) + hit.found);
    if (!hit.number.isEmpty()) {
        const QString condition = NumberOpSign(hit.condition.op) + u' ' + NumberValueText(hit.condition.value);
        // For a hit of a condition no longer met, the bracket carries the "no longer" wording
        // before the sign and value.
        lines.append(UserText::tr("数值：") + hit.number + (hit.gone ? UserText::tr("（不再 ") : UserText::tr("（")) + condition
                     + UserText::tr("）"));
    }
    return lines.join(u"\r\n"_s);
}

MonitorPass::MonitorPass(WatchList *list, PageFetcher *fetcher, QList<int> rows, MonitorPassHooks hooks,
                         QObject *parent)
    : QObject(parent)
    , m_list(list)
    , m_fetcher(fetcher)
    , m_rows(std::move(rows))
    , m_hooks(std::move(hooks))
{
}

MonitorPass::~MonitorPass()
{
    // A pass deleted mid-walk drops the fetch it still waits on.
    if (m_pending)
        m_pending->abort();
}

void MonitorPass::start()
{
    m_next = 0;
    fetchNext();
}

void MonitorPass::cancel()
{
    if (m_over)
        return;
    if (m_pending)
        m_pending->abort();
    // Clearing these makes a late fetch answer or alertsDone find nothing to continue;
    // finish(false) skips the `ended` hook.
    m_pending = nullptr;
    m_awaitingAlerts = false;
    finish(false);
}

void MonitorPass::fetchNext()
{
    // Invalid positions are skipped in this loop rather than by recursion; a vanished list (the
    // QPointer is null) ends the walk like running out of rows.
    while (!m_over) {
        if (m_next >= m_rows.size() || !m_list) {
            finish(true);
            return;
        }
        m_position = m_rows.at(m_next++);
        // Rows are never deleted while monitoring runs; a position that no longer exists is
        // skipped rather than read.
        if (!m_list->isValidPosition(m_position))
            continue;
        m_url = m_list->cell(m_position, CellUrl);
        m_keywordsCell = m_list->cell(m_position, CellKeywords);
        const QStringList keywords = SplitKeywords(m_keywordsCell);
        m_conditions = m_hooks.conditions ? m_hooks.conditions(m_url) : RowConditions();
        // Read for each row, so a changed timeout applies from the next row on; 6 when no hook is
        // set.
        const qint16 timeout = m_hooks.timeout ? m_hooks.timeout() : qint16(6);
        const bool browser = m_hooks.readsInBrowser && m_hooks.readsInBrowser(m_url);
        PendingFetch *fetch = m_fetcher->FetchPage(m_url, keywords, timeout, PageFetcher::FailureEntry::Left,
                                                   browser ? PageFetcher::Reading::Browser : PageFetcher::Reading::Direct,
                                                   ReadConditionsOf(m_conditions));
        m_pending = fetch;
        connect(fetch, &PendingFetch::finished, this, [this, fetch](const QString &result) { onFetched(result, *fetch); });
        return;
    }
}

void MonitorPass::onFetched(const QString &result, const PendingFetch &fetch)
{
    // Cleared first, so a later cancel or destructor never aborts a fetch that already answered.
    m_pending = nullptr;
    if (m_over)
        return;
    const FetchFailure &failure = fetch.failure();
    const bool failed = result == FetchFailedResult();
    // The read judged under the row's conditions; a failed read leaves what the row remembers.
    RowVerdict verdict;
    if (!failed) {
        const QStringList keywords = SplitKeywords(m_keywordsCell);
        // Rows that alert on every read keep no memory; the key covers URL, keywords cell and
        // conditions, so changing any of them starts the memory afresh.
        const bool remembers = m_conditions.when != AlertTiming::Every;
        const QString key = remembers ? RowMemoryKey(m_url, m_keywordsCell, m_conditions) : QString();
        const RowMemory before = remembers && m_hooks.recall ? m_hooks.recall(key) : RowMemory();
        verdict = JudgeRead(m_conditions, keywords, fetch.keywordsFound(), fetch.number(), before);
        if (remembers && m_hooks.remember)
            m_hooks.remember(key, verdict.memory);
    }
    OutageNotice outage;
    // The report is written only if the row still holds the URL that was fetched, so an edited row
    // never gets a read of its old page.
    if (m_list && m_list->isValidPosition(m_position) && m_list->cell(m_position, CellUrl) == m_url) {
        const RowReport before = m_list->report(m_position);
        RowReport report;
        report.when = m_hooks.now ? m_hooks.now() : QDateTime::currentDateTime();
        if (failed) {
            report.failure = failure.isFailure() ? failure : FetchFailure{FetchFailureKind::NoVisibleText};
            // One entry when the row starts failing (or when the last try could not write it).
            report.failureLogged = before.failed() && before.failureLogged;
            if (!report.failureLogged)
                report.failureLogged = m_fetcher->logFailure(report.failure, m_url);
            // With OutageNoticeAfterReads at 3, failing reads count 1, 2, 3; the third sets
            // outageNoticed and fills the notice, and the fourth carries the flag, so the outage
            // is told once.
            report.failedReads = before.failed() ? before.failedReads + 1 : 1;
            report.outageNoticed = before.failed() && before.outageNoticed;
            if (!report.outageNoticed && report.failedReads >= OutageNoticeAfterReads) {
                report.outageNoticed = true;
                outage = {m_position, m_url, report.failure};
            }
        } else {
            report.found = verdict.gone ? QString() : result;
            if (fetch.number())
                report.number = fetch.number()->text;
            if (before.failed() && before.failureLogged && m_hooks.log)
                m_hooks.log(ReadAgainHead() + u"\r\n"_s + UserText::tr("网址：") + m_url + u"\r\n"_s);
            // A recovery notice (empty failure) goes out only when the outage had been told.
            if (before.failed() && before.outageNoticed)
                outage = {m_position, m_url, {}};
        }
        m_list->setReport(m_position, report);
    }
    // Positions are 1-based, so a default notice (position 0) means none.
    if (outage.position > 0 && m_hooks.outage)
        m_hooks.outage(outage);
    if (failed) {
        // A failed read never makes a hit.
        fetchNext(); // the rows after a page that cannot be read are fetched all the same
        return;
    }
    if (verdict.hit && m_list && m_list->isValidPosition(m_position)) {
        PassHit hit;
        hit.position = m_position;
        hit.url = m_url;
        hit.found = verdict.found;
        hit.contexts = verdict.gone ? HitContexts() : fetch.contexts();
        if (fetch.number())
            hit.number = fetch.number()->text;
        hit.condition = m_conditions.number;
        hit.gone = verdict.gone;
        if (m_hooks.log)
            m_hooks.log(HitLogHead(hit) + u"\r\n"_s + UserText::tr("网址：") + m_url + u"\r\n"_s + UserText::tr("时间："));
        m_list->MarkRed(m_position);
        if (m_hooks.hit) {
            hit.popup = m_list->cell(m_position, CellPopup);
            hit.sound = m_list->cell(m_position, CellSound);
            hit.sms = m_list->cell(m_position, CellSms);
            // The next row waits for the alerts, which may be done before the hook returns.
            const quint64 serial = ++m_hits;
            m_awaitingAlerts = true;
            m_inHitHook = true;
            m_hooks.hit(hit, [self = QPointer<MonitorPass>(this), serial] {
                if (self)
                    self->alertsDone(serial);
            });
            m_inHitHook = false;
            // If `done` ran inside the hook, m_awaitingAlerts is already false and the walk goes
            // on below; otherwise alertsDone continues it later.
            if (m_awaitingAlerts)
                return;
        }
    }
    fetchNext();
}

void MonitorPass::alertsDone(quint64 hit)
{
    // Only the hit the walk waits for moves it on, and only once.
    if (hit != m_hits || !m_awaitingAlerts || m_over)
        return;
    m_awaitingAlerts = false;
    // Inside the hook, onFetched itself goes on, which keeps fetchNext from running twice.
    if (!m_inHitHook)
        fetchNext();
}

void MonitorPass::finish(bool callEnded)
{
    if (m_over)
        return;
    // Set before the hooks and signal, so a cancel they make is a no-op; after finished nobody may
    // use the object.
    m_over = true;
    if (callEnded && m_hooks.ended)
        m_hooks.ended();
    emit finished();
    deleteLater();
}
