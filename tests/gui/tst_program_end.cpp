#include "app/program_session.h"
#include "app/single_instance.h"
#include "app/text_file.h"
#include "engine/page_decode.h"
#include "engine/watch_list.h"
#include "gui/about_box.h"
#include "gui/entry_editor.h"
#include "gui/list_commands.h"
#include "gui/main_window.h"
#include "gui/message_box.h"
#include "gui/program_end.h"
#include "gui/program_services.h"
#include "gui/reminder_window.h"
#include "notify/mail_outbox.h"
#include "notify/push_outbox.h"
#include "support/http_server.h"
#include "support/checked.h"
#include "support/file_bytes.h"
#include "support/held_smtp_server.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <future>
#include <memory>

using namespace Qt::StringLiterals;

// When the program is over: the main window's close writes the files and leaves the other windows
// open; the end comes with the last window and waits for the mails on their way.
class TestProgramEnd : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void otherWindowsOutliveTheMainWindow();
    void endWaitsForAMailOnItsWay_data();
    void endWaitsForAMailOnItsWay();
    void aLaterStartDuringTheEndDoesNotBringTheWindowBack();
    void theEndWaitsForAPushTriedAgain();

private:
    QString fileText(const QString &name) const;

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<ProgramSession> m_session;
    std::unique_ptr<MainWindow> m_window;
    QList<ShownMessage> m_messages;
};

void TestProgramEnd::initTestCase()
{
    SetMessageInterceptor([this](const ShownMessage &message) { m_messages.append(message); });
}

void TestProgramEnd::init()
{
    m_messages.clear();
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    writeBytes(m_dir->filePath(u"set.ini"_s),
               EncodeGb18030(u"s\r\nphone@example.cn\r\nme@example.com\r\n\r\nh\r\n10\r\n6\r\n"
                             "1 是 停止 http://127.0.0.1:9/a alpha 否 否 否\r\n"_s));
    m_session = std::make_unique<ProgramSession>(m_dir->path());
    m_window = std::make_unique<MainWindow>(m_session.get());
    QCOMPARE(m_session->setUp(), QStringList());
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
}

void TestProgramEnd::cleanup()
{
    m_window.reset();
    m_session.reset();
    m_dir.reset();
}

QString TestProgramEnd::fileText(const QString &name) const
{
    return DecodeGbk(readBytes(m_dir->filePath(name)));
}

void TestProgramEnd::otherWindowsOutliveTheMainWindow()
{
    QSignalSpy ended(m_window->programEnd(), &ProgramEnd::ended);
    ReminderWindow *reminder = ShowReminder(m_window.get(), u"http://h/1"_s, u"alpha "_s, 1);
    m_window->services()->About();
    AboutBox *about = m_window->services()->aboutBox();
    m_window->ui().add->click();
    EntryEditor *editor = m_window->listCommands()->editor();
    QVERIFY(reminder && about && editor);

    QVERIFY(m_window->close());
    QVERIFY(!m_window->isVisible());
    // The files are written with the close of the main window.
    QVERIFY(fileText(u"data.ini"_s).startsWith(u"退出程序\r\n"_s));
    QVERIFY(fileText(u"set.ini"_s).contains(u"alpha"_s));
    for (QWidget *window : std::initializer_list<QWidget *>{reminder, about, editor})
        QVERIFY2(window->isVisible(), qPrintable(window->windowTitle()));
    QCoreApplication::processEvents();
    QCOMPARE(ended.size(), 0);

    // An edit made in the editor left open is saved at the end.
    reminder->close();
    editor->addressBox()->setText(u"http://127.0.0.1:9/b"_s);
    editor->keywordsBox()->setPlainText(u"beta"_s);
    editor->confirmButton()->click();
    QCOMPARE(m_session->watchList()->count(), 2);
    QVERIFY(!editor->isVisible());
    QCoreApplication::processEvents();
    QCOMPARE(ended.size(), 0); // the about box is still open
    about->close();
    QTRY_COMPARE(ended.size(), 1);
    QCOMPARE(m_session->saveLateChanges(), QStringList());
    QVERIFY(fileText(u"set.ini"_s).contains(u"http://127.0.0.1:9/b beta"_s));
}

void TestProgramEnd::endWaitsForAMailOnItsWay_data()
{
    QTest::addColumn<bool>("answered"); // the server takes the mail; otherwise the wait runs out
    QTest::newRow("the mail goes out") << true;
    QTest::newRow("the wait runs out") << false;
}

