// The feedback form through the real window: its texts and keyboard order, "发送" through a local
// SMTP server with the feedback account of tervane.ini, "取消", "下载Jmail" from a local HTTPS
// server, and an update that ends the program while a mail is on its way.
#include "app/log_store.h"
#include "app/text_file.h"
#include "app/program_session.h"
#include "app/update_check_timer.h"
#include "app/user_texts.h"
#include "gui/feedback_form.h"
#include "gui/main_window.h"
#include "gui/program_end.h"
#include "gui/message_box.h"
#include "gui/program_services.h"
#include "support/file_bytes.h"
#include "support/http_server.h"
#include "support/opened_urls.h"
#include "support/smtp_server.h"

#include <QAction>
#include <QDesktopServices>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Sender and Password are the login the local SMTP server accepts (initTestCase); send() checks
// that each mail was logged in and sent as Sender and addressed to Recipient alone.
const QString Sender = u"feedback@mail.example.org"_s;
const QString Password = u"582947"_s;
const QString Recipient = u"maker@mail.example.org"_s;
// Thanks is the only message expected after a mail went out, and Empty the one shown when the
// subject or the body is empty; tests compare texts() against them.
const QString Thanks = u"邮件发送成功，谢谢你的反馈！"_s;
const QString Empty = u"主题和正文不能为空！"_s;

// SMTP carries line ends as CRLF, so the received body and the typed body are compared with every
// carriage return removed.
QString withoutCr(QString text)
{
    return text.remove(u'\r');
}

} // namespace

// The SMTP server, the certificate, the message interceptor and the file URL handler last for the
// whole run. Each test function gets a fresh temporary folder and a new TLS update server from
// init(). Message boxes are not shown: each is appended to m_messages, where tests read it and
// answer it through its callbacks.
class TestFeedbackForm : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void formTextsAndKeyboardOrder();
    void send_data();
    void send();
    void failedSendSaysNoThanks();
    void sentAfterTheMainWindowClosed();
    void cancelDiscardsTheTexts_data();
    void cancelDiscardsTheTexts();
    void downloadJmail_data();
    void downloadJmail();
    void updateEndWaitsForTheMailUnderWay();

private:
    // A window over a folder whose tervane.ini names the local servers; the form opened.
    FeedbackForm *open(const QString &smtpHost);
    // Joins the text of every shown message with " | ", so one QCOMPARE checks both which messages
    // came and that no others did; with none shown it is empty.
    QString texts() const;

    // Holds the certificate and key files made in initTestCase; its folder must outlive m_smtp and
    // the update servers that read them.
    QTemporaryDir m_certificates;
    TestCertificate m_certificate;
    TestSmtpServer m_smtp;
    // Rebuilt in init() and destroyed in cleanup(), so routes and recorded requests never pass
    // from one test to the next.
    std::unique_ptr<TestHttpServer> m_updates;
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_folder;
    std::unique_ptr<ProgramSession> m_session;
    std::unique_ptr<MainWindow> m_window;
    // Filled by the interceptor set in initTestCase and cleared in init().
    QList<ShownMessage> m_messages;
    // Receives the file URLs that QDesktopServices would open, through the handler registered in
    // initTestCase.
    OpenedUrls m_opened;
};

// Order matters: the certificate must exist before SSL_CERT_FILE names it and before the SMTP
// server offers STARTTLS with it. SSL_CERT_FILE is the trust file OpenSSL-based TLS reads, so the
// program's connections accept this locally made certificate.
void TestFeedbackForm::initTestCase()
{
    SetMessageInterceptor([this](const ShownMessage &message) { m_messages.append(message); });
    QDesktopServices::setUrlHandler(u"file"_s, &m_opened, "open");
    m_certificate = MakeTestCertificate(m_certificates.path(), u"local"_s);
    QVERIFY(!m_certificate.certificate.isNull());
    qputenv("SSL_CERT_FILE", m_certificate.certificateFile.toLocal8Bit());
    QVERIFY(m_smtp.start(TestSmtpServer::Mode::StartTls, m_certificate.certificateFile,
                         m_certificates.filePath(u"local.key"_s), Sender, Password));
}

