/*
 * Checks that a monitoring pass turns keyword hits into alerts (reminder, alarm, mail and push) in
 * row order, that the pass waits for a hit's mail before it fetches the next row, and that the
 * send-once setting limits mail and push across passes and restarts. init builds a fresh fetch rig
 * for each test, with routed pages and push endpoints. setUpControl then wires a MonitorControl,
 * MailOutbox, PushOutbox and HitAlerts whose hooks append strings to m_events, and cleanup tears
 * them down in reverse order. Two test SMTP servers are started once for the whole case. runPass
 * drives one pass and waits for passFinished, after which checks read m_events, the page server's
 * request log and the mails the SMTP server took.
 */
#include "app/hit_alerts.h"
#include "app/log_store.h"
#include "app/monitor_control.h"
#include "app/program_session.h"
#include "engine/watch_list.h"
#include "notify/mail_outbox.h"
#include "notify/push_outbox.h"
#include "support/checked.h"
#include "support/fetch_rig.h"
#include "support/held_smtp_server.h"
#include "support/smtp_server.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

// Each test slot sets up its own control through setUpControl, or a whole session, and stops
// monitoring before it returns.
class TestHitAlerts : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void alertsInOrderAndThePassWaitsForTheMail();
    void mailBody_data();
    void mailBody();
    void sendOnce_data();
    void sendOnce();
    void sendOnceAgainAfterARestart();
    void failedMailStillCounts();
    void stopDuringASendLetsTheMailGoOut();
    void aFailedPushIsLoggedWithoutItsSecrets();
    void theAddressLeavesWithoutItsLogin();

private:
    // Rows as "<path> <keywords> <popup> <sound> <sms>", all monitored.
    void loadRows(const QStringList &rows);
    // Builds the control, mail outbox, alerts and push outbox for one test; smtpHost picks the
    // mail server, so an address nothing answers on makes every mail fail.
    void setUpControl(const QString &smtpHost);
    // One pass, from Start or from the tick, waited for until it has ended.
    void runPass(bool first);
    // Paths of the GET requests the page server received, in arrival order, so a test can see
    // which rows were fetched and how often.
    QStringList requestedPaths() const;
    // What the two channels received: the bodies of the ntfy requests, the webhook's requests.
    QList<TestRequest> pushes(const QByteArray &path) const;

    // Plain server started once for the whole case; its mail list keeps mails from earlier tests,
    // so tests count relative to a starting size or filter by content.
    TestSmtpServer m_smtp;
    // Started in hang mode next to m_smtp and kept for the whole case.
    TestSmtpServer m_hang;
    // Recreated by init for every test: the page server with its routes, the fetcher, the network
    // access and the log callback the control is given.
    std::unique_ptr<FetchRig> m_rig;
    std::unique_ptr<WatchList> m_list;
    std::unique_ptr<MonitorControl> m_control;
    std::unique_ptr<MailOutbox> m_outbox;
    std::unique_ptr<PushOutbox> m_push;
    // Holds raw pointers to m_control and m_outbox, which is why cleanup destroys it first.
    std::unique_ptr<HitAlerts> m_alerts;
    // The settings callback passed to the control returns this by value, so the control sees
    // whatever the test set before the call.
    SettingsFields m_fields;
    // Read through hooks.sendOnce whenever HitAlerts asks, so sendOnce can flip it between passes
    // of one run.
    bool m_sendOnce = true;
    // What the hooks recorded, in the order HitAlerts called them: reminders, alarms and mail
    // results.
    QStringList m_events;
};

void TestHitAlerts::initTestCase()
{
    // Mail without a password goes to a server without TLS; the mail itself is tested elsewhere.
    QVERIFY(m_smtp.start(TestSmtpServer::Mode::Plain));
    QVERIFY(m_hang.start(TestSmtpServer::Mode::Hang));
}

void TestHitAlerts::init()
{
    m_rig = std::make_unique<FetchRig>();
    QVERIFY(m_rig->listening);
    // /a holds both alpha and beta and /b holds only beta, so the keywords of a row decide whether
    // it hits.
    m_rig->server.route("/a", TestResponse::html("<p>alpha and beta</p>"));
    m_rig->server.route("/b", TestResponse::html("<p>beta</p>"));
    // Two push channels on the same server: ntfy at home over http, and a webhook.
    m_rig->server.route("/ntfy/hits", TestResponse::json(R"({"id":"m1","event":"message"})"));
    // The webhook answers 204 with an empty body, which the code counts as delivered.
    m_rig->server.route("/hook", TestResponse::json("", 204));
    m_list = std::make_unique<WatchList>();
    // Members outlive the test functions, so state from the previous test is reset here.
    m_events.clear();
    m_sendOnce = true;
}

