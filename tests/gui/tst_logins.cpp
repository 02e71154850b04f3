/*
 * Qt GUI tests for the window's side of stored logins. Each test gets a fresh temporary folder
 * from init, then open writes a settings file there and builds a ProgramSession and a MainWindow
 * over it. The tests then drive the window through its buttons, actions and dialogs. A message
 * interceptor, installed once for the whole run, records every message shown and answers any
 * question with yes, so no test blocks on a modal box. cleanup tears the objects down in the
 * reverse of the order they were built.
 */
#include "app/login_control.h"
#include "app/monitor_control.h"
#include "app/program_session.h"
#include "app/text_file.h"
#include "engine/watch_list.h"
#include "gui/entry_editor.h"
#include "gui/list_commands.h"
#include "gui/log_view.h"
#include "gui/login_info_dialog.h"
#include "gui/main_window.h"
#include "gui/main_window_layout.h"
#include "gui/message_box.h"
#include "gui/program_services.h"
#include "gui/support/accessibility_check.h"
#include "gui/watch_list_view.h"
#include "support/file_bytes.h"
#include "support/http_server.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// The session value every check searches for in shown text and in the log, where it must never
// appear.
constexpr char SessionValue[] = "s3cr3t-v4lue-77";

// Builds an HttpOnly cookie with path "/". The expiry is set only when a valid date is given, so
// the default makes a cookie with no expiration, which the dialog lists as lasting until the site
// ends the session.
QNetworkCookie cookie(const QByteArray &name, const QByteArray &value, const QString &domain, const QDateTime &expires = {})
{
    QNetworkCookie made(name, value);
    made.setDomain(domain);
    made.setPath(u"/"_s);
    made.setHttpOnly(true);
    if (expires.isValid())
        made.setExpirationDate(expires);
    return made;
}

// Every text a window shows or speaks, its children's included.
QString everyText(QWidget *window)
{
    // The window title comes first, then each descendant's accessible name, description and
    // tooltip, label text, and the first two columns of top-level tree rows. One search over the
    // joined result covers them all.
    QStringList texts{window->windowTitle()};
    for (QWidget *widget : window->findChildren<QWidget *>()) {
        texts << widget->accessibleName() << widget->accessibleDescription() << widget->toolTip();
        if (auto *label = qobject_cast<QLabel *>(widget))
            texts << label->text();
        if (auto *tree = qobject_cast<QTreeWidget *>(widget)) {
            for (int i = 0; i < tree->topLevelItemCount(); ++i)
                texts << tree->topLevelItem(i)->text(0) << tree->topLevelItem(i)->text(1);
        }
    }
    return texts.join(u'\n');
}

} // namespace

// The window's side of the logins: the editor's button, the list of sites and its forgetting,
// the row that tells it reads with a login, and a members' page that only a login reads.
class TestLogins : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void loginButtonWithoutDisplaySaysWhy();
    void siteListShowsSitesNeverValuesAndForgets();
    void membersPageTurnsRedOnlyWithTheLogin();

private:
    void open(const QString &entries = {});

    // Filled by the interceptor and emptied in init, so each test counts only its own messages.
    QList<ShownMessage> m_messages;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<ProgramSession> m_session;
    std::unique_ptr<MainWindow> m_window;
};

void TestLogins::initTestCase()
{
    // Answering true is what lets confirmations such as forgetting all sites go ahead without a
    // dialog waiting for input.
    SetMessageInterceptor([this](const ShownMessage &message) {
        m_messages.append(message);
        if (message.answered)
            message.answered(true);
    });
}

void TestLogins::init()
{
    m_messages.clear();
    m_dir = std::make_unique<QTemporaryDir>();
}

void TestLogins::cleanup()
{
    // The window goes before the session it was given, and the session before the folder holding
    // its files.
    m_window.reset();
    m_session.reset();
    m_dir.reset();
}

void TestLogins::open(const QString &entries)
{
    // The settings are written GB18030-encoded with CRLF line ends: fixed lines first, then the
    // caller's entry rows.
    writeBytes(m_dir->filePath(u"set.ini"_s),
               EncodeGb18030(QString(u"s\r\nr\r\nf\r\n\r\nh\r\n1\r\n6\r\n"_s + entries)));
    m_session = std::make_unique<ProgramSession>(m_dir->path());
    m_window = std::make_unique<MainWindow>(m_session.get());
    // setUp returns the problems it found; an empty list means the settings were accepted.
    QCOMPARE(m_session->setUp(), QStringList());
    m_window->show();
}

