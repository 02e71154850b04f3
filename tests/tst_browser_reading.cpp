#include "app/monitor_control.h"
#include "app/program_session.h"
#include "app/text_file.h"
#include "app/log_store.h"
#include "engine/browser/browser_page_reader.h"
#include "engine/watch_list.h"
#include "engine/browser/browser_process.h"
#include "engine/browser/process_group.h"
#include "support/checked.h"
#include "support/fetch_rig.h"
#include "support/file_bytes.h"

#include <QDir>
#include <QDirIterator>
#include <QRegularExpression>
#include <QUrl>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

using namespace Qt::StringLiterals;

namespace {

TestResponse withHeader(TestResponse response, const QByteArray &name, const QByteArray &value)
{
    response.headers.append(qMakePair(name, value));
    return response;
}

// Fetches through the browser and waits for the result and the fetch's failure.
struct Outcome
{
    QString result;
    FetchFailure failure;
    HitContexts contexts;
};

Outcome fetchRendered(PageFetcher &fetcher, const QString &url, const QStringList &keywords, qint16 timeout = 60)
{
    PendingFetch *pending = fetcher.FetchPage(url, keywords, timeout, PageFetcher::FailureEntry::Written,
                                              PageFetcher::Reading::Browser);
    Outcome outcome;
    QObject::connect(pending, &PendingFetch::finished, [&outcome, pending](const QString &result) {
        outcome.result = result;
        outcome.failure = pending->failure();
        outcome.contexts = pending->contexts();
    });
    QSignalSpy spy(pending, &PendingFetch::finished);
    if (!spy.wait(AnswerWaitMs)) {
        pending->abort();
        outcome.result = u"<no answer>"_s;
    }
    return outcome;
}

// The processes of this program's children whose command line names chromium's pipe.
QList<pid_t> browserChildrenOf(pid_t parent)
{
    QList<pid_t> found;
    const QStringList entries = QDir(u"/proc"_s).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        QFile stat(u"/proc/"_s + entry + u"/stat"_s);
        QFile cmdline(u"/proc/"_s + entry + u"/cmdline"_s);
        if (!stat.open(QIODevice::ReadOnly) || !cmdline.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = stat.readAll();
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1 && fields.at(1).toInt() == parent && cmdline.readAll().contains("--remote-debugging-pipe"))
            found.append(pid_t(entry.toInt()));
    }
    return found;
}

QString profileOf(pid_t pid)
{
    QFile cmdline(u"/proc/%1/cmdline"_s.arg(pid));
    if (!cmdline.open(QIODevice::ReadOnly))
        return {};
    for (const QByteArray &arg : cmdline.readAll().split('\0')) {
        if (arg.startsWith("--user-data-dir="))
            return QString::fromLocal8Bit(arg.mid(16));
    }
    return {};
}

} // namespace

class TestBrowserReading : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();

    void scriptMadeText_data();
    void scriptMadeText();
    void requestShape();
    void contexts();
    void answeredAtTimeout();
    void runawayPage();
    void hungPage();
    void rendererCrash();
    void chromiumMissing();
    void browserGoneAfterStop();
    void leftProfilesRemoved();
    void monitoringReadsMarkedRows();
    void noOrphansWhenProgramEnds_data();
    void noOrphansWhenProgramEnds();

private:
    FetchRig m_rig;
    BrowserPageReader m_reader;
    QTemporaryDir m_home;
    QByteArray m_oldHome;
};

void TestBrowserReading::initTestCase()
{
    QVERIFY2(ChromiumInstalled(), "chromium is needed: apt install chromium");
    QVERIFY(m_rig.listening);
    QVERIFY(m_home.isValid());
    // Whatever the browser might save (downloads above all) would land here.
    m_oldHome = qgetenv("HOME");
    qputenv("HOME", QFile::encodeName(m_home.path()));
    m_rig.fetcher.setBrowser(&m_reader);

    TestHttpServer &s = m_rig.server;
    s.route("/static", TestResponse::html("<p>Price 42</p>"));
    s.route("/inline", TestResponse::html(
        "<p>shell</p><script>document.body.insertAdjacentHTML('beforeend', '<p>Price ' + (6 * 7) + '</p>')</script>"));
    s.route("/data.json", TestResponse::json(R"({"price": "Price 42"})"));
    s.route("/fetched", TestResponse::html(
        "<p>shell</p><div id=out></div><script>fetch('/data.json').then(r => r.json())"
        ".then(d => { document.getElementById('out').textContent = d.price; })</script>"));
    s.route("/timer", TestResponse::html(
        "<p>shell</p><script>setTimeout(() => document.body.insertAdjacentHTML('beforeend', '<p>Price 42</p>'), 800)</script>"));
    TestResponse silent;
    silent.silent = true;
    s.route("/never", silent);
    s.route("/restless", TestResponse::html(
        "<p>Early</p><script>fetch('/never'); setTimeout(() => document.body.insertAdjacentHTML('beforeend', "
        "'<p>Later</p>'), 100)</script>"));
    s.route("/download.bin", withHeader(TestResponse::html("Downloaded", "application/octet-stream"),
                                        "Content-Disposition", "attachment; filename=\"saved.bin\""));
    s.route("/popup", TestResponse::html("<p>Popup</p>"));
    s.route("/dialogs", TestResponse::html(
        "<p>Price 42</p><script>for (let i = 0; i < 200; ++i) alert(i); confirm('?'); prompt('?');"
        "setInterval(() => alert('again'), 1)</script>"));
    s.route("/busy", TestResponse::html("<p>Price 42</p><script>setTimeout(() => { for (;;) {} }, 0)</script>"));
}