void TestHitAlerts::cleanup()
{
    // Reverse order of dependency: the alerts point into the control and outbox, and the control
    // reads the list and the rig, so those two go last.
    m_alerts.reset();
    m_control.reset();
    m_outbox.reset();
    m_push.reset();
    m_list.reset();
    m_rig.reset();
}

void TestHitAlerts::setUpControl(const QString &smtpHost)
{
    // Starts from empty fields so no setting carries over from an earlier test.
    m_fields = SettingsFields();
    m_fields[LineRefreshPeriod] = u"1"_s;
    m_fields[LineSoundFile] = u"/music/军号.mp3"_s;
    m_fields[LineRecipient] = u"phone@example.cn"_s;
    m_fields[LineSender] = u"me@example.com"_s;
    m_fields[LineSmtpHost] = smtpHost;
    // The last argument is the settings source; it copies m_fields on each call.
    m_control = std::make_unique<MonitorControl>(m_list.get(), &m_rig->fetcher, m_rig->addLogEntry,
                                                 [this] { return m_fields; });
    MonitorIntervals intervals;
    intervals.tickMs = 3600 * 1000; // the tests call the tick themselves
    m_control->setIntervals(intervals);

    // Every hook records one event string, so comparing m_events checks both which alerts fired
    // and their order.
    HitAlertHooks hooks;
    // For example, a hit on /a with found text "alpha beta " in row 1 is recorded as "reminder
    // <url> [alpha beta ] 1".
    hooks.showReminder = [this](const QString &url, const QString &found, int position) {
        m_events.append(u"reminder %1 [%2] %3"_s.arg(url, found).arg(position));
    };
    hooks.startAlarm = [this](const QString &file) { m_events.append(u"alarm "_s + file); };
    hooks.sendOnce = [this] { return m_sendOnce; };
    // The error text is dropped; only success or failure is recorded.
    hooks.mailFinished = [this](bool sent, const QString &) { m_events.append(sent ? u"mail"_s : u"mail failed"_s); };
    m_outbox = std::make_unique<MailOutbox>();
    m_alerts = std::make_unique<HitAlerts>(m_control.get(), hooks, m_outbox.get());
    m_push = std::make_unique<PushOutbox>(&m_rig->network);
    for (PushChannel channel : AllPushChannels)
        m_push->setInterval(channel, 0); // a hit's message goes as soon as the last one is answered
    NotifySettings notify;
    // Server /ntfy plus topic hits makes ntfy requests target /ntfy/hits, the route init set up.
    notify.push.ntfyServer = m_rig->server.url(u"/ntfy"_s);
    notify.push.ntfyTopic = u"hits"_s;
    notify.push.webhookUrl = m_rig->server.url(u"/hook"_s);
    // The channel settings are captured by value, so the lambda hands back the same settings on
    // every call.
    m_alerts->setChannels({{}, m_push.get(), [notify] { return notify; }});
}

QList<TestRequest> TestHitAlerts::pushes(const QByteArray &path) const
{
    // Matches the whole target exactly, so a request whose target carried a query string would not
    // be counted.
    QList<TestRequest> found;
    for (const TestRequest &request : m_rig->server.requests()) {
        if (request.target == path)
            found.append(request);
    }
    return found;
}

void TestHitAlerts::loadRows(const QStringList &rows)
{
    QStringList lines;
    for (const QString &row : rows) {
        // Splits on single spaces, so a path or keyword group cannot hold a space; several
        // keywords go in one group joined by '+', as in "alpha+beta".
        const QStringList parts = row.split(u' ');
        // For example, "/b beta 是 否 否" becomes "0 是 停止 <server>/b beta 是 否 否": a fixed prefix, the
        // full address on the rig's server, then the rest unchanged.
        lines.append(u"0 是 停止 "_s + m_rig->server.url(parts.at(0)) + u' ' + parts.mid(1).join(u' '));
    }
    m_list->LoadWatchEntries(lines);
}

