#pragma once

#include <QObject>
#include <QTimer>

// The update check's timer: each arming gives one check 19 seconds later. While it is armed,
// page fetches write no failure entries. The check connects to due(); the timer stays armed
// until the check disarms it, and ticks that fall due while a check is under way start nothing.
// An arming during a check gives its own check once that one has ended.
class UpdateCheckTimer : public QObject
{
    Q_OBJECT
public:
    explicit UpdateCheckTimer(QObject *parent = nullptr);

    void setInterval(int milliseconds) { m_timer.setInterval(milliseconds); }
    void arm();
    void disarm() { m_timer.stop(); }
    bool isArmed() const { return m_timer.isActive(); }
    bool isCheckUnderWay() const { return m_underWay; }

    // One expiry, as the timer gives it: announces the check unless one is under way.
    void expire();
    // The check is over: the timer is disarmed, or armed afresh for an arming that came meanwhile.
    void checkEnded();

signals:
    void due();

private:
    QTimer m_timer;
    bool m_underWay = false;
    bool m_armedMeanwhile = false;
};