void TestFeedbackForm::cleanupTestCase()
{
    // Undoes the process-wide handler and environment variable set in initTestCase.
    QDesktopServices::unsetUrlHandler(u"file"_s);
    qunsetenv("SSL_CERT_FILE");
}

void TestFeedbackForm::init()
{
    m_messages.clear();
    m_opened.urls.clear();
    // A new folder per test, so each open() writes its own ini file and the downloaded archive of
    // one test cannot be seen by another.
    m_dir = std::make_unique<QTemporaryDir>();
    m_updates = std::make_unique<TestHttpServer>();
    // The update server speaks TLS with the same certificate, so HTTPS downloads from it verify
    // against SSL_CERT_FILE.
    QVERIFY(m_updates->listenTls(m_certificate.certificate, m_certificate.key));
}

// The window goes first because it was built over the session's raw pointer. The session goes
// before the server and the folder it uses.
void TestFeedbackForm::cleanup()
{
    m_window.reset();
    m_session.reset();
    m_updates.reset();
    m_dir.reset();
}

FeedbackForm *TestFeedbackForm::open(const QString &smtpHost)
{
    m_folder = m_dir->path();
    {
        // QSettings writes its file at the latest when destroyed, so the enclosing block ends it
        // before ProgramSession reads the folder.
        QSettings own(m_folder + u"/tervane.ini"_s, QSettings::IniFormat);
        // The update server's base URL with an empty path; the download tests route their paths
        // below it.
        own.setValue(u"update/server"_s, m_updates->url(QString()));
        own.setValue(u"feedback/smtpHost"_s, smtpHost);
        own.setValue(u"feedback/sender"_s, Sender);
        own.setValue(u"feedback/recipient"_s, Recipient);
        own.setValue(u"maker/mail"_s, u"maker.shown@mail.example.org"_s);
    }
    m_session = std::make_unique<ProgramSession>(m_folder);
    m_window = std::make_unique<MainWindow>(m_session.get());
    m_session->setUp();
    m_window->show();
    // Triggering the feedback action opens the form. The form's pointer is then taken from the
    // window's services, and callers check it before use.
    m_window->ui().feedback->trigger();
    return m_window->services()->feedbackForm();
}

QString TestFeedbackForm::texts() const
{
    QStringList list;
    for (const ShownMessage &message : m_messages)
        list.append(message.text);
    return list.join(u" | "_s);
}

