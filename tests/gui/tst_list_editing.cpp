/*
 * GUI tests for the watch list's editing: the entry editor's looks, tab order and text rules, the
 * add, modify and delete commands with their limits and refusals while monitoring, double click
 * and Enter opening pages, the red-mark popup, and what survives a restart in set.ini and the
 * program's own ini file. One window and session over one temporary folder serve the whole case.
 * Each test loads its rows with open(), and cleanup() rejects an open editor, hides the popup and
 * stops monitoring, so every test starts in add mode. Message boxes and desktop opens are captured
 * into m_messages and m_opened. Tests that must write files and read them again replace folder,
 * session and window through startWindow().
 */
#include "app/monitor_control.h"
#include "app/program_session.h"
#include "app/text_file.h"
#include "app/user_texts.h"
#include "editing/list_rules.h"
#include "engine/watch_list.h"
#include "gui/desktop_open.h"
#include "gui/entry_editor.h"
#include "gui/list_commands.h"
#include "gui/main_window.h"
#include "gui/message_box.h"
#include "gui/watch_list_view.h"
#include "support/checked.h"
#include "support/file_bytes.h"
#include "support/http_server.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QColor>
#include <QContextMenuEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QScopeGuard>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Rows that are not red show in the palette's text colour: no colour of their own.
const QColor PlainText;

// The settings lines that come before the entry lines in set.ini, each ended by CRLF. Tests that
// read the written file back match from the "\r\n6\r\n" of the last one onwards.
const QString SettingsLines = u"s\r\nr\r\nf\r\np\r\nh\r\n10\r\n6\r\n"_s;

// Entry lines "1 是 停止 http://h/1 k1 否 否 否" and so on.
QString entryLines(int rows)
{
    QString text;
    for (int i = 1; i <= rows; ++i)
        text += u"%1 是 停止 http://h/%1 k%1 否 否 否\r\n"_s.arg(i);
    return text;
}

// All WatchCellCount cells of one row. Positions are 1-based, as in list()->cell(1, ...), and the
// result is compared with split() of an expected '|' row.
QStringList cells(const WatchList *list, int position)
{
    QStringList row;
    for (int c = 0; c < WatchCellCount; ++c)
        row.append(list->cell(position, c));
    return row;
}

// '|' is the separator so that expected cells can hold blanks, as in "大豆 价格+玉米".
QStringList split(const QString &text)
{
    return text.split(u'|');
}

} // namespace

class TestGuiListEditing : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void editorLooksAsItShould();
    void tabOrderAndSelectAll();
    void keywordTexts_data();
    void keywordTexts();
    void lineSeparatorTypedInTheBox();
    void addresses_data();
    void addresses();
    void enterConfirmsAndEscapeCancels_data();
    void enterConfirmsAndEscapeCancels();
    void modifyRoundTrip();
    void modifyWithEmptyKeywordsShowsTheHint();
    void addLimit_data();
    void addLimit();
    void deleteRenumbersAndKeepsACurrentRow_data();
    void deleteRenumbersAndKeepsACurrentRow();
    void deleteAnsweredNoChangesNothing();
    void deleteQuestionBlocksAndKeepsItsRow();
    void firstRowIsCurrentAfterLoad();
    void refusalsWhileMonitoring();
    void doubleClickOpensAndClearsRed_data();
    void doubleClickOpensAndClearsRed();
    void popupOnlyForRightButtonOverRedRow_data();
    void popupOnlyForRightButtonOverRedRow();
    void editorOpenedTwiceComesToTheFrontUnchanged();
    void modifyAfterTheRowIsGone();
    void editsSurviveARestart();
    void scriptSwitch_data();
    void scriptSwitch();
    void scriptMarkFollowsTheAddressAndSurvivesARestart();
    void conditionsGroupNamesItsFields();
    void conditionsFollowTheAddressAndLeaveSetIniAlone();
    void conditionsRefused_data();
    void conditionsRefused();
    void aNumberRowNeedsNoKeywords_data();
    void aNumberRowNeedsNoKeywords();

private:
    // The list holds these entry lines ("\r\n" after each).
    void open(const QString &entries);
    // A window over a new session whose set.ini holds these entry lines.
    void startWindow(const QString &entries);
    // Null when no editor is open; tests use that to check whether a command opened one.
    EntryEditor *editor() const { return m_window->listCommands()->editor(); }
    WatchList *list() const { return m_session->watchList(); }
    // The question the delete command asks, answered.
    void answerQuestion(bool yes);

    // Replaced by the tests that need a folder of their own; the window and session built over it
    // are replaced with it.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<ProgramSession> m_session;
    std::unique_ptr<MainWindow> m_window;
    QList<ShownMessage> m_messages;
    QList<QUrl> m_opened;
};

void TestGuiListEditing::initTestCase()
{
    SetMessageInterceptor([this](const ShownMessage &message) { m_messages.append(message); });
    // The opener reports success and records the URL, so no browser starts and the tests read what
    // would have been opened.
    SetDesktopOpener([this](const QUrl &url) {
        m_opened.append(url);
        return true;
    });
    m_dir = std::make_unique<QTemporaryDir>();
    // Starts with a set.ini holding settings and no rows; later tests load rows into this one
    // window with open().
    CHECKED(startWindow({}));
}

void TestGuiListEditing::cleanupTestCase()
{
    m_window.reset();
    m_session.reset();
    m_dir.reset();
}

void TestGuiListEditing::init()
{
    m_messages.clear();
    m_opened.clear();
}

// Since the window outlives each test, an open editor, a visible popup or running monitoring would
// leak into the next test. The final check proves that rejecting the editor puts the window back
// into add mode.
void TestGuiListEditing::cleanup()
{
    if (editor())
        editor()->reject();
    m_window->listCommands()->popup()->hide();
    m_session->monitor()->StopMonitoring();
    QCOMPARE(m_window->editorMode(), EditorMode::Add);
}

// For example, "a\r\nb\r\n" splits to a, b and an empty string, and removeLast() drops that empty
// tail. With open({}) the split gives a single empty string, so an empty list is loaded.
void TestGuiListEditing::open(const QString &entries)
{
    // The window stays for the whole test case; the list is loaded as start-up loads it.
    QStringList lines = entries.split(u"\r\n"_s);
    lines.removeLast();
    list()->LoadWatchEntries(lines);
}

void TestGuiListEditing::startWindow(const QString &entries)
{
    // set.ini is written with a GB18030 encoder. Tests read it back with a GBK decoder, which
    // gives the same result for these texts.
    writeBytes(m_dir->filePath(u"set.ini"_s), EncodeGb18030(QString(SettingsLines + entries)));
    m_session = std::make_unique<ProgramSession>(m_dir->path());
    m_window = std::make_unique<MainWindow>(m_session.get());
    // setUp() returns the problems it met, and a clean start has none.
    QCOMPARE(m_session->setUp(), QStringList());
    m_window->show();
}

// Expects exactly one pending message and takes it off the list, so later checks that m_messages
// is empty see only what came afterwards.
void TestGuiListEditing::answerQuestion(bool yes)
{
    QCOMPARE(m_messages.size(), 1);
    const ShownMessage question = m_messages.takeFirst();
    QVERIFY(question.isQuestion());
    QCOMPARE(question.text, u"是否确定删除这个项目？"_s);
    QCOMPARE(question.title, u"请确认"_s);
    QVERIFY(question.defaultYes);
    question.answered(yes);
}

