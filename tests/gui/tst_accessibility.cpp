#include "app/activity_indicator.h"
#include "app/program_session.h"
#include "gui/about_box.h"
#include "engine/watch_list.h"
#include "gui/desktop_open.h"
#include "gui/entry_editor.h"
#include "gui/feedback_form.h"
#include "gui/indicator_widget.h"
#include "gui/list_commands.h"
#include "gui/log_view.h"
#include "gui/main_window.h"
#include "gui/message_box.h"
#include "gui/reminder_window.h"
#include "gui/watch_list_view.h"
#include "gui/support/accessibility_check.h"
#include "support/file_bytes.h"
#include "app/text_file.h"

#include <QCheckBox>
#include <QContextMenuEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScopeGuard>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QUrl>

#include <memory>

using namespace Qt::StringLiterals;
using namespace accessibility_check;

namespace {

// The main window's tab stops, top to bottom and left to right, by accessible name.
// The feedback form's tab stops, as the form is specified.
const QStringList FeedbackTabs{u"主题"_s, u"正文"_s, u"发送"_s, u"取消"_s, u"下载Jmail"_s};

const QStringList MainWindowTabs{
    u"音乐文件："_s, u"浏览"_s,
    u"收件箱："_s, u"发件箱："_s, u"密码："_s, u"显示密码"_s, u"SMTP："_s,
    u"是否只发送一次："_s, u"测试"_s,
    u"刷新频率（秒）："_s, u"超时设置（秒）："_s,
    u"开始"_s, u"停止"_s, u"增加"_s, u"修改"_s, u"删除"_s,
    u"监控列表"_s, u"发现关键词,点我关闭声音"_s, u"日志"_s, u"清空日志"_s,
};

QStringList reversed(QStringList list)
{
    std::reverse(list.begin(), list.end());
    return list;
}

const QString SettingsLines = u"s\r\nr\r\nf\r\np\r\nh\r\n10\r\n6\r\n"_s;

// The entry editor's tab stops, as the editor is specified: the four switches top to bottom,
// the address and the login to its site, the keywords, confirm, cancel; then the conditions (the number's value is off
// until a comparison is chosen). A combo box is named by its choice, as Qt names it for the
// desktop's screen readers; its label reaches them as the buddy ("labelled by") relation.
const QStringList EditorTabs{u"是否加入监控："_s, u"是否弹窗提醒："_s, u"是否声音提醒："_s, u"是否短信提醒："_s, u"是否运行脚本："_s,
                             u"网页地址："_s, u"登录网页…"_s, u"关键词："_s, u"增加"_s, u"取消"_s,
                             u"区域："_s, u"不比较"_s, u"每次发现"_s, u"忽略大小写"_s};

} // namespace

class TestGuiAccessibility : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void settingsFieldsAreNamedByTheirLabels_data();
    void settingsFieldsAreNamedByTheirLabels();
    void mainWindowControlsAllHaveNames();
    void unlabelledControlsTellTheirPurpose();
    void indicatorSaysWhetherMonitoringRuns();
    void mainWindowTabOrder();
    void menuBarCommandsByKeyboard();
    void messageBoxesAnswerEnterAndEscape_data();
    void aboutBoxByKeyboard();
    void feedbackFormByKeyboard();
    void listRowsAndCommandsByKeyboard();
    void addAPageByKeyboardAlone();
    void reminderWindowSpeaksAndAnswersKeys_data();
    void reminderWindowSpeaksAndAnswersKeys();
    void messageBoxesAnswerEnterAndEscape();

private:
    // A window over a new session; set.ini holds these entry lines after the seven settings.
    void openMainWindow(const QString &entries = {});
    WatchList *list() const { return m_session->watchList(); }
    // Shows the window and makes it the active one, so that keys reach it.
    static bool activate(QWidget *window);

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<ProgramSession> m_session;
    std::unique_ptr<MainWindow> m_window;
    QList<QUrl> m_opened;
};

