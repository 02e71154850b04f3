// The windows in English: the main window, the entry editor, the notification window, the about
// box, the feedback form and a message box show no Chinese character in any text, tooltip or
// accessible name (the user's own data aside, and the language menu, which names both languages),
// every window fits a 1024x768 screen, and the language chosen in the menu is kept for the next start.
#include "app/language.h"
#include "app/log_store.h"
#include "app/monitor_control.h"
#include "app/program_folder.h"
#include "app/program_session.h"
#include "engine/watch_list.h"
#include "gui/about_box.h"
#include "gui/desktop_open.h"
#include "gui/entry_editor.h"
#include "gui/feedback_form.h"
#include "gui/main_window.h"
#include "gui/main_window_layout.h"
#include "gui/message_box.h"
#include "gui/notify_dialog.h"
#include "gui/reminder_window.h"
#include "gui/tray_icon.h"
#include "gui/program_services.h"
#include "support/file_bytes.h"
#include "app/text_file.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QFileInfo>
#include <QScopeGuard>
#include <QUrl>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Lines written ahead of the entry rows in set.ini by openMainWindow, each ended by CRLF like the
// rows that follow them.
const QString SettingsLines = u"s\r\nr\r\nf\r\np\r\nh\r\n10\r\n6\r\n"_s;
// Texts that stay as they are in every language: the language menu, which either reader must find.
const QStringList BothLanguages = {u"语言 / Language"_s, u"中文"_s};

// Tells whether any UTF-16 unit falls in the CJK span from U+3000 through U+9FFF or in the
// halfwidth and fullwidth forms from U+FF00 through U+FFEF; for example "Start" gives false and
// "是" (U+662F) gives true.
bool hasChinese(const QString &text)
{
    return std::any_of(text.cbegin(), text.cend(), [](QChar c) {
        const char16_t u = c.unicode();
        return (u >= 0x3000 && u <= 0x9FFF) || (u >= 0xFF00 && u <= 0xFFEF);
    });
}

// Every text a window shows or says of itself and its children, with where it was found. The
// contents of fields are the user's data and left out; their hints and names are not.
QStringList chineseTexts(QWidget *window)
{
    QStringList found;
    // Reports a text only when it holds a Chinese character and is not exactly one of
    // BothLanguages, so "中文" alone passes but "中文 menu" would be reported.
    const auto check = [&found](const QString &where, const QString &text) {
        if (hasChinese(text) && !BothLanguages.contains(text))
            found.append(where + u": "_s + text);
    };
    // findChildren returns descendants at any depth but not the window itself, so it is put first
    // to have its own title and names checked too.
    QList<QWidget *> widgets = window->findChildren<QWidget *>();
    widgets.prepend(window);
    for (QWidget *widget : std::as_const(widgets)) {
        // Class name plus object name tells the reader of a failure which widget the text came
        // from.
        const QString where = QString::fromLatin1(widget->metaObject()->className()) + u' ' + widget->objectName();
        check(where + u" title"_s, widget->windowTitle());
        check(where + u" tooltip"_s, widget->toolTip());
        check(where + u" name"_s, widget->accessibleName());
        check(where + u" description"_s, widget->accessibleDescription());
        check(where + u" status tip"_s, widget->statusTip());
        check(where + u" what's this"_s, widget->whatsThis());
        // Not every widget has an accessible interface, so the accessible texts are checked only
        // when one is returned.
        if (QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(widget)) {
            check(where + u" accessible name"_s, accessible->text(QAccessible::Name));
            check(where + u" accessible description"_s, accessible->text(QAccessible::Description));
        }
        if (auto *label = qobject_cast<QLabel *>(widget))
            check(where, label->text());
        if (auto *button = qobject_cast<QAbstractButton *>(widget))
            check(where, button->text());
        if (auto *group = qobject_cast<QGroupBox *>(widget))
            check(where, group->title());
        if (auto *menu = qobject_cast<QMenu *>(widget))
            check(where, menu->title());
        if (auto *line = qobject_cast<QLineEdit *>(widget))
            check(where + u" hint"_s, line->placeholderText());
        if (auto *text = qobject_cast<QPlainTextEdit *>(widget))
            check(where + u" hint"_s, text->placeholderText());
        // Actions carry texts that no child widget shows, such as menu bar entries and submenu
        // items, so each action and one level of its menu are checked as well.
        for (QAction *action : widget->actions()) {
            check(where + u" action"_s, action->text());
            check(where + u" action tip"_s, action->toolTip());
            if (action->menu()) {
                check(where + u" menu"_s, action->menu()->title());
                for (QAction *item : action->menu()->actions())
                    check(where + u" menu item"_s, item->text());
            }
        }
        // For item views, every horizontal header is checked, then the display, tooltip and
        // accessible description of each top-level cell.
        if (auto *view = qobject_cast<QAbstractItemView *>(widget); view && view->model()) {
            const QAbstractItemModel *model = view->model();
            for (int column = 0; column < model->columnCount(); ++column)
                check(where + u" header"_s, model->headerData(column, Qt::Horizontal).toString());
            for (int row = 0; row < model->rowCount(); ++row) {
                for (int column = 0; column < model->columnCount(); ++column) {
                    // The address and the keywords are the user's.
                    if (column == CellUrl || column == CellKeywords)
                        continue;
                    const QModelIndex index = model->index(row, column);
                    for (int role : {int(Qt::DisplayRole), int(Qt::ToolTipRole), int(Qt::AccessibleDescriptionRole)})
                        check(where + u" cell"_s, model->data(index, role).toString());
                }
            }
        }
    }
    return found;
}

