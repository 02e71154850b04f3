#pragma once

#include <QObject>
#include <QPointer>
#include <QSystemTrayIcon>

#include <functional>

class MonitorControl;
class QAction;
class QMainWindow;
class QMenu;

// The main window's icon in the notification area. Minimising the window hides it and shows the
// icon with the window title as its tip; a double click or "打开窗口" brings the window back;
// while the window is hidden the right button pops up MenuTray ("打开窗口", "开始监控",
// "停止监控"). There is one icon however often the window is minimised, it stays once shown,
// and it goes when the program ends. Where the desktop has no notification area, a minimised
// window stays in the task bar.
class TrayIcon : public QObject
{
    Q_OBJECT
public:
    using Availability = std::function<bool()>;

    TrayIcon(QMainWindow *window, MonitorControl *monitor,
             Availability available = &QSystemTrayIcon::isSystemTrayAvailable);
    ~TrayIcon() override;

    // Whether the desktop has a notification area; asked at each minimise.
    void setAvailability(Availability available) { m_available = std::move(available); }

    QSystemTrayIcon *icon() const { return m_icon; }
    QMenu *menu() const { return m_menu; } // MenuTray
    QAction *openWindowAction() const { return m_openWindow; }
    QAction *startAction() const { return m_startWork; }
    QAction *stopAction() const { return m_stopWork; }
    // Whether the window is hidden in the notification area.
    bool holdsWindow() const { return m_holdsWindow; }

    // The window was minimised: show the icon and hide the window, where there is a tray.
    void HideToTray();
    // The tip: the window's title, and while monitoring runs a summary of the pages.
    void updateTip();
    // Restore the window to its former size and place, in front, with the input focus.
    void BringBack();
    // The program ends: the icon goes.
    void Remove();

    // What the icon does on a click of the given kind (the icon's activated signal).
    void iconActivated(QSystemTrayIcon::ActivationReason reason);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QMainWindow *m_window;
    QPointer<MonitorControl> m_monitor;
    Availability m_available;
    QSystemTrayIcon *m_icon;
    QMenu *m_menu;
    QAction *m_openWindow;
    QAction *m_startWork;
    QAction *m_stopWork;
    bool m_holdsWindow = false;
};
