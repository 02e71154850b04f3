/*
 * Tests the main window against a real program session that lives in a fresh temporary folder,
 * with a local HTTP server answering one page. initTestCase installs interceptors once, so no
 * message box or file dialog ever appears: messages collect in m_messages, and file dialogs record
 * the filters they offer and return m_fileAnswer. Each test calls open(), which can write set.ini,
 * builds the session with a fixed log clock and day-long timers, builds the window, runs setUp and
 * shows the window. cleanup tears these down in reverse order. Settings text is seven lines, each
 * ended by CR LF, followed by watch rows.
 */
#include "gui/file_dialog.h"
#include "gui/indicator_widget.h"
#include "app/log_store.h"
#include "gui/log_view.h"
#include "gui/main_window.h"
#include "gui/message_box.h"
#include "app/monitor_control.h"
#include "app/program_session.h"
#include "app/text_file.h"
#include "gui/watch_list_view.h"
#include "engine/watch_list.h"
#include "support/http_server.h"
#include "support/as_ordinary_user.h"
#include "support/file_bytes.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QHelpEvent>
#include <QImage>
#include <QPalette>
#include <QToolTip>
#include <QClipboard>
#include <QGuiApplication>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QToolButton>

#include <memory>
#include <optional>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// What the fixed clock from open() produces, written as the log file writes it after an entry: the
// stamp line, then a blank line.
const QString Stamp = u"2011-10-20 14:03:05\r\n\r\n"_s;

// Fixture files are written as GB18030 bytes; the checks later read saved files back through
// DecodeGbk.
void writeText(const QString &path, const QString &text)
{
    writeBytes(path, EncodeGb18030(text));
}

} // namespace

class TestGuiMainWindow : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void firstStartInEmptyFolder();
    void specifiedTexts();
    void listShowsItsOwnTooltipOverRows();
    void rowsTakeThePaletteTextColour();
    void fieldsAndPassword();
    void lineBreaksAreDroppedFromFields_data();
    void lineBreaksAreDroppedFromFields();
    void browseForSoundFile();
    void startAndStopAreShown();
    void closeRefusedWhileMonitoring();
    void redRowsAndColumns();
    void logPanelPutsEntriesOnTop();
    void hugeLogShowsItsNewestPart_data();
    void hugeLogShowsItsNewestPart();
    void readOnlyFolder();

private:
    // A window over a session in its own folder; set.ini holds `settings` when given.
    void open(const QString &settings = {});

    // A new folder per test, so set.ini and data.ini from one test never reach the next.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<TestHttpServer> m_server;
    std::unique_ptr<ProgramSession> m_session;
    std::unique_ptr<MainWindow> m_window;
    // What setUp() returned: one entry per problem met while setting up.
    QStringList m_setUpProblems;
    QList<ShownMessage> m_messages;
    // The path the intercepted file dialog hands back; an empty optional stands for a cancelled
    // dialog.
    std::optional<QString> m_fileAnswer;
    // The filters of the last intercepted file dialog.
    QStringList m_fileFilters;
};

void TestGuiMainWindow::initTestCase()
{
    // The interceptors capture `this` and stay installed for the whole run, so init() clears the
    // state they fill rather than installing them again.
    SetMessageInterceptor([this](const ShownMessage &message) { m_messages.append(message); });
    SetFileDialogInterceptor([this](const QStringList &filters) {
        m_fileFilters = filters;
        return m_fileAnswer;
    });
}

void TestGuiMainWindow::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_server = std::make_unique<TestHttpServer>();
    // The server must listen before any test can build a URL from it; /a serves a page containing
    // "alpha", the keyword startAndStopAreShown watches for.
    QVERIFY(m_server->listen());
    m_server->route("/a", TestResponse::html("<p>alpha</p>"));
    m_messages.clear();
    m_fileAnswer.reset();
    m_fileFilters.clear();
}

void TestGuiMainWindow::cleanup()
{
    // The window is reset first because it was given a raw pointer to the session in open().
    m_window.reset();
    m_session.reset();
    m_server.reset();
    m_dir.reset();
}