void TestGuiListEditing::editorLooksAsItShould()
{
    open({});
    QVERIFY(!editor());
    m_window->ui().add->click();
    EntryEditor *dialog = editor();
    QVERIFY(dialog);
    QVERIFY(dialog->isVisible());
    QVERIFY(!dialog->isModal());
    QVERIFY(!QApplication::activeModalWidget());
    QCOMPARE(dialog->windowTitle(), u"Tervane-增加"_s);

    const QList<QCheckBox *> boxes{dialog->monitorBox(), dialog->popupBox(), dialog->soundBox(), dialog->smsBox()};
    const QStringList questions{u"是否加入监控："_s, u"是否弹窗提醒："_s, u"是否声音提醒："_s, u"是否短信提醒："_s};
    const QStringList captions{u"加入"_s, u"启用"_s, u"启用"_s, u"启用"_s};
    QList<QWidget *> labelled;
    // Gathers each label's buddy. Every switch and both text boxes must be some label's buddy, so
    // Alt with the label's key reaches them.
    for (QLabel *label : dialog->findChildren<QLabel *>())
        labelled.append(label->buddy());
    for (int i = 0; i < boxes.size(); ++i) {
        QCOMPARE(boxes[i]->text(), captions[i]);
        QVERIFY(!boxes[i]->isChecked());
        QCOMPARE(boxes[i]->accessibleName(), questions[i]);
        QVERIFY(labelled.contains(boxes[i]));
    }
    QVERIFY(labelled.contains(dialog->addressBox()));
    QVERIFY(labelled.contains(dialog->keywordsBox()));
    QCOMPARE(dialog->addressBox()->accessibleName(), u"网页地址："_s);
    QCOMPARE(dialog->keywordsBox()->accessibleName(), u"关键词："_s);
    QVERIFY(dialog->addressBox()->text().startsWith(u"http://"_s));
    QCOMPARE(dialog->keywordsBox()->toPlainText(), u"关键词（一行一个）"_s);
    QCOMPARE(dialog->keywordsBox()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    QCOMPARE(dialog->smsBox()->toolTip(), u"必须先安装Jmail程序！"_s);
    QCOMPARE(dialog->addressBox()->toolTip(), u"网址需要以http://开头！"_s);
    QCOMPARE(dialog->keywordsBox()->toolTip(), u"可输入多个关键词，一行一个！"_s);
    for (QCheckBox *box : {dialog->monitorBox(), dialog->popupBox(), dialog->soundBox()})
        QVERIFY(box->toolTip().isEmpty());
    QCOMPARE(dialog->confirmButton()->text(), u"增加"_s);
    QCOMPARE(dialog->cancelButton()->text(), u"取消"_s);
    QVERIFY(dialog->confirmButton()->isDefault());
    // The keywords box must have room for at least three lines of the address box's height.
    QVERIFY(dialog->keywordsBox()->height() >= 3 * dialog->addressBox()->height());
    // The main window still takes commands while the editor is open.
    QVERIFY(m_window->ui().add->isEnabled());
}

void TestGuiListEditing::tabOrderAndSelectAll()
{
    open({});
    m_window->ui().add->click();
    EntryEditor *dialog = editor();
    // Key events only move focus in the active window, so the editor is activated before the Tab
    // walk.
    QApplication::setActiveWindow(dialog);
    dialog->monitorBox()->setFocus(Qt::OtherFocusReason);
    QCOMPARE(QApplication::focusWidget(), dialog->monitorBox());

    // Each Tab moves focus to the next widget in this list, and the last entry wraps back to the
    // monitor switch where the walk began.
    const QList<QWidget *> order{dialog->popupBox(), dialog->soundBox(), dialog->smsBox(), dialog->scriptBox(), dialog->addressBox(),
                                 dialog->loginButton(), dialog->keywordsBox(), dialog->confirmButton(), dialog->cancelButton(),
                                 dialog->regionBox(), dialog->numberOpBox(), dialog->timingBox(),
                                 dialog->ignoreCaseBox(), dialog->monitorBox()};
    for (QWidget *expected : order) {
        // The address is deselected first, so the selection found after Tab proves that entering
        // the box by keyboard selects its whole text.
        if (expected == dialog->addressBox())
            dialog->addressBox()->deselect();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), expected);
        if (expected == dialog->addressBox())
            QCOMPARE(dialog->addressBox()->selectedText(), dialog->addressBox()->text());
        // Entering the keywords box by keyboard selects its sample text from the start, so typing
        // replaces it.
        if (expected == dialog->keywordsBox()) {
            const QTextCursor cursor = dialog->keywordsBox()->textCursor();
            QCOMPARE(cursor.selectionStart(), 0);
            QCOMPARE(cursor.selectedText(), u"关键词（一行一个）"_s);
        }
    }
    // Typing replaces the sample text of the selected box.
    for (int i = 0; i < 5; ++i) // back over the conditions to cancel
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier); // confirm
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier); // keywords
    QCOMPARE(QApplication::focusWidget(), dialog->keywordsBox());
    QTest::keyClicks(dialog->keywordsBox(), u"abc"_s);
    QCOMPARE(dialog->keywordsBox()->toPlainText(), u"abc"_s);
}

// Lines of the box are joined by '+' into one cell. Empty lines and a trailing break drop out,
// blanks and a '+' inside a line stay as typed, and U+2028 and U+2029 count as line breaks.
void TestGuiListEditing::keywordTexts_data()
{
    QTest::addColumn<QString>("boxText");
    QTest::addColumn<QString>("cell");

    QTest::newRow("single line unchanged") << u"大豆"_s << u"大豆"_s;
    QTest::newRow("middle line empty") << u"大豆\n\n玉米"_s << u"大豆+玉米"_s;
    QTest::newRow("trailing line break") << u"大豆\n玉米\n"_s << u"大豆+玉米"_s;
    QTest::newRow("plus inside a line") << u"a+b\nc"_s << u"a+b+c"_s;
    QTest::newRow("only line breaks") << u"\n\n"_s << u""_s;
    QTest::newRow("blanks kept") << u" 大豆 价格\n玉米  期货 "_s << u" 大豆 价格+玉米  期货 "_s;
    QTest::newRow("line separators") << (u"a"_s + QChar(0x2028) + u"b"_s + QChar(0x2029) + u"c"_s) << u"a+b+c"_s;
}

void TestGuiListEditing::keywordTexts()
{
    QFETCH(QString, boxText);
    QFETCH(QString, cell);

    open({});
    m_window->ui().add->click();
    editor()->keywordsBox()->setPlainText(boxText);
    editor()->confirmButton()->click();
    // No message: every row here is accepted, even the one of line breaks only, whose cell ends up
    // empty.
    QVERIFY(m_messages.isEmpty());
    QCOMPARE(list()->count(), 1);
    QCOMPARE(list()->cell(1, CellKeywords), cell);
    QVERIFY(!editor());
}

// Shift+Return puts U+2028 inside the paragraph. toPlainText() would turn it into "\n", so
// toRawText() is needed to see the separator itself.
void TestGuiListEditing::lineSeparatorTypedInTheBox()
{
    open({});
    m_window->ui().add->click();
    QPlainTextEdit *box = editor()->keywordsBox();
    box->clear();
    QTest::keyClicks(box, u"soy"_s);
    QTest::keyClick(box, Qt::Key_Return, Qt::ShiftModifier); // a line break inside the paragraph
    QTest::keyClicks(box, u"corn"_s);
    QTest::keyClick(box, Qt::Key_Return);
    QTest::keyClicks(box, u"wheat"_s);
    QVERIFY(box->document()->toRawText().contains(QChar(QChar::LineSeparator)));
    editor()->confirmButton()->click();
    QCOMPARE(list()->cell(1, CellKeywords), u"soy+corn+wheat"_s);
}

void TestGuiListEditing::addresses_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("cell"); // empty: refused

    QTest::newRow("no scheme") << u"www.example.com/p"_s << u"http://www.example.com/p"_s;
    QTest::newRow("HTTP:// kept") << u"HTTP://Example.com/"_s << u"HTTP://Example.com/"_s;
    QTest::newRow("https:// kept") << u"https://example.com/"_s << u"https://example.com/"_s;
    QTest::newRow("blanks around and inside") << u"  example.com/a b "_s << u"http://example.com/a%20b"_s;
    QTest::newRow("blanks alone") << u"   "_s << QString();
    QTest::newRow("empty") << QString() << QString();
}