void TestBrowserReading::cleanupTestCase()
{
    qputenv("HOME", m_oldHome);
}

void TestBrowserReading::scriptMadeText_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("direct"); // what reading the HTML finds

    QTest::newRow("static text") << u"/static"_s << u"Price 42 "_s;
    QTest::newRow("written by an inline script") << u"/inline"_s << QString();
    QTest::newRow("added after a fetch() of JSON") << u"/fetched"_s << QString();
    QTest::newRow("added after an 800 ms timer") << u"/timer"_s << QString();
}

void TestBrowserReading::scriptMadeText()
{
    QFETCH(QString, path);
    QFETCH(QString, direct);
    const QString url = m_rig.server.url(path);
    const QStringList keywords{u"Price 42"_s, u"shell"_s, u"absent"_s};
    const QString shell = path == u"/static"_s ? QString() : u"shell "_s;
    QCOMPARE(fetch(m_rig.fetcher, url, {u"Price 42"_s}), direct);
    const Outcome rendered = fetchRendered(m_rig.fetcher, url, keywords);
    QCOMPARE(rendered.result, u"Price 42 "_s + shell);
    QCOMPARE(rendered.failure, FetchFailure());
}

void TestBrowserReading::requestShape()
{
    const qsizetype before = m_rig.server.requests().size();
    QCOMPARE(fetchRendered(m_rig.fetcher, m_rig.server.url(u"/static"_s), {u"Price"_s}).result, u"Price "_s);
    const QList<TestRequest> requests = m_rig.server.requests().mid(before);
    QVERIFY(!requests.isEmpty());
    const TestRequest &page = requests.constFirst();
    QVERIFY2(QRegularExpression(u"^/static\\?r=\\d{1,4}$"_s).match(QString::fromLatin1(page.target)).hasMatch(),
             page.target.constData());
    QCOMPARE(page.headers.value("cache-control"), "no-cache");
    QCOMPARE(page.headers.value("pragma"), "no-cache");
    QVERIFY2(!page.headers.value("user-agent").contains("Headless"), page.headers.value("user-agent").constData());
}

void TestBrowserReading::contexts()
{
    const Outcome rendered = fetchRendered(m_rig.fetcher, m_rig.server.url(u"/inline"_s), {u"42"_s});
    QCOMPARE(rendered.result, u"42 "_s);
    const HitContexts expected{KeywordContext{u"42"_s, u"Price 42"_s}};
    QCOMPARE(rendered.contexts, expected);
}

void TestBrowserReading::answeredAtTimeout()
{
    // A request that never ends: the network is never quiet, and the timeout answers with what
    // the page shows by then. The timeout leaves a loaded machine time to start the tab and load
    // the page; a shorter one ends some reads before the page has answered at all.
    const Outcome rendered = fetchRendered(m_rig.fetcher, m_rig.server.url(u"/restless"_s),
                                           {u"Early"_s, u"Later"_s}, 5);
    QCOMPARE(rendered.result, u"Early Later "_s);
}

