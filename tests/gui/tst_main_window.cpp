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
#include <QCheckBox>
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

const QString Stamp = u"2011-10-20 14:03:05\r\n\r\n"_s;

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

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<TestHttpServer> m_server;
    std::unique_ptr<ProgramSession> m_session;
    std::unique_ptr<MainWindow> m_window;
    QStringList m_setUpProblems;
    QList<ShownMessage> m_messages;
    std::optional<QString> m_fileAnswer;
    QStringList m_fileFilters;
};

void TestGuiMainWindow::initTestCase()
{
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
    QVERIFY(m_server->listen());
    m_server->route("/a", TestResponse::html("<p>alpha</p>"));
    m_messages.clear();
    m_fileAnswer.reset();
    m_fileFilters.clear();
}

void TestGuiMainWindow::cleanup()
{
    m_window.reset();
    m_session.reset();
    m_server.reset();
    m_dir.reset();
}

void TestGuiMainWindow::open(const QString &settings)
{
    if (!settings.isEmpty())
        writeText(m_dir->filePath(u"set.ini"_s), settings);
    m_session = std::make_unique<ProgramSession>(m_dir->path());
    m_session->log()->setClock([] { return QDateTime(QDate(2011, 10, 20), QTime(14, 3, 5)); });
    m_window = std::make_unique<MainWindow>(m_session.get());
    m_setUpProblems = m_session->setUp();
    m_window->show();
}

void TestGuiMainWindow::firstStartInEmptyFolder()
{
    open();
    QCOMPARE(m_setUpProblems, QStringList());
    const MainWindowUi &ui = m_window->ui();
    QCOMPARE(m_window->windowTitle(), u"Tervane1.6"_s);
    QCOMPARE(ui.fields[LineSoundFile]->text(), QDir(m_dir->path()).filePath(u"军号.mp3"_s));
    QCOMPARE(ui.fields[LinePassword]->text(), u"KPtavo"_s);
    QCOMPARE(ui.fields[LineRefreshPeriod]->text(), u"1"_s);
    QCOMPARE(ui.fields[LineTimeout]->text(), u"6"_s);
    QCOMPARE(ui.watchList->model()->rowCount(), 0);
    QCOMPARE(ui.log->toPlainText(), u"启动程序\n2011-10-20 14:03:05\n\n"_s);
    QCOMPARE(ui.runningTime->text(), u"运行时间：0分钟"_s);
    QVERIFY(!ui.contact->text().isEmpty());
    QCOMPARE(m_window->editorModeMark(), u"0"_s);

    QCOMPARE(ui.sendOnce->text(), u"是"_s);
    QVERIFY(ui.sendOnce->isChecked());
    QCOMPARE(ui.sendOnce->toolTip(), u"建议选上！"_s);
    QCOMPARE(ui.fields[LineTimeout]->toolTip(),
             u"不可过大或过小，建议6秒！规则：超时设置(秒钟) x 同时监控网页个数 < 刷新频率(秒钟)"_s);
    QCOMPARE(ui.watchList->toolTip(), u"双击打开对应网页！"_s);
    QCOMPARE(ui.log->toolTip(), u"日志文件！"_s);
    QCOMPARE(ui.test->toolTip(), u"必须安装Jmail程序！"_s);
    QCOMPARE(ui.logo->toolTip(), u"Kestrio之作 明智之选"_s);
    QCOMPARE(ui.logo->text(), u"Kestrio"_s);
    QVERIFY(ui.logo->font().bold());
    QCOMPARE(ui.logo->font().pointSize(), 18);
    QCOMPARE(ui.smsGroup->title(), u"短信配置"_s);
    QVERIFY(ui.smsGroup->isAncestorOf(ui.fields[LineRecipient]));
    QVERIFY(ui.smsGroup->isAncestorOf(ui.test));
    QVERIFY(!ui.smsGroup->isAncestorOf(ui.fields[LineTimeout]));

    const QStringList captions{ui.start->text(), ui.stop->text(), ui.add->text(), ui.modify->text(),
                               ui.remove->text(), ui.clearLog->text(), ui.browse->text()};
    QCOMPARE(captions, (QStringList{u"开始"_s, u"停止"_s, u"增加"_s, u"修改"_s, u"删除"_s, u"清空日志"_s, u"浏览"_s}));
    const QStringList menu{ui.help->text(), ui.about->text(), ui.homePage->text(), ui.feedback->text()};
    QCOMPARE(menu, (QStringList{u"帮助"_s, u"关于"_s, u"官网"_s, u"反馈"_s}));
    QVERIFY(ui.start->isEnabled());
    QVERIFY(ui.stopSound->isHidden());
    QCOMPARE(ui.stopSound->text(), u"发现关键词,点我关闭声音"_s);
    QVERIFY(!ui.indicator->frameLinesShown());
    for (int i = 0; i < 11; ++i) {
        QVERIFY(ui.indicator->label(i)->isHidden());
        QCOMPARE(ui.indicator->label(i)->text(), u"*"_s);
    }
    QVERIFY(m_session->updateCheck()->isArmed());
    QVERIFY(m_messages.isEmpty());
}