void TestGuiListEditing::addresses()
{
    QFETCH(QString, typed);
    QFETCH(QString, cell);

    open({});
    m_window->ui().add->click();
    editor()->addressBox()->clear();
    // keyClicks types character by character, as a user would; an empty text types nothing and
    // leaves the box empty.
    QTest::keyClicks(editor()->addressBox(), typed);
    editor()->keywordsBox()->setPlainText(u"k"_s);
    editor()->confirmButton()->click();
    // A refusal shows its message, adds no row and keeps the editor open in add mode with the text
    // as it was typed.
    if (cell.isEmpty()) {
        QCOMPARE(m_messages.size(), 1);
        QCOMPARE(m_messages[0].text, u"网址和关键词不能为空！"_s);
        QCOMPARE(m_messages[0].title, u"Tervane1.4"_s);
        QCOMPARE(list()->count(), 0);
        QVERIFY(editor() && editor()->isVisible()); // open with its input
        QCOMPARE(editor()->addressBox()->text(), typed);
        QCOMPARE(m_window->editorMode(), EditorMode::Add);
    } else {
        QVERIFY(m_messages.isEmpty());
        // An unchecked monitor switch gives "否", and a new row starts stopped with id 1.
        QCOMPARE(cells(list(), 1), split(u"1|否|停止|"_s + cell + u"|k|否|否|否"_s));
    }
}

void TestGuiListEditing::enterConfirmsAndEscapeCancels_data()
{
    QTest::addColumn<bool>("modify");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("rows");

    QTest::newRow("Enter adds") << false << int(Qt::Key_Return) << 2;
    QTest::newRow("Escape adds nothing") << false << int(Qt::Key_Escape) << 1;
    QTest::newRow("Enter modifies") << true << int(Qt::Key_Return) << 1;
    QTest::newRow("Escape leaves the row") << true << int(Qt::Key_Escape) << 1;
}

void TestGuiListEditing::enterConfirmsAndEscapeCancels()
{
    QFETCH(bool, modify);
    QFETCH(int, key);
    QFETCH(int, rows);

    open(entryLines(1));
    (modify ? m_window->ui().modify : m_window->ui().add)->click();
    QCOMPARE(m_window->editorMode(), modify ? EditorMode::Modify : EditorMode::Add);
    QApplication::setActiveWindow(editor());
    editor()->addressBox()->setFocus();
    editor()->addressBox()->setText(u"http://new/"_s);
    editor()->keywordsBox()->setPlainText(u"n"_s);
    // The key goes to the address line edit. Return reaches the editor's default confirm button
    // and Escape rejects the editor.
    QTest::keyClick(editor()->addressBox(), Qt::Key(key));
    // The editor may be gone or only hidden; either way it is no longer shown, and the mode is
    // back to add.
    QVERIFY(!editor() || !editor()->isVisible());
    QCOMPARE(m_window->editorMode(), EditorMode::Add);
    QCOMPARE(list()->count(), rows);
    const bool written = key == Qt::Key_Return;
    QCOMPARE(list()->cell(rows, CellUrl), written ? u"http://new/"_s : u"http://h/1"_s);
}

void TestGuiListEditing::modifyRoundTrip()
{
    open(u"1 否 停止 http://a/ x 否 否 否\r\n2 是 停止 https://b/ 大豆 价格+玉米 是 否 是\r\n"_s);
    list()->MarkRed(2);
    m_window->listCommands()->setCurrentRow(2);
    m_window->ui().modify->click();
    QCOMPARE(m_window->editorMode(), EditorMode::Modify);
    // In modify mode the window title stays the add title; only the confirm button's caption
    // changes.
    EntryEditor *dialog = editor();
    QCOMPARE(dialog->windowTitle(), u"Tervane-增加"_s);
    QCOMPARE(dialog->confirmButton()->text(), u"修改"_s);
    QVERIFY(dialog->monitorBox()->isChecked());
    QVERIFY(dialog->popupBox()->isChecked());
    QVERIFY(!dialog->soundBox()->isChecked());
    QVERIFY(dialog->smsBox()->isChecked());
    QCOMPARE(dialog->addressBox()->text(), u"https://b/"_s);
    // The keywords cell is split at '+' into one line each, and the blank inside "大豆 价格" is kept.
    QCOMPARE(dialog->keywordsBox()->toPlainText(), u"大豆 价格\n玉米"_s);

    // Unchanged, it writes the same row back.
    dialog->confirmButton()->click();
    QCOMPARE(cells(list(), 2), split(u"2|是|停止|https://b/|大豆 价格+玉米|是|否|是"_s));
    QCOMPARE(m_window->editorMode(), EditorMode::Add);

    m_window->ui().modify->click();
    dialog = editor();
    dialog->monitorBox()->setChecked(false);
    dialog->soundBox()->setChecked(true);
    // The empty middle line and the trailing break drop out, giving "小麦+大豆 价格".
    dialog->keywordsBox()->setPlainText(u"小麦\n\n大豆 价格\n"_s);
    dialog->confirmButton()->click();
    QCOMPARE(cells(list(), 2), split(u"2|否|停止|https://b/|小麦+大豆 价格|是|是|是"_s));
    QCOMPARE(list()->colour(2), RowRed); // a hit marking stays
    QCOMPARE(cells(list(), 1), split(u"1|否|停止|http://a/|x|否|否|否"_s));
    QCOMPARE(list()->count(), 2);
    QVERIFY(m_messages.isEmpty());
}

void TestGuiListEditing::modifyWithEmptyKeywordsShowsTheHint()
{
    // Two blanks after the address leave the keywords cell empty. The editor then shows its hint
    // text, and confirming unchanged writes the hint as the keywords.
    open(u"1 是 停止 http://a/  否 否 否\r\n"_s);
    m_window->ui().modify->click();
    QCOMPARE(editor()->keywordsBox()->toPlainText(), u"关键词（一行一个）"_s);
    editor()->confirmButton()->click();
    QCOMPARE(list()->cell(1, CellKeywords), u"关键词（一行一个）"_s);
}

// With 11 rows the editor opens and the add makes 12. At 12 rows, and above (14 loaded from the
// list), the add command refuses with a plain message and opens no editor.
void TestGuiListEditing::addLimit_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<bool>("opens");

    QTest::newRow("11 rows") << 11 << true;
    QTest::newRow("12 rows") << 12 << false;
    QTest::newRow("14 rows loaded") << 14 << false;
}

void TestGuiListEditing::addLimit()
{
    QFETCH(int, rows);
    QFETCH(bool, opens);

    const QString tooMany = u"朋友,同时监控的网友不可过多,否则影响效果！"_s;
    open(entryLines(rows));
    QCOMPARE(list()->count(), rows);
    m_window->ui().add->click();
    if (!opens) {
        QVERIFY(!editor());
        QCOMPARE(m_messages.size(), 1);
        QCOMPARE(m_messages[0].text, tooMany);
        QCOMPARE(m_messages[0].title, u"Tervane1.4"_s);
        QVERIFY(!m_messages[0].isQuestion());
        QCOMPARE(list()->count(), rows);
        return;
    }
    QVERIFY(editor());
    editor()->keywordsBox()->setPlainText(u"new"_s);
    editor()->confirmButton()->click();
    QCOMPARE(list()->count(), rows + 1);
    // The new row gets the next number, without a red mark.
    QCOMPARE(list()->cell(rows + 1, CellId), QString::number(rows + 1));
    QCOMPARE(list()->colour(rows + 1), RowBlack);
    QVERIFY(m_messages.isEmpty());
    m_window->ui().add->click();
    QVERIFY(!editor());
    QCOMPARE(m_messages.size(), 1);
    QCOMPARE(m_messages[0].text, tooMany);
}