void TestLogins::loginButtonWithoutDisplaySaysWhy()
{
    // No display to open a browser window on: the button says so and nothing starts.
    const QByteArray display = qgetenv("DISPLAY");
    const QByteArray wayland = qgetenv("WAYLAND_DISPLAY");
    // Both variables are cleared so neither X11 nor Wayland looks available; the guard restores
    // only those that were non-empty.
    qunsetenv("DISPLAY");
    qunsetenv("WAYLAND_DISPLAY");
    const auto restore = qScopeGuard([&] {
        if (!display.isEmpty())
            qputenv("DISPLAY", display);
        if (!wayland.isEmpty())
            qputenv("WAYLAND_DISPLAY", wayland);
    });
    open();
    m_window->ui().add->click();
    EntryEditor *editor = m_window->listCommands()->editor();
    QVERIFY(editor);
    QPushButton *login = editor->loginButton();
    QVERIFY(login->isVisible());
    QCOMPARE(login->text(), u"登录网页…"_s);
    // Every control in the editor must carry an accessible name.
    QCOMPARE(accessibility_check::UnnamedControls(editor), QStringList());
    editor->addressBox()->setText(u"http://127.0.0.1:9/members"_s);
    login->click();
    // The background browser lets the profile go first, from the event loop.
    QTRY_COMPARE_WITH_TIMEOUT(m_messages.size(), 1, 10000);
    QCOMPARE(m_messages.constFirst().text, u"没有图形界面，无法打开登录窗口。"_s);
    QVERIFY(!m_session->logins()->isWindowOpen());
}

void TestLogins::siteListShowsSitesNeverValuesAndForgets()
{
    open(u"1 是 停止 http://127.0.0.1:9/members 会员 否 否 否\r\n2 是 停止 http://localhost:9/other 会员 否 否 否\r\n"_s);
    LoginCookies *store = m_session->logins()->cookies();
    const QDateTime later = QDateTime::currentDateTimeUtc().addDays(30);
    QCOMPARE(store->replaceAll({cookie("sid", SessionValue, u"127.0.0.1"_s),
                                cookie("pref", "blue-v4lue", u".example.org"_s, later)}),
             QString());

    // The row whose site has a login says so in its tooltip; the other does not.
    QAbstractItemModel *model = m_window->ui().watchList->model();
    QVERIFY(model->data(model->index(0, CellUrl), Qt::ToolTipRole).toString().contains(u"带登录信息读取"_s));
    QVERIFY(!model->data(model->index(1, CellUrl), Qt::ToolTipRole).toString().contains(u"带登录信息读取"_s));

    m_window->ui().logins->trigger();
    LoginInfoDialog *dialog = m_window->services()->loginInfoDialog();
    QVERIFY(dialog);
    QVERIFY(dialog->isVisible());
    QCOMPARE(dialog->windowTitle(), u"Tervane-登录信息"_s);
    QCOMPARE(accessibility_check::UnnamedControls(dialog), QStringList());
    QTreeWidget *sites = dialog->siteList();
    QCOMPARE(sites->topLevelItemCount(), 2);
    QCOMPARE(sites->topLevelItem(0)->text(0), u"127.0.0.1"_s);
    QCOMPARE(sites->topLevelItem(0)->text(1), u"直到网站结束会话"_s);
    // The leading dot of the cookie's domain is not shown in the list.
    QCOMPARE(sites->topLevelItem(1)->text(0), u"example.org"_s);
    // Only the day of the local expiry date is checked, so the test does not depend on the date
    // format.
    QVERIFY(sites->topLevelItem(1)->text(1).contains(QString::number(later.toLocalTime().date().day())));
    // Both the dialog and the main window are searched, tooltips and accessible texts included.
    const QString shown = everyText(dialog) + everyText(m_window.get());
    QVERIFY(!shown.contains(QLatin1String(SessionValue)));
    QVERIFY(!shown.contains(u"blue-v4lue"_s));

    // Nothing chosen, nothing to forget one by one.
    QVERIFY(!dialog->forgetButton()->isEnabled());
    sites->setCurrentItem(sites->topLevelItem(0));
    QVERIFY(dialog->forgetButton()->isEnabled());
    QSignalSpy forgotten(m_session->logins(), &LoginControl::forgetFinished);
    dialog->forgetButton()->click();
    // The signal may already have fired during click, so the count is checked before waiting.
    QVERIFY(forgotten.size() == 1 || forgotten.wait(30000));
    // An empty first argument means forgetting raised no error.
    QCOMPARE(forgotten.constFirst().constFirst().toString(), QString());
    QCOMPARE(sites->topLevelItemCount(), 1);
    QCOMPARE(sites->topLevelItem(0)->text(0), u"example.org"_s);
    // Once its site is forgotten, the first row's tooltip no longer mentions reading with a login.
    QVERIFY(!model->data(model->index(0, CellUrl), Qt::ToolTipRole).toString().contains(u"带登录信息读取"_s));
    // The file says the same as the list.
    LoginCookies reread(store->file());
    QCOMPARE(reread.load(), QString());
    QCOMPARE(reread.sites().size(), 1);

    // All of them, after the user said yes.
    forgotten.clear();
    // The interceptor's yes confirms forgetting everything.
    dialog->forgetAllButton()->click();
    QVERIFY(forgotten.size() == 1 || forgotten.wait(30000));
    QCOMPARE(sites->topLevelItemCount(), 0);
    QCOMPARE(dialog->stateLabel()->text(), u"还没有登录信息。在编辑网页时点“登录网页…”，在打开的浏览器窗口中登录。"_s);
    QVERIFY(store->isEmpty());
    QVERIFY(!dialog->forgetAllButton()->isEnabled());
}