void TestGuiMainWindow::open(const QString &settings)
{
    // An empty argument writes no set.ini, so the session starts from its defaults, as
    // firstStartInEmptyFolder expects.
    if (!settings.isEmpty())
        writeText(m_dir->filePath(u"set.ini"_s), settings);
    m_session = std::make_unique<ProgramSession>(m_dir->path());
    // Every log entry gets the same stamp, which lets tests compare whole log texts against Stamp.
    m_session->log()->setClock([] { return QDateTime(QDate(2011, 10, 20), QTime(14, 3, 5)); });
    // The monitoring timers never expire by themselves: the tests drive them.
    constexpr int Day = 24 * 3600 * 1000;
    // All three intervals are one day long; tests call the expiry methods such as
    // indicatorExpired() and runningTimeExpired() directly.
    m_session->monitor()->setIntervals({Day, Day, Day});
    // The window is built before setUp() runs, and the tests then expect its log panel to already
    // show the start-up entry.
    m_window = std::make_unique<MainWindow>(m_session.get());
    m_setUpProblems = m_session->setUp();
    m_window->show();
}

void TestGuiMainWindow::firstStartInEmptyFolder()
{
    open();
    QCOMPARE(m_setUpProblems, QStringList());
    const MainWindowUi &ui = m_window->ui();
    // By default the sound file sits in the session's own folder.
    QCOMPARE(ui.fields[LineSoundFile]->text(), QDir(m_dir->path()).filePath(u"军号.mp3"_s));
    QCOMPARE(ui.fields[LinePassword]->text(), u"KPtavo"_s);
    QCOMPARE(ui.fields[LineRefreshPeriod]->text(), u"1"_s);
    QCOMPARE(ui.fields[LineTimeout]->text(), u"6"_s);
    QCOMPARE(ui.watchList->model()->rowCount(), 0);
    // The panel shows the log with LF where the file has CR LF.
    QCOMPARE(ui.log->toPlainText(), u"启动程序\n2011-10-20 14:03:05\n\n"_s);
    QVERIFY(!ui.contact->text().isEmpty());
    QCOMPARE(m_window->editorMode(), EditorMode::Add);

    QVERIFY(ui.sendOnce->isChecked());
    QVERIFY(ui.logo->font().bold());
    QCOMPARE(ui.logo->font().pointSize(), 18);
    QVERIFY(ui.smsGroup->isAncestorOf(ui.fields[LineRecipient]));
    QVERIFY(ui.smsGroup->isAncestorOf(ui.test));
    QVERIFY(!ui.smsGroup->isAncestorOf(ui.fields[LineTimeout]));
    QVERIFY(ui.start->isEnabled());
    QVERIFY(ui.stopSound->isHidden());
    QVERIFY(!ui.indicator->frameLinesShown());
    // Before monitoring, all 11 indicator labels are hidden and each shows a star.
    for (int i = 0; i < 11; ++i) {
        QVERIFY(ui.indicator->label(i)->isHidden());
        QCOMPARE(ui.indicator->label(i)->text(), u"*"_s);
    }
    QVERIFY(m_session->updateCheck()->isArmed());
    QVERIFY(m_messages.isEmpty());
}

