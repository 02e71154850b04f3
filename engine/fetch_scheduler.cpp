/*
 * Starts fetches through the caller's start function and tracks each one's state and the hosts in
 * use. pump starts waiting fetches in list order while places are free and their hosts idle;
 * complete marks a fetch over, frees its host, emits fetched and pumps again, so starts continue
 * until every fetch is over and finished is emitted once.
 */
#include "engine/fetch_scheduler.h"

#include <QPointer>
#include <QUrl>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {
// Each fetch moves Waiting, Running, Over, once each.
enum : int { Waiting = 0, Running = 1, Over = 2 };
}

FetchScheduler::FetchScheduler(QStringList hosts, int maxAtOnce, StartFn start, QObject *parent)
    : QObject(parent)
    , m_hosts(std::move(hosts))
    , m_maxAtOnce(std::max(1, maxAtOnce))
    , m_start(std::move(start))
    , m_state(m_hosts.size(), Waiting)
{
}

QString FetchScheduler::HostKey(const QString &address, int index)
{
    const QString host = QUrl(address.trimmed(), QUrl::TolerantMode).host().toLower();
    return host.isEmpty() ? u"\n%1"_s.arg(index) : host;
}

void FetchScheduler::run()
{
    pump();
}

void FetchScheduler::pump()
{
    // A fetch may report at once from inside its start; the outer loop then looks again.
    if (m_pumping) {
        m_pumpAgain = true;
        return;
    }
    m_pumping = true;
    do {
        m_pumpAgain = false;
        for (int i = 0; i < m_state.size() && m_running < m_maxAtOnce; ++i) {
            if (m_state.at(i) != Waiting || m_busyHosts.contains(m_hosts.at(i)))
                continue;
            m_state[i] = Running;
            m_busyHosts.append(m_hosts.at(i));
            ++m_running;
            // A done call arriving after the scheduler is destroyed does nothing.
            QPointer<FetchScheduler> self(this);
            m_start(i, [self, i](const QString &result, const QString &reason) {
                if (self)
                    self->complete(i, result, reason);
            });
        }
    } while (m_pumpAgain);
    m_pumping = false;
    // With no fetches, run emits finished at once, since 0 equals 0.
    if (m_done == m_state.size() && !m_finished) {
        m_finished = true;
        emit finished();
    }
}

void FetchScheduler::complete(int index, const QString &result, const QString &reason)
{
    // A second done call for the same fetch is ignored.
    if (m_state.at(index) != Running)
        return;
    m_state[index] = Over;
    m_busyHosts.removeOne(m_hosts.at(index));
    --m_running;
    ++m_done;
    emit fetched(index, result, reason);
    pump();
}