// After a delete the current row stays at the same position, moves to the one before when the last
// row went, and is 0 once the list is empty. For example, deleting row 3 of 3 leaves k1, k2 with
// row 2 current.
void TestGuiListEditing::deleteRenumbersAndKeepsACurrentRow_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("current");
    QTest::addColumn<QStringList>("keywordsLeft");
    QTest::addColumn<int>("currentAfter");

    QTest::newRow("first of three") << 3 << 1 << QStringList{u"k2"_s, u"k3"_s} << 1;
    QTest::newRow("middle of three") << 3 << 2 << QStringList{u"k1"_s, u"k3"_s} << 2;
    QTest::newRow("last of three") << 3 << 3 << QStringList{u"k1"_s, u"k2"_s} << 2;
    QTest::newRow("only row") << 1 << 1 << QStringList{} << 0;
}

void TestGuiListEditing::deleteRenumbersAndKeepsACurrentRow()
{
    QFETCH(int, rows);
    QFETCH(int, current);
    QFETCH(QStringList, keywordsLeft);
    QFETCH(int, currentAfter);

    open(entryLines(rows));
    // The last row is marked red, so the colour check below shows that a mark moves with its row
    // when the rows are renumbered.
    list()->MarkRed(rows);
    m_window->listCommands()->setCurrentRow(current);
    m_window->ui().remove->click();
    // Deleting waits for the answer; the question alone changes nothing.
    QCOMPARE(list()->count(), rows); // nothing before the answer
    CHECKED(answerQuestion(true));
    QCOMPARE(list()->count(), int(keywordsLeft.size()));
    for (int p = 1; p <= list()->count(); ++p) {
        QCOMPARE(list()->cell(p, CellId), QString::number(p));
        QCOMPARE(list()->cell(p, CellKeywords), keywordsLeft[p - 1]);
        QCOMPARE(list()->colour(p), keywordsLeft[p - 1] == u"k%1"_s.arg(rows) ? RowRed : RowBlack);
    }
    QCOMPARE(m_window->listCommands()->currentRow(), currentAfter);
    QVERIFY(m_messages.isEmpty());

    // With the list empty, delete, modify and a double click do nothing at all.
    if (list()->count() == 0) {
        m_window->ui().remove->click();
        m_window->ui().modify->click();
        m_window->listCommands()->openPage();
        QVERIFY(m_messages.isEmpty());
        QVERIFY(!editor());
        QVERIFY(m_opened.isEmpty());
    }
}

void TestGuiListEditing::deleteAnsweredNoChangesNothing()
{
    open(entryLines(2));
    m_window->listCommands()->setCurrentRow(2);
    m_window->ui().remove->click();
    CHECKED(answerQuestion(false));
    QCOMPARE(list()->count(), 2);
    QCOMPARE(cells(list(), 2), split(u"2|是|停止|http://h/2|k2|否|否|否"_s));
    QCOMPARE(m_window->listCommands()->currentRow(), 2);
}

void TestGuiListEditing::firstRowIsCurrentAfterLoad()
{
    open(entryLines(3));
    // currentRow() is 1-based while the view's index row is 0-based, so list row 1 is view row 0;
    // the click on view row 2 makes row 3 current.
    QCOMPARE(m_window->listCommands()->currentRow(), 1);
    QCOMPARE(m_window->ui().watchList->currentIndex().row(), 0);
    // A click makes a row current.
    WatchListView *view = m_window->ui().watchList;
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(view->model()->index(2, 3)).center());
    QCOMPARE(m_window->listCommands()->currentRow(), 3);
}

void TestGuiListEditing::deleteQuestionBlocksAndKeepsItsRow()
{
    // The question blocks the window; Yes takes the row asked about, even when another row became
    // current meanwhile, and a second press while it is open asks nothing more.
    open(entryLines(4));
    m_window->listCommands()->setCurrentRow(2);
    m_window->ui().remove->click();
    QCOMPARE(m_messages.size(), 1);
    const ShownMessage question = m_messages.takeFirst();
    QVERIFY(question.isQuestion());
    QVERIFY(question.blocksWindow);
    m_window->listCommands()->setCurrentRow(3);
    m_window->ui().remove->click();
    QVERIFY(m_messages.isEmpty());
    // The question holds the row it asked about (2), not the row current now (3), so k2 is the one
    // deleted.
    question.answered(true);
    QCOMPARE(list()->count(), 3);
    QCOMPARE(list()->cell(1, CellKeywords), u"k1"_s);
    QCOMPARE(list()->cell(2, CellKeywords), u"k3"_s);
    QCOMPARE(list()->cell(3, CellKeywords), u"k4"_s);
    question.answered(true); // a second answer to the same question deletes nothing more
    QCOMPARE(list()->count(), 3);

    // The real box is window-modal.
    SetMessageInterceptor({});
    const auto intercept = qScopeGuard(
        [this] { SetMessageInterceptor([this](const ShownMessage &message) { m_messages.append(message); }); });
    m_window->listCommands()->setCurrentRow(1);
    m_window->ui().remove->click();
    QMessageBox *box = m_window->findChild<QMessageBox *>();
    QVERIFY(box);
    QCOMPARE(box->windowModality(), Qt::WindowModal);
    // The box may only become visible once its event loop runs, hence the QTRY.
    QTRY_VERIFY(box->isVisible());
    QVERIFY(QApplication::activeModalWidget() == box);
    // Yes deletes the current row 1 (k1), leaving k3 and k4.
    box->button(QMessageBox::Yes)->click();
    QCOMPARE(list()->count(), 2);
    QCOMPARE(list()->cell(1, CellKeywords), u"k3"_s);
}

void TestGuiListEditing::refusalsWhileMonitoring()
{
    TestHttpServer server;
    QVERIFY(server.listen());
    // Row 1 points at this local page so that monitoring has a page to read. Row 2's monitor flag
    // is "否", so only row 1 becomes "监控中".
    server.route("/w", TestResponse::html("<p>nothing</p>"));
    open(u"1 是 停止 "_s + server.url(u"/w"_s) + u" k 否 否 否\r\n2 否 停止 http://127.0.0.1:9/ k 否 否 否\r\n"_s);
    m_window->ui().start->click();
    QVERIFY(m_session->monitor()->isRunning());
    QCOMPARE(list()->cell(1, CellStatus), u"监控中"_s);

    // Deleting is refused for every row while monitoring runs, monitored or not.
    for (int row : {1, 2}) {
        m_window->listCommands()->setCurrentRow(row);
        m_window->ui().remove->click();
        QCOMPARE(m_messages.size(), 1);
        QCOMPARE(m_messages.takeFirst().text, u"监控中不能删除项目，要删除请先停止！"_s);
        QCOMPARE(list()->count(), 2);
    }

    // Modifying is refused only for the monitored row; the unmonitored row 2 below can still be
    // edited, and row 1 stays in monitoring.
    m_window->listCommands()->setCurrentRow(1);
    m_window->ui().modify->click();
    QCOMPARE(m_messages.size(), 1);
    QCOMPARE(m_messages.takeFirst().text, u"你选择的项目正在被监控，不能修改！"_s);
    QVERIFY(!editor());
    QCOMPARE(m_window->editorMode(), EditorMode::Add);

    m_window->listCommands()->setCurrentRow(2);
    m_window->ui().modify->click();
    QVERIFY(m_messages.isEmpty());
    QVERIFY(editor());
    editor()->keywordsBox()->setPlainText(u"m"_s);
    editor()->confirmButton()->click();
    QCOMPARE(list()->cell(2, CellKeywords), u"m"_s);
    QCOMPARE(list()->cell(1, CellStatus), u"监控中"_s);

    // Adding goes on while monitoring runs; the new row waits for the next start.
    m_window->ui().add->click();
    QVERIFY(editor());
    editor()->confirmButton()->click();
    QCOMPARE(list()->count(), 3);
    QCOMPARE(list()->cell(3, CellStatus), u"停止"_s);

    // A delete asked before a start is answered after it: still refused.
    m_window->ui().stop->click();
    m_window->ui().remove->click();
    QCOMPARE(m_messages.size(), 1);
    const ShownMessage question = m_messages.takeFirst();
    QVERIFY(question.isQuestion());
    // Whether monitoring runs is checked when the answer comes, not when the question was asked.
    m_window->ui().start->click();
    question.answered(true);
    QCOMPARE(m_messages.size(), 1);
    QCOMPARE(m_messages.takeFirst().text, u"监控中不能删除项目，要删除请先停止！"_s);
    QCOMPARE(list()->count(), 3);
    m_window->ui().stop->click();
}

