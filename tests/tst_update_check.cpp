// The update check against a local HTTPS server: the version file, the question, the archive
// download into the program folder, and what happens on every kind of failure.
#include "app/log_store.h"
#include "app/update_check_timer.h"
#include "engine/page_fetcher.h"
#include "extras/update_check.h"
#include "support/checked.h"
#include "support/file_bytes.h"
#include "support/http_server.h"

#include <QDir>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

// Registers DownloadLimits as a metatype so it can serve as a QTest data column and be read back
// with QFETCH in downloadIsBounded.
Q_DECLARE_METATYPE(DownloadLimits)

namespace {

// The version mark the hooks report as this program's own, matched case-sensitively against the
// version file: per the flow rows, "<p>Tervane1.61</p>" still counts as current and "TERVANE1.6"
// does not.
const QString Mark = u"Tervane1.6"_s;
// The box texts are compared verbatim: Question comes before any download, Saved (titled
// SavedTitle) after a whole archive arrived, and Failed after a download that did not arrive
// whole.
const QString Question = u"有更新发布，点击确定开始下载最新版本！"_s;
const QString Saved = u"最新版已下载至原程序的安装文件夹,最新版解压可用,老版本请删除.点击确定打开文件夹！"_s;
const QString SavedTitle = u"最新版已下载成功"_s;
const QString Failed = u"下载失败，有可能是服务器故障，请你稍候重新下载！"_s;
// A seven-byte header and 200000 filler bytes make 200007 bytes, the length the "announced length
// over the cap" row expects in its reason; half of it, 100003 bytes, is where the cut-off row
// stops.
const QByteArray Archive = QByteArray("Rar!\x1a\x07\x00", 7) + QByteArray(200000, 'a');

// One box the check asked to show, with the callback the check handed to the message hook; nothing
// continues until runToTheEnd runs that callback.
struct Message
{
    QString text;
    QString title;
    // May be empty, so every caller tests it before running it.
    std::function<void()> closed;
};

// One check with everything it talks to: the update server, the fetcher, the timer, the log.
struct CheckRig
{
    // Wires the rig's fakes into the check: boxes, shown folders and program ends are only
    // recorded, so a test can follow the whole flow without a desktop.
    explicit CheckRig(const TestCertificate &certificate)
    {
        // Stays false when the TLS listener cannot start; the flow tests verify it before routing
        // anything.
        serving = server.listenTls(certificate.certificate, certificate.key);
        // A fixed clock makes every log entry's time stamp the same on each run.
        log.setClock([] { return QDateTime(QDate(2011, 10, 20), QTime(14, 3, 5)); });
        // Whole seconds end 1 ms after the start: a timeout of 0 gives up at once.
        fetcher.setClock([] { return qint64(999); });
        // The fetcher learns from the timer whether an update check is under way.
        fetcher.setUpdateCheckArmed([this] { return timer.isArmed(); });
        // Only the base address is set here; the check appends the version-file and archive paths
        // itself, and noUsableServerFetchesNothing overwrites it.
        check.setServer(server.url(QString()));
        UpdateCheckHooks hooks;
        hooks.versionMark = [] { return Mark; };
        hooks.message = [this](const QString &text, const QString &title, std::function<void()> closed) {
            messages.append({text, title, std::move(closed)});
        };
        hooks.showFolder = [this](const QString &folder) { shownFolders.append(folder); };
        hooks.endProgram = [this] { ++programEnds; };
        check.setHooks(hooks);
    }

    // Arms the timer, lets it tick and answers every box with OK until the check is over.
    void runToTheEnd()
    {
        // Arming and then expiring the timer stands in for a real tick, which starts the check.
        timer.arm();
        timer.expire();
        qsizetype answered = 0;
        // Each pass waits up to 30 s for the check to end or for a new box, then runs the callback
        // of the first box not yet answered. Answering Question is what starts the download, which
        // then leads to Saved or Failed.
        while (ended.isEmpty()) {
            QTRY_VERIFY_WITH_TIMEOUT(!ended.isEmpty() || messages.size() > answered, 30000);
            if (messages.size() > answered && messages.at(answered).closed)
                messages.at(answered).closed();
            answered = std::max(answered, messages.size());
        }
        while (answered < messages.size()) { // a box shown as the check ended
            if (messages.at(answered).closed)
                messages.at(answered).closed();
            ++answered;
        }
    }

    // The texts in the order the boxes were shown, matching the texts column of flow_data.
    QStringList texts() const
    {
        QStringList list;
        for (const Message &message : messages)
            list.append(message.text);
        return list;
    }