void TestGuiMainWindow::specifiedTexts()
{
    // Every fixed text of the window: (widget, property, the exact text).
    struct Row
    {
        QString widget;
        const char *property;
        QString text;
    };
    // Keys with a prefix are resolved in the loop: "label:N" is the label whose buddy is field N
    // (or sendOnce), "field:N" is field N itself, and "header:N" is header column N of the watch
    // list. Every other key is looked up in `named`.
    const Row table[] = {
        {u"window"_s, "windowTitle", u"Tervane1.6"_s},
        {u"label:0"_s, "text", u"音乐文件："_s},
        {u"label:1"_s, "text", u"收件箱："_s},
        {u"label:2"_s, "text", u"发件箱："_s},
        {u"label:3"_s, "text", u"密码："_s},
        {u"label:4"_s, "text", u"SMTP："_s},
        {u"label:5"_s, "text", u"刷新频率（秒）："_s},
        {u"label:6"_s, "text", u"超时设置（秒）："_s},
        {u"label:sendOnce"_s, "text", u"是否只发送一次："_s},
        {u"sendOnce"_s, "text", u"是"_s},
        {u"smsGroup"_s, "title", u"短信配置"_s},
        {u"browse"_s, "text", u"浏览"_s},
        {u"test"_s, "text", u"测试"_s},
        {u"start"_s, "text", u"开始"_s},
        {u"stop"_s, "text", u"停止"_s},
        {u"add"_s, "text", u"增加"_s},
        {u"modify"_s, "text", u"修改"_s},
        {u"remove"_s, "text", u"删除"_s},
        {u"clearLog"_s, "text", u"清空日志"_s},
        {u"stopSound"_s, "text", u"发现关键词,点我关闭声音"_s},
        {u"logo"_s, "text", u"Kestrio"_s},
        {u"help"_s, "text", u"帮助"_s},
        {u"about"_s, "text", u"关于"_s},
        {u"homePage"_s, "text", u"官网"_s},
        {u"feedback"_s, "text", u"反馈"_s},
        {u"runningTime"_s, "text", u"运行时间：0分钟"_s},
        {u"contact"_s, "text", u"Kestrio 出品　意见和建议请用菜单“反馈”告诉我们"_s},
        {u"revealPassword"_s, "text", u"显示"_s},
        {u"sendOnce"_s, "toolTip", u"建议选上！"_s},
        {u"field:6"_s, "toolTip", u"不可过大或过小，建议6秒！规则：超时设置(秒钟) x 同时监控网页个数 < 刷新频率(秒钟)"_s},
        {u"watchList"_s, "toolTip", u"双击打开对应网页！"_s},
        {u"log"_s, "toolTip", u"日志文件！"_s},
        {u"test"_s, "toolTip", u"必须安装Jmail程序！"_s},
        {u"logo"_s, "toolTip", u"Kestrio之作 明智之选"_s},
        {u"header:0"_s, "display", u"ID"_s},
        {u"header:1"_s, "display", u"监控"_s},
        {u"header:2"_s, "display", u"状态"_s},
        {u"header:3"_s, "display", u"网址"_s},
        {u"header:4"_s, "display", u"关键词"_s},
        {u"header:5"_s, "display", u"弹窗"_s},
        {u"header:6"_s, "display", u"声音"_s},
        {u"header:7"_s, "display", u"短信"_s},
    };
    open();
    const MainWindowUi &ui = m_window->ui();
    const QHash<QString, QObject *> named{
        {u"window"_s, m_window.get()}, {u"sendOnce"_s, ui.sendOnce}, {u"smsGroup"_s, ui.smsGroup},
        {u"browse"_s, ui.browse}, {u"test"_s, ui.test}, {u"start"_s, ui.start}, {u"stop"_s, ui.stop},
        {u"add"_s, ui.add}, {u"modify"_s, ui.modify}, {u"remove"_s, ui.remove}, {u"clearLog"_s, ui.clearLog},
        {u"stopSound"_s, ui.stopSound}, {u"logo"_s, ui.logo}, {u"help"_s, ui.help}, {u"about"_s, ui.about},
        {u"homePage"_s, ui.homePage}, {u"feedback"_s, ui.feedback}, {u"runningTime"_s, ui.runningTime},
        {u"contact"_s, ui.contact}, {u"revealPassword"_s, ui.revealPassword},
        {u"watchList"_s, ui.watchList}, {u"log"_s, ui.log}};
    for (const Row &row : table) {
        // section() splits at the first colon: "label:sendOnce" gives key "label" and which
        // "sendOnce", while "window" has no colon and gives key "window" with an empty which.
        const QString key = row.widget.section(u':', 0, 0);
        const QString which = row.widget.section(u':', 1);
        QString shown;
        if (key == u"header"_s) {
            shown = ui.watchList->model()->headerData(which.toInt(), Qt::Horizontal).toString();
        } else {
            // Prefixed keys are not in `named`, so value() yields nullptr here and the branches
            // below supply the object.
            QObject *object = named.value(row.widget);
            if (key == u"field"_s) {
                object = ui.fields.at(which.toInt());
            } else if (key == u"label"_s) {
                // A field's label is the one that names it as its buddy.
                QWidget *field = which == u"sendOnce"_s ? static_cast<QWidget *>(ui.sendOnce) : ui.fields.at(which.toInt());
                // The last label naming the field as its buddy wins; if there is none, object
                // stays null and the QVERIFY2 below fails, naming the row.
                for (QLabel *label : m_window->findChildren<QLabel *>()) {
                    if (label->buddy() == field)
                        object = label;
                }
            }
            QVERIFY2(object, qPrintable(row.widget));
            // Reads the property by name through Qt's meta-object system, which is how "title" on
            // the group box and "toolTip" on any widget are reached.
            shown = object->property(row.property).toString();
        }
        // On failure, the message names the widget and property and shows the text actually found.
        QVERIFY2(shown == row.text, qPrintable(row.widget + u' ' + QLatin1StringView(row.property) + u": "_s + shown));
    }
}

