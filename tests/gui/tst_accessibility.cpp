#include "app/activity_indicator.h"
#include "app/program_session.h"
#include "gui/about_box.h"
#include "gui/feedback_form.h"
#include "gui/indicator_widget.h"
#include "gui/log_view.h"
#include "gui/main_window.h"
#include "gui/message_box.h"
#include "gui/watch_list_view.h"
#include "gui/support/accessibility_check.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QLabel>
#include <QLineEdit>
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

// Takes the addresses the program hands to the desktop, so that no browser or viewer starts.
class OpenedUrls : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    void open(const QUrl &url) { urls.append(url); }
};

} // namespace

class TestGuiAccessibility : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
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
    void messageBoxesAnswerEnterAndEscape();

private:
    void openMainWindow();
    // Shows the window and makes it the active one, so that keys reach it.
    static bool activate(QWidget *window);

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<ProgramSession> m_session;
    std::unique_ptr<MainWindow> m_window;
    OpenedUrls m_opened;
};

void TestGuiAccessibility::initTestCase()
{
    SetMessageInterceptor([](const ShownMessage &) {});
    for (const char *scheme : {"file", "http", "https"})
        QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &m_opened, "open");
}

void TestGuiAccessibility::cleanupTestCase()
{
    for (const char *scheme : {"file", "http", "https"})
        QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
}

void TestGuiAccessibility::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_opened.urls.clear();
}

void TestGuiAccessibility::cleanup()
{
    m_window.reset();
    m_session.reset();
    m_dir.reset();
}

void TestGuiAccessibility::openMainWindow()
{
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
    QCOMPARE(m_opened.urls, QList<QUrl>{QUrl(homePage)});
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

QTEST_MAIN(TestGuiAccessibility)
#include "tst_accessibility.moc"
