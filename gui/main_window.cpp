/*
 * Ties the main window's widgets, built by BuildMainWindowUi, to a ProgramSession. The constructor
 * fills the list and log from the session, binds the settings fields and the monitoring controls,
 * and creates the helpers that take over alarms (WindowAlerts), the program's end (ProgramEnd),
 * the menu commands (ProgramServices) and the list commands (ListCommands). Field edits go to the
 * session line by line, and fieldsReplaced brings the session's values back. Monitor signals drive
 * the start button, the indicator and the running-time label. closeEvent asks the session before
 * accepting, then removes the tray icon and tells ProgramEnd.
 */
#include "gui/main_window.h"

#include "gui/file_dialog.h"
#include "gui/indicator_widget.h"
#include "gui/list_commands.h"
#include "app/log_store.h"
#include "gui/log_view.h"
#include "gui/message_box.h"
#include "app/monitor_control.h"
#include "app/login_control.h"
#include "app/program_session.h"
#include "app/user_texts.h"
#include "gui/program_icon.h"
#include "gui/program_end.h"
#include "gui/program_services.h"
#include "gui/tray_icon.h"
#include "gui/watch_list_view.h"
#include "gui/window_alerts.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

using namespace Qt::StringLiterals;

MainWindow::MainWindow(ProgramSession *session, QWidget *parent)
    : QMainWindow(parent)
    , m_session(session)
    , m_ui(BuildMainWindowUi(this))
{
    resize(620, 680);
    m_ui.watchList->setWatchList(session->watchList());
    m_ui.log->setLogStore(session->log());
    setUpTexts();
    bindFields();
    bindMonitoring();
    connect(session, &ProgramSession::messageRequested, this,
            [this](const QString &text) { ShowMessage(this, text); });
    connect(m_ui.clearLog, &QPushButton::clicked, session->log(), &LogStore::clear);
    m_alerts = new WindowAlerts(this, m_ui, session);
    // ProgramEnd is created before ProgramServices, which is handed it.
    m_end = new ProgramEnd(this, session->outbox(), session->pushOutbox(), this);

    setWindowIcon(ProgramIcon());
    m_services = new ProgramServices(this, session, m_end);
    connect(m_ui.help, &QAction::triggered, m_services, &ProgramServices::Help);
    connect(m_ui.about, &QAction::triggered, m_services, &ProgramServices::About);
    connect(m_ui.homePage, &QAction::triggered, m_services, &ProgramServices::GuanWang);
    connect(m_ui.feedback, &QAction::triggered, m_services, &ProgramServices::FanKui);
    connect(m_ui.notify, &QAction::triggered, m_services, &ProgramServices::TongZhi);
    connect(m_ui.chinese, &QAction::triggered, m_services, [this] { m_services->ChooseLanguage(false); });
    connect(m_ui.english, &QAction::triggered, m_services, [this] { m_services->ChooseLanguage(true); });
    m_listCommands = new ListCommands(this, m_ui.watchList, session->monitor(), &m_editorMode);
    // The lambdas fill BrowserMarks in declaration order: reads, set, forgetUnused, conditions,
    // setConditions, logIn. logIn reaches m_services through this when the button is pressed.
    m_listCommands->setBrowserMarks({
        [session](const QString &url) { return session->readsInBrowser(url); },
        [session](const QString &url, bool browser, const QString &formerUrl) {
            return session->setReadsInBrowser(url, browser, formerUrl);
        },
        [session] { return session->forgetUnusedBrowserMarks(); },
        [session](const QString &url) { return session->rowConditions(url); },
        [session](const QString &url, const RowConditions &conditions, const QString &formerUrl) {
            return session->setRowConditions(url, conditions, formerUrl);
        },
        [this](const QString &url) { m_services->LogIn(url); },
    });
    // The list's colours use the same browser check as the editor, so a row's colour and its
    // editor mark agree.
    m_ui.watchList->colours()->setReadsInBrowser([session](const QString &url) { return session->readsInBrowser(url); });
    m_ui.watchList->colours()->setReadsWithLogin([session](const QString &url) { return session->logins()->readsWithLogin(url); });
    connect(m_ui.logins, &QAction::triggered, m_services, &ProgramServices::DengLuXinXi);
    connect(m_ui.add, &QPushButton::clicked, m_listCommands, &ListCommands::add);
    connect(m_ui.modify, &QPushButton::clicked, m_listCommands, &ListCommands::modify);
    connect(m_ui.remove, &QPushButton::clicked, m_listCommands, &ListCommands::remove);
}