void TestGuiListEditing::doubleClickOpensAndClearsRed_data()
{
    // An empty expected value means nothing is opened. Otherwise the scheme is lower-cased, '|',
    // braces, '^' and a lone '%' are percent-encoded, and the host is sent in its ACE form. A file
    // address, a bare path, another scheme, a missing host or scheme and an out-of-range port open
    // nothing.
    QTest::addColumn<QString>("url");
    QTest::addColumn<QByteArray>("opened"); // what the browser receives; empty: nothing is opened

    QTest::newRow("http") << u"http://a.example/x%20y?q=1"_s << QByteArray("http://a.example/x%20y?q=1");
    QTest::newRow("HTTPS in capitals") << u"HTTPS://a.example/"_s << QByteArray("https://a.example/");
    QTest::newRow("pipe") << u"http://a.example/a|b"_s << QByteArray("http://a.example/a%7Cb");
    QTest::newRow("braces and caret") << u"https://a.example/s?q={x}&r=^"_s
                                      << QByteArray("https://a.example/s?q=%7Bx%7D&r=%5E");
    QTest::newRow("lone percent") << u"http://a.example/100%?p=%zz"_s << QByteArray("http://a.example/100%25?p=%25zz");
    QTest::newRow("Chinese host and path") << u"http://例子.测试/路径"_s
                                           << QByteArray("http://xn--fsqu00a.xn--0zwm56d/%E8%B7%AF%E5%BE%84");
    QTest::newRow("local file is not opened") << u"file:///etc/passwd"_s << QByteArray();
    QTest::newRow("a program is not started") << u"/bin/sh"_s << QByteArray();
    QTest::newRow("another scheme") << u"ftp://a.example/x|y"_s << QByteArray();
    QTest::newRow("no host") << u"http:///x|y"_s << QByteArray();
    QTest::newRow("no scheme") << u"a.example/x"_s << QByteArray();
    QTest::newRow("port out of range") << u"http://a.example:99999/"_s << QByteArray();
}

void TestGuiListEditing::doubleClickOpensAndClearsRed()
{
    QFETCH(QString, url);
    QFETCH(QByteArray, opened);

    open(u"1 是 停止 http://first/ k 否 否 否\r\n2 是 停止 "_s + url + u" k 否 否 否\r\n"_s);
    list()->MarkRed(1);
    list()->MarkRed(2);
    WatchListView *view = m_window->ui().watchList;
    // View row 1 is list row 2. Double-clicking it makes that row current, hands its address to
    // the opener and clears that row's red mark only.
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(view->model()->index(1, 1)).center());
    QCOMPARE(m_window->listCommands()->currentRow(), 2);
    QCOMPARE(m_opened.size(), opened.isEmpty() ? 0 : 1);
    if (!opened.isEmpty())
        QCOMPARE(m_opened[0].toEncoded(), opened);
    for (int column = 0; column < WatchCellCount; ++column) {
        // The cleared row has no foreground colour at all, an invalid QColor, rather than black;
        // row 1 keeps its red.
        QCOMPARE(view->model()->index(1, column).data(Qt::ForegroundRole).value<QColor>(), PlainText);
        QCOMPARE(view->model()->index(0, column).data(Qt::ForegroundRole).value<QColor>(), QColor(Qt::red));
    }
    QVERIFY(m_messages.isEmpty());

    // Enter on the list does the same for keyboard users.
    m_window->listCommands()->setCurrentRow(1);
    // Enter on the view opens the current row's page and clears its mark, like a double click.
    QTest::keyClick(view, Qt::Key_Return);
    QCOMPARE(m_opened.last(), QUrl(u"http://first/"_s));
    QCOMPARE(list()->colour(1), RowBlack);
}

void TestGuiListEditing::popupOnlyForRightButtonOverRedRow_data()
{
    QTest::addColumn<bool>("red");
    QTest::addColumn<int>("button");
    QTest::addColumn<bool>("shown");

    QTest::newRow("right over red") << true << int(Qt::RightButton) << true;
    QTest::newRow("left over red") << true << int(Qt::LeftButton) << false;
    QTest::newRow("middle over red") << true << int(Qt::MiddleButton) << false;
    QTest::newRow("right over black") << false << int(Qt::RightButton) << false;
}

void TestGuiListEditing::popupOnlyForRightButtonOverRedRow()
{
    QFETCH(bool, red);
    QFETCH(int, button);
    QFETCH(bool, shown);

    open(entryLines(2));
    if (red)
        list()->MarkRed(2);
    WatchListView *view = m_window->ui().watchList;
    QMenu *menu = m_window->listCommands()->popup();
    // The popup has a single action, the one that clears the red mark.
    QCOMPARE(menu->objectName(), u"ListRightDown"_s);
    QCOMPARE(menu->actions().size(), 1);
    QAction *noRed = menu->actions().at(0);
    QCOMPARE(noRed->objectName(), u"NoRed"_s);
    QCOMPARE(noRed->text(), u"取消标红"_s);

    // The press carries Shift; with the right button over a red row the popup still shows.
    QTest::mousePress(view->viewport(), Qt::MouseButton(button), Qt::ShiftModifier,
                      view->visualRect(view->model()->index(1, 4)).center());
    QCOMPARE(menu->isVisible(), shown);
    // The keyboard's menu key asks for the same popup for the current row.
    menu->hide();
    m_window->listCommands()->setCurrentRow(2);
    // A keyboard context-menu event: the popup is decided by the current row's mark, not by where
    // the event points.
    QContextMenuEvent menuKey(QContextMenuEvent::Keyboard, QPoint(1, 1), view->viewport()->mapToGlobal(QPoint(1, 1)));
    QApplication::sendEvent(view->viewport(), &menuKey);
    QCOMPARE(menu->isVisible(), red);
    // Rows with the left or middle button stop here, after the menu-key check; for them the
    // right-button path was never taken.
    if (!shown)
        return;
    // The right-button press made the row under it current before the popup showed.
    QCOMPARE(m_window->listCommands()->currentRow(), 2);
    noRed->trigger();
    menu->hide();
    for (int column = 0; column < WatchCellCount; ++column)
        QCOMPARE(view->model()->index(1, column).data(Qt::ForegroundRole).value<QColor>(), PlainText);
    QCOMPARE(list()->colour(2), RowBlack);
}