void TestProgramEnd::endWaitsForAMailOnItsWay()
{
    QFETCH(bool, answered);
    HeldSmtpServer held;
    QVERIFY(held.listen());
    m_window->ui().fields[LineSmtpHost]->setText(held.host());
    QSignalSpy mailHeld(&held, &HeldSmtpServer::mailHeld);
    m_window->ui().test->click();
    QVERIFY(mailHeld.wait(20000));

    ProgramEnd *end = m_window->programEnd();
    QSignalSpy ended(end, &ProgramEnd::ended);
    if (!answered)
        end->setMailWait(10); // the mail's own limit, made short
    QVERIFY(m_window->close());
    QVERIFY(end->isWaitingForMail());
    QCOMPARE(m_session->outbox()->pending(), 1);
    if (answered) {
        QCoreApplication::processEvents();
        QCOMPARE(ended.size(), 0);
        held.release();
    }
    QVERIFY(ended.wait(20000));
    QCOMPARE(ended.size(), 1);
    QCOMPARE(held.mailsTaken(), 1);
    if (answered)
        QCOMPARE(m_session->outbox()->pending(), 0);
    QVERIFY(m_messages.isEmpty()); // a mail that went out shows nothing
}

namespace {

// What a later start on `folder` hears, asked from a thread of its own while this one answers.
// Call it through CHECKED.
void askFromAnotherStart(const QString &folder, SingleInstance::Answer *answer)
{
    std::future<SingleInstance::Answer> asked = std::async(std::launch::async, [folder] {
        return SingleInstance::AskRunningProgramToShow(folder, nullptr, {5000, 20000});
    });
    QTRY_VERIFY_WITH_TIMEOUT(asked.wait_for(std::chrono::seconds(0)) == std::future_status::ready, 30000);
    *answer = asked.get();
}

} // namespace

void TestProgramEnd::aLaterStartDuringTheEndDoesNotBringTheWindowBack()
{
    SingleInstance instance(m_dir->path());
    QCOMPARE(instance.claim(), SingleInstance::Claim::Held);
    m_window->services()->answerLaterStarts(&instance);
    QSignalSpy begun(m_window->programEnd(), &ProgramEnd::begun);
    QSignalSpy ended(m_window->programEnd(), &ProgramEnd::ended);

    // While the program runs, a later start brings its window to the front.
    m_window->showMinimized();
    SingleInstance::Answer answer = SingleInstance::Answer::NoAnswer;
    CHECKED(askFromAnotherStart(m_dir->path(), &answer));
    QCOMPARE(answer, SingleInstance::Answer::Shown);
    QTRY_VERIFY(m_window->isVisible() && !m_window->isMinimized());

    // A mail holds up the end after the main window has closed.
    HeldSmtpServer held;
    QVERIFY(held.listen());
    m_window->ui().fields[LineSmtpHost]->setText(held.host());
    QSignalSpy mailHeld(&held, &HeldSmtpServer::mailHeld);
    m_window->ui().test->click();
    QVERIFY(mailHeld.wait(20000));
    QVERIFY(m_window->close());
    QCOMPARE(begun.size(), 1);
    QVERIFY(m_window->programEnd()->isWaitingForMail());

    // Now a later start is told that the program is ending, and the window stays closed.
    CHECKED(askFromAnotherStart(m_dir->path(), &answer));
    QCOMPARE(answer, SingleInstance::Answer::Ending);
    QCoreApplication::processEvents();
    QVERIFY(!m_window->isVisible());
    QCOMPARE(ended.size(), 0);
    held.release();
    QVERIFY(ended.wait(20000));
    QCOMPARE(begun.size(), 1);
}

void TestProgramEnd::theEndWaitsForAPushTriedAgain()
{
    // The only push of the run meets a 503: the end waits while it is tried again.
    TestHttpServer service;
    QVERIFY(service.listen());
    service.route("/hook", TestResponse::json("", 503));
    int heard = 0;
    connect(&service, &TestHttpServer::requestReceived, this, [&](const TestRequest &) {
        if (++heard == 2)
            service.route("/hook", TestResponse::json("", 204));
    });
    PushOptions options;
    options.retryDelayMs = 300;
    m_session->pushOutbox()->setOptions(options);
    PushSettings channel;
    channel.webhookUrl = service.url(u"/hook"_s);
    QSignalSpy sent(m_session->pushOutbox(), &PushOutbox::sent);
    m_session->pushOutbox()->post(channel, {u"hit"_s, u"alpha"_s, {}, {}, {}, {}});
    QTRY_COMPARE(heard, 1);

    QSignalSpy ended(m_window->programEnd(), &ProgramEnd::ended);
    QVERIFY(m_window->close());
    QCOMPARE(ended.size(), 0);
    QVERIFY(ended.wait(20000));
    QCOMPARE(heard, 2);
    QCOMPARE(sent.size(), 1);
    QVERIFY(sent.at(0).at(1).value<PushOutcome>().accepted);
}

QTEST_MAIN(TestProgramEnd)
#include "tst_program_end.moc"