void TestHitAlerts::runPass(bool first)
{
    // Created before the pass starts so that a passFinished emitted during the start call is still
    // caught.
    QSignalSpy finished(m_control.get(), &MonitorControl::passFinished);
    // Only the first pass of a run goes through Start; later ones call tickExpired directly,
    // because the hour-long tick set in setUpControl does not fire during a test.
    if (first)
        m_control->StartMonitoring();
    else
        m_control->tickExpired();
    // Must already hold when the call returns: the pass runs asynchronously and the wait below is
    // what lets it proceed.
    QVERIFY(m_control->isRunning());
    // Up to 20 s, because a pass includes waiting for the mail of each hit.
    QVERIFY(finished.wait(20000));
    // A pass that ends normally re-arms the tick; a Stop would have left it disarmed.
    QVERIFY(m_control->isTickArmed());
}

QStringList TestHitAlerts::requestedPaths() const
{
    QStringList paths;
    for (const TestRequest &request : m_rig->server.requests()) {
        // Counts only GETs, so the push requests stay out of the list, as the expected lists below
        // require.
        if (request.method == "GET")
            paths.append(QString::fromLatin1(request.target.left(request.target.indexOf('?'))));
    }
    return paths;
}

void TestHitAlerts::alertsInOrderAndThePassWaitsForTheMail()
{
    // The plain server accepts every mail, so each mail hook reports success.
    setUpControl(m_smtp.host());
    // Row 1 hits both keywords with all three alerts on; row 2 hits beta with only the first flag
    // on, so it shows a reminder but sounds no alarm and sends no mail; row 3 looks for none,
    // which neither page holds.
    loadRows({u"/a alpha+beta 是 是 是"_s, u"/b beta 是 否 否"_s, u"/b none 是 是 是"_s});
    // Mails left by earlier tests stay on the server, so the count is taken relative to this.
    const qsizetype before = m_smtp.mails().size();
    CHECKED(runPass(true));
    const QString a = m_rig->server.url(u"/a"_s);
    const QString b = m_rig->server.url(u"/b"_s);
    // Row 2 is fetched only once row 1's mail has gone out; row 3 holds no keyword.
    QCOMPARE(m_events, (QStringList{u"reminder %1 [alpha beta ] 1"_s.arg(a), u"alarm /music/军号.mp3"_s, u"mail"_s,
                                    u"reminder %1 [beta ] 2"_s.arg(b)}));
    // /b is fetched twice because rows 2 and 3 both watch it and each row is fetched on its own.
    QCOMPARE(requestedPaths(), (QStringList{u"/a"_s, u"/b"_s, u"/b"_s}));
    // Retried, because the server may record the mail a little after the hook has reported it
    // sent.
    QTRY_COMPARE(m_smtp.mails().size(), before + 1);
    const ReceivedMail mail = m_smtp.mails().constLast();
    QCOMPARE(mail.subject, u"Tervane提醒你"_s);
    // Fixed prefix, address, fixed label, then the found text, with nothing inserted between them;
    // mailBody checks the same layout with bare inputs.
    QCOMPARE(mail.body, u"注意:你所监控的网页中出现关键词！网页地址："_s + a + u"出现的关键词：alpha beta "_s);
    QCOMPARE(mail.from, u"me@example.com"_s);
    QCOMPARE(mail.rcpt, QStringList{u"phone@example.cn"_s});
    // The same hit reached the phone: the keywords, the address and the words around them.
    QTRY_COMPARE_WITH_TIMEOUT(m_push->pending(), 0, 20000);
    const QList<TestRequest> ntfy = pushes("/ntfy/hits");
    QCOMPARE(ntfy.size(), 1);
    // The title goes out as a MIME encoded word (UTF-8 and base64) of the label and keywords, with
    // the found text's trailing space trimmed.
    QCOMPARE(ntfy.constFirst().headers.value("title"), "=?UTF-8?B?" + u"发现关键词：alpha beta"_s.toUtf8().toBase64() + "?=");
    // The body is the address, a newline, then the page text around the hit, which here is the
    // whole paragraph.
    QCOMPARE(QString::fromUtf8(ntfy.constFirst().body), a + u"\nalpha and beta"_s);
    QCOMPARE(pushes("/hook").size(), 1);
    m_control->StopMonitoring();
}

void TestHitAlerts::mailBody_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("found");
    QTest::addColumn<QString>("body");

    // Keywords are passed exactly as they appear in the found text, trailing space included, and
    // reach the body unchanged.
    QTest::newRow("two keywords") << u"http://x.cn/p"_s << u"涨价 停售 "_s
                                  << u"注意:你所监控的网页中出现关键词！网页地址：http://x.cn/p出现的关键词：涨价 停售 "_s;
    // With an empty address and no found text the prefix and the label sit directly next to each
    // other, which shows the body adds no separators of its own.
    QTest::newRow("nothing between the parts") << QString() << QString()
                                               << u"注意:你所监控的网页中出现关键词！网页地址：出现的关键词："_s;
}

