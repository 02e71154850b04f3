#include "app/update_check_timer.h"

UpdateCheckTimer::UpdateCheckTimer(QObject *parent)
    : QObject(parent)
{
    m_timer.setInterval(19000);
    connect(&m_timer, &QTimer::timeout, this, &UpdateCheckTimer::expire);
}

void UpdateCheckTimer::expire()
{
    m_timer.stop();
    emit due();
}