void TestGuiMainWindow::fieldsAndPassword()
{
    open();
    const MainWindowUi &ui = m_window->ui();
    QCOMPARE(ui.fields[LinePassword]->echoMode(), QLineEdit::Password);
    ui.revealPassword->click();
    QCOMPARE(ui.fields[LinePassword]->echoMode(), QLineEdit::Normal);
    ui.revealPassword->click();
    QCOMPARE(ui.fields[LinePassword]->echoMode(), QLineEdit::Password);

    ui.fields[LineTimeout]->clear();
    QTest::keyClicks(ui.fields[LineTimeout], u"6.0"_s);
    QCOMPARE(m_session->fields()[LineTimeout], u"6.0"_s);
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
        QGuiApplication::clipboard()->setText(typed);
        field->paste();
    } else {
        field->insert(typed);
    }
    QCOMPARE(field->text(), shown);
    QCOMPARE(field->cursorPosition(), int(shown.size()));
    QCOMPARE(m_session->fields().lines.at(line), shown);
    QVERIFY(m_session->requestClose(nullptr));
    const QStringList lines = DecodeGbk(readBytes(m_dir->filePath(u"set.ini"_s))).split(u"\r\n"_s);
    QCOMPARE(lines.size(), SettingsLineCount + 1); // seven lines, each ended by CR LF
    QCOMPARE(lines.at(line), shown);
}

void TestGuiMainWindow::browseForSoundFile()
{
    open();
    QLineEdit *sound = m_window->ui().fields[LineSoundFile];
    const QString before = sound->text();
    m_fileAnswer = u"/music/号角.wav"_s;
    m_window->ui().browse->click();
    QCOMPARE(m_fileFilters, (QStringList{u"mp3文件(*.mp3)"_s, u"wav文件(*.wav)"_s}));
    QCOMPARE(sound->text(), u"/music/号角.wav"_s);
    QCOMPARE(m_session->fields()[LineSoundFile], u"/music/号角.wav"_s);
    QVERIFY(m_session->monitor()->settings().soundFile.isEmpty()); // the working copy waits for Start

    m_fileAnswer.reset(); // cancelled
    m_window->ui().browse->click();
    QCOMPARE(sound->text(), u"/music/号角.wav"_s);
    QVERIFY(before != sound->text());
}

void TestGuiMainWindow::startAndStopAreShown()
{
    open(u"s\r\nr\r\nf\r\np\r\nh\r\n10\r\n6\r\n1 是 停止 "_s + m_server->url(u"/a"_s) + u" alpha 否 否 否\r\n"_s);
    const MainWindowUi &ui = m_window->ui();
    MonitorControl *monitor = m_session->monitor();
    ui.start->click();
    QCOMPARE(ui.start->text(), u"监控中."_s);
    QVERIFY(!ui.start->isEnabled());
    QVERIFY(ui.indicator->frameLinesShown());
    QCOMPARE(ui.watchList->model()->index(0, CellStatus).data().toString(), u"监控中"_s);

    monitor->indicatorExpired();
    QVERIFY(ui.indicator->label(0)->isVisible());
    QVERIFY(ui.indicator->label(0)->isEnabled());
    monitor->runningTimeExpired();
    QCOMPARE(ui.runningTime->text(), u"运行时间：1分钟"_s);

    QTRY_VERIFY_WITH_TIMEOUT(monitor->isTickArmed(), 20000);
    QVERIFY(ui.log->toPlainText().startsWith(u"发现关键词：alpha \n网址："_s));

    ui.stopSound->show();
    ui.stop->click();
    QCOMPARE(ui.start->text(), u"开始"_s);
    QVERIFY(ui.start->isEnabled());
    QVERIFY(!ui.indicator->frameLinesShown());
    // The star (it has moved on meanwhile) stays where it stopped, greyed, not hidden.
    int starsShown = 0;
    for (int i = 0; i < 11; ++i) {
        starsShown += ui.indicator->label(i)->isVisible() ? 1 : 0;
        QVERIFY(!ui.indicator->label(i)->isEnabled());
    }
    QVERIFY(starsShown >= 1);
    QVERIFY(ui.stopSound->isHidden());
    QCOMPARE(ui.watchList->model()->index(0, CellStatus).data().toString(), u"停止"_s);
    QCOMPARE(ui.runningTime->text(), u"运行时间：1分钟"_s);
}