void TestGuiAccessibility::initTestCase()
{
    SetMessageInterceptor([](const ShownMessage &) {});
    // No browser or viewer starts: the addresses are kept.
    SetDesktopOpener([this](const QUrl &url) {
        m_opened.append(url);
        return true;
    });
}

void TestGuiAccessibility::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_opened.clear();
}

void TestGuiAccessibility::cleanup()
{
    m_window.reset();
    m_session.reset();
    m_dir.reset();
}

void TestGuiAccessibility::openMainWindow(const QString &entries)
{
    if (!entries.isEmpty())
        writeBytes(m_dir->filePath(u"set.ini"_s), EncodeGb18030(QString(SettingsLines + entries)));
    m_session = std::make_unique<ProgramSession>(m_dir->path());
    m_window = std::make_unique<MainWindow>(m_session.get());
    m_session->setUp();
    m_window->show();
}

bool TestGuiAccessibility::activate(QWidget *window)
{
    window->show();
    // At once, without waiting on the window system.
    QApplication::setActiveWindow(window);
    return QApplication::activeWindow() == window;
}

void TestGuiAccessibility::settingsFieldsAreNamedByTheirLabels_data()
{
    QTest::addColumn<int>("line");
    QTest::addColumn<QString>("label");
    QTest::newRow("sound file") << int(LineSoundFile) << u"音乐文件："_s;
    QTest::newRow("recipient") << int(LineRecipient) << u"收件箱："_s;
    QTest::newRow("sender") << int(LineSender) << u"发件箱："_s;
    QTest::newRow("password") << int(LinePassword) << u"密码："_s;
    QTest::newRow("smtp host") << int(LineSmtpHost) << u"SMTP："_s;
    QTest::newRow("refresh period") << int(LineRefreshPeriod) << u"刷新频率（秒）："_s;
    QTest::newRow("timeout") << int(LineTimeout) << u"超时设置（秒）："_s;
}

void TestGuiAccessibility::settingsFieldsAreNamedByTheirLabels()
{
    QFETCH(int, line);
    QFETCH(QString, label);
    openMainWindow();
    QLineEdit *field = m_window->ui().fields.at(line);
    QCOMPARE(AccessibleName(field), label);
    // The name comes from the label shown beside the field, whose buddy the field is.
    const QList<QLabel *> labels = m_window->findChildren<QLabel *>();
    const auto shown = std::find_if(labels.begin(), labels.end(),
                                    [&](QLabel *candidate) { return candidate->text() == label; });
    QVERIFY(shown != labels.end());
    QCOMPARE((*shown)->buddy(), field);
}

void TestGuiAccessibility::mainWindowControlsAllHaveNames()
{
    openMainWindow();
    QCOMPARE(UnnamedControls(m_window.get()), QStringList());
    // The check box keeps its caption on the screen and is named after the question beside it.
    QCOMPARE(m_window->ui().sendOnce->text(), u"是"_s);
    QCOMPARE(AccessibleName(m_window->ui().sendOnce), u"是否只发送一次："_s);
}

void TestGuiAccessibility::unlabelledControlsTellTheirPurpose()
{
    openMainWindow();
    const MainWindowUi &ui = m_window->ui();
    struct Expected
    {
        QWidget *widget;
        QString name;
        QString description;
    };
    const Expected expected[] = {
        {ui.log, u"日志"_s, u"日志文件！"_s},
        {ui.watchList, u"监控列表"_s, u"双击打开对应网页！"_s},
        {ui.revealPassword, u"显示密码"_s, u"显示或隐藏密码"_s},
        {ui.stopSound, u"发现关键词,点我关闭声音"_s, QString()},
        {ui.fields[LineTimeout], u"超时设置（秒）："_s,
         u"不可过大或过小，建议6秒！规则：超时设置(秒钟) x 同时监控网页个数 < 刷新频率(秒钟)"_s},
        {ui.test, u"测试"_s, u"必须安装Jmail程序！"_s},
    };
    for (const Expected &e : expected) {
        QCOMPARE(AccessibleName(e.widget), e.name);
        QCOMPARE(AccessibleDescription(e.widget), e.description);
    }
}