void TestFeedbackForm::formTextsAndKeyboardOrder()
{
    FeedbackForm *form = open(m_smtp.host());
    QVERIFY(form);
    // A second trigger must bring the open form forward, not build another; the findChildren count
    // proves it.
    m_window->ui().feedback->trigger(); // one form, brought forward
    QCOMPARE(m_window->findChildren<FeedbackForm *>().size(), 1);
    QVERIFY(form->isVisible());
    QVERIFY(!form->isModal());
    QCOMPARE(form->windowTitle(), u"Tervane-反馈"_s);
    QCOMPARE(form->size(), QSize(317, 358));
    QVERIFY(!(form->windowFlags() & Qt::WindowMaximizeButtonHint));

    QCOMPARE(form->subjectBox()->text(), u"主题"_s);
    QCOMPARE(form->bodyBox()->toPlainText(), u"详细内容：\n你的联系方式：\n"_s);
    QCOMPARE(form->sendButton()->text(), u"发送"_s);
    QCOMPARE(form->cancelButton()->text(), u"取消"_s);
    QCOMPARE(form->downloadButton()->text(), u"下载Jmail"_s);

    QHash<QString, QWidget *> buddies;
    QStringList labels;
    for (QLabel *label : form->findChildren<QLabel *>()) {
        labels.append(label->text());
        if (label->buddy())
            buddies.insert(label->text(), label->buddy());
    }
    QCOMPARE(buddies.value(u"主题："_s), form->subjectBox());
    QCOMPARE(buddies.value(u"正文："_s), form->bodyBox());
    for (const QString &expected :
         {u"1.欢迎各位用户向我反馈你们在使用中发现的问题或建议，我会尽最大努力改善软件。"_s,
          u"2.你的反馈将以邮件的形式发送到我的邮箱，收到你的反馈我会在第一时间给你答复。"_s,
          u"3.发送前请确认你的电脑里已安装Jmail."_s, u"4.你也可以用你自己的邮箱发邮件至："_s,
          u"maker.shown@mail.example.org"_s})
        QVERIFY2(labels.contains(expected), qPrintable(expected));
    const QList<QGroupBox *> groups = form->findChildren<QGroupBox *>();
    QCOMPARE(groups.size(), 1);
    QCOMPARE(groups.first()->title(), u"说明"_s);
    QCOMPARE(form->downloadButton()->parentWidget(), groups.first());

    // Tab order: subject, body, "发送", "取消", "下载Jmail"; the subject has the focus.
    QCOMPARE(form->focusWidget(), form->subjectBox());
    // Walks the focus chain from the subject box and keeps only the widgets that take Tab focus.
    // The walk stops on coming back to the start or after 20 entries, so a chain that never
    // returns cannot loop forever.
    QList<QWidget *> order;
    QWidget *widget = form->subjectBox();
    do {
        if (widget->focusPolicy() & Qt::TabFocus)
            order.append(widget);
        widget = widget->nextInFocusChain();
    } while (widget != form->subjectBox() && order.size() < 20);
    QCOMPARE(order, (QList<QWidget *>{form->subjectBox(), form->bodyBox(), form->sendButton(),
                                       form->cancelButton(), form->downloadButton()}));
    // With tabChangesFocus set, Tab in the body moves on instead of inserting a tab character; the
    // order above relies on that.
    QVERIFY(form->bodyBox()->tabChangesFocus());
}

// A null subject keeps the initial subject and an empty body keeps the initial body; mails is 0
// where the form must refuse. The third row's u""_s is empty but not null, so it does replace the
// subject and is refused.
void TestFeedbackForm::send_data()
{
    QTest::addColumn<QString>("subject");
    QTest::addColumn<QString>("body"); // empty: the initial body
    QTest::addColumn<int>("mails");
    QTest::newRow("right after opening") << QString() << QString() << 1;
    QTest::newRow("blanks only are a subject") << u"   "_s << u"正文第一行\n第二行"_s << 1;
    QTest::newRow("empty subject") << u""_s << u"x"_s << 0;
}

void TestFeedbackForm::send()
{
    QFETCH(QString, subject);
    QFETCH(QString, body);
    QFETCH(int, mails);
    FeedbackForm *form = open(m_smtp.host());
    // isNull(), not isEmpty(), so the "empty subject" row still sets the text.
    if (!subject.isNull())
        form->subjectBox()->setText(subject);
    if (!body.isEmpty())
        form->bodyBox()->setPlainText(body);
    // Captured before the click, since these are exactly what the mail must carry.
    const QString sentSubject = form->subjectBox()->text();
    const QString sentBody = form->bodyBox()->toPlainText();
    const qsizetype before = m_smtp.mails().size();

    form->sendButton()->click();
    // A refusal is immediate: the Empty message appears at once, no mail reaches the server and
    // the typed subject stays.
    if (mails == 0) {
        QCOMPARE(texts(), Empty);
        QCOMPARE(m_smtp.mails().size(), before);
        QCOMPARE(form->subjectBox()->text(), sentSubject); // nothing is lost
        return;
    }
    // Sending is asynchronous. Up to 30 s are allowed for the thanks, and the SMTP server may
    // record the mail only after the client has finished.
    QTRY_COMPARE_WITH_TIMEOUT(m_messages.size(), 1, 30000);
    QCOMPARE(texts(), Thanks);
    QTRY_COMPARE(m_smtp.mails().size(), before + 1);
    const ReceivedMail mail = m_smtp.mails().last();
    QCOMPARE(mail.login, Sender);
    QCOMPARE(mail.from, Sender);
    QCOMPARE(mail.rcpt, QStringList{Recipient});
    QCOMPARE(mail.subject, sentSubject);
    QCOMPARE(withoutCr(mail.body), withoutCr(sentBody));
    // The mail arrived over TLS, so the STARTTLS step was taken.
    QVERIFY(mail.tls);

    // The form stays as it was; a second click sends a second mail.
    QVERIFY(form->isVisible());
    QCOMPARE(form->subjectBox()->text(), sentSubject);
    form->sendButton()->click();
    QTRY_COMPARE_WITH_TIMEOUT(m_messages.size(), 2, 30000);
    QTRY_COMPARE(m_smtp.mails().size(), before + 2);
}

