#pragma once

#include "app/activity_indicator.h"
#include "app/settings.h"
#include "app/update_check_timer.h"
#include "engine/log_text.h"
#include "engine/monitor_pass.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <array>
#include <functional>

class PageFetcher;
class WatchList;

// The rows that Start found marked "是", in list order, at most twelve.
struct MonitoredRows
{
    static constexpr int SlotCount = 12;
    std::array<qint16, SlotCount> rows{};
    qint16 count = 0;

    QList<int> positions() const;
};

struct MonitorIntervals
{
    int tickMs = 1000;
    int indicatorMs = 50;
    int runningTimeMs = 60000;
};

// Starts, paces and stops monitoring (StartMonitoring, StopMonitoring) and keeps its three timers:
// the one-second tick that starts a pass every refresh period, the star indicator and the
// running-time counter. The window shows what the signals report.
class MonitorControl : public QObject
{
    Q_OBJECT
public:
    using FieldsFn = std::function<SettingsFields()>;
    // A hit's alerts; they call `done` when the pass may go on (after the mail they started).
    using AlertsFn = std::function<void(const PassHit &, AlertsDone done)>;

    MonitorControl(WatchList *list, PageFetcher *fetcher, LogFn log, FieldsFn fields,
                   QObject *parent = nullptr);
    ~MonitorControl() override;

    void setIntervals(const MonitorIntervals &intervals);
    void setUpdateCheck(UpdateCheckTimer *updateCheck) { m_updateCheck = updateCheck; }
    void setAlerts(AlertsFn alerts) { m_alerts = std::move(alerts); }
    // Which rows' pages are read through the browser, by address. The browser ends with monitoring.
    void setReadsInBrowser(std::function<bool(const QString &url)> reads) { m_readsInBrowser = std::move(reads); }
    // The rows' conditions, what their last reads found, and the notice of a row that keeps failing.
    void setRowHooks(std::function<RowConditions(const QString &url)> conditions,
                     std::function<RowMemory(const QString &key)> recall,
                     std::function<void(const QString &key, const RowMemory &)> remember,
                     std::function<void(const OutageNotice &)> outage)
    {
        m_conditions = std::move(conditions);
        m_recall = std::move(recall);
        m_remember = std::move(remember);
        m_outage = std::move(outage);
    }
    // The time rows' reports give (the log's clock).
    void setClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }

    // The start button and the tray's "开始监控". Reports a refused start as a message.
    void StartMonitoring();
    // The stop button and the tray's "停止监控". The pass under way is dropped with its fetch; a
    // mail already on its way still goes out.
    void StopMonitoring();

    bool isRunning() const { return m_running; }
    // The start button's caption: "监控中." while running, "开始" while stopped.
    QString startCaption() const;

    const MonitoredRows &monitoredRows() const { return m_rows; }
    // How many of the monitored rows could not be read at their last read.
    int failingRows() const;
    const Settings &settings() const { return m_settings; }
    Settings &settings() { return m_settings; }
    qint16 SmsCount() const { return m_smsCount; }
    void setSmsCount(qint16 count) { m_smsCount = count; }

    int secondCounter() const { return m_seconds; }
    qint16 minuteCounter() const { return m_minutes; }
    QString runningTimeText() const; // "运行时间：N分钟"
    const ActivityIndicator &indicator() const { return m_indicator; }

    bool isTickArmed() const { return m_tick.isActive(); }
    bool isIndicatorArmed() const { return m_indicatorTimer.isActive(); }
    bool isRunningTimeArmed() const { return m_runningTime.isActive(); }
    bool isPassUnderWay() const { return !m_pass.isNull(); }

    // One expiry of each timer, as the timers call them.
    void tickExpired();
    void indicatorExpired();
    void runningTimeExpired();

signals:
    void runningChanged(bool running);
    void indicatorChanged();
    void runningTimeChanged(const QString &text);
    void messageRequested(const QString &text);
    // A row's page held its keywords: the alerts take it from here.
    void hitFound(const PassHit &hit);
    // StopAlarm: the alarm stops and the stop-sound button hides.
    void alarmStopRequested();
    // A pass has begun (its first fetch is on its way) or is over.
    void passStarted();
    void passFinished();
    // A row's report changed: it was read, or could not be.
    void rowRead(int position);

private:
    void runPass();
    void passEnded();

    WatchList *m_list;
    PageFetcher *m_fetcher;
    LogFn m_log;
    FieldsFn m_fields;
    QPointer<UpdateCheckTimer> m_updateCheck;
    AlertsFn m_alerts;
    std::function<QDateTime()> m_clock;
    std::function<bool(const QString &url)> m_readsInBrowser;
    std::function<RowConditions(const QString &url)> m_conditions;
    std::function<RowMemory(const QString &key)> m_recall;
    std::function<void(const QString &key, const RowMemory &)> m_remember;
    std::function<void(const OutageNotice &)> m_outage;

    bool m_running = false;
    MonitoredRows m_rows;
    Settings m_settings;
    qint16 m_smsCount = 0;
    int m_seconds = 0;   // the tick's second counter: neither start nor stop resets it
    qint16 m_minutes = 0; // whole minutes of monitoring in this run of the program
    ActivityIndicator m_indicator;
    QTimer m_tick;
    QTimer m_indicatorTimer;
    QTimer m_runningTime;
    QPointer<MonitorPass> m_pass;
};