    // Members are built in declaration order, so folder, network, log, fetcher and timer exist
    // before check takes their addresses and folder.path(), and check exists before the spy that
    // watches it.
    QTemporaryDir folder;
    TestHttpServer server;
    bool serving = false;
    QNetworkAccessManager network;
    LogStore log;
    // Every head the fetcher reports lands in the log. flow expects the log to stay empty through
    // a whole check.
    PageFetcher fetcher{&network, [this](const QString &head) { log.AddLogEntry(head); }};
    UpdateCheckTimer timer;
    // Read through the lambda given to check each time a check starts, so changing it between runs
    // takes effect, as timeoutIsTakenAtEachCheck shows. With the fixed fetcher clock, 0 gives up
    // at once.
    qint16 timeout = 5;
    UpdateCheck check{&timer, &fetcher, &network, [this] { return timeout; }, folder.path()};
    // Each ended signal's first argument is the outcome text, such as "current", "no version
    // file", "no update server" or one starting with "download failed: ".
    QSignalSpy ended{&check, &UpdateCheck::ended};
    QList<Message> messages;
    QStringList shownFolders;
    // Counts endProgram calls; a saved archive must end the program exactly once.
    int programEnds = 0;
};

} // namespace

class TestUpdateCheck : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void flow_data();
    void flow();
    void noUsableServerFetchesNothing_data();
    void noUsableServerFetchesNothing();
    void downloadIsBounded_data();
    void downloadIsBounded();
    void oneCheckPerArming();
    void timeoutIsTakenAtEachCheck();

private:
    // The certificate files live for the whole run, since every rig serves with the same generated
    // certificate.
    QTemporaryDir m_certificates;
    TestCertificate m_certificate;
};

void TestUpdateCheck::initTestCase()
{
    m_certificate = MakeTestCertificate(m_certificates.path(), u"update"_s);
    QVERIFY(!m_certificate.certificate.isNull());
    // Points SSL_CERT_FILE at the generated certificate file for the whole run; cleanupTestCase
    // removes it again.
    qputenv("SSL_CERT_FILE", m_certificate.certificateFile.toLocal8Bit());
}

void TestUpdateCheck::cleanupTestCase()
{
    qunsetenv("SSL_CERT_FILE");
}

// Each row gives the version-file response, the archive response, the timeout, the boxes expected
// in order, and whether the new archive replaces the old one.
void TestUpdateCheck::flow_data()
{
    QTest::addColumn<TestResponse>("version");
    QTest::addColumn<TestResponse>("archive");
    QTest::addColumn<qint16>("timeout");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<bool>("saved");

    const TestResponse archive = TestResponse::html(Archive, "application/octet-stream");
    TestResponse cut = archive;
    cut.cutAt = Archive.size() / 2;
    // A silent response never answers, so its row pairs it with a timeout of 0, which ends the
    // wait at once.
    TestResponse silent;
    silent.silent = true;
    TestResponse missing = TestResponse::html("<html><body>no such file</body></html>");
    missing.status = 404;
    TestResponse serverError = TestResponse::html("<html><body>Internal Server Error</body></html>");
    serverError.status = 500;

    QTest::newRow("current version") << TestResponse::html("Tervane1.6") << archive << qint16(5)
                                     << QStringList() << false;
    QTest::newRow("mark followed by digits is current") << TestResponse::html("<p>Tervane1.61</p>") << archive
                                                        << qint16(5) << QStringList() << false;
    QTest::newRow("newer version") << TestResponse::html("<p>Tervane1.7</p>") << archive << qint16(5)
                                   << QStringList{Question, Saved} << true;
    QTest::newRow("the mark in another case is not the mark") << TestResponse::html("TERVANE1.6") << archive
                                                              << qint16(5) << QStringList{Question, Saved} << true;
    // A failed version fetch shows no box and never asks for the archive, just like a current
    // version.
    QTest::newRow("error status is a failed check") << serverError << archive << qint16(5) << QStringList() << false;
    QTest::newRow("not found is a failed check") << missing << archive << qint16(5) << QStringList() << false;
    QTest::newRow("no answer") << silent << archive << qint16(0) << QStringList() << false;
    QTest::newRow("archive missing") << TestResponse::html("Tervane1.7") << missing << qint16(5)
                                     << QStringList{Question, Failed} << false;
    QTest::newRow("archive cut off half way") << TestResponse::html("Tervane1.7") << cut << qint16(5)
                                              << QStringList{Question, Failed} << false;
}