// ended counts ProgramEnd::ended. Closing the main window must not end the program while the form
// is open; only closing the form afterwards does (the final QTRY).
void TestFeedbackForm::sentAfterTheMainWindowClosed()
{
    // A half-written form stays when the main window closes, and can still be sent.
    FeedbackForm *form = open(m_smtp.host());
    QVERIFY(form);
    form->subjectBox()->setText(u"写了一半"_s);
    QSignalSpy ended(m_window->programEnd(), &ProgramEnd::ended);
    const qsizetype before = m_smtp.mails().size();
    QVERIFY(m_window->close());
    QVERIFY(form->isVisible());
    form->sendButton()->click();
    QTRY_COMPARE_WITH_TIMEOUT(m_messages.size(), 1, 30000);
    QCOMPARE(texts(), Thanks);
    QTRY_COMPARE(m_smtp.mails().size(), before + 1);
    QCOMPARE(m_smtp.mails().last().subject, u"写了一半"_s);
    QCOMPARE(ended.size(), 0);
    form->close();
    QTRY_COMPARE(ended.size(), 1);
}

void TestFeedbackForm::failedSendSaysNoThanks()
{
    // Nothing listens on the port of a server that has gone.
    quint16 closedPort = 0;
    {
        TestHttpServer gone;
        QVERIFY(gone.listen());
        closedPort = gone.port();
    }
    // The SMTP host setting takes host and port together.
    FeedbackForm *form = open(u"127.0.0.1:"_s + QString::number(closedPort));
    form->bodyBox()->clear();
    form->sendButton()->click();
    // An empty body is refused before any connection is tried, and the message list is cleared so
    // the next check sees only the failure.
    QCOMPARE(texts(), Empty); // an empty body is refused first
    m_messages.clear();
    form->bodyBox()->setPlainText(u"x"_s);
    form->sendButton()->click();
    QTRY_COMPARE_WITH_TIMEOUT(m_messages.size(), 1, 30000);
    QCOMPARE(texts(), MailFailedText());
    // Lets any late signal arrive, so a thanks shown after the failure would be caught by the
    // count check.
    QCoreApplication::processEvents();
    QCOMPARE(m_messages.size(), 1); // no thanks after a failure
}

void TestFeedbackForm::cancelDiscardsTheTexts_data()
{
    QTest::addColumn<bool>("escape");
    QTest::newRow("取消") << false;
    QTest::newRow("Escape") << true;
}

void TestFeedbackForm::cancelDiscardsTheTexts()
{
    QFETCH(bool, escape);
    // QPointer turns null when the form is deleted, so the QTRY proves that cancel and Escape
    // destroy the form rather than hide it; opening again then shows the initial texts.
    QPointer<FeedbackForm> form = open(m_smtp.host());
    form->subjectBox()->setText(u"changed"_s);
    form->bodyBox()->setPlainText(u"changed"_s);
    if (escape)
        QTest::keyClick(form->subjectBox(), Qt::Key_Escape);
    else
        form->cancelButton()->click();
    QTRY_VERIFY(form.isNull());
    m_window->ui().feedback->trigger();
    FeedbackForm *again = m_window->services()->feedbackForm();
    QCOMPARE(again->subjectBox()->text(), u"主题"_s);
    QCOMPARE(again->bodyBox()->toPlainText(), u"详细内容：\n你的联系方式：\n"_s);
}

