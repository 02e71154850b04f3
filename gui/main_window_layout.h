#pragma once

#include "app/settings.h"

#include <array>

class IndicatorWidget;
class LogView;
class QAction;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMainWindow;
class QPushButton;
class QToolButton;
class WatchListView;

// The widgets of the main window, made and placed by BuildMainWindowUi.
struct MainWindowUi
{
    std::array<QLineEdit *, SettingsLineCount> fields{}; // in set.ini order
    QPushButton *browse = nullptr;        // "浏览"
    QToolButton *revealPassword = nullptr;
    QGroupBox *smsGroup = nullptr;        // "短信配置"
    QCheckBox *sendOnce = nullptr;        // "是", beside "是否只发送一次："
    QPushButton *test = nullptr;          // "测试"
    QPushButton *start = nullptr;         // "开始" / "监控中."
    QPushButton *stop = nullptr;          // "停止"
    QPushButton *add = nullptr;           // "增加"
    QPushButton *modify = nullptr;        // "修改"
    QPushButton *remove = nullptr;        // "删除"
    QPushButton *clearLog = nullptr;      // "清空日志"
    QPushButton *stopSound = nullptr;     // "发现关键词,点我关闭声音", hidden until an alarm plays
    QLabel *logo = nullptr;
    IndicatorWidget *indicator = nullptr;
    WatchListView *watchList = nullptr;
    LogView *log = nullptr;
    QAction *help = nullptr;              // menu bar: "帮助" "关于" "官网" "反馈" "通知"
    QAction *about = nullptr;
    QAction *homePage = nullptr;
    QAction *feedback = nullptr;
    QAction *notify = nullptr;
    QAction *logins = nullptr;
    QAction *chinese = nullptr;           // menu "语言 / Language": "中文" and "English", one checked
    QAction *english = nullptr;
    QLabel *runningTime = nullptr;        // status bar panel 1
    QLabel *contact = nullptr;            // status bar panel 2
};

// Makes every widget with its caption and places it; no behaviour is connected here.
MainWindowUi BuildMainWindowUi(QMainWindow *window);