void MainWindow::setUpTexts()
{
    setWindowTitle(ProgramVersionText()); // the update check reads the version from it
    m_ui.sendOnce->setToolTip(SendOnceTip());
    m_ui.fields[LineTimeout]->setToolTip(TimeoutTip());
    m_ui.watchList->setToolTip(WatchListTipText());
    m_ui.watchList->setAccessibleDescription(m_ui.watchList->toolTip()); // a list does not speak its tooltip
    m_ui.log->setToolTip(LogTip());
    m_ui.test->setToolTip(TestButtonTip());
    m_ui.logo->setToolTip(LogoTip());
    m_ui.revealPassword->setToolTip(RevealPasswordTip());
    m_ui.runningTime->setText(m_session->monitor()->runningTimeText());
    // After the resize to 620 pixels wide, the running-time panel is at least 310 pixels wide.
    m_ui.runningTime->setMinimumWidth(width() / 2);
    m_ui.contact->setText(ContactText());
}

void MainWindow::bindFields()
{
    // The fields are filled before their textChanged is connected, so showing the stored values
    // does not send them straight back through setField.
    showFields();
    for (int line = 0; line < SettingsLineCount; ++line) {
        // Each field captures its own line index, which is also its SettingsLine.
        connect(m_ui.fields.at(line), &QLineEdit::textChanged, this, [this, line](const QString &text) {
            m_session->setField(static_cast<SettingsLine>(line), text);
        });
    }
    connect(m_session, &ProgramSession::fieldsReplaced, this, &MainWindow::showFields);
    connect(m_ui.browse, &QPushButton::clicked, this, &MainWindow::browseSoundFile);
    connect(m_ui.revealPassword, &QToolButton::toggled, this, [this](bool reveal) {
        m_ui.fields[LinePassword]->setEchoMode(reveal ? QLineEdit::Normal : QLineEdit::Password);
    });
}

void MainWindow::showFields()
{
    for (int line = 0; line < SettingsLineCount; ++line) {
        QLineEdit *field = m_ui.fields.at(line);
        const QString &text = m_session->fields().lines.at(line);
        // setText emits textChanged, which would hand the same text back to the session and move
        // the caret; lines that already match are left alone.
        if (field->text() != text)
            field->setText(text);
    }
}

void MainWindow::bindMonitoring()
{
    MonitorControl *monitor = m_session->monitor();
    connect(m_ui.start, &QPushButton::clicked, monitor, &MonitorControl::StartMonitoring);
    connect(m_ui.stop, &QPushButton::clicked, monitor, &MonitorControl::StopMonitoring);
    connect(monitor, &MonitorControl::runningChanged, this, &MainWindow::showRunning);
    connect(monitor, &MonitorControl::indicatorChanged, this,
            [this, monitor] { m_ui.indicator->reflect(monitor->indicator()); });
    connect(monitor, &MonitorControl::runningTimeChanged, m_ui.runningTime, &QLabel::setText);
    // The current state is shown at once, so the controls match the monitor before any signal
    // arrives.
    showRunning(monitor->isRunning());
    m_ui.indicator->reflect(monitor->indicator());
}

void MainWindow::showRunning(bool running)
{
    m_ui.start->setText(m_session->monitor()->startCaption());
    // Start is disabled while monitoring runs; its caption comes from the monitor.
    m_ui.start->setEnabled(!running);
}

void MainWindow::StopAlarm()
{
    m_alerts->StopAlarm();
}

void MainWindow::browseSoundFile()
{
    // A cancelled dialog leaves the field as it was.
    ChooseOpenFile(this, SoundFileFilter(),
                   [this](const QString &file) { m_ui.fields[LineSoundFile]->setText(file); });
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    // After the session has ended (desktop log-out, a signal) nothing is refused any more.
    if (m_session->hasEnded()) {
        m_services->tray()->Remove();
        event->accept();
        m_end->mainWindowClosed();
        return;
    }
    QStringList problems;
    // requestClose decides whether closing is allowed and may also fill problems to report; a
    // refusal leaves the window open and skips the tray removal.
    if (!m_session->requestClose(&problems)) {
        event->ignore();
        return;
    }
    m_services->tray()->Remove();
    event->accept();
    if (!problems.isEmpty()) {
        // Without a parent the box outlives the window, and the program ends when it is closed.
        ShowMessage(nullptr, problems.join(u"\n"_s));
    }
    // ProgramEnd is told last, after the event has been accepted and any problem box has been
    // opened.
    m_end->mainWindowClosed();
}