// A window fits the screen the program is made for, and nothing in it is squeezed below its least size.
bool fits(QWidget *window, QString *why)
{
    // Taking the larger of frame and widget size in each dimension counts the window decorations
    // once shown; a frame of 810x620 around 800x600 gives 810x620.
    const QSize size = window->frameGeometry().size().expandedTo(window->size());
    const QSize least = window->minimumSizeHint();
    *why = u"%1: %2x%3, least %4x%5"_s.arg(QString::fromLatin1(window->metaObject()->className()))
               .arg(size.width()).arg(size.height()).arg(least.width()).arg(least.height());
    // Both the actual size and minimumSizeHint must stay within 1024x768, and the hint must not
    // exceed the size, else some child is squeezed; why is filled every time but only printed on
    // failure.
    return size.width() <= 1024 && size.height() <= 768 && least.width() <= 1024 && least.height() <= 768
           && least.width() <= size.width() && least.height() <= size.height();
}

} // namespace

class TestGuiEnglishWindow : public QObject
{
    Q_OBJECT
private slots:
    // Switches the whole test run to English once; cleanupTestCase switches back to Chinese
    // afterwards.
    void initTestCase();
    void cleanupTestCase();
    // Each test function gets a fresh temporary folder and message list, and shown messages are
    // captured instead of shown, so no box waits for a click.
    void init();
    void cleanup();
    void mainWindowInEnglish();
    void windowsInEnglish_data();
    void windowsInEnglish();
    void messageBoxInEnglish();
    void reminderFitsInBothLanguages();
    void helpFileInEnglish();
    void languageChosenInTheMenuKeptForTheNextStart();

private:
    // Builds the program folder and opens the main window on it; the session and window it creates
    // are owned by the fixture and freed in cleanup.
    void openMainWindow();

    // Created anew in init for each test function, so set.ini and the language choice never leak
    // from one test to the next.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<ProgramSession> m_session;
    std::unique_ptr<MainWindow> m_window;
    // Messages caught by the interceptor set in init, in the order they were shown.
    QList<ShownMessage> m_messages;
};

void TestGuiEnglishWindow::initTestCase()
{
    QVERIFY(UseLanguage(Language::English));
}

void TestGuiEnglishWindow::cleanupTestCase()
{
    QVERIFY(UseLanguage(Language::Chinese));
}

void TestGuiEnglishWindow::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_messages.clear();
    SetMessageInterceptor([this](const ShownMessage &message) { m_messages.append(message); });
}

// The window is destroyed before the session it was given a pointer to, and the session before the
// folder whose path it holds.
void TestGuiEnglishWindow::cleanup()
{
    SetMessageInterceptor({});
    m_window.reset();
    m_session.reset();
    m_dir.reset();
}

void TestGuiEnglishWindow::openMainWindow()
{
    // Rows with every flag and state, as set.ini stores them.
    writeBytes(m_dir->filePath(u"set.ini"_s),
               EncodeGb18030(QString(SettingsLines + u"1 是 停止 http://127.0.0.1:1/a alpha 是 否 是\r\n"_s
                             + u"2 否 监控中 http://127.0.0.1:1/b beta 否 是 否\r\n"_s)));
    // The session reads the folder's path; setUp runs only after the main window has been built on
    // it, and the window is then shown.
    m_session = std::make_unique<ProgramSession>(m_dir->path());
    m_window = std::make_unique<MainWindow>(m_session.get());
    m_session->setUp();
    m_window->show();
}