void TestUpdateCheck::flow()
{
    QFETCH(TestResponse, version);
    QFETCH(TestResponse, archive);
    QFETCH(qint16, timeout);
    QFETCH(QStringList, texts);
    QFETCH(bool, saved);

    CheckRig rig(m_certificate);
    QVERIFY(rig.serving);
    rig.server.route("/kestrio/update/banben.txt", version);
    rig.server.route("/kestrio/soft/kestrio.rar", archive);
    rig.timeout = timeout;
    // An older archive of the same name stays unless a whole new one arrived.
    const QString target = UpdateCheck::ArchiveFile(rig.folder.path());
    QCOMPARE(target, rig.folder.path() + u"/Tervane最新版.rar"_s);
    {
        QFile old(target);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old");
    }

    CHECKED(rig.runToTheEnd());

    QCOMPARE(rig.texts(), texts);
    QVERIFY(!rig.timer.isArmed());
    QVERIFY(rig.log.text().isEmpty()); // the check never shows up in the log
    // The version file is asked for with the cache-buster; the archive only after the question.
    QList<QByteArray> targets;
    for (const TestRequest &request : rig.server.requests())
        targets.append(request.target);
    if (!version.silent)
        QVERIFY(targets.value(0).startsWith("/kestrio/update/banben.txt?r="));
    // Only an answered Question leads to an archive request, and to exactly one.
    const bool askedForArchive = texts.contains(Question);
    QCOMPARE(targets.count("/kestrio/soft/kestrio.rar"), askedForArchive ? 1 : 0);
    if (askedForArchive)
        QCOMPARE(rig.messages.first().title, QString()); // the application title

    QFile file(target);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Failed rows keep "old" byte for byte, including the row where half an archive arrived.
    QCOMPARE(file.readAll(), saved ? Archive : QByteArray("old"));
    // Nothing else is left in the folder: no temporary file, no error page.
    QCOMPARE(QDir(rig.folder.path()).entryList(QDir::Files), QStringList{u"Tervane最新版.rar"_s});

    if (saved) {
        QCOMPARE(rig.messages.last().title, SavedTitle);
        QCOMPARE(rig.shownFolders, QStringList{rig.folder.path()});
        QCOMPARE(rig.programEnds, 1);
        // A saved archive leaves the check in Done; every other outcome returns it to Idle.
        QCOMPARE(rig.check.stage(), UpdateCheck::Stage::Done);
    } else {
        QVERIFY(rig.shownFolders.isEmpty());
        QCOMPARE(rig.programEnds, 0);
        QCOMPARE(rig.check.stage(), UpdateCheck::Stage::Idle);
    }
}

void TestUpdateCheck::downloadIsBounded_data()
{
    QTest::addColumn<TestResponse>("archive");
    QTest::addColumn<DownloadLimits>("limits");
    QTest::addColumn<QString>("reason"); // a part of the outcome after "download failed: "

    // At 20 ms a byte, the 200007 bytes would take about 4000 s, so only the total deadline or a
    // refusal at the head can end these rows quickly.
    TestResponse trickle = TestResponse::html(Archive, "application/octet-stream");
    trickle.trickleMs = 20; // a byte now and then: the stall limit never comes
    TestResponse endless;
    // With no length given, the cap can only be applied while bytes arrive, here at 300000.
    endless.endless = true; // no length, and no end

    // Fields not named in a DownloadLimits keep their defaults.
    QTest::newRow("a byte now and then: the deadline ends it")
        << trickle << DownloadLimits{.stallMs = 60000, .totalMs = 1500} << u"did not finish within 1.5 seconds"_s;
    // The body would take an hour to arrive: only a refusal at the head ends the check at once.
    QTest::newRow("announced length over the cap: refused before the body")
        << trickle << DownloadLimits{.maxBytes = 100000, .stallMs = 60000, .totalMs = 60000}
        << u"announces 200007 bytes, more than the 100000"_s;
    QTest::newRow("no length, growing past the cap")
        << endless << DownloadLimits{.maxBytes = 300000, .stallMs = 60000, .totalMs = 60000}
        << u"larger than 300000 bytes"_s;
}