void TestGuiAccessibility::indicatorSaysWhetherMonitoringRuns()
{
    openMainWindow();
    IndicatorWidget *indicator = m_window->ui().indicator;
    QCOMPARE(AccessibleName(indicator), u"停止"_s);
    ActivityIndicator running;
    running.setFrameShown(true);
    running.step();
    indicator->reflect(running);
    QCOMPARE(AccessibleName(indicator), u"监控中"_s);
    running.setFrameShown(false);
    indicator->reflect(running);
    QCOMPARE(AccessibleName(indicator), u"停止"_s);
}

void TestGuiAccessibility::mainWindowTabOrder()
{
    openMainWindow();
    m_window->ui().stopSound->show(); // shown while an alarm plays
    QCOMPARE(TabChain(m_window.get()), MainWindowTabs);

    // The keys themselves: Tab runs through the table and comes round again, Shift+Tab goes back.
    QVERIFY(activate(m_window.get()));
    QLineEdit *first = m_window->ui().fields[LineSoundFile];
    QCOMPARE(TabWalk(first, MainWindowTabs.size()), MainWindowTabs + QStringList{MainWindowTabs.first()});
    QCOMPARE(TabWalk(first, MainWindowTabs.size(), true),
             QStringList{MainWindowTabs.first()} + reversed(MainWindowTabs));

    // Without an alarm the stop-sound button is no stop of its own.
    m_window->ui().stopSound->hide();
    QStringList withoutAlarm = MainWindowTabs;
    withoutAlarm.removeOne(u"发现关键词,点我关闭声音"_s);
    QCOMPARE(TabChain(m_window.get()), withoutAlarm);
}

void TestGuiAccessibility::menuBarCommandsByKeyboard()
{
    openMainWindow();
    QVERIFY(activate(m_window.get()));
    QLineEdit *field = m_window->ui().fields[LineRecipient];
    field->setFocus();
    QSignalSpy help(m_window->ui().help, &QAction::triggered);
    // Alt alone enters the menu bar at its first command; Right moves on, Left back, Enter runs it.
    QTest::keyPress(field, Qt::Key_Alt, Qt::AltModifier);
    QTest::keyRelease(field, Qt::Key_Alt);
    QMenuBar *bar = m_window->menuBar();
    QCOMPARE(QApplication::focusWidget(), bar);
    QCOMPARE(bar->activeAction(), m_window->ui().help);
    QTest::keyClick(bar, Qt::Key_Right);
    QCOMPARE(bar->activeAction(), m_window->ui().about);
    QTest::keyClick(bar, Qt::Key_Left);
    QTest::keyClick(bar, Qt::Key_Return);
    QCOMPARE(help.size(), 1);
    QCOMPARE(QApplication::focusWidget(), field);
}

void TestGuiAccessibility::messageBoxesAnswerEnterAndEscape_data()
{
    QTest::addColumn<bool>("question");
    QTest::addColumn<bool>("defaultYes");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("outcome");
    QTest::newRow("message, Enter") << false << false << int(Qt::Key_Return) << u"closed"_s;
    QTest::newRow("message, keypad Enter") << false << false << int(Qt::Key_Enter) << u"closed"_s;
    QTest::newRow("message, Escape") << false << false << int(Qt::Key_Escape) << u"closed"_s;
    QTest::newRow("question with Yes first, Enter") << true << true << int(Qt::Key_Return) << u"yes"_s;
    QTest::newRow("question with Yes first, Escape") << true << true << int(Qt::Key_Escape) << u"no"_s;
    QTest::newRow("question with No first, Enter") << true << false << int(Qt::Key_Return) << u"no"_s;
    QTest::newRow("question with No first, Escape") << true << false << int(Qt::Key_Escape) << u"no"_s;
}