void TestGuiEnglishWindow::mainWindowInEnglish()
{
    openMainWindow();
    // Two rows were written, so two entries are expected.
    QCOMPARE(m_session->watchList()->count(), 2);
    const QStringList chinese = chineseTexts(m_window.get());
    QVERIFY2(chinese.isEmpty(), qPrintable(chinese.join(u'\n')));
    // The log's own entry is written in English, the stored cells stay Chinese.
    QVERIFY2(m_session->log()->text().startsWith(u"Program started\r\n"_s), qPrintable(m_session->log()->text()));
    // Stored cells keep their Chinese words even though the window shows English.
    QCOMPARE(m_session->watchList()->cell(1, CellMonitor), u"是"_s);
    QCOMPARE(m_window->ui().start->text(), u"Start"_s);
    // The tray icon's menu and its tip, while monitoring runs too.
    TrayIcon *tray = m_window->services()->tray();
    QCOMPARE(tray->menu()->title(), u"Tray"_s);
    QCOMPARE(tray->startAction()->text(), u"Start monitoring"_s);
    // The tip is refreshed in both states, stopped and monitoring, and monitoring is stopped again
    // before the size check.
    tray->updateTip();
    QVERIFY2(!hasChinese(tray->icon()->toolTip()), qPrintable(tray->icon()->toolTip()));
    m_session->monitor()->StartMonitoring();
    tray->updateTip();
    QVERIFY2(tray->icon()->toolTip().contains(u"Monitoring: "_s), qPrintable(tray->icon()->toolTip()));
    m_session->monitor()->StopMonitoring();
    QString why;
    QVERIFY2(fits(m_window.get(), &why), qPrintable(why));
}

void TestGuiEnglishWindow::windowsInEnglish_data()
{
    // The key names which window windowsInEnglish opens; any key other than editor, notify or
    // about takes the feedback branch.
    QTest::addColumn<QString>("window");
    QTest::newRow("entry editor") << u"editor"_s;
    QTest::newRow("notifications") << u"notify"_s;
    QTest::newRow("about box") << u"about"_s;
    QTest::newRow("feedback form") << u"feedback"_s;
}

void TestGuiEnglishWindow::windowsInEnglish()
{
    QFETCH(QString, window);
    openMainWindow();
    QWidget *opened = nullptr;
    if (window == u"editor"_s) {
        QTest::mouseClick(m_window->ui().add, Qt::LeftButton);
        // The editor is looked up as a child of the main window; the first one found is the one
        // checked.
        const QList<EntryEditor *> editors = m_window->findChildren<EntryEditor *>();
        QVERIFY(!editors.isEmpty());
        opened = editors.constFirst();
    } else if (window == u"notify"_s) {
        m_window->ui().notify->trigger();
        opened = m_window->services()->notifyDialog();
    } else if (window == u"about"_s) {
        m_window->ui().about->trigger();
        const QList<AboutBox *> boxes = m_window->findChildren<AboutBox *>();
        QVERIFY(!boxes.isEmpty());
        opened = boxes.constFirst();
    } else {
        m_window->ui().feedback->trigger();
        const QList<FeedbackForm *> forms = m_window->findChildren<FeedbackForm *>();
        QVERIFY(!forms.isEmpty());
        opened = forms.constFirst();
    }
    QVERIFY(opened);
    QVERIFY(opened->isVisible());
    QVERIFY(!opened->windowTitle().isEmpty());
    const QStringList chinese = chineseTexts(opened);
    QVERIFY2(chinese.isEmpty(), qPrintable(chinese.join(u'\n')));
    QString why;
    QVERIFY2(fits(opened, &why), qPrintable(why));
}

void TestGuiEnglishWindow::messageBoxInEnglish()
{
    // The interceptor is removed so the real QMessageBox appears as a child of the main window.
    SetMessageInterceptor({});
    openMainWindow();
    // A refused command: the real box, as the user meets it.
    m_window->ui().fields.at(LineRefreshPeriod)->setText(u"0"_s);
    QTest::mouseClick(m_window->ui().start, Qt::LeftButton);
    QMessageBox *box = nullptr;
    // QTRY_VERIFY keeps processing events and retrying until the box is found or the timeout
    // passes.
    QTRY_VERIFY((box = m_window->findChild<QMessageBox *>()) != nullptr);
    QCOMPARE(box->text(), u"The refresh period must not be 0"_s);
    const QStringList chinese = chineseTexts(box);
    QVERIFY2(chinese.isEmpty(), qPrintable(chinese.join(u'\n')));
    // Accepting closes the box so it does not outlive the test.
    box->accept();
}