void TestBrowserReading::runawayPage()
{
    QTemporaryDir local;
    QVERIFY(local.isValid());
    QFile secret(local.filePath(u"secret.html"_s));
    QVERIFY(secret.open(QIODevice::WriteOnly));
    secret.write("<p>SecretWord</p>");
    secret.close();
    const QString fileUrl = QUrl::fromLocalFile(secret.fileName()).toString();
    m_rig.server.route("/runaway", TestResponse::html(
        "<p>PageWord</p><a id=d href=/download.bin download>get</a><script>"
        "window.open('/popup', '_blank'); document.getElementById('d').click();"
        "setTimeout(() => { location.href = '" + fileUrl.toUtf8() + "'; }, 50)</script>"));

    const Outcome rendered = fetchRendered(m_rig.fetcher, m_rig.server.url(u"/runaway"_s),
                                           {u"PageWord"_s, u"SecretWord"_s, u"Popup"_s, u"Downloaded"_s});
    QCOMPARE(rendered.result, u"PageWord "_s);
    // Nothing was saved anywhere under the browser's home.
    QDirIterator saved(m_home.path(), {u"saved.bin*"_s}, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    QVERIFY2(!saved.hasNext(), qPrintable(saved.hasNext() ? saved.next() : QString()));
    // The browser goes on reading.
    QCOMPARE(fetchRendered(m_rig.fetcher, m_rig.server.url(u"/static"_s), {u"Price"_s}).result, u"Price "_s);
}

void TestBrowserReading::hungPage()
{
    // Dialogs one after another are dismissed; a page whose scripts never give the thread back
    // cannot hand over its text and fails with that reason, within its timeout and the grace.
    const Outcome dialogs = fetchRendered(m_rig.fetcher, m_rig.server.url(u"/dialogs"_s), {u"Price"_s}, 2);
    QCOMPARE(dialogs.result, u"Price "_s);
    const Outcome busy = fetchRendered(m_rig.fetcher, m_rig.server.url(u"/busy"_s), {u"Price"_s}, 1);
    QCOMPARE(busy.result, FetchFailedResult());
    QCOMPARE(busy.failure, FetchFailure{FetchFailureKind::PageHung});
    QCOMPARE(fetchRendered(m_rig.fetcher, m_rig.server.url(u"/static"_s), {u"Price"_s}).result, u"Price "_s);
}

void TestBrowserReading::rendererCrash()
{
    BrowserRead *read = m_reader.read(m_rig.server.url(u"/restless"_s), 60000);
    connect(read, &BrowserRead::loaded, read, &BrowserRead::crashRenderer);
    QSignalSpy finished(read, &BrowserRead::finished);
    QVERIFY(finished.wait(AnswerWaitMs));
    QCOMPARE(finished.at(0).at(1).value<FetchFailure>(), FetchFailure{FetchFailureKind::RendererCrashed});
    QCOMPARE(FailureWords({FetchFailureKind::RendererCrashed}), u"网页在浏览器中崩溃"_s);
    QCOMPARE(fetchRendered(m_rig.fetcher, m_rig.server.url(u"/static"_s), {u"Price"_s}).result, u"Price "_s);
}

void TestBrowserReading::chromiumMissing()
{
    const QByteArray old = qgetenv("TERVANE_CHROMIUM");
    qputenv("TERVANE_CHROMIUM", "/nonexistent/chromium");
    BrowserPageReader reader;
    m_rig.fetcher.setBrowser(&reader);
    const Outcome rendered = fetchRendered(m_rig.fetcher, m_rig.server.url(u"/static"_s), {u"Price"_s});
    m_rig.fetcher.setBrowser(&m_reader);
    qputenv("TERVANE_CHROMIUM", old);
    QCOMPARE(rendered.result, FetchFailedResult());
    QCOMPARE(rendered.failure, FetchFailure{FetchFailureKind::ChromiumMissing});
    QVERIFY2(m_rig.log.text().contains(u"（未安装 chromium 浏览器，请用 apt install chromium 安装）"_s),
             qPrintable(m_rig.log.text()));
    QCOMPARE(FailureWordsEnglish(rendered.failure), u"chromium is not installed (apt install chromium)"_s);
}

void TestBrowserReading::browserGoneAfterStop()
{
    QCOMPARE(fetchRendered(m_rig.fetcher, m_rig.server.url(u"/static"_s), {u"Price"_s}).result, u"Price "_s);
    const pid_t group = m_reader.processGroup();
    const QString profile = m_reader.profileFolder();
    QVERIFY(group > 0);
    QVERIFY(ProcessGroupMembers(group).size() > 1); // the browser and its helpers
    QVERIFY(QFileInfo(profile).isDir());
    QCOMPARE(QFileInfo(profile).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::ExeOther), 0);

    QSignalSpy ended(&m_reader, &BrowserPageReader::browserEnded);
    m_reader.stop();
    QVERIFY(ended.wait(AnswerWaitMs));
    QCOMPARE(ProcessGroupMembers(group), QList<pid_t>());
    QVERIFY(!QFileInfo::exists(profile));
    QVERIFY(!m_reader.isBrowserRunning());
    // The next read starts a new browser.
    QCOMPARE(fetchRendered(m_rig.fetcher, m_rig.server.url(u"/static"_s), {u"Price"_s}).result, u"Price "_s);
    QVERIFY(m_reader.processGroup() != group);
}