void TestGuiAccessibility::messageBoxesAnswerEnterAndEscape()
{
    QFETCH(bool, question);
    QFETCH(bool, defaultYes);
    QFETCH(int, key);
    QFETCH(QString, outcome);
    // The real boxes, not the test's interceptor.
    SetMessageInterceptor({});
    auto restore = qScopeGuard([] { SetMessageInterceptor([](const ShownMessage &) {}); });
    QStringList outcomes;
    if (question)
        AskYesNo(nullptr, u"是否确定删除这个项目？"_s, u"请确认"_s, defaultYes,
                 [&](bool yes) { outcomes.append(yes ? u"yes"_s : u"no"_s); });
    else
        ShowMessage(nullptr, u"频率不能为0"_s, {}, [&] { outcomes.append(u"closed"_s); });
    QMessageBox *box = nullptr;
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (auto *candidate = qobject_cast<QMessageBox *>(top); candidate && candidate->isVisible())
            box = candidate;
    }
    QVERIFY(box);
    QPointer<QMessageBox> alive(box);
    QCOMPARE(UnnamedControls(box), QStringList());
    QVERIFY(activate(box));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key(key), key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
    QCOMPARE(outcomes, QStringList{outcome});
    QVERIFY(alive.isNull() || !alive->isVisible());
    delete alive.data();
}

void TestGuiAccessibility::aboutBoxByKeyboard()
{
    openMainWindow();
    QVERIFY(activate(m_window.get()));
    // "关于" from the menu bar by keys alone.
    m_window->ui().fields[LineSoundFile]->setFocus();
    QTest::keyPress(m_window.get(), Qt::Key_Alt, Qt::AltModifier);
    QTest::keyRelease(m_window.get(), Qt::Key_Alt);
    QTest::keyClick(m_window->menuBar(), Qt::Key_Right);
    QTest::keyClick(m_window->menuBar(), Qt::Key_Return);
    auto *about = m_window->findChild<AboutBox *>();
    QVERIFY(about);
    QVERIFY(about->isVisible());
    QCOMPARE(UnnamedControls(about), QStringList());

    const QString homePage = m_session->ownSettings().homePage;
    // The only control; the texts are read with the box.
    QCOMPARE(TabChain(about), QStringList{u"Home Page: "_s + homePage});
    QVERIFY(activate(about));
    QCOMPARE(QApplication::focusWidget(), about->homePageLine());
    QCOMPARE(AccessibleDescription(about->homePageLine()), u"点我进入官方主页..."_s);

    // Space on the home-page line opens the home page; the box stays; Escape closes it.
    about->homePageLine()->setFocus();
    QTest::keyClick(about->homePageLine(), Qt::Key_Space);
    QCOMPARE(m_opened, QList<QUrl>{QUrl(homePage)});
    QVERIFY(about->isVisible());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QVERIFY(!about->isVisible());
}

void TestGuiAccessibility::feedbackFormByKeyboard()
{
    openMainWindow();
    m_window->ui().feedback->trigger();
    auto *form = m_window->findChild<FeedbackForm *>();
    QVERIFY(form);
    QCOMPARE(UnnamedControls(form), QStringList());
    QCOMPARE(TabChain(form), FeedbackTabs);
    QVERIFY(activate(form));
    QCOMPARE(QApplication::focusWidget(), form->subjectBox());
    // Tab leaves the body box instead of putting a tab into it.
    QCOMPARE(TabWalk(form->subjectBox(), FeedbackTabs.size()), FeedbackTabs + QStringList{FeedbackTabs.first()});
    QCOMPARE(TabWalk(form->subjectBox(), FeedbackTabs.size(), true),
             QStringList{FeedbackTabs.first()} + reversed(FeedbackTabs));
    QCOMPARE(form->bodyBox()->toPlainText(), FeedbackForm::InitialBody().replace(u"\r\n"_s, u"\n"_s));

    QPointer<FeedbackForm> alive(form);
    QTest::keyClick(form->subjectBox(), Qt::Key_Escape);
    QVERIFY(alive.isNull() || !alive->isVisible());
}

