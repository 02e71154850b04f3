#pragma once

#include <QObject>
#include <QTimer>

// The update check's timer: each arming gives one check 19 seconds later. While it is armed,
// page fetches write no failure entries. The check itself connects to due().
class UpdateCheckTimer : public QObject
{
    Q_OBJECT
public:
    explicit UpdateCheckTimer(QObject *parent = nullptr);

    void setInterval(int milliseconds) { m_timer.setInterval(milliseconds); }
    void arm() { m_timer.start(); }
    void disarm() { m_timer.stop(); }
    bool isArmed() const { return m_timer.isActive(); }

    // One expiry, as the timer gives it: the timer disarms itself and announces the check.
    void expire();

signals:
    void due();

private:
    QTimer m_timer;
};