void TestHitAlerts::mailBody()
{
    QFETCH(QString, url);
    QFETCH(QString, found);
    QTEST(HitMailBody(url, found), "body");
    // The subject takes no arguments: it is the same for every hit.
    QCOMPARE(HitMailSubject(), u"Tervane提醒你"_s);
}

void TestHitAlerts::sendOnce_data()
{
    QTest::addColumn<QList<bool>>("boxPerPass"); // the send-once box during each pass
    // Mails expected in each pass; both rows hit in every pass, so 2 means each hit mailed and 0
    // means none did.
    QTest::addColumn<QList<int>>("mailsPerPass");

    // Ticked throughout: the first hit of the run mails, and nothing after it in the run does.
    QTest::newRow("ticked: one mail for the whole run") << QList<bool>{true, true, true} << QList<int>{1, 0, 0};
    QTest::newRow("not ticked: every hit") << QList<bool>{false, false} << QList<int>{2, 2};
    // Traced: pass 1 ticked sends 1; unticked, pass 2 sends 1 and pass 3 sends 2, for 4 mails in
    // all.
    QTest::newRow("unticked during the run") << QList<bool>{true, false, false} << QList<int>{1, 1, 2};
    // Traced: pass 1 unticked sends 2; ticked from pass 2 on, it sends 1 and then 0, for 3 in all.
    QTest::newRow("ticked during the run") << QList<bool>{false, true, true} << QList<int>{2, 1, 0};
}

void TestHitAlerts::sendOnce()
{
    QFETCH(QList<bool>, boxPerPass);
    QFETCH(QList<int>, mailsPerPass);
    setUpControl(m_smtp.host());
    // Both rows have only the mail flag on, so every event is a mail result and the event count
    // equals the mail count.
    loadRows({u"/a alpha 否 否 是"_s, u"/b beta 否 否 是"_s});
    const qsizetype before = m_smtp.mails().size();
    int total = 0;
    for (qsizetype pass = 0; pass < boxPerPass.size(); ++pass) {
        m_sendOnce = boxPerPass.at(pass);
        // Cleared for each pass so the counts below belong to that pass alone.
        m_events.clear();
        // Only pass 0 starts the run; later passes are ticks within the same run, which is the
        // span send-once covers.
        CHECKED(runPass(pass == 0));
        QCOMPARE(m_events.size(), mailsPerPass.at(pass));
        QCOMPARE(m_events.count(u"mail"_s), mailsPerPass.at(pass));
        total += mailsPerPass.at(pass);
        // With two rows the count stays between 0 and 2 whatever the box does.
        QVERIFY(m_control->SmsCount() >= 0 && m_control->SmsCount() <= 2);
    }
    // Checked only at the end, since mails may still be arriving after their pass has finished.
    QTRY_COMPARE(m_smtp.mails().size(), before + total);
    // Push follows the same rule: as many hits reach the phone as mails, some perhaps merged
    // into one message while the one before was still on its way.
    QTRY_COMPARE_WITH_TIMEOUT(m_push->pending(), 0, 20000);
    int pushed = 0;
    for (const TestRequest &request : pushes("/ntfy/hits"))
        pushed += int(request.body.count(m_rig->server.url(QString()).toUtf8()));
    QCOMPARE(pushed, total);
    // With one mail exactly one webhook request is expected; with more, merging leaves the number
    // of webhook requests open.
    if (total == 1)
        QCOMPARE(pushes("/hook").size(), 1);
    m_control->StopMonitoring();
}

void TestHitAlerts::sendOnceAgainAfterARestart()
{
    setUpControl(m_smtp.host());
    loadRows({u"/a alpha 否 否 是"_s, u"/b beta 否 否 是"_s});
    // Send-once is on from init, so this run mails only for its first hit.
    CHECKED(runPass(true));
    CHECKED(runPass(false));
    m_control->StopMonitoring();
    QCOMPARE(m_control->SmsCount(), qint16(2)); // Stop keeps the count
    CHECKED(runPass(true));
    // m_events is never cleared here, so this is one mail from the first run and one from the run
    // after the restart.
    QCOMPARE(m_events, (QStringList{u"mail"_s, u"mail"_s}));
    m_control->StopMonitoring();
}