void TestGuiAccessibility::listRowsAndCommandsByKeyboard()
{
    openMainWindow(u"1 是 停止 http://h/1 k1 否 否 否\r\n2 是 停止 http://h/2 k2 否 否 否\r\n"
                   u"3 否 停止 http://h/3 k3 否 否 否\r\n"_s);
    list()->MarkRed(2);
    WatchListView *view = m_window->ui().watchList;
    ListCommands *commands = m_window->listCommands();
    QMenu *popup = commands->popup();
    QVERIFY(activate(m_window.get()));

    // The red row says so to a screen reader; the others say nothing of it.
    QAccessibleTableInterface *table = QAccessible::queryAccessibleInterface(view)->tableInterface();
    QVERIFY(table);
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < WatchCellCount; ++column) {
            QAccessibleInterface *cell = table->cellAt(row, column);
            QVERIFY(cell);
            QCOMPARE(cell->text(QAccessible::Name), list()->cell(row + 1, column));
            QCOMPARE(cell->text(QAccessible::Description), row == 1 ? u"发现关键词"_s : QString());
        }
    }

    // Tab from the last command button reaches the list, on the current row.
    m_window->ui().remove->setFocus(Qt::TabFocusReason);
    QTest::keyClick(m_window->ui().remove, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), view);
    QCOMPARE(commands->currentRow(), 1);
    QTest::keyClick(view, Qt::Key_Down);
    QCOMPARE(commands->currentRow(), 2);

    // The menu key (the desktop sends a context-menu event for it) opens 取消标红 for the red row;
    // Down and Enter in the menu run it.
    QContextMenuEvent menuKey(QContextMenuEvent::Keyboard, QPoint(), QPoint());
    QApplication::sendEvent(view, &menuKey);
    QVERIFY(popup->isVisible());
    QTest::keyClick(popup, Qt::Key_Down);
    QTest::keyClick(popup, Qt::Key_Return);
    QVERIFY(!popup->isVisible());
    QCOMPARE(list()->colour(2), 0);

    // Shift+F10 likewise, and only for a red row; Escape closes the menu and changes nothing.
    QTest::keyClick(view, Qt::Key_F10, Qt::ShiftModifier);
    QVERIFY(!popup->isVisible());
    list()->MarkRed(2);
    QTest::keyClick(view, Qt::Key_F10, Qt::ShiftModifier);
    QVERIFY(popup->isVisible());
    QTest::keyClick(popup, Qt::Key_Escape);
    QVERIFY(!popup->isVisible());
    QCOMPARE(list()->colour(2), 255);

    // Enter is the double click: the row's page opens and its marking goes.
    QTest::keyClick(view, Qt::Key_Return);
    QCOMPARE(m_opened, QList<QUrl>{QUrl(u"http://h/2"_s)});
    QCOMPARE(list()->colour(2), 0);
    // The keypad's Enter as well.
    QTest::keyClick(view, Qt::Key_Down);
    QTest::keyClick(view, Qt::Key_Enter, Qt::KeypadModifier);
    QCOMPARE(m_opened.last(), QUrl(u"http://h/3"_s));
}