void TestFeedbackForm::downloadJmail_data()
{
    // served decides whether the update server has the archive; yes is the answer given to the
    // question shown after a saved download.
    QTest::addColumn<bool>("served");
    QTest::addColumn<bool>("yes");
    QTest::newRow("saved, open the folder") << true << true;
    QTest::newRow("saved, leave it") << true << false;
    QTest::newRow("not on the server") << false << false;
}

void TestFeedbackForm::downloadJmail()
{
    QFETCH(bool, served);
    QFETCH(bool, yes);
    if (served)
        m_updates->route("/kestrio/soft/jmail.rar", TestResponse::html("JMAIL", "application/octet-stream"));
    FeedbackForm *form = open(m_smtp.host());
    form->downloadButton()->click();
    QTRY_COMPARE(m_messages.size(), 1);
    const ShownMessage message = m_messages.first();
    // The archive is expected in the program's folder, the same folder the "yes" answer opens.
    const QString target = m_folder + u"/Jmail.rar"_s;
    if (!served) {
        QCOMPARE(message.text, DownloadFailedText());
        QVERIFY(!message.isQuestion());
        QVERIFY(!QFile::exists(target));
        return;
    }
    QVERIFY(message.isQuestion());
    QCOMPARE(message.text, u"Jmail已下载至原程序的安装文件夹。是否打开文件夹？"_s);
    QCOMPARE(message.title, u"Jmail已下载"_s);
    QCOMPARE(readBytes(target), QByteArray("JMAIL"));
    // A yes answer opens the folder as a file URL, which reaches m_opened through the handler
    // registered in initTestCase. A no answer opens nothing.
    message.answered(yes);
    QCOMPARE(m_opened.urls, yes ? QList<QUrl>{QUrl::fromLocalFile(m_folder)} : QList<QUrl>{});
    // startsWith lets the download add a query string to the path.
    QVERIFY(m_updates->requests().first().target.startsWith("/kestrio/soft/jmail.rar"));
}

void TestFeedbackForm::updateEndWaitsForTheMailUnderWay()
{
    // A version file and an archive on the update server; with these the check finds an update and
    // can download it.
    m_updates->route("/kestrio/update/banben.txt", TestResponse::html("Tervane1.7"));
    m_updates->route("/kestrio/soft/kestrio.rar", TestResponse::html("RAR", "application/octet-stream"));
    FeedbackForm *form = open(m_smtp.host());
    const qsizetype before = m_smtp.mails().size();
    // Runs the update check at once instead of waiting for its timer.
    m_session->updateCheck()->expire();
    QTRY_COMPARE(m_messages.size(), 1);
    // Closing the first box answers it: the download starts, and the second box, with the saved
    // title, follows once it is done.
    m_messages.at(0).closed(); // download
    QTRY_COMPARE(m_messages.size(), 2);
    QCOMPARE(m_messages.at(1).title, UpdateSavedTitle());

    // The user sends feedback and then answers the update's last box: the files are written at
    // once, and the program ends once the mail has gone out.
    QSignalSpy ended(m_window->programEnd(), &ProgramEnd::ended);
    form->sendButton()->click();
    // Closing the last box ends the session at once, and data.ini is already written.
    // ProgramEnd::ended still waits for the mail sent just before it.
    m_messages.at(1).closed();
    QVERIFY(m_session->hasEnded());
    QCOMPARE(ended.size(), 0);
    // wait() returns true only if ended is emitted within 30 s; the mail count is checked
    // afterwards, so the end came after the mail reached the server.
    QVERIFY(ended.wait(30000));
    QCOMPARE(m_smtp.mails().size(), before + 1);
    QVERIFY(DecodeGbk(readBytes(m_folder + u"/data.ini"_s)).startsWith(u"退出程序\r\n"_s));
}

QTEST_MAIN(TestFeedbackForm)
#include "tst_feedback_form.moc"
