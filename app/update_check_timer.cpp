/*
 * Drives one QTimer with two flags: m_underWay blocks expiries while a check runs, and
 * m_armedMeanwhile remembers an arm() made meanwhile, so checkEnded() restarts the timer.
 */
#include "app/update_check_timer.h"

UpdateCheckTimer::UpdateCheckTimer(QObject *parent)
    : QObject(parent)
{
    m_timer.setInterval(19000);
    connect(&m_timer, &QTimer::timeout, this, &UpdateCheckTimer::expire);
}

void UpdateCheckTimer::arm()
{
    if (m_underWay)
        m_armedMeanwhile = true;
    else
        m_timer.start();
}

void UpdateCheckTimer::expire()
{
    if (m_underWay)
        return;
    m_underWay = true;
    emit due();
}

void UpdateCheckTimer::checkEnded()
{
    m_underWay = false;
    m_timer.stop();
    if (m_armedMeanwhile) {
        m_armedMeanwhile = false;
        m_timer.start();
    }
}