void TestHitAlerts::failedMailStillCounts()
{
    // Port 1 on the loopback address, where the expected "mail failed" shows that sending fails.
    setUpControl(u"127.0.0.1:1"_s);
    loadRows({u"/a alpha 否 否 是"_s, u"/b beta 否 否 是"_s});
    CHECKED(runPass(true));
    CHECKED(runPass(false));
    // One failure over two passes: with send-once on, the failed mail still used up the run's one
    // mail.
    QCOMPARE(m_events, QStringList{u"mail failed"_s});
    // The failure did not hold the pass up: both rows were fetched in both passes.
    QCOMPARE(requestedPaths(), (QStringList{u"/a"_s, u"/b"_s, u"/a"_s, u"/b"_s}));
    m_control->StopMonitoring();
}

void TestHitAlerts::stopDuringASendLetsTheMailGoOut()
{
    // Stop ends the pass and its fetches; the hit's mail already on its way still goes out and
    // is reported, and the alerts that set it off may be gone by then.
    HeldSmtpServer held;
    QVERIFY(held.listen());
    setUpControl(held.host());
    // Row 1 mails only; row 2 has every alert on but must not be fetched, because the pass is
    // stopped while row 1's mail is still held.
    loadRows({u"/a alpha 否 否 是"_s, u"/b beta 是 是 是"_s});
    QSignalSpy hits(m_control.get(), &MonitorControl::hitFound);
    QSignalSpy finished(m_control.get(), &MonitorControl::passFinished);
    QSignalSpy mailHeld(&held, &HeldSmtpServer::mailHeld);
    m_control->StartMonitoring();
    QVERIFY(mailHeld.wait(20000)); // row 1's mail has arrived; the server holds back its answer
    QVERIFY(m_control->isPassUnderWay());
    // Stop completes synchronously: passFinished has fired and the tick is disarmed by the time it
    // returns.
    m_control->StopMonitoring();
    QCOMPARE(finished.size(), 1);
    QVERIFY(!m_control->isPassUnderWay());
    QVERIFY(!m_control->isTickArmed());
    // Exactly one hit: the pass ended before row 2 was reached.
    QCOMPARE(hits.size(), 1);
    QCOMPARE(requestedPaths(), QStringList{u"/a"_s});
    // The held mail is still queued, with no answer from the server yet.
    QCOMPARE(m_outbox->pending(), 1);
    // Nothing is reported yet, because the mail result comes only with the server's answer.
    QCOMPARE(m_events, QStringList());

    // Created before the release so an idle emitted straight after it is not missed.
    QSignalSpy idle(m_outbox.get(), &MailOutbox::idle);
    held.release();
    QVERIFY(idle.wait(20000));
    QCOMPARE(m_events, QStringList{u"mail"_s});
    QCOMPARE(held.mailsTaken(), 1);
    QCOMPARE(requestedPaths(), QStringList{u"/a"_s}); // row 2 waited for no mail: the pass was over
}