void TestGuiListEditing::editorOpenedTwiceComesToTheFrontUnchanged()
{
    open(entryLines(2));
    m_window->ui().add->click();
    EntryEditor *first = editor();
    first->addressBox()->setText(u"typed.example"_s);
    first->keywordsBox()->setPlainText(u"typed"_s);
    first->smsBox()->setChecked(true);

    // A second add returns the same editor with its typed contents kept.
    m_window->ui().add->click();
    QCOMPARE(editor(), first);
    QCOMPARE(first->addressBox()->text(), u"typed.example"_s);

    // Modify while the add editor is open: not filled again, caption kept, the mode counts at
    // the confirm, which rewrites the row that is current then.
    m_window->listCommands()->setCurrentRow(1);
    m_window->ui().modify->click();
    QCOMPARE(editor(), first);
    // Modify over an open editor switches only the mode. The fields are not refilled and the
    // caption stays, so the confirm writes the typed values into whichever row is current at that
    // moment (row 2).
    QCOMPARE(m_window->editorMode(), EditorMode::Modify);
    QCOMPARE(first->confirmButton()->text(), u"增加"_s);
    QCOMPARE(first->addressBox()->text(), u"typed.example"_s);
    QCOMPARE(first->keywordsBox()->toPlainText(), u"typed"_s);
    QVERIFY(first->smsBox()->isChecked());
    m_window->listCommands()->setCurrentRow(2);
    first->confirmButton()->click();
    QCOMPARE(list()->count(), 2);
    QCOMPARE(cells(list(), 2), split(u"2|否|停止|http://typed.example|typed|否|否|是"_s));
    QCOMPARE(m_window->editorMode(), EditorMode::Add);

    // Opened again after closing: the initial states, nothing typed earlier.
    m_window->ui().add->click();
    QVERIFY(editor());
    QCOMPARE(editor()->addressBox()->text(), EntryEditor::SampleAddress());
    QVERIFY(!editor()->smsBox()->isChecked());
    QCOMPARE(editor()->confirmButton()->text(), u"增加"_s);
    // Closing by the close control returns to add mode just as cancel does, and adds nothing.
    editor()->close(); // the close control
    QCOMPARE(m_window->editorMode(), EditorMode::Add);
    QCOMPARE(list()->count(), 2);
}

void TestGuiListEditing::modifyAfterTheRowIsGone()
{
    open(entryLines(1));
    m_window->ui().modify->click();
    EntryEditor *dialog = editor();
    dialog->keywordsBox()->setPlainText(u"kept"_s);
    m_window->ui().remove->click();
    CHECKED(answerQuestion(true));
    QCOMPARE(list()->count(), 0);

    // The row being modified is gone. The confirm refuses with a message and keeps the editor with
    // its text; cancelling then returns to add mode.
    dialog->confirmButton()->click();
    QCOMPARE(m_messages.size(), 1);
    QCOMPARE(m_messages[0].text, ModifiedRowGoneText());
    QCOMPARE(list()->count(), 0);
    QCOMPARE(editor(), dialog);
    QVERIFY(dialog->isVisible());
    QCOMPARE(dialog->keywordsBox()->toPlainText(), u"kept"_s);
    dialog->cancelButton()->click();
    QCOMPARE(m_window->editorMode(), EditorMode::Add);
}

void TestGuiListEditing::editsSurviveARestart()
{
    // A folder of its own, to be written and read again. An open editor goes with its window.
    m_window->ui().add->click();
    QVERIFY(editor());
    // The window is destroyed before the session it was built over, and the open editor goes with
    // it.
    m_window.reset();
    m_session.reset();
    m_dir = std::make_unique<QTemporaryDir>();
    CHECKED(startWindow(entryLines(3)));
    // Delete the first row, rewrite the new first, add one with blanks everywhere.
    m_window->ui().remove->click();
    CHECKED(answerQuestion(true));
    m_window->ui().modify->click();
    editor()->popupBox()->setChecked(true);
    editor()->keywordsBox()->setPlainText(u" 大豆  价格 \n\n玉米"_s);
    editor()->confirmButton()->click();
    m_window->ui().add->click();
    editor()->monitorBox()->setChecked(true);
    editor()->addressBox()->setText(u" HTTP://Example.com/a b "_s);
    // "\r\n" counts as one line break, giving "x y+z". Blanks inside cells are kept, as in " 大豆
    // 价格 " and "a%20b".
    editor()->keywordsBox()->setPlainText(u"x y\r\nz"_s);
    editor()->confirmButton()->click();
    list()->MarkRed(3);
    QVERIFY(m_messages.isEmpty());

    const QList<QStringList> expected{split(u"1|是|停止|http://h/2| 大豆  价格 +玉米|是|否|否"_s),
                                      split(u"2|是|停止|http://h/3|k3|否|否|否"_s),
                                      split(u"3|是|停止|HTTP://Example.com/a%20b|x y+z|否|否|否"_s)};
    // requestClose() writes set.ini. The file is checked from the last settings line on, and the
    // red mark on row 3 is not saved, so all rows reload black.
    QVERIFY(m_session->requestClose(nullptr));
    const QString written = DecodeGbk(readBytes(m_dir->filePath(u"set.ini"_s)));
    QVERIFY(written.endsWith(u"\r\n6\r\n1 是 停止 http://h/2  大豆  价格 +玉米 是 否 否\r\n"
                             u"2 是 停止 http://h/3 k3 否 否 否\r\n"
                             u"3 是 停止 HTTP://Example.com/a%20b x y+z 否 否 否\r\n"_s));

    m_window.reset();
    m_session = std::make_unique<ProgramSession>(m_dir->path());
    m_window = std::make_unique<MainWindow>(m_session.get());
    QCOMPARE(m_session->setUp(), QStringList());
    QCOMPARE(list()->count(), 3);
    for (int p = 1; p <= 3; ++p) {
        QCOMPARE(cells(list(), p), expected[p - 1]);
        QCOMPARE(list()->colour(p), RowBlack);
    }
    QCOMPARE(m_window->listCommands()->currentRow(), 1);
}

void TestGuiListEditing::scriptSwitch_data()
{
    // An empty value leaves the variable empty, so the system's browser is looked up. A path that
    // does not exist disables the switch and changes its tooltip.
    QTest::addColumn<QByteArray>("chromium"); // TERVANE_CHROMIUM; empty: the system's
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<QString>("tip");
    QTest::newRow("chromium installed") << QByteArray() << true
        << u"在后台用浏览器打开网页并运行其中的脚本，较慢且占用更多资源。用于文字由脚本生成的网页（如价格、库存、公告列表）。"_s;
    QTest::newRow("chromium missing") << QByteArray("/nonexistent/chromium") << false
                                      << u"未安装 chromium 浏览器，无法运行脚本。请先安装：apt install chromium"_s;
}

void TestGuiListEditing::scriptSwitch()
{
    QFETCH(QByteArray, chromium);
    QFETCH(bool, enabled);
    QFETCH(QString, tip);
    const QByteArray old = qgetenv("TERVANE_CHROMIUM");
    // The variable is set only around the add click. The editor built then must see it, and the
    // old value is back before any check can fail.
    qputenv("TERVANE_CHROMIUM", chromium);
    open({});
    m_window->ui().add->click();
    qputenv("TERVANE_CHROMIUM", old);
    EntryEditor *dialog = editor();
    QVERIFY(dialog);
    QCheckBox *box = dialog->scriptBox();
    QCOMPARE(box->text(), u"启用"_s);
    QCOMPARE(box->accessibleName(), u"是否运行脚本："_s);
    QVERIFY(!box->isChecked());
    QCOMPARE(box->isEnabled(), enabled);
    QCOMPARE(box->toolTip(), tip);
    QLabel *label = nullptr;
    for (QLabel *candidate : dialog->findChildren<QLabel *>()) {
        if (candidate->buddy() == box)
            label = candidate;
    }
    QVERIFY(label);
    QCOMPARE(label->text(), u"是否运行脚本："_s);
    // Below the four switches, above the address.
    QVERIFY(box->geometry().top() > dialog->smsBox()->geometry().bottom());
    QVERIFY(box->geometry().bottom() < dialog->addressBox()->geometry().top());
}