void TestGuiMainWindow::listShowsItsOwnTooltipOverRows()
{
    // One watch row whose fields follow the header columns listed in specifiedTexts, from ID to
    // the last flag.
    open(u"s\r\nr\r\nf\r\np\r\nh\r\n10\r\n6\r\n1 是 停止 http://a.example/long/address x+y 否 否 否\r\n"_s);
    WatchListView *view = m_window->ui().watchList;
    for (int column = 0; column < WatchCellCount; ++column) {
        const QRect cell = view->visualRect(view->model()->index(0, column));
        QVERIFY(cell.isValid());
        // A ToolTip help event at each cell's centre, in viewport and global coordinates, the way
        // a hovering mouse would raise it.
        QHelpEvent help(QEvent::ToolTip, cell.center(), view->viewport()->mapToGlobal(cell.center()));
        QApplication::sendEvent(view->viewport(), &help);
        // Every column must show the list's own tooltip, not the cell's contents.
        QCOMPARE(QToolTip::text(), u"双击打开对应网页！"_s);
        // Hidden again so the next column's check reads a freshly raised tooltip.
        QToolTip::hideText();
    }
}

void TestGuiMainWindow::rowsTakeThePaletteTextColour()
{
    // Two rows; the second is turned red below.
    open(u"s\r\nr\r\nf\r\np\r\nh\r\n10\r\n6\r\n1 是 停止 http://a/ WWWW 否 否 否\r\n2 是 停止 http://b/ WWWW 否 否 否\r\n"_s);
    WatchListView *view = m_window->ui().watchList;
    // A dark theme: light text on a dark ground.
    QPalette dark = view->palette();
    const QColor ground(20, 20, 20);
    dark.setColor(QPalette::Base, ground);
    dark.setColor(QPalette::AlternateBase, ground);
    dark.setColor(QPalette::Text, QColor(230, 230, 230));
    view->setPalette(dark);
    // With no selection and no current index, no row is painted in highlight colours, which would
    // distort the colour counts.
    view->clearSelection();
    view->setCurrentIndex({});
    // MarkRed(2) reddens model row 1, the row whose ID is 2.
    m_session->watchList()->MarkRed(2);

    // Renders the viewport with the dark palette now in effect.
    const QImage image = view->viewport()->grab().toImage();
    // What the text of a row is drawn in, pixel by pixel (edges blend the ink with the ground):
    // lighter than the ground in grey, darker than it, or red.
    const auto inkOf = [&](int row) {
        const QRect rect = view->visualRect(view->model()->index(row, CellKeywords));
        int grey = 0, darker = 0, red = 0;
        for (int y = rect.top(); y <= rect.bottom(); ++y) {
            for (int x = rect.left(); x <= rect.right(); ++x) {
                const QColor c = image.pixelColor(x, y);
                // Any pixel darker than the ground would mean text drawn in a dark default ink
                // instead of the palette's Text colour.
                if (c.lightness() < ground.lightness())
                    ++darker;
                // Thresholds: red when red exceeds green by more than 15, otherwise grey when
                // green is above 30 (ground 20 plus 10). A (230,230,230) pixel counts as grey,
                // (255,0,0) as red, and the (20,20,20) ground as neither.
                if (c.red() > c.green() + 15)
                    ++red;
                else if (c.green() > ground.green() + 10)
                    ++grey;
            }
        }
        return u"grey %1, darker %2, red %3"_s.arg(grey > 0 ? u"yes"_s : u"no"_s, darker > 0 ? u"yes"_s : u"no"_s,
                                                   red > 0 ? u"yes"_s : u"no"_s);
    };
    // Row 0 is painted only in the light palette Text colour; row 1 only in red.
    QCOMPARE(inkOf(0), u"grey yes, darker no, red no"_s);
    QCOMPARE(inkOf(1), u"grey no, darker no, red yes"_s);
    // The model reports pure red, 255,0,0, as the foreground of the marked row.
    QCOMPARE(view->model()->index(1, CellUrl).data(Qt::ForegroundRole).value<QColor>(), QColor(255, 0, 0));
}

