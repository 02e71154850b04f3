#include "app/monitor_control.h"

#include "engine/page_fetcher.h"

#include "app/update_check_timer.h"
#include "app/user_texts.h"
#include "engine/release_memory.h"
#include "engine/watch_list.h"

#include <limits>

using namespace Qt::StringLiterals;

QList<int> MonitoredRows::positions() const
{
    QList<int> list;
    for (int k = 0; k < count; ++k)
        list.append(rows.at(k));
    return list;
}

MonitorControl::MonitorControl(WatchList *list, PageFetcher *fetcher, LogFn log, FieldsFn fields,
                               QObject *parent)
    : QObject(parent)
    , m_list(list)
    , m_fetcher(fetcher)
    , m_log(std::move(log))
    , m_fields(std::move(fields))
{
    connect(m_list, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex &from, const QModelIndex &, const QList<int> &roles) {
                if (roles.contains(WatchList::ReportRole))
                    emit rowRead(from.row() + 1);
            });
    setIntervals({});
    connect(&m_tick, &QTimer::timeout, this, &MonitorControl::tickExpired);
    connect(&m_indicatorTimer, &QTimer::timeout, this, &MonitorControl::indicatorExpired);
    connect(&m_runningTime, &QTimer::timeout, this, &MonitorControl::runningTimeExpired);
}

MonitorControl::~MonitorControl()
{
    if (m_pass)
        m_pass->cancel();
}

void MonitorControl::setIntervals(const MonitorIntervals &intervals)
{
    m_tick.setInterval(intervals.tickMs);
    m_indicatorTimer.setInterval(intervals.indicatorMs);
    m_runningTime.setInterval(intervals.runningTimeMs);
}

QString MonitorControl::startCaption() const
{
    return m_running ? StartButtonRunningText() : StartButtonText();
}

QString MonitorControl::runningTimeText() const
{
    return RunningTimeText(m_minutes);
}

void MonitorControl::StartMonitoring()
{
    if (m_list->count() == 0 || m_running)
        return;
    const SettingsFields fields = m_fields();
    if (const QString refusal = RefreshPeriodRefusal(fields[LineRefreshPeriod]); !refusal.isEmpty()) {
        emit messageRequested(refusal);
        return;
    }

    // Twelve slots: a hand-written set.ini can mark more rows, and those past the twelfth are
    // left out (the user is told below).
    m_rows.count = 0;
    int marked = 0;
    for (int p = 1; p <= m_list->count(); ++p) {
        if (!IsFlagSet(m_list->cell(p, CellMonitor)))
            continue;
        ++marked;
        if (m_rows.count < MonitoredRows::SlotCount)
            m_rows.rows[m_rows.count++] = static_cast<qint16>(p);
    }
    if (m_rows.count == 0)
        return;
    if (const QString refusal = TimeoutRefusal(fields[LineTimeout]); !refusal.isEmpty()) {
        emit messageRequested(refusal);
        return;
    }

    m_settings = SettingsFromFields(fields);
    m_indicator.setFrameShown(true);
    emit indicatorChanged();
    // Only the rows that are really watched say so.
    // The status words are stored in set.ini and read by editing/list_rules.cpp, below this
    // layer: they stay with the list's data, not with the captions.
    for (int p : m_rows.positions())
        m_list->setCell(p, CellStatus, u"监控中"_s);
    m_running = true;
    emit runningChanged(true);
    m_runningTime.start();
    m_indicatorTimer.start();
    m_smsCount = 0;
    m_log(MonitoringStartedEntry());
    if (marked > MonitoredRows::SlotCount) {
        emit messageRequested(TooManyMonitoredText(marked, MonitoredRows::SlotCount));
    }
    runPass();
}

void MonitorControl::StopMonitoring()
{
    if (m_list->count() == 0 || !m_running)
        return;
    m_indicator.setFrameShown(false);
    m_running = false;
    emit runningChanged(false);
    emit alarmStopRequested();
    m_runningTime.stop();
    m_indicatorTimer.stop();
    m_tick.stop();
    // A pass still waiting for a page ends here, so that it never acts on rows the user may
    // delete or renumber from now on, and a new start never runs beside it.
    if (m_pass)
        m_pass->cancel();
    // The browser, when rows were read through it, ends with monitoring.
    if (PageRenderer *browser = m_fetcher->browser())
        browser->stop();
    m_indicator.setLabelsEnabled(false);
    emit indicatorChanged();
    m_log(MonitoringStoppedEntry());
    for (int p = 1; p <= m_list->count(); ++p)
        m_list->setCell(p, CellStatus, u"停止"_s);
    // The dropped pass and its fetch are deleted from the event loop; then the freed heap goes
    // back to the system, so the stopped window holds what an idle one holds.
    QTimer::singleShot(0, this, [] { ReleaseFreedMemory(); });
}

int MonitorControl::failingRows() const
{
    int failing = 0;
    for (int position : m_rows.positions()) {
        if (m_list->isValidPosition(position) && m_list->report(position).failed())
            ++failing;
    }
    return failing;
}

void MonitorControl::tickExpired()
{
    ++m_seconds;
    // A negative period counts like its absolute value; Start never lets 0 through.
    if (m_settings.refreshPeriod != 0 && m_seconds % m_settings.refreshPeriod == 0) {
        m_seconds = 0;
        m_tick.stop();
        runPass();
    }
}

void MonitorControl::indicatorExpired()
{
    m_indicator.step();
    emit indicatorChanged();
}

void MonitorControl::runningTimeExpired()
{
    // The counter stops at its largest value instead of turning negative.
    if (m_minutes < std::numeric_limits<qint16>::max())
        ++m_minutes;
    emit runningTimeChanged(runningTimeText());
    if (m_minutes == 19 && m_updateCheck)
        m_updateCheck->arm();
}

void MonitorControl::runPass()
{
    MonitorPassHooks hooks;
    hooks.log = m_log;
    hooks.timeout = [this] { return m_settings.timeout; };
    hooks.hit = [this](const PassHit &hit, AlertsDone done) {
        emit hitFound(hit);
        if (m_alerts)
            m_alerts(hit, std::move(done));
        else
            done();
    };
    hooks.ended = [this] { passEnded(); };
    hooks.now = m_clock;
    hooks.readsInBrowser = m_readsInBrowser;
    auto *pass = new MonitorPass(m_list, m_fetcher, m_rows.positions(), std::move(hooks), this);
    m_pass = pass;
    // The pass deletes itself later; it is over as soon as it says so.
    connect(pass, &MonitorPass::finished, this, [this, pass] {
        if (m_pass == pass)
            m_pass = nullptr;
        emit passFinished();
    });
    emit passStarted();
    pass->start();
}

void MonitorControl::passEnded()
{
    // The time to the next pass counts from the end of this one.
    if (m_running)
        m_tick.start();
}