// A program killed outright leaves its browser's profile: the next browser's start removes the
// profiles whose program is gone, and only those.
void TestBrowserReading::leftProfilesRemoved()
{
    QProcess gone;
    gone.start(u"/bin/true"_s);
    VERIFY_STARTED(gone);
    const qint64 gonePid = gone.processId();
    QVERIFY(gone.waitForFinished(60000));
    const auto leftProfile = [](qint64 owner) {
        QTemporaryDir folder(QDir::tempPath() + u"/tervane-browser-XXXXXX"_s);
        folder.setAutoRemove(false);
        QDir(folder.path()).mkpath(u"Default/Cache"_s);
        QFile pid(folder.path() + u"/tervane.pid"_s);
        if (!pid.open(QIODevice::WriteOnly) || pid.write(QByteArray::number(owner)) <= 0)
            return QString();
        return folder.path();
    };
    const QString dead = leftProfile(gonePid);
    const QString alive = leftProfile(qint64(getppid())); // the process that runs the tests
    QVERIFY(!dead.isEmpty());
    QVERIFY(!alive.isEmpty());

    m_reader.stop();
    QCOMPARE(fetchRendered(m_rig.fetcher, m_rig.server.url(u"/static"_s), {u"Price"_s}).result, u"Price "_s);
    const bool deadKept = QFileInfo::exists(dead);
    const bool aliveKept = QFileInfo::exists(alive);
    QDir(dead).removeRecursively();
    QDir(alive).removeRecursively();
    QVERIFY(!deadKept);
    QVERIFY(aliveKept);
}

void TestBrowserReading::monitoringReadsMarkedRows()
{
    // Two rows on the same script-built page under two addresses; the second is read through the
    // browser.
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString plain = m_rig.server.url(u"/inline"_s);
    const QString marked = m_rig.server.url(u"/inline#b"_s);
    writeBytes(folder.filePath(u"set.ini"_s),
               EncodeGb18030(u"s\r\nr\r\nf\r\np\r\nh\r\n600\r\n30\r\n1 是 停止 %1 Price 否 否 否\r\n2 是 停止 %2 Price 否 否 否\r\n"_s
                    .arg(plain, marked)));
    ProgramSession session(folder.path());
    session.setUp();
    QCOMPARE(session.setReadsInBrowser(marked, true), QString());
    QSignalSpy passes(session.monitor(), &MonitorControl::passFinished);
    session.monitor()->StartMonitoring();
    QVERIFY(session.monitor()->isRunning());
    QVERIFY(passes.wait(AnswerWaitMs));
    WatchList *list = session.watchList();
    QCOMPARE(list->colour(1), RowBlack);
    QCOMPARE(list->colour(2), RowRed);
    QVERIFY(session.log()->text().contains(u"发现关键词：Price \r\n网址："_s + marked));
    const pid_t group = session.browser()->processGroup();
    QVERIFY(group > 0);
    QSignalSpy ended(session.browser(), &BrowserPageReader::browserEnded);
    session.monitor()->StopMonitoring();
    QVERIFY(ended.wait(AnswerWaitMs));
    QCOMPARE(ProcessGroupMembers(group), QList<pid_t>());
}

void TestBrowserReading::noOrphansWhenProgramEnds_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::addColumn<bool>("profileRemoved"); // a killed program cannot (see leftProfilesRemoved)
    QTest::newRow("terminated") << int(SIGTERM) << true;
    QTest::newRow("killed") << int(SIGKILL) << false;
}

void TestBrowserReading::noOrphansWhenProgramEnds()
{
    QFETCH(int, signalNumber);
    QFETCH(bool, profileRemoved);
    QProcess program;
    program.start(QString::fromUtf8(TERVANE_BINARY),
                  {u"check"_s, u"--render"_s, u"--timeout"_s, u"600"_s, m_rig.server.url(u"/restless"_s), u"x"_s});
    VERIFY_STARTED(program);
    const pid_t pid = pid_t(program.processId());
    QList<pid_t> browsers;
    QTRY_VERIFY_WITH_TIMEOUT(!(browsers = browserChildrenOf(pid)).isEmpty(), 60000);
    const pid_t group = browsers.constFirst();
    const QString profile = profileOf(group);
    QVERIFY(!profile.isEmpty());
    // The page is open: the browser's helpers run too.
    QTRY_VERIFY_WITH_TIMEOUT(ProcessGroupMembers(group).size() > 1, 60000);

    QSignalSpy finished(&program, &QProcess::finished);
    ::kill(pid, signalNumber);
    QVERIFY(finished.wait(60000));
    QTRY_COMPARE_WITH_TIMEOUT(ProcessGroupMembers(group), QList<pid_t>(), 30000);
    if (profileRemoved)
        QVERIFY(!QFileInfo::exists(profile));
    else
        QDir(profile).removeRecursively();
}

QTEST_GUILESS_MAIN(TestBrowserReading)
#include "tst_browser_reading.moc"