void TestGuiMainWindow::closeRefusedWhileMonitoring()
{
    open(u"s\r\nr\r\nf\r\np\r\nh\r\n10\r\n6\r\n1 是 停止 "_s + m_server->url(u"/a"_s) + u" x 否 否 否\r\n"_s);
    const QByteArray logBefore = readBytes(m_dir->filePath(u"data.ini"_s));
    m_window->ui().start->click();
    QVERIFY(!m_window->close());
    QVERIFY(m_window->isVisible());
    QCOMPARE(m_messages.size(), 1);
    QCOMPARE(m_messages.at(0).text, u"程序正在监控中，请先停止监控再退出！"_s);
    QCOMPARE(m_messages.at(0).title, u"Tervane1.4"_s);
    QCOMPARE(readBytes(m_dir->filePath(u"data.ini"_s)), logBefore); // nothing saved

    m_window->ui().stop->click();
    QVERIFY(m_window->close());
    QCOMPARE(m_messages.size(), 1);
    const QString log = DecodeGbk(readBytes(m_dir->filePath(u"data.ini"_s)));
    QVERIFY(log.startsWith(u"退出程序\r\n"_s + Stamp + u"停止监控\r\n"_s));
    QVERIFY(log.endsWith(u"启动程序\r\n"_s + Stamp + u"\r\n"_s));
    const QString settings = DecodeGbk(readBytes(m_dir->filePath(u"set.ini"_s)));
    QVERIFY(settings.endsWith(u"\r\n1 是 停止 "_s + m_server->url(u"/a"_s) + u" x 否 否 否\r\n"_s));
}

void TestGuiMainWindow::redRowsAndColumns()
{
    open(u"s\r\nr\r\nf\r\np\r\nh\r\n10\r\n6\r\n1 是 停止 http://a/ x 否 否 否\r\n2 是 停止 http://b/ y 否 否 否\r\n"_s);
    WatchListView *view = m_window->ui().watchList;
    const QList<int> pixels{26, 40, 60, 158, 93, 40, 40, 40}; // twips / 15
    for (int column = 0; column < WatchCellCount; ++column) {
        QCOMPARE(view->columnWidth(column), pixels.at(column));
        QCOMPARE(view->model()->headerData(column, Qt::Horizontal).toString(), WatchList::headerText(column));
    }
    m_session->watchList()->MarkRed(2);
    for (int column = 0; column < WatchCellCount; ++column) {
        QCOMPARE(view->model()->index(1, column).data(Qt::ForegroundRole).value<QColor>(), QColor(Qt::red));
        QCOMPARE(view->model()->index(0, column).data(Qt::ForegroundRole).value<QColor>(), QColor(Qt::black));
    }
    m_session->watchList()->ClearRed(2);
    QCOMPARE(view->model()->index(1, 3).data(Qt::ForegroundRole).value<QColor>(), QColor(Qt::black));
    QCOMPARE(view->editTriggers(), QAbstractItemView::NoEditTriggers);
}

void TestGuiMainWindow::logPanelPutsEntriesOnTop()
{
    writeText(m_dir->filePath(u"data.ini"_s), u"older, \"quoted\"\r\n"_s);
    open();
    LogView *panel = m_window->ui().log;
    QVERIFY(panel->isReadOnly());
    const int blocks = panel->document()->blockCount();
    m_session->log()->AddLogEntry(u"开始监控\r\n"_s);
    QCOMPARE(panel->document()->firstBlock().text(), u"开始监控"_s);
    QCOMPARE(panel->document()->blockCount(), blocks + 3);
    QCOMPARE(panel->toPlainText(), LogView::shownText(m_session->log()->text()));
    QVERIFY(panel->toPlainText().endsWith(u"older, \"quoted\"\n"_s));

    m_window->ui().clearLog->click();
    QVERIFY(panel->toPlainText().isEmpty());
    QVERIFY(m_session->log()->isEmpty());
    QVERIFY(m_messages.isEmpty()); // cleared without asking
}

void TestGuiMainWindow::hugeLogShowsItsNewestPart_data()
{
    QTest::addColumn<QString>("log");
    QTest::addColumn<int>("limit");
    QTest::addColumn<QString>("shown");
    QTest::newRow("within the limit") << u"a\r\nb\r\n"_s << 6 << u"a\nb\n"_s;
    QTest::newRow("cut after a whole line")
        << u"new\r\nold\r\nolder\r\n"_s << 8
        << u"new\n……（较早的2行日志没有在这里显示，它们仍在日志中，退出时照样保存）\n"_s;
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
    QVERIFY(QFile::setPermissions(m_dir->path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner
                                                     | QFileDevice::ReadOther | QFileDevice::ExeOther));
    {
        AsOrdinaryUser nobody;
        open();
        QCOMPARE(m_setUpProblems.size(), 2); // neither file could be made
        QVERIFY(m_window->isVisible());
        QCOMPARE(m_window->ui().fields[LineTimeout]->text(), u"6"_s);
        QVERIFY(m_window->close()); // the program still ends
    }
    QCOMPARE(m_messages.size(), 1);
    QVERIFY2(m_messages.at(0).text.contains(u"set.ini"_s) && m_messages.at(0).text.contains(u"data.ini"_s),
             qPrintable(m_messages.at(0).text));
    QVERIFY(QDir(m_dir->path()).entryList(QDir::Files).isEmpty());
}

QTEST_MAIN(TestGuiMainWindow)
#include "tst_main_window.moc"