void TestGuiMainWindow::fieldsAndPassword()
{
    open();
    const MainWindowUi &ui = m_window->ui();
    QCOMPARE(ui.fields[LinePassword]->echoMode(), QLineEdit::Password);
    // Each click on revealPassword toggles the echo mode between Password and Normal.
    ui.revealPassword->click();
    QCOMPARE(ui.fields[LinePassword]->echoMode(), QLineEdit::Normal);
    ui.revealPassword->click();
    QCOMPARE(ui.fields[LinePassword]->echoMode(), QLineEdit::Password);

    ui.fields[LineTimeout]->clear();
    // Typing goes through the field's key handling, and the session's field value follows it.
    QTest::keyClicks(ui.fields[LineTimeout], u"6.0"_s);
    QCOMPARE(m_session->fields()[LineTimeout], u"6.0"_s);
    // requestClose() saves set.ini; the timeout is written exactly as typed, "6.0", after the
    // refresh line "1". No watch rows follow, since the list is empty.
    QVERIFY(m_session->requestClose(nullptr));
    const QByteArray saved = readBytes(m_dir->filePath(u"set.ini"_s));
    QVERIFY(saved.endsWith("\r\n1\r\n6.0\r\n"));
}

void TestGuiMainWindow::lineBreaksAreDroppedFromFields_data()
{
    QTest::addColumn<int>("line");
    QTest::addColumn<bool>("paste"); // else typed in through insert()
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    // The cases put a CR LF at the end, a CR LF in the middle, a lone LF at the start, and a lone
    // CR at the end.
    QTest::newRow("address pasted with its line end") << int(LineRecipient) << true << u"a@b.c\r\n"_s << u"a@b.c"_s;
    QTest::newRow("two lines pasted into the password") << int(LinePassword) << true << u"pa\r\nss"_s << u"pass"_s;
    QTest::newRow("line feed inserted into the timeout") << int(LineTimeout) << false << u"\n6"_s << u"6"_s;
    QTest::newRow("sound file path with a carriage return") << int(LineSoundFile) << false << u"/a.mp3\r"_s << u"/a.mp3"_s;
}