void TestGuiAccessibility::addAPageByKeyboardAlone()
{
    openMainWindow();
    QVERIFY(activate(m_window.get()));
    m_window->ui().add->setFocus(Qt::TabFocusReason);
    QTest::keyClick(m_window->ui().add, Qt::Key_Space);
    EntryEditor *editor = m_window->listCommands()->editor();
    QVERIFY(editor);
    QCOMPARE(UnnamedControls(editor), QStringList());
    QCOMPARE(TabChain(editor), EditorTabs);
    QVERIFY(activate(editor));
    QCOMPARE(TabWalk(editor->monitorBox(), EditorTabs.size()), EditorTabs + QStringList{EditorTabs.first()});
    QCOMPARE(TabWalk(editor->monitorBox(), EditorTabs.size(), true),
             QStringList{EditorTabs.first()} + reversed(EditorTabs));
    // The visible captions stay as they are.
    const QStringList captions{editor->monitorBox()->text(), editor->popupBox()->text(),
                               editor->soundBox()->text(), editor->smsBox()->text()};
    QCOMPARE(captions, (QStringList{u"加入"_s, u"启用"_s, u"启用"_s, u"启用"_s}));

    // Space ticks, Tab moves on, typing replaces the selected sample texts, Enter confirms.
    editor->monitorBox()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(editor->monitorBox(), Qt::Key_Space);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space); // 弹窗
    for (int i = 0; i < 4; ++i) // 声音, 短信, 运行脚本, the address
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), editor->addressBox());
    QTest::keyClicks(editor->addressBox(), u"127.0.0.1/a"_s);
    QTest::keyClick(editor->addressBox(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), editor->loginButton());
    QTest::keyClick(editor->loginButton(), Qt::Key_Tab);
    QTest::keyClicks(QApplication::focusWidget(), u"alpha"_s);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), editor->confirmButton());
    QPointer<EntryEditor> alive(editor);
    QTest::keyClick(editor->confirmButton(), Qt::Key_Return);
    QVERIFY(alive.isNull() || !alive->isVisible());
    QCOMPARE(list()->count(), 1);
    QStringList row;
    for (int column = 0; column < WatchCellCount; ++column)
        row.append(list()->cell(1, column));
    QCOMPARE(row, (QStringList{u"1"_s, u"是"_s, u"停止"_s, u"http://127.0.0.1/a"_s, u"alpha"_s, u"是"_s,
                               u"否"_s, u"否"_s}));

    // Escape closes a new editor without adding anything.
    QTest::keyClick(m_window->ui().add, Qt::Key_Space);
    editor = m_window->listCommands()->editor();
    QVERIFY(editor);
    alive = editor;
    QTest::keyClick(editor->addressBox(), Qt::Key_Escape);
    QVERIFY(alive.isNull() || !alive->isVisible());
    QCOMPARE(list()->count(), 1);
}

void TestGuiAccessibility::reminderWindowSpeaksAndAnswersKeys_data()
{
    QTest::addColumn<bool>("onOpenPage"); // the focus moved to the open-page button first
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("opened");
    QTest::newRow("Enter on OK") << false << int(Qt::Key_Return) << false;
    QTest::newRow("Space on OK") << false << int(Qt::Key_Space) << false;
    QTest::newRow("Escape") << false << int(Qt::Key_Escape) << false;
    QTest::newRow("Enter on open page") << true << int(Qt::Key_Return) << true;
    QTest::newRow("Space on open page") << true << int(Qt::Key_Space) << true;
    QTest::newRow("Escape from open page") << true << int(Qt::Key_Escape) << false;
}

void TestGuiAccessibility::reminderWindowSpeaksAndAnswersKeys()
{
    QFETCH(bool, onOpenPage);
    QFETCH(int, key);
    QFETCH(bool, opened);
    openMainWindow();
    ReminderWindow *reminder = ShowReminder(m_window.get(), u"http://h/3"_s, u"大豆 玉米"_s, 3);
    QVERIFY(reminder);
    QPointer<ReminderWindow> alive(reminder);
    QCOMPARE(UnnamedControls(reminder), QStringList());
    QCOMPARE(TabChain(reminder), (QStringList{u"确定"_s, u"打开网页3"_s}));
    // Label by label, a screen reader hears what each one shows, the keywords included.
    QStringList labels;
    for (QLabel *label : reminder->findChildren<QLabel *>())
        labels.append(AccessibleName(label));
    QCOMPARE(labels, (QStringList{u"注 意"_s, u"网页中出现你所监控的关键词:"_s, u"大豆 玉米"_s}));
    // The keywords are read out with the button that has the focus.
    QCOMPARE(AccessibleDescription(reminder->okButton()), u"网页中出现你所监控的关键词:大豆 玉米"_s);
    QVERIFY(activate(reminder));
    QCOMPARE(QApplication::focusWidget(), reminder->okButton());
    if (onOpenPage) {
        QTest::keyClick(reminder->okButton(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), reminder->openPageButton());
    }
    QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
    QVERIFY(alive.isNull() || !alive->isVisible());
    QCOMPARE(m_opened, opened ? QList<QUrl>{QUrl(u"http://h/3"_s)} : QList<QUrl>{});
    delete alive.data();
}

QTEST_MAIN(TestGuiAccessibility)
#include "tst_accessibility.moc"
