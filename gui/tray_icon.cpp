#include "gui/tray_icon.h"

#include "app/monitor_control.h"
#include "app/user_texts.h"
#include "gui/program_icon.h"

#include <QAction>
#include <QEvent>
#include <QMainWindow>
#include <QMenu>

using namespace Qt::StringLiterals;

TrayIcon::TrayIcon(QMainWindow *window, MonitorControl *monitor, Availability available)
    : QObject(window)
    , m_window(window)
    , m_available(std::move(available))
    , m_icon(new QSystemTrayIcon(this))
    , m_menu(new QMenu(TrayMenuTitle(), window))
{
    m_menu->setObjectName(u"MenuTray"_s);
    m_openWindow = m_menu->addAction(OpenWindowActionText());
    m_openWindow->setObjectName(u"OpenWindow"_s);
    m_startWork = m_menu->addAction(StartMonitoringActionText());
    m_startWork->setObjectName(u"StarWork"_s);
    m_stopWork = m_menu->addAction(StopMonitoringActionText());
    m_stopWork->setObjectName(u"StopWork"_s);
    connect(m_openWindow, &QAction::triggered, this, &TrayIcon::BringBack);
    connect(m_startWork, &QAction::triggered, monitor, &MonitorControl::StartMonitoring);
    connect(m_stopWork, &QAction::triggered, monitor, &MonitorControl::StopMonitoring);

    m_icon->setIcon(ProgramIcon());
    // While monitoring runs the tip sums up the pages: how many, how many cannot be read.
    m_monitor = monitor;
    connect(monitor, &MonitorControl::runningChanged, this, &TrayIcon::updateTip);
    connect(monitor, &MonitorControl::passFinished, this, &TrayIcon::updateTip);
    connect(monitor, &MonitorControl::rowRead, this, &TrayIcon::updateTip);
    connect(m_icon, &QSystemTrayIcon::activated, this, &TrayIcon::iconActivated);
    window->installEventFilter(this);
}

TrayIcon::~TrayIcon()
{
    Remove();
}

bool TrayIcon::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window && event->type() == QEvent::WindowStateChange && m_window->isMinimized())
        HideToTray();
    return QObject::eventFilter(watched, event);
}

void TrayIcon::HideToTray()
{
    if (!m_available()) // no notification area: the window stays minimised in the task bar
        return;
    updateTip();
    m_icon->setContextMenu(m_menu);
    m_icon->show(); // the one icon: showing it again changes nothing
    m_holdsWindow = true;
    // After the minimise has been dealt with: showMinimized() shows the window once more when
    // its state has changed.
    QMetaObject::invokeMethod(this, [this] {
        if (m_holdsWindow)
            m_window->hide();
    }, Qt::QueuedConnection);
}

void TrayIcon::BringBack()
{
    m_holdsWindow = false;
    // The menu pops up only while the window is hidden.
    m_icon->setContextMenu(nullptr);
    m_window->setWindowState(m_window->windowState() & ~Qt::WindowMinimized);
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

void TrayIcon::Remove()
{
    m_icon->hide();
}

void TrayIcon::iconActivated(QSystemTrayIcon::ActivationReason reason)
{
    if (!m_holdsWindow)
        return; // clicks on the icon while the window is open do nothing
    if (reason == QSystemTrayIcon::DoubleClick)
        BringBack();
}

void TrayIcon::updateTip()
{
    QString tip = m_window->windowTitle();
    if (m_monitor && m_monitor->isRunning())
        tip += u'\n' + MonitoringSummaryText(m_monitor->monitoredRows().count, m_monitor->failingRows());
    m_icon->setToolTip(tip);
}
