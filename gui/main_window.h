#pragma once

#include "editing/list_rules.h"
#include "gui/main_window_layout.h"

#include <QMainWindow>
#include <QStringList>

class ProgramEnd;
class ProgramServices;
class ListCommands;
class WindowAlerts;
class ProgramSession;
struct PassHit;

// The main window: shows the session's fields, list, log and monitoring state and hands the
// user's commands to it. Closing is refused while monitoring runs; otherwise it writes the files
// and leaves the other windows open (see ProgramEnd).
class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    explicit MainWindow(ProgramSession *session, QWidget *parent = nullptr);

    const MainWindowUi &ui() const { return m_ui; }
    // The tray icon, the menu commands and the update check's boxes.
    ProgramServices *services() const { return m_services; }

    // The entry editor's mode: add, or modify while the editor serves the modify command.
    EditorMode editorMode() const { return m_editorMode; }
    ListCommands *listCommands() const { return m_listCommands; }

    // The reminder window, the alarm, the test button and the hit's mail.
    WindowAlerts *alerts() const { return m_alerts; }

    // When the program is over: the main window closed and the last other window with it.
    ProgramEnd *programEnd() const { return m_end; }

    // StopAlarm: the alarm stops and the stop-sound button hides.
    void StopAlarm();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void setUpTexts();
    void bindFields();
    void bindMonitoring();
    void showFields();
    void showRunning(bool running);
    void browseSoundFile();

    ProgramSession *m_session;
    MainWindowUi m_ui;
    ProgramServices *m_services;
    EditorMode m_editorMode = EditorMode::Add;
    ListCommands *m_listCommands = nullptr;
    WindowAlerts *m_alerts = nullptr;
    ProgramEnd *m_end = nullptr;
};