// The reminder's texts have fixed places made for the Chinese words; longer English words widen
// their place and the window, and the Chinese window stays as it was.
void TestGuiEnglishWindow::reminderFitsInBothLanguages()
{
    // English runs first, then Chinese, which leaves the program in Chinese until the last line
    // sets English again.
    for (const Language language : {Language::English, Language::Chinese}) {
        QVERIFY(UseLanguage(language));
        auto reminder = std::make_unique<ReminderWindow>();
        reminder->showHit(u"http://127.0.0.1:1/a"_s, u"alpha "_s, 12);
        if (language == Language::English) {
            const QStringList chinese = chineseTexts(reminder.get());
            QVERIFY2(chinese.isEmpty(), qPrintable(chinese.join(u'\n')));
        } else {
            // The Chinese window must keep this exact size.
            QCOMPARE(reminder->size(), QSize(364, 156));
        }
        // Each direct child but the keywords must be given at least the width it asks for and lie
        // wholly inside the window; its text property, empty for widgets without one, names it on
        // failure.
        for (QWidget *text : reminder->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
            if (text == reminder->keywords())
                continue; // the user's keywords
            QVERIFY2(text->sizeHint().width() <= text->width(), qPrintable(text->property("text").toString()));
            QVERIFY2(reminder->rect().contains(text->geometry()), qPrintable(text->property("text").toString()));
        }
        QString why;
        QVERIFY2(fits(reminder.get(), &why), qPrintable(why));
    }
    QVERIFY(UseLanguage(Language::English));
}

// "Help" opens the English help file, shipped beside the Chinese one, and the Chinese one in Chinese.
void TestGuiEnglishWindow::helpFileInEnglish()
{
    QList<QUrl> opened;
    // The opener records each URL and reports success, so nothing is opened on the desktop.
    SetDesktopOpener([&opened](const QUrl &url) {
        opened.append(url);
        return true;
    });
    // The guard puts the default opener back even when a check returns early.
    const auto restore = qScopeGuard([] { SetDesktopOpener({}); });
    QVERIFY(ShippedFileNames().contains(u"help.txt"_s));
    openMainWindow();
    // Copies the shipped files from the test binary's folder into the program folder; an empty
    // list is expected back.
    QCOMPARE(ProvideShippedFiles(m_dir->path(), QFileInfo(QStringLiteral(TERVANE_BINARY)).path()), QStringList());
    m_window->ui().help->trigger();
    // Exactly one URL is opened, the local English help file in the program folder.
    QCOMPARE(opened, QList<QUrl>{QUrl::fromLocalFile(m_dir->filePath(u"help.txt"_s))});
    QFile help(m_dir->filePath(u"help.txt"_s));
    QVERIFY(help.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(help.readAll());
    QVERIFY(text.startsWith(u"Tervane: how to use it"_s));
    QVERIFY(text.contains(u"apt install apprise"_s));
    QVERIFY(UseLanguage(Language::Chinese));
    // In Chinese the help path names the Chinese file in the same folder.
    QCOMPARE(HelpFilePath(m_dir->path()), m_dir->filePath(u"帮助.txt"_s));
    QVERIFY(UseLanguage(Language::English));
}

void TestGuiEnglishWindow::languageChosenInTheMenuKeptForTheNextStart()
{
    openMainWindow();
    // English is checked at start because initTestCase chose it; each menu item names its language
    // in that language.
    QVERIFY(m_window->ui().english->isChecked());
    QVERIFY(!m_window->ui().chinese->isChecked());
    QCOMPARE(m_window->ui().english->text(), u"English"_s);
    QCOMPARE(m_window->ui().chinese->text(), u"中文"_s);
    m_window->ui().chinese->trigger();
    // Choosing a language writes it to the program folder at once, where ReadLanguage finds it.
    QCOMPARE(ReadLanguage(m_dir->path()), Language::Chinese);
    QCOMPARE(m_messages.size(), 1);
    // The note is worded in the language still running, English, whichever language was chosen.
    QCOMPARE(m_messages.constFirst().text, u"Tervane will speak Chinese from its next start on."_s);
    m_window->ui().english->trigger();
    QCOMPARE(ReadLanguage(m_dir->path()), Language::English);
    QCOMPARE(m_messages.constLast().text, u"Tervane will speak English from its next start on."_s);
}

// QTEST_MAIN creates the application and runs the slots, with init and cleanup around each test
// function; the moc include supplies the Q_OBJECT code for a class declared in this .cpp.
QTEST_MAIN(TestGuiEnglishWindow)
#include "tst_english_window.moc"