void TestGuiListEditing::scriptMarkFollowsTheAddressAndSurvivesARestart()
{
    m_window.reset();
    m_session.reset();
    m_dir = std::make_unique<QTemporaryDir>();
    CHECKED(startWindow(entryLines(3)));
    const auto tip = [this](int row) {
        // Rows are 1-based positions, hence row - 1 for the model index.
        return m_window->ui().watchList->model()->index(row - 1, CellUrl).data(Qt::ToolTipRole).toString();
    };
    const QString browserLine = u"通过浏览器读取（运行网页脚本）"_s;
    QVERIFY(!tip(1).contains(browserLine));

    // Row 1 and row 2 marked, then row 1's address edited and row 2 deleted.
    for (int row : {1, 2}) {
        m_window->listCommands()->setCurrentRow(row);
        m_window->ui().modify->click();
        QVERIFY(!editor()->scriptBox()->isChecked());
        editor()->scriptBox()->setChecked(true);
        editor()->confirmButton()->click();
    }
    // Marking shows in the address tooltip of each marked row; row 3 stays unmarked.
    QCOMPARE(tip(1), u"双击打开对应网页！\n"_s + browserLine);
    QVERIFY(tip(2).contains(browserLine));
    QVERIFY(!tip(3).contains(browserLine));
    m_window->listCommands()->setCurrentRow(1);
    m_window->ui().modify->click();
    QVERIFY(editor()->scriptBox()->isChecked());
    editor()->addressBox()->setText(u"http://h/1?a=b;c"_s);
    editor()->confirmButton()->click();
    m_window->listCommands()->setCurrentRow(2);
    m_window->ui().remove->click();
    CHECKED(answerQuestion(true));
    QVERIFY(m_messages.isEmpty());

    const QString ownFile = QString::fromUtf8(readBytes(m_dir->filePath(u"tervane.ini"_s)));
    // Marks are kept in the program's own ini file under [render], keyed by address, with '=' and
    // ';' percent-encoded in the key. Editing row 1's address moved its mark, and deleting row 2
    // removed its own.
    QVERIFY2(ownFile.contains(u"[render]\nhttp://h/1?a%3Db%3Bc=1\n"_s), qPrintable(ownFile));
    QVERIFY2(!ownFile.contains(u"http://h/2"_s) && !ownFile.contains(u"http://h/1=1"_s), qPrintable(ownFile));

    // Restart after rewriting row 1's address back and forth: set.ini holds nothing of the marks.
    QVERIFY(m_session->requestClose(nullptr));
    const QString written = DecodeGbk(readBytes(m_dir->filePath(u"set.ini"_s)));
    // set.ini keeps only the plain rows; the mark is read back from the own ini file after the
    // restart.
    QVERIFY(written.endsWith(u"\r\n6\r\n1 是 停止 http://h/1?a=b;c k1 否 否 否\r\n2 是 停止 http://h/3 k3 否 否 否\r\n"_s));
    m_window.reset();
    m_session = std::make_unique<ProgramSession>(m_dir->path());
    m_window = std::make_unique<MainWindow>(m_session.get());
    QCOMPARE(m_session->setUp(), QStringList());
    QVERIFY(m_session->readsInBrowser(u"http://h/1?a=b;c"_s));
    QVERIFY(!m_session->readsInBrowser(u"http://h/3"_s));
    QVERIFY(tip(1).contains(browserLine));
    m_window->listCommands()->setCurrentRow(1);
    m_window->ui().modify->click();
    QVERIFY(editor()->scriptBox()->isChecked());
    editor()->cancelButton()->click();
    m_window->listCommands()->setCurrentRow(2);
    m_window->ui().modify->click();
    QVERIFY(!editor()->scriptBox()->isChecked());
    editor()->cancelButton()->click();

    // Marking alone leaves set.ini byte for byte as it was.
    m_window.reset();
    m_session.reset();
    m_dir = std::make_unique<QTemporaryDir>();
    CHECKED(startWindow(entryLines(2)));
    const QByteArray plain = readBytes(m_dir->filePath(u"set.ini"_s));
    m_window->ui().modify->click();
    editor()->scriptBox()->setChecked(true);
    editor()->confirmButton()->click();
    QVERIFY(m_session->requestClose(nullptr));
    const QByteArray after = readBytes(m_dir->filePath(u"set.ini"_s));
    QCOMPARE(after, plain);
    QVERIFY(m_session->readsInBrowser(u"http://h/1"_s));
}

void TestGuiListEditing::conditionsGroupNamesItsFields()
{
    open({});
    m_window->ui().add->click();
    EntryEditor *dialog = editor();
    QCOMPARE(dialog->conditionsGroup()->title(), u"条件"_s);
    // Each field has its label as buddy (Alt and the label reach it) and a name of its own.
    QHash<QWidget *, QString> buddies;
    for (QLabel *label : dialog->conditionsGroup()->findChildren<QLabel *>())
        buddies.insert(label->buddy(), label->text());
    QCOMPARE(buddies.value(dialog->regionBox()), u"区域："_s);
    QCOMPARE(buddies.value(dialog->numberOpBox()), u"数值："_s);
    QCOMPARE(buddies.value(dialog->timingBox()), u"提醒时机："_s);
    QCOMPARE(dialog->regionBox()->accessibleName(), u"区域："_s);
    QCOMPARE(dialog->numberOpBox()->accessibleName(), u"数值："_s);
    QCOMPARE(dialog->numberValueBox()->accessibleName(), u"比较的数值"_s);
    QCOMPARE(dialog->timingBox()->accessibleName(), u"提醒时机："_s);
    QCOMPARE(dialog->ignoreCaseBox()->text(), u"忽略大小写"_s);
    // A new row starts without conditions: today's behaviour.
    QCOMPARE(dialog->regionBox()->text(), QString());
    QCOMPARE(dialog->numberOpBox()->currentText(), u"不比较"_s);
    QVERIFY(!dialog->numberValueBox()->isEnabled());
    QCOMPARE(dialog->timingBox()->currentText(), u"每次发现"_s);
    QVERIFY(!dialog->ignoreCaseBox()->isChecked());
    QStringList ops;
    for (int i = 0; i < dialog->numberOpBox()->count(); ++i)
        ops.append(dialog->numberOpBox()->itemText(i));
    QCOMPARE(ops, (QStringList{u"不比较"_s, u"<"_s, u"≤"_s, u">"_s, u"≥"_s, u"="_s, u"≠"_s}));
    QStringList timings;
    for (int i = 0; i < dialog->timingBox()->count(); ++i)
        timings.append(dialog->timingBox()->itemText(i));
    QCOMPARE(timings, (QStringList{u"每次发现"_s, u"新出现时"_s, u"消失时"_s}));

    // By keyboard: a comparison chosen with the arrow keys opens the value to typing.
    QApplication::setActiveWindow(dialog);
    dialog->numberOpBox()->setFocus(Qt::TabFocusReason);
    // Down selects "<", the first comparison, which enables the value box; Tab then reaches it.
    QTest::keyClick(dialog->numberOpBox(), Qt::Key_Down);
    QCOMPARE(dialog->numberOpBox()->currentText(), u"<"_s);
    QVERIFY(dialog->numberValueBox()->isEnabled());
    QTest::keyClick(dialog->numberOpBox(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), dialog->numberValueBox());
}