void TestUpdateCheck::downloadIsBounded()
{
    QFETCH(TestResponse, archive);
    QFETCH(DownloadLimits, limits);
    QFETCH(QString, reason);

    CheckRig rig(m_certificate);
    QVERIFY(rig.serving);
    rig.server.route("/kestrio/update/banben.txt", TestResponse::html("Tervane1.7"));
    rig.server.route("/kestrio/soft/kestrio.rar", archive);
    rig.check.setDownloadLimits(limits);
    const QString target = UpdateCheck::ArchiveFile(rig.folder.path());
    {
        QFile old(target);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old");
    }

    QElapsedTimer clock;
    clock.start();
    CHECKED(rig.runToTheEnd());
    // Every row must end well under 10 s, far below the time the whole trickle would take.
    QVERIFY2(clock.elapsed() < 10000, qPrintable(QString::number(clock.elapsed())));

    // Reported as any failed download is: the box, and the check is over.
    QCOMPARE(rig.texts(), (QStringList{Question, Failed}));
    // The first argument of the first ended signal is the outcome text.
    const QString outcome = rig.ended.first().first().toString();
    QVERIFY2(outcome.startsWith(u"download failed: "_s) && outcome.contains(reason), qPrintable(outcome));
    QCOMPARE(rig.check.stage(), UpdateCheck::Stage::Idle);
    QVERIFY(!rig.timer.isArmed());
    // The older archive stays, and the temporary file is gone.
    QCOMPARE(readBytes(target), QByteArray("old"));
    QCOMPARE(QDir(rig.folder.path()).entryList(QDir::Files), QStringList{u"Tervane最新版.rar"_s});

    // The next arming checks again.
    rig.server.route("/kestrio/update/banben.txt", TestResponse::html("Tervane1.6"));
    rig.ended.clear();
    CHECKED(rig.runToTheEnd());
    QCOMPARE(rig.ended.first().first().toString(), u"current"_s);
}

// An empty address, a plain http scheme, https with no host and text that is no address are all
// refused before any request is made.
void TestUpdateCheck::noUsableServerFetchesNothing_data()
{
    QTest::addColumn<QString>("server");
    QTest::newRow("none set") << QString();
    QTest::newRow("plain http") << u"http://127.0.0.1:1"_s;
    QTest::newRow("no host") << u"https://"_s;
    QTest::newRow("not an address") << u"update server"_s;
}

void TestUpdateCheck::noUsableServerFetchesNothing()
{
    QFETCH(QString, server);
    CheckRig rig(m_certificate);
    rig.check.setServer(server);
    CHECKED(rig.runToTheEnd());
    QCOMPARE(rig.ended.first().first().toString(), u"no update server"_s);
    // A refused server shows no box.
    QVERIFY(rig.messages.isEmpty());
    QVERIFY(!rig.timer.isArmed());
    QVERIFY(rig.server.requests().isEmpty());
}

void TestUpdateCheck::oneCheckPerArming()
{
    CheckRig rig(m_certificate);
    rig.server.route("/kestrio/update/banben.txt", TestResponse::html("Tervane1.6"));
    QSignalSpy due(&rig.timer, &UpdateCheckTimer::due);
    rig.timer.arm();
    rig.timer.expire();
    // The version fetch is already under way once expire returns.
    QCOMPARE(rig.check.stage(), UpdateCheck::Stage::Fetching);
    QVERIFY(rig.timer.isArmed()); // armed while the version file is awaited

    // The fetch outlasts the interval: further ticks of the same arming start nothing, and an
    // arming meanwhile (the running time reaching 19 minutes) waits for its own turn.
    rig.timer.expire();
    rig.timer.expire();
    // due fires once per arming, however often the timer expires during one check.
    QCOMPARE(due.size(), 1);
    rig.timer.arm();
    // The first check ends after a single request; the arming made during it leaves the timer
    // armed.
    QTRY_COMPARE(rig.ended.size(), 1);
    QCOMPARE(rig.server.requests().size(), 1);
    QVERIFY(rig.timer.isArmed());

    // The second arming's tick runs a second check, which sends the second request and leaves the
    // timer disarmed.
    rig.timer.expire();
    QTRY_COMPARE(rig.ended.size(), 2);
    QCOMPARE(due.size(), 2);
    QCOMPARE(rig.server.requests().size(), 2);
    QVERIFY(!rig.timer.isArmed());
}

// Each check reads the timeout anew: 0 against a silent server gives "no version file", and then 5
// against a current version file gives "current".
void TestUpdateCheck::timeoutIsTakenAtEachCheck()
{
    CheckRig rig(m_certificate);
    TestResponse silent;
    silent.silent = true;
    rig.server.route("/kestrio/update/banben.txt", silent);
    rig.timeout = 0;
    CHECKED(rig.runToTheEnd());
    QCOMPARE(rig.ended.first().first().toString(), u"no version file"_s);
    rig.timeout = 5;
    rig.server.route("/kestrio/update/banben.txt", TestResponse::html("Tervane1.6"));
    rig.ended.clear();
    CHECKED(rig.runToTheEnd());
    QCOMPARE(rig.ended.first().first().toString(), u"current"_s);
}

QTEST_GUILESS_MAIN(TestUpdateCheck)
#include "tst_update_check.moc"