void TestGuiMainWindow::lineBreaksAreDroppedFromFields()
{
    QFETCH(int, line);
    QFETCH(bool, paste);
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    open();
    QLineEdit *field = m_window->ui().fields.at(line);
    field->clear();
    if (paste) {
        // Pasting goes through QLineEdit::paste() from the system clipboard; the other rows use
        // insert().
        QGuiApplication::clipboard()->setText(typed);
        field->paste();
    } else {
        field->insert(typed);
    }
    QCOMPARE(field->text(), shown);
    // The cursor ends after the filtered text; for "pa\r\nss" it is at 4.
    QCOMPARE(field->cursorPosition(), int(shown.size()));
    // The session stores the text without breaks too, and so does the saved file below.
    QCOMPARE(m_session->fields().lines.at(line), shown);
    QVERIFY(m_session->requestClose(nullptr));
    // Splitting on CR LF leaves one empty piece after the final line end, hence the + 1.
    const QStringList lines = DecodeGbk(readBytes(m_dir->filePath(u"set.ini"_s))).split(u"\r\n"_s);
    QCOMPARE(lines.size(), SettingsLineCount + 1); // seven lines, each ended by CR LF
    QCOMPARE(lines.at(line), shown);
}

void TestGuiMainWindow::browseForSoundFile()
{
    open();
    QLineEdit *sound = m_window->ui().fields[LineSoundFile];
    const QString before = sound->text();
    // Set before the click, because the intercepted dialog returns whatever m_fileAnswer holds at
    // that moment.
    m_fileAnswer = u"/music/号角.wav"_s;
    m_window->ui().browse->click();
    // The dialog offers the mp3 filter first, then the wav filter.
    QCOMPARE(m_fileFilters, (QStringList{u"mp3文件(*.mp3)"_s, u"wav文件(*.wav)"_s}));
    QCOMPARE(sound->text(), u"/music/号角.wav"_s);
    QCOMPARE(m_session->fields()[LineSoundFile], u"/music/号角.wav"_s);
    QVERIFY(m_session->monitor()->settings().soundFile.isEmpty()); // the working copy waits for Start

    m_fileAnswer.reset(); // cancelled
    m_window->ui().browse->click();
    QCOMPARE(sound->text(), u"/music/号角.wav"_s);
    // The field kept the chosen file rather than going back to the default, so a cancelled dialog
    // changes nothing.
    QVERIFY(before != sound->text());
}

void TestGuiMainWindow::startAndStopAreShown()
{
    // The watched URL is the local server's /a page with keyword "alpha", which that page
    // contains.
    open(u"s\r\nr\r\nf\r\np\r\nh\r\n10\r\n6\r\n1 是 停止 "_s + m_server->url(u"/a"_s) + u" alpha 否 否 否\r\n"_s);
    const MainWindowUi &ui = m_window->ui();
    MonitorControl *monitor = m_session->monitor();
    ui.start->click();
    // While monitoring, Start shows a monitoring text, is disabled, and the indicator draws its
    // frame lines.
    QCOMPARE(ui.start->text(), u"监控中."_s);
    QVERIFY(!ui.start->isEnabled());
    QVERIFY(ui.indicator->frameLinesShown());
    QCOMPARE(ui.watchList->model()->index(0, CellStatus).data().toString(), u"监控中"_s);

    // One indicator step makes the first star visible and enabled.
    monitor->indicatorExpired();
    QVERIFY(ui.indicator->label(0)->isVisible());
    QVERIFY(ui.indicator->label(0)->isEnabled());
    // One running-time expiry counts as one minute.
    monitor->runningTimeExpired();
    QCOMPARE(ui.runningTime->text(), u"运行时间：1分钟"_s);

    // The check of the page is real network traffic; the test waits up to 20 seconds for
    // isTickArmed(), after which the log must start with the keyword-found entry.
    QTRY_VERIFY_WITH_TIMEOUT(monitor->isTickArmed(), 20000);
    QVERIFY(ui.log->toPlainText().startsWith(u"发现关键词：alpha \n网址："_s));

    // Shown by hand, so the stop click below can be seen hiding it.
    ui.stopSound->show();
    ui.stop->click();
    QCOMPARE(ui.start->text(), u"开始"_s);
    QVERIFY(ui.start->isEnabled());
    QVERIFY(!ui.indicator->frameLinesShown());
    // The star stays where it stopped, greyed, not hidden.
    for (int i = 0; i < 11; ++i) {
        // After one indicator step, only label 0 stays visible once stopped.
        QCOMPARE(ui.indicator->label(i)->isVisible(), i == 0);
        QVERIFY(!ui.indicator->label(i)->isEnabled());
    }
    QVERIFY(ui.stopSound->isHidden());
    QCOMPARE(ui.watchList->model()->index(0, CellStatus).data().toString(), u"停止"_s);
    // Stopping keeps the running time last shown.
    QCOMPARE(ui.runningTime->text(), u"运行时间：1分钟"_s);
}