void TestGuiListEditing::conditionsFollowTheAddressAndLeaveSetIniAlone()
{
    m_window.reset();
    m_session.reset();
    m_dir = std::make_unique<QTemporaryDir>();
    CHECKED(startWindow(entryLines(2)));
    const QByteArray plain = readBytes(m_dir->filePath(u"set.ini"_s));

    m_window->listCommands()->setCurrentRow(1);
    m_window->ui().modify->click();
    editor()->regionBox()->setText(u"#stock .price"_s);
    // Index 2 of the operator list is "≤" and index 1 of the timings is "新出现时". The value "1,300"
    // is read as 1300 and shown back without the comma.
    editor()->numberOpBox()->setCurrentIndex(2); // ≤
    editor()->numberValueBox()->setText(u"1,300"_s);
    editor()->timingBox()->setCurrentIndex(1); // 新出现时
    editor()->ignoreCaseBox()->setChecked(true);
    editor()->confirmButton()->click();
    QVERIFY(!editor());
    QVERIFY(m_messages.isEmpty());
    RowConditions expected;
    expected.region = u"#stock .price"_s;
    expected.number = {NumberOp::LessOrEqual, 1300};
    expected.when = AlertTiming::Appears;
    expected.ignoreCase = true;
    // Conditions are stored per address in the session; a row without any compares equal to a
    // default RowConditions.
    QCOMPARE(m_session->rowConditions(u"http://h/1"_s), expected);
    QCOMPARE(m_session->rowConditions(u"http://h/2"_s), RowConditions());

    // The address edited: the conditions go with it.
    m_window->ui().modify->click();
    QCOMPARE(editor()->regionBox()->text(), u"#stock .price"_s);
    QCOMPARE(editor()->numberOpBox()->currentText(), u"≤"_s);
    QCOMPARE(editor()->numberValueBox()->text(), u"1300"_s);
    QCOMPARE(editor()->timingBox()->currentText(), u"新出现时"_s);
    QVERIFY(editor()->ignoreCaseBox()->isChecked());
    // Changing the address moves the conditions to the new key and leaves none under the old one,
    // both in the session and under [conditions] in the own ini file.
    editor()->addressBox()->setText(u"http://h/9"_s);
    editor()->confirmButton()->click();
    QCOMPARE(m_session->rowConditions(u"http://h/9"_s), expected);
    QCOMPARE(m_session->rowConditions(u"http://h/1"_s), RowConditions());
    const QString ownFile = QString::fromUtf8(readBytes(m_dir->filePath(u"tervane.ini"_s)));
    QVERIFY2(ownFile.contains(u"[conditions]\nhttp://h/9="_s) && !ownFile.contains(u"http://h/1="_s), qPrintable(ownFile));

    // Across a restart; set.ini holds nothing of them.
    QVERIFY(m_session->requestClose(nullptr));
    m_window.reset();
    m_session = std::make_unique<ProgramSession>(m_dir->path());
    m_window = std::make_unique<MainWindow>(m_session.get());
    QCOMPARE(m_session->setUp(), QStringList());
    QCOMPARE(m_session->rowConditions(u"http://h/9"_s), expected);
    m_window->listCommands()->setCurrentRow(1);
    m_window->ui().modify->click();
    QCOMPARE(editor()->regionBox()->text(), u"#stock .price"_s);
    // Cleared again: no key is left.
    editor()->regionBox()->clear();
    editor()->numberOpBox()->setCurrentIndex(0);
    editor()->timingBox()->setCurrentIndex(0);
    editor()->ignoreCaseBox()->setChecked(false);
    editor()->addressBox()->setText(u"http://h/1"_s);
    editor()->confirmButton()->click();
    QCOMPARE(m_session->rowConditions(u"http://h/9"_s), RowConditions());
    QVERIFY(!QString::fromUtf8(readBytes(m_dir->filePath(u"tervane.ini"_s))).contains(u"http://h/9"_s));
    QVERIFY(m_session->requestClose(nullptr));
    QCOMPARE(readBytes(m_dir->filePath(u"set.ini"_s)), plain);
}

void TestGuiListEditing::conditionsRefused_data()
{
    QTest::addColumn<QString>("region");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("message");

    // A region the selector check rejects names the part that failed, even when it is one item of
    // a list. A value that is not a plain number is quoted back in the message.
    QTest::newRow("selector cut short") << u"div[data"_s << QString() << u"区域的选择器无法使用：div[data"_s;
    QTest::newRow("one of a list") << u".a, p::before"_s << QString() << u"区域的选择器无法使用：p::before"_s;
    QTest::newRow("value that is no number") << QString() << u"一千"_s << u"比较的数值不是一个数：“一千”"_s;
    QTest::newRow("value with words after it") << QString() << u"1300元"_s << u"比较的数值不是一个数：“1300元”"_s;
}

void TestGuiListEditing::conditionsRefused()
{
    QFETCH(QString, region);
    QFETCH(QString, value);
    QFETCH(QString, message);
    open(entryLines(1));
    m_window->listCommands()->setCurrentRow(1);
    m_window->ui().modify->click();
    editor()->keywordsBox()->setPlainText(u"changed"_s);
    editor()->regionBox()->setText(region);
    // A comparison is chosen (index 1, "<") only when a value is given, so the value rows hit the
    // number check and the region rows the selector check.
    if (!value.isEmpty()) {
        editor()->numberOpBox()->setCurrentIndex(1);
        editor()->numberValueBox()->setText(value);
    }
    editor()->confirmButton()->click();
    QCOMPARE(m_messages.size(), 1);
    QCOMPARE(m_messages.at(0).text, message);
    // Nothing changed, and the input is still there to mend.
    QVERIFY(editor() && editor()->isVisible());
    // Nothing is written on a refusal: the keywords cell and the conditions stay as they were, and
    // the editor keeps the input for correcting.
    QCOMPARE(list()->cell(1, CellKeywords), u"k1"_s);
    QCOMPARE(editor()->regionBox()->text(), region);
    QCOMPARE(m_session->rowConditions(u"http://h/1"_s), RowConditions());
}

void TestGuiListEditing::aNumberRowNeedsNoKeywords_data()
{
    QTest::addColumn<QString>("keywords");
    QTest::addColumn<int>("op");
    // With a comparison chosen, the hint text or an empty box writes an empty keywords cell.
    // Without one, the hint is written as keywords as before and an empty box is refused.
    QTest::addColumn<QString>("cell"); // the keywords cell written; "!" refused
    QTest::newRow("hint left, number compared") << u"关键词（一行一个）"_s << 1 << QString();
    QTest::newRow("box emptied, number compared") << QString() << 1 << QString();
    QTest::newRow("keywords typed, number compared") << u"到货"_s << 1 << u"到货"_s;
    QTest::newRow("hint left, no number: as always") << u"关键词（一行一个）"_s << 0 << u"关键词（一行一个）"_s;
    QTest::newRow("box emptied, no number: refused") << QString() << 0 << u"!"_s;
}

void TestGuiListEditing::aNumberRowNeedsNoKeywords()
{
    QFETCH(QString, keywords);
    QFETCH(int, op);
    QFETCH(QString, cell);
    open({});
    m_window->ui().add->click();
    editor()->addressBox()->setText(u"http://shop/"_s);
    editor()->keywordsBox()->setPlainText(keywords);
    editor()->numberOpBox()->setCurrentIndex(op);
    editor()->numberValueBox()->setText(u"1300"_s);
    editor()->confirmButton()->click();
    if (cell == u"!"_s) {
        QCOMPARE(m_messages.size(), 1);
        QCOMPARE(m_messages.at(0).text, u"网址和关键词不能为空！"_s);
        QCOMPARE(list()->count(), 0);
        return;
    }
    QVERIFY(m_messages.isEmpty());
    QCOMPARE(list()->count(), 1);
    QCOMPARE(list()->cell(1, CellKeywords), cell);
    // A row's conditions hold a number only when a comparison was chosen.
    QCOMPARE(m_session->rowConditions(u"http://shop/"_s).number.isSet(), op > 0);
    // The session lives across tests, so the conditions stored for this address are removed before
    // the next row runs.
    m_session->setRowConditions(u"http://shop/"_s, {});
}

QTEST_MAIN(TestGuiListEditing)
#include "tst_list_editing.moc"