void TestHitAlerts::aFailedPushIsLoggedWithoutItsSecrets()
{
    // The whole program's side without a window: tervane.ini names the channels, set.ini the row.
    QTemporaryDir dir;
    const QString page = m_rig->server.url(u"/a"_s);
    // The ntfy route now refuses with a 403 whose error text repeats the token, so the log entry
    // has to mask it.
    m_rig->server.route("/ntfy/hits", TestResponse::json(
                                          R"({"code":40301,"http":403,"error":"forbidden for token tk_Sec0ret9"})", 403));
    {
        QFile ini(dir.filePath(u"tervane.ini"_s));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        // The channel file gives the ntfy server, topic and token, plus a webhook address whose
        // query holds a key; none of these secret values may reach the log.
        ini.write("[ntfy]\nserver=" + m_rig->server.url(u"/ntfy"_s).toUtf8() + "\ntopic=hits\ntoken=tk_Sec0ret9\n"
                  "[webhook]\nurl=" + m_rig->server.url(u"/hook?key=hook0Secret"_s).toUtf8() + "\n");
        QFile settings(dir.filePath(u"set.ini"_s));
        QVERIFY(settings.open(QIODevice::WriteOnly));
        // CRLF-separated settings lines ending in one watch row for the page with the keyword
        // alpha.
        settings.write("s\r\n\r\nme@example.com\r\n\r\n" + m_smtp.host().toUtf8() + "\r\n1\r\n6\r\n0 \xCA\xC7 \xCD\xA3\xD6\xB9 "
                       + page.toUtf8() + " alpha \xB7\xF1 \xB7\xF1 \xCA\xC7\r\n");
    }
    ProgramSession session(dir.path());
    // setUp must return an empty result for the test to go on.
    QVERIFY(session.setUp().isEmpty());
    // A fixed clock makes the time line of the log entry predictable.
    session.log()->setClock([] { return QDateTime(QDate(2011, 10, 20), QTime(14, 3, 5)); });
    // Default hooks: this test looks only at the log and the push channels.
    HitAlerts alerts(session.monitor(), {}, session.outbox());
    alerts.setChannels(session.hitChannels());
    QSignalSpy sent(session.pushOutbox(), &PushOutbox::sent);
    session.monitor()->StartMonitoring();
    // Waits until both channels have finished sending, the refused one included, which shows sent
    // is emitted on failure as well.
    QTRY_COMPARE_WITH_TIMEOUT(sent.size(), 2, 30000);
    session.monitor()->StopMonitoring();
    // One entry for the channel that refused, naming it and the reason; none for the other.
    const QString log = session.log()->text();
    // The expected entry, all CRLF-ended: a heading naming ntfy, the reason with the HTTP status,
    // the service's error code and its message with the token replaced by three asterisks, then
    // the fixed clock's time and a blank line.
    const QString entry = u"推送失败：ntfy\r\n原因：服务拒绝了消息（HTTP 403，错误码 40301）：forbidden for token ***\r\n"
                          "2011-10-20 14:03:05\r\n\r\n"_s;
    QVERIFY2(log.contains(entry), qPrintable(log));
    // One failure entry only: the webhook's 204 is logged as no failure.
    QCOMPARE(log.count(u"推送失败"_s), 1);
    for (const QString &secret : {u"tk_Sec0ret9"_s, u"hook0Secret"_s})
        QVERIFY(!log.contains(secret));
}

void TestHitAlerts::theAddressLeavesWithoutItsLogin()
{
    // A page behind a login in its address: the mail and every push name it without the login.
    setUpControl(m_smtp.host());
    const QString page = m_rig->server.url(u"/a"_s);
    QString withLogin = page;
    // Puts a user and a password into the address the row watches.
    withLogin.replace(u"http://"_s, u"http://reader:pa55word@"_s);
    // Loaded directly, because loadRows would build the address from the server URL without the
    // login.
    m_list->LoadWatchEntries({u"0 是 停止 "_s + withLogin + u" alpha 否 否 是"_s});
    // This test's mail among those the server took (a mail of an earlier test may still come in).
    const QString hostAndPath = page.mid(page.indexOf(u"127.0.0.1"_s));
    const auto ours = [this, &hostAndPath] {
        QStringList bodies;
        for (const ReceivedMail &mail : m_smtp.mails()) {
            if (mail.body.contains(hostAndPath))
                bodies.append(mail.body);
        }
        return bodies;
    };
    CHECKED(runPass(true));
    QTRY_COMPARE_WITH_TIMEOUT(ours().size(), 1, 20000);
    QCOMPARE(ours().constFirst(), u"注意:你所监控的网页中出现关键词！网页地址："_s + page + u"出现的关键词：alpha "_s);
    QTRY_COMPARE_WITH_TIMEOUT(m_push->pending(), 0, 20000);
    const QList<TestRequest> ntfy = pushes("/ntfy/hits");
    QCOMPARE(ntfy.size(), 1);
    QCOMPARE(QString::fromUtf8(ntfy.constFirst().body), page + u"\nalpha and beta"_s);
    // The click header carries the address as well, without the login.
    QCOMPARE(QString::fromLatin1(ntfy.constFirst().headers.value("click")), page);
    const QList<TestRequest> hook = pushes("/hook");
    QCOMPARE(hook.size(), 1);
    // Neither the user nor the password may appear anywhere in the webhook body.
    for (const QByteArray &secret : {QByteArray("pa55word"), QByteArray("reader")})
        QVERIFY2(!hook.constFirst().body.contains(secret), hook.constFirst().body.constData());
    // The login-free address must still be there.
    QVERIFY(hook.constFirst().body.contains(page.toUtf8()));
    m_control->StopMonitoring();
}

// Runs the tests on a core application, with no GUI objects.
QTEST_GUILESS_MAIN(TestHitAlerts)
#include "tst_hit_alerts.moc"