void TestLogins::membersPageTurnsRedOnlyWithTheLogin()
{
    // The members' page shows its secret only to the session the login set.
    TestHttpServer server;
    QVERIFY(server.listen());
    // (The answer is chosen as each request arrives, before it is answered.)
    connect(&server, &TestHttpServer::requestReceived, &server, [&server](const TestRequest &request) {
        // The page is chosen per request from its cookie header: only "sid=" followed by the
        // session value gets the members' text.
        const bool member = request.headers.value("cookie").contains(QByteArray(QByteArray("sid=") + SessionValue));
        server.route("/members", TestResponse::html(member ? "<p>会员价 88 元</p>" : "<form>请先登录</form>", "text/html; charset=utf-8"));
    });
    // The entry looks for 会员价, which only the members' page contains.
    open(u"1 是 停止 "_s + server.url(u"/members"_s) + u" 会员价 否 否 否\r\n"_s);
    QSignalSpy passes(m_session->monitor(), &MonitorControl::passFinished);

    m_window->ui().start->click();
    // The first pass carries no cookie, gets the form, and leaves the row black.
    QVERIFY(passes.wait(30000));
    QCOMPARE(m_session->watchList()->colour(1), RowBlack);

    QCOMPARE(m_session->logins()->cookies()->replaceAll({cookie("sid", SessionValue, u"127.0.0.1"_s)}), QString());
    passes.clear();
    // Monitoring is still running, so the next pass sends the newly stored cookie and the row
    // turns red.
    QVERIFY(passes.wait(30000));
    QCOMPARE(m_session->watchList()->colour(1), RowRed);

    m_window->ui().stop->click();
    m_window->ui().watchList->setCurrentIndex(m_window->ui().watchList->model()->index(0, 0));
    // The row is cleared back to black so that a later black proves the pass after forgetting did
    // not find the text again.
    m_window->listCommands()->clearRed();
    QCOMPARE(m_session->watchList()->colour(1), RowBlack);
    QSignalSpy forgotten(m_session->logins(), &LoginControl::forgetFinished);
    m_session->logins()->forget(u"127.0.0.1"_s);
    QVERIFY(forgotten.size() == 1 || forgotten.wait(30000));
    passes.clear();
    m_window->ui().start->click();
    QVERIFY(passes.wait(30000));
    QCOMPARE(m_session->watchList()->colour(1), RowBlack);
    m_window->ui().stop->click();
    // Nothing of the value reached the log.
    QVERIFY(!m_window->ui().log->toPlainText().contains(QLatin1String(SessionValue)));
}

QTEST_MAIN(TestLogins)
#include "tst_logins.moc"