void TestGuiMainWindow::closeRefusedWhileMonitoring()
{
    open(u"s\r\nr\r\nf\r\np\r\nh\r\n10\r\n6\r\n1 是 停止 "_s + m_server->url(u"/a"_s) + u" x 否 否 否\r\n"_s);
    const QByteArray logBefore = readBytes(m_dir->filePath(u"data.ini"_s));
    m_window->ui().start->click();
    // Closing while monitoring is refused with exactly one message, the window stays up, and
    // data.ini is left as it was.
    QVERIFY(!m_window->close());
    QVERIFY(m_window->isVisible());
    QCOMPARE(m_messages.size(), 1);
    QCOMPARE(m_messages.at(0).text, u"程序正在监控中，请先停止监控再退出！"_s);
    QCOMPARE(m_messages.at(0).title, u"Tervane1.4"_s);
    QCOMPARE(readBytes(m_dir->filePath(u"data.ini"_s)), logBefore); // nothing saved

    m_window->ui().stop->click();
    // Once stopped, closing succeeds without a further message.
    QVERIFY(m_window->close());
    QCOMPARE(m_messages.size(), 1);
    const QString log = DecodeGbk(readBytes(m_dir->filePath(u"data.ini"_s)));
    // The log file is newest first: it starts with the entries written at close, stop included,
    // and ends with the start-up entry, each followed by Stamp.
    QVERIFY(log.startsWith(u"退出程序\r\n"_s + Stamp + u"停止监控\r\n"_s));
    QVERIFY(log.endsWith(u"启动程序\r\n"_s + Stamp + u"\r\n"_s));
    const QString settings = DecodeGbk(readBytes(m_dir->filePath(u"set.ini"_s)));
    // set.ini written at close keeps the watch row, with its status saved as stopped.
    QVERIFY(settings.endsWith(u"\r\n1 是 停止 "_s + m_server->url(u"/a"_s) + u" x 否 否 否\r\n"_s));
}

void TestGuiMainWindow::redRowsAndColumns()
{
    open(u"s\r\nr\r\nf\r\np\r\nh\r\n10\r\n6\r\n1 是 停止 http://a/ x 否 否 否\r\n2 是 停止 http://b/ y 否 否 否\r\n"_s);
    WatchListView *view = m_window->ui().watchList;
    // The expected widths are twips divided by 15; for example, 390 twips give 26 pixels for the
    // ID column.
    const QList<int> pixels{26, 40, 60, 158, 93, 40, 40, 40}; // twips / 15
    for (int column = 0; column < WatchCellCount; ++column) {
        QCOMPARE(view->columnWidth(column), pixels.at(column));
    }
    m_session->watchList()->MarkRed(2);
    for (int column = 0; column < WatchCellCount; ++column) {
        QCOMPARE(view->model()->index(1, column).data(Qt::ForegroundRole).value<QColor>(), QColor(Qt::red));
        // An unmarked row carries no foreground data, so the view paints it with the palette.
        QVERIFY(!view->model()->index(0, column).data(Qt::ForegroundRole).isValid()); // the palette's colour
    }
    m_session->watchList()->ClearRed(2);
    // ClearRed(2) removes the red from row 1 again.
    QVERIFY(!view->model()->index(1, 3).data(Qt::ForegroundRole).isValid());
    // Cells cannot be edited in place.
    QCOMPARE(view->editTriggers(), QAbstractItemView::NoEditTriggers);
}

