#include "engine/monitor_pass.h"

#include "engine/user_text.h"

#include "engine/page_fetcher.h"
#include "engine/watch_list.h"

using namespace Qt::StringLiterals;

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
    m_pending = nullptr;
    m_awaitingAlerts = false;
    finish(false);
}

void MonitorPass::fetchNext()
{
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
        const QStringList keywords = SplitKeywords(m_list->cell(m_position, CellKeywords));
        const qint16 timeout = m_hooks.timeout ? m_hooks.timeout() : qint16(6);
        const bool browser = m_hooks.readsInBrowser && m_hooks.readsInBrowser(m_url);
        PendingFetch *fetch = m_fetcher->FetchPage(m_url, keywords, timeout, PageFetcher::FailureEntry::Left,
                                                   browser ? PageFetcher::Reading::Browser : PageFetcher::Reading::Direct);
        m_pending = fetch;
        connect(fetch, &PendingFetch::finished, this,
                [this, fetch](const QString &result) { onFetched(result, fetch->failure(), fetch->contexts()); });
        return;
    }
}

void MonitorPass::onFetched(const QString &result, const FetchFailure &failure, const HitContexts &contexts)
{
    m_pending = nullptr;
    if (m_over)
        return;
    if (m_list && m_list->isValidPosition(m_position) && m_list->cell(m_position, CellUrl) == m_url) {
        const RowReport before = m_list->report(m_position);
        RowReport report;
        report.when = m_hooks.now ? m_hooks.now() : QDateTime::currentDateTime();
        if (result == FetchFailedResult()) {
            report.failure = failure.isFailure() ? failure : FetchFailure{FetchFailureKind::NoVisibleText};
            // One entry when the row starts failing (or when the last try could not write it).
            report.failureLogged = before.failed() && before.failureLogged;
            if (!report.failureLogged)
                report.failureLogged = m_fetcher->logFailure(report.failure, m_url);
        } else {
            report.found = result;
            if (before.failed() && before.failureLogged && m_hooks.log)
                m_hooks.log(ReadAgainHead() + u"\r\n"_s + UserText::tr("网址：") + m_url + u"\r\n"_s);
        }
        m_list->setReport(m_position, report);
    }
    if (result == FetchFailedResult()) {
        fetchNext(); // the rows after a page that cannot be read are fetched all the same
        return;
    }
    if (!result.isEmpty() && m_list && m_list->isValidPosition(m_position)) {
        if (m_hooks.log)
            m_hooks.log(UserText::tr("发现关键词：") + result + u"\r\n"_s + UserText::tr("网址：") + m_url + u"\r\n"_s
                        + UserText::tr("时间："));
        m_list->MarkRed(m_position);
        if (m_hooks.hit) {
            PassHit hit;
            hit.position = m_position;
            hit.url = m_url;
            hit.found = result;
            hit.contexts = contexts;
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
    if (!m_inHitHook)
        fetchNext();
}

void MonitorPass::finish(bool callEnded)
{
    if (m_over)
        return;
    m_over = true;
    if (callEnded && m_hooks.ended)
        m_hooks.ended();
    emit finished();
    deleteLater();
}