void TestGuiMainWindow::logPanelPutsEntriesOnTop()
{
    // An older log with a comma and quotes; it must reach the panel as plain text.
    writeText(m_dir->filePath(u"data.ini"_s), u"older, \"quoted\"\r\n"_s);
    open();
    LogView *panel = m_window->ui().log;
    QVERIFY(panel->isReadOnly());
    const int blocks = panel->document()->blockCount();
    m_session->log()->AddLogEntry(u"开始监控\r\n"_s);
    QCOMPARE(panel->document()->firstBlock().text(), u"开始监控"_s);
    // One entry adds three blocks: the entry's line, the stamp line, and the blank line Stamp ends
    // with.
    QCOMPARE(panel->document()->blockCount(), blocks + 3);
    // The panel always equals shownText() of the whole log.
    QCOMPARE(panel->toPlainText(), LogView::shownText(m_session->log()->text()));
    QVERIFY(panel->toPlainText().endsWith(u"older, \"quoted\"\n"_s));

    m_window->ui().clearLog->click();
    QVERIFY(panel->toPlainText().isEmpty());
    QVERIFY(m_session->log()->isEmpty());
    // Clearing empties both the panel and the log store, and asks no question.
    QVERIFY(m_messages.isEmpty()); // cleared without asking
}

void TestGuiMainWindow::hugeLogShowsItsNewestPart_data()
{
    QTest::addColumn<QString>("log");
    QTest::addColumn<int>("limit");
    QTest::addColumn<QString>("shown");
    // With the limit 6, the raw "a\r\nb\r\n", 6 characters counting CR LF, is shown whole.
    QTest::newRow("within the limit") << u"a\r\nb\r\n"_s << 6 << u"a\nb\n"_s;
    // "new\r\n" is 5 characters and fits in 8, but adding "old\r\n" makes 10; the cut falls after
    // "new", and the note counts the 2 hidden lines.
    QTest::newRow("cut after a whole line")
        << u"new\r\nold\r\nolder\r\n"_s << 8
        << u"new\n……（较早的2行日志没有在这里显示，它们仍在日志中，退出时照样保存）\n"_s;
    // "new\r\n" fits in 6 and "new\r\nold" is 8; the unterminated "old" still counts as 1 hidden
    // line.
    QTest::newRow("a last line without line end counts")
        << u"new\r\nold"_s << 6 << u"new\n……（较早的1行日志没有在这里显示，它们仍在日志中，退出时照样保存）\n"_s;
}

void TestGuiMainWindow::hugeLogShowsItsNewestPart()
{
    QFETCH(QString, log);
    QFETCH(int, limit);
    QFETCH(QString, shown);
    QCOMPARE(LogView::shownText(log, limit), shown);
}

void TestGuiMainWindow::readOnlyFolder()
{
    // Read and execute permissions only, with no write permission for anyone, so neither set.ini
    // nor data.ini can be created in the folder.
    QVERIFY(QFile::setPermissions(m_dir->path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner
                                                     | QFileDevice::ReadOther | QFileDevice::ExeOther));
    {
        AsOrdinaryUser nobody;
        open();
        QCOMPARE(m_setUpProblems.size(), 2); // neither file could be made
        QVERIFY(m_window->isVisible());
        // Even when nothing could be read or written, the fields show their defaults.
        QCOMPARE(m_window->ui().fields[LineTimeout]->text(), u"6"_s);
        QVERIFY(m_window->close()); // the program still ends
    }
    // After the scope ends, exactly one message has been shown, and it names both files.
    QCOMPARE(m_messages.size(), 1);
    QVERIFY2(m_messages.at(0).text.contains(u"set.ini"_s) && m_messages.at(0).text.contains(u"data.ini"_s),
             qPrintable(m_messages.at(0).text));
    // Nothing was written to the folder at all.
    QVERIFY(QDir(m_dir->path()).entryList(QDir::Files).isEmpty());
}

QTEST_MAIN(TestGuiMainWindow)
#include "tst_main_window.moc"
