/*
 * Tests reading pages through a headless chromium, both through the shared fetcher and through
 * readers made on the spot. A FetchRig serves fixed pages from a local HTTP server, and its
 * fetcher is pointed at one BrowserPageReader for the whole run, so most slots read through the
 * same browser and several check that its process group outlives a bad page. The helpers start a
 * fetch or read, wait on its finished signal with a spy and abort it when no answer comes. Other
 * slots start the built program with a chosen environment or signal, then look under /proc for the
 * browser's children, its process group and its profile folder.
 */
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
#include <QPointer>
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

// Takes the response by value and appends one more header pair to it, so a route can get a built
// response plus an extra header without changing the original; the download route uses it to make
// its body an attachment.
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

// Asks for a browser read with the failure written, and copies the result, failure and contexts
// inside the finished handler, which runs during the spy's wait. If nothing comes within
// AnswerWaitMs the fetch is aborted and the result becomes "<no answer>", which matches no
// expected value, so the test fails on its comparison instead of hanging.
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

// Reads `url` through `reader` and waits for its text and failure.
struct ReadOutcome
{
    // Kept when no answer comes in time, so a timed-out read shows up as this text in the caller's
    // comparison.
    QString text = u"<no answer>"_s;
    FetchFailure failure;
};

// The QPointer lets abort be skipped when the read object is already gone at the timeout. On an
// answer, the first emission's two arguments are taken as the text and the FetchFailure.
ReadOutcome readPage(BrowserPageReader &reader, const QString &url, const QString &selector = {}, int waitMs = 60000)
{
    QPointer<BrowserRead> read = reader.read(url, waitMs, selector);
    QSignalSpy finished(read.data(), &RenderedRead::finished);
    ReadOutcome outcome;
    if (!finished.wait(AnswerWaitMs)) {
        if (read)
            read->abort();
        return outcome;
    }
    outcome.text = finished.at(0).at(0).toString();
    outcome.failure = finished.at(0).at(1).value<FetchFailure>();
    return outcome;
}

// The processes of this program's children whose command line names chromium's pipe.
QList<pid_t> browserChildrenOf(pid_t parent)
{
    // Walks every /proc entry; an entry whose stat or cmdline cannot be opened, such as a process
    // that ended meanwhile, is skipped.
    QList<pid_t> found;
    const QStringList entries = QDir(u"/proc"_s).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        QFile stat(u"/proc/"_s + entry + u"/stat"_s);
        QFile cmdline(u"/proc/"_s + entry + u"/cmdline"_s);
        if (!stat.open(QIODevice::ReadOnly) || !cmdline.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = stat.readAll();
        // The command name in stat sits in parentheses and may hold spaces, so the split starts
        // two characters after the last ')'. For "123 (a b) S 45 ..." the fields become S, 45,
        // ..., and field 1 is the parent pid, 45.
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        // Only direct children of parent count, and among them only the one started with a
        // debugging pipe, which is the browser and not its helpers.
        if (fields.size() > 1 && fields.at(1).toInt() == parent && cmdline.readAll().contains("--remote-debugging-pipe"))
            found.append(pid_t(entry.toInt()));
    }
    return found;
}

// Arguments in /proc cmdline are NUL-separated; the value after "--user-data-dir=", which is 16
// characters long, is the profile folder. Returns empty if the process is gone or has no such
// argument.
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

// All slots share one rig, one reader and one fake home, so a slot that stops, replaces or swaps
// m_reader's browser must leave it able to read again for the slots after it.
class TestBrowserReading : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();

    void scriptMadeText_data();
    void scriptMadeText();
    void requestShape();
    void normalAgentFromTheFirstRead();
    void contexts();
    void lightReads();
    void answeredAtTimeout();
    void runawayPage();
    void pageCannotDecideTheText_data();
    void pageCannotDecideTheText();
    void regions_data();
    void regions();
    void hungPage();
    void hungryPageEnds();
    void hungBrowserIsReplaced();
    void rendererCrash();
    void wrongChromiumVariable();
    void trustsSslCertFile_data();
    void trustsSslCertFile();
    void browserGoneAfterStop();
    void deadBrowserPipeIsNoCrash();
    void leftProfilesRemoved();
    void monitoringReadsMarkedRows();
    void noOrphansWhenProgramEnds_data();
    void noOrphansWhenProgramEnds();

private:
    // The paths of every request the server has had, without their queries.
    QStringList requestedPaths() const;

    // Local server, fetcher and log; the fetcher reads through m_reader except while
    // wrongChromiumVariable swaps in its own reader.
    FetchRig m_rig;
    // The browser most slots read through; a read starts it when none is running, as
    // browserGoneAfterStop shows after a stop.
    BrowserPageReader m_reader;
    // Stands in as HOME for the whole run, so runawayPage can search it for anything the browser
    // saved.
    QTemporaryDir m_home;
    // HOME as it was before the run, put back by cleanupTestCase.
    QByteArray m_oldHome;
};

// Checks that chromium and the server are there, then moves HOME before any browser starts so that
// anything it saves lands in m_home. The routes set here are shared: /static holds its text in the
// HTML, while /inline, /fetched and /timer make theirs only by script.
void TestBrowserReading::initTestCase()
{
    QVERIFY2(ChromiumInstalled(), "chromium is needed: apt install chromium");
    QVERIFY(m_rig.listening);
    QVERIFY(m_home.isValid());
    // Whatever the browser might save (downloads above all) would land here.
    m_oldHome = qgetenv("HOME");
    qputenv("HOME", QFile::encodeName(m_home.path()));
    // Every fetch asked for with Reading::Browser then goes to the shared reader.
    m_rig.fetcher.setBrowser(&m_reader);

    TestHttpServer &s = m_rig.server;
    s.route("/static", TestResponse::html("<p>Price 42</p>"));
    s.route("/inline", TestResponse::html(
        "<p>shell</p><script>document.body.insertAdjacentHTML('beforeend', '<p>Price ' + (6 * 7) + '</p>')</script>"));
    s.route("/data.json", TestResponse::json(R"({"price": "Price 42"})"));
    s.route("/fetched", TestResponse::html(
        "<p>shell</p><div id=out></div><script>fetch('/data.json').then(r => r.json())"
        ".then(d => { document.getElementById('out').textContent = d.price; })</script>"));
    // The text appears 800 ms after the script runs, so a read that answered at the first paint
    // would miss it.
    s.route("/timer", TestResponse::html(
        "<p>shell</p><script>setTimeout(() => document.body.insertAdjacentHTML('beforeend', '<p>Price 42</p>'), 800)</script>"));
    TestResponse silent;
    silent.silent = true;
    // A silent route never answers, so a request to /never stays open.
    s.route("/never", silent);
    // Early is in the HTML, Later is added by a 100 ms timer, and the fetch of /never keeps the
    // network busy for the whole read.
    s.route("/restless", TestResponse::html(
        "<p>Early</p><script>fetch('/never'); setTimeout(() => document.body.insertAdjacentHTML('beforeend', "
        "'<p>Later</p>'), 100)</script>"));
    s.route("/download.bin", withHeader(TestResponse::html("Downloaded", "application/octet-stream"),
                                        "Content-Disposition", "attachment; filename=\"saved.bin\""));
    s.route("/popup", TestResponse::html("<p>Popup</p>"));
    // Twenty alerts, then a confirm, a prompt and an alert every 20 ms; each dialog blocks the
    // page until it is dismissed.
    s.route("/dialogs", TestResponse::html(
        "<p>Price 42</p><script>for (let i = 0; i < 20; ++i) alert(i); confirm('?'); prompt('?');"
        "setInterval(() => alert('again'), 20)</script>"));
    // The endless loop starts in a later task, so the text is already in the page but the page's
    // thread never comes back.
    s.route("/busy", TestResponse::html("<p>Price 42</p><script>setTimeout(() => { for (;;) {} }, 0)</script>"));
}

// section keeps what comes before the first '?', so "/static?r=12" gives "/static".
QStringList TestBrowserReading::requestedPaths() const
{
    QStringList paths;
    for (const TestRequest &request : m_rig.server.requests())
        paths.append(QString::fromLatin1(request.target).section(u'?', 0, 0));
    return paths;
}

void TestBrowserReading::cleanupTestCase()
{
    qputenv("HOME", m_oldHome);
}

// A result lists the keywords found, each followed by a space. A plain read of the HTML finds
// "Price 42" only on /static; the other pages make it by script, so their plain read gives an
// empty string.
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
    // The script pages also hold a "shell" paragraph in their HTML, so their rendered result adds
    // it after Price 42. /timer, for example, gives "Price 42 shell ", and "absent" never appears.
    const QString shell = path == u"/static"_s ? QString() : u"shell "_s;
    // The plain fetch comes first, to show what reading without a browser finds on the same page.
    QCOMPARE(fetch(m_rig.fetcher, url, {u"Price 42"_s}), direct);
    const Outcome rendered = fetchRendered(m_rig.fetcher, url, keywords);
    QCOMPARE(rendered.result, u"Price 42 "_s + shell);
    QCOMPARE(rendered.failure, FetchFailure());
}

// Looks only at requests made after this read; the first is the page itself, whose target must
// carry an r query of one to four digits along with both no-cache headers, and whose user agent
// must not name Headless.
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

// The page writes navigator.userAgent, navigator.webdriver and the brand names into its own text,
// so the read's result shows what scripts see, while the request headers show what the server
// sees. A reader of its own makes this its browser's very first read.
void TestBrowserReading::normalAgentFromTheFirstRead()
{
    m_rig.server.route("/agent", TestResponse::html(
        "<p id=a></p><script>document.getElementById('a').textContent = 'Agent ' + navigator.userAgent"
        " + ' Driven ' + navigator.webdriver + ' Brands ' + navigator.userAgentData.brands.map(b => b.brand).join()</script>"));
    // A browser of its own: this is its first read.
    BrowserPageReader reader;
    const qsizetype before = m_rig.server.requests().size();
    const ReadOutcome read = readPage(reader, m_rig.server.url(u"/agent"_s));
    QCOMPARE(read.failure, FetchFailure());
    // The text begins "Agent " followed by the agent string, then " Driven " with the webdriver
    // flag and " Brands " with the brand list.
    QVERIFY2(read.text.startsWith(u"Agent Mozilla/5.0"_s), qPrintable(read.text));
    QVERIFY2(!read.text.contains(u"Headless"_s), qPrintable(read.text));
    QVERIFY2(read.text.contains(u" Chrome/"_s), qPrintable(read.text));
    QVERIFY2(read.text.contains(u"Driven false"_s), qPrintable(read.text));
    QVERIFY2(read.text.contains(u"Chromium"_s), qPrintable(read.text));
    const QList<TestRequest> requests = m_rig.server.requests().mid(before);
    QVERIFY(!requests.isEmpty());
    // Every request from this read is checked, not only the page's, so sub-requests carry the same
    // agent and client hints.
    for (const TestRequest &request : requests) {
        QVERIFY2(request.headers.value("user-agent").contains("Chrome/"), request.headers.value("user-agent").constData());
        QVERIFY2(!request.headers.value("user-agent").contains("Headless"), request.headers.value("user-agent").constData());
        QVERIFY2(!request.headers.value("sec-ch-ua").contains("Headless"), request.headers.value("sec-ch-ua").constData());
    }
}

// Routes every kind of sub-resource the page refers to: a font, an image, video, audio and the
// style sheet's background. Afterwards only the page and its style sheet may be among the new
// requests.
void TestBrowserReading::lightReads()
{
    TestHttpServer &s = m_rig.server;
    s.route("/light", TestResponse::html(
        "<link rel=stylesheet href=/light.css><style>@font-face { font-family: F; src: url(/font.woff2) }"
        " p { font-family: F }</style><p>Shown</p><p class=hidden>Hidden</p><img src=/picture.png>"
        "<video src=/clip.webm autoplay muted></video><audio src=/sound.ogg autoplay></audio>"));
    s.route("/light.css", TestResponse::html(".hidden { display: none } body { background: url(/back.png) }", "text/css"));
    for (const char *path : {"/font.woff2", "/picture.png", "/clip.webm", "/sound.ogg", "/back.png"})
        s.route(path, TestResponse::html("x", "application/octet-stream"));
    const qsizetype before = s.requests().size();
    const Outcome rendered = fetchRendered(m_rig.fetcher, s.url(u"/light"_s), {u"Shown"_s, u"Hidden"_s});
    // The style sheet was fetched and decides what shows.
    QCOMPARE(rendered.result, u"Shown "_s);
    QStringList fetched;
    for (const TestRequest &request : s.requests().mid(before))
        fetched.append(QString::fromLatin1(request.target).section(u'?', 0, 0));
    // Sorted so the comparison does not depend on the order in which the browser asked.
    fetched.sort();
    QVERIFY2(fetched == (QStringList{u"/light"_s, u"/light.css"_s}), qPrintable(fetched.join(u' ')));
}

// The keyword 42 exists only in the paragraph that the script adds, and its context is that
// paragraph's whole text, "Price 42".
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
    // Both words must come back: Early from the HTML and Later from the timer that fired before
    // the 5 s timeout answered.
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
    // The page opens a popup, clicks a download link, and after 50 ms sets location to the local
    // file.
    m_rig.server.route("/runaway", TestResponse::html(
        "<p>PageWord</p><a id=d href=/download.bin download>get</a><script>"
        "window.open('/popup', '_blank'); document.getElementById('d').click();"
        "setTimeout(() => { location.href = '" + fileUrl.toUtf8() + "'; }, 50)</script>"));

    const Outcome rendered = fetchRendered(m_rig.fetcher, m_rig.server.url(u"/runaway"_s),
                                           {u"PageWord"_s, u"SecretWord"_s, u"Popup"_s, u"Downloaded"_s});
    // Only the page's own word comes back: no text from the popup, the download or the local file.
    // The download request may reach the server after this answer, so the check below polls for it
    // for up to 30 s.
    QCOMPARE(rendered.result, u"PageWord "_s);
    // The page did try to download: the file was asked for, and refused.
    QTRY_VERIFY_WITH_TIMEOUT(requestedPaths().contains(u"/download.bin"_s), 30000);
    // Nothing was saved anywhere under the browser's home.
    QDirIterator saved(m_home.path(), {u"saved.bin*"_s}, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    // If a file is found, its path becomes the failure message.
    QVERIFY2(!saved.hasNext(), qPrintable(saved.hasNext() ? saved.next() : QString()));
    // The browser goes on reading.
    QCOMPARE(fetchRendered(m_rig.fetcher, m_rig.server.url(u"/static"_s), {u"Price"_s}).result, u"Price "_s);
}

// Each script tries to change what the page hands over: by redefining innerText, by replacing the
// global String, or by making slice return more than 100 MB of text.
void TestBrowserReading::pageCannotDecideTheText_data()
{
    QTest::addColumn<QByteArray>("script");
    QTest::newRow("innerText redefined") << QByteArray(
        "Object.defineProperty(HTMLElement.prototype, 'innerText', { get() { return 'Decoy'; } });");
    QTest::newRow("String replaced") << QByteArray("window.String = function () { return 'Decoy'; };");
    QTest::newRow("an answer past the cap") << QByteArray(
        "String.prototype.slice = function () { return 'Decoy' + 'x'.repeat(100 * 1024 * 1024); };");
}

// Reads /static first so that the shared browser is running and its group is known before the
// decoy page loads. Afterwards the group must be the same, so the page has neither changed the
// text nor forced a new browser.
void TestBrowserReading::pageCannotDecideTheText()
{
    QFETCH(QByteArray, script);
    m_rig.server.route("/decoy", TestResponse::html("<p>RealWord</p><script>" + script + "</script>"));
    QCOMPARE(fetchRendered(m_rig.fetcher, m_rig.server.url(u"/static"_s), {u"Price"_s}).result, u"Price "_s);
    const pid_t group = m_reader.processGroup();
    const Outcome rendered = fetchRendered(m_rig.fetcher, m_rig.server.url(u"/decoy"_s), {u"RealWord"_s, u"Decoy"_s});
    QCOMPARE(rendered.failure, FetchFailure());
    QCOMPARE(rendered.result, u"RealWord "_s);
    // The browser that every other row reads through is still the same.
    QCOMPARE(m_reader.processGroup(), group);
}

// The page holds an outer .x div with a .x span inside it, a plain p, a p.x and a script-made
// #made div. Matches are joined by newlines in document order, and a match inside an earlier match
// is not repeated. So .x matches the div, the span and the p.x, but Inner is already part of
// "Outer Inner", which gives "Outer Inner\nThird". A list of selectors still follows the document,
// so "#made, p.x" gives Third before Made.
void TestBrowserReading::regions_data()
{
    QTest::addColumn<QString>("selector");
    QTest::addColumn<QString>("text");
    QTest::addColumn<FetchFailure>("failure");
    const FetchFailure none;
    QTest::newRow("made by a script") << u"#made"_s << u"Made"_s << none;
    QTest::newRow("nested matches once, in order") << u".x"_s << u"Outer Inner\nThird"_s << none;
    QTest::newRow("every match") << u"p"_s << u"Between\nThird"_s << none;
    QTest::newRow("a list of selectors") << u"#made, p.x"_s << u"Third\nMade"_s << none;
    // A selector that matches nothing, or cannot be parsed, gives a failure with empty text rather
    // than an empty success.
    QTest::newRow("no match") << u"#missing"_s << QString() << FetchFailure{FetchFailureKind::RegionNotFound};
    QTest::newRow("cannot be parsed") << u"div["_s << QString() << FetchFailure{FetchFailureKind::BadSelector};
}

void TestBrowserReading::regions()
{
    QFETCH(QString, selector);
    QFETCH(QString, text);
    QFETCH(FetchFailure, failure);
    m_rig.server.route("/regions", TestResponse::html(
        "<div class=x>Outer <span class=x>Inner</span></div><p>Between</p><p class=x>Third</p>"
        "<script>document.body.insertAdjacentHTML('beforeend', '<div id=made>Made</div>')</script>"));
    const ReadOutcome read = readPage(m_reader, m_rig.server.url(u"/regions"_s), selector);
    QCOMPARE(read.failure, failure);
    QCOMPARE(read.text, text);
    // The wording of both region failures is checked in both languages.
    QCOMPARE(FailureWords({FetchFailureKind::RegionNotFound}), u"区域未找到"_s);
    QCOMPARE(FailureWordsEnglish({FetchFailureKind::RegionNotFound}), u"region not found"_s);
    QCOMPARE(FailureWords({FetchFailureKind::BadSelector}), u"区域选择器无效"_s);
    QCOMPARE(FailureWordsEnglish({FetchFailureKind::BadSelector}), u"invalid selector"_s);
}

void TestBrowserReading::hungPage()
{
    // Dialogs one after another are dismissed; a page whose scripts never give the thread back
    // cannot hand over its text and fails with that reason, within its timeout and the grace.
    const Outcome dialogs = fetchRendered(m_rig.fetcher, m_rig.server.url(u"/dialogs"_s), {u"Price"_s}, 20);
    QVERIFY2(dialogs.result == u"Price "_s, qPrintable(FailureWordsEnglish(dialogs.failure)));
    const Outcome busy = fetchRendered(m_rig.fetcher, m_rig.server.url(u"/busy"_s), {u"Price"_s}, 5);
    // A failed fetch gives FetchFailedResult as its text, and the reason travels separately in the
    // failure.
    QCOMPARE(busy.result, FetchFailedResult());
    QCOMPARE(busy.failure, FetchFailure{FetchFailureKind::PageHung});
    // The shared browser must still read after the hung page.
    QCOMPARE(fetchRendered(m_rig.fetcher, m_rig.server.url(u"/static"_s), {u"Price"_s}).result, u"Price "_s);
}

void TestBrowserReading::hungryPageEnds()
{
    // The network never quiet: only the memory can end this read before its wait.
    m_rig.server.route("/hungry", TestResponse::html(
        "<p>Hungry</p><script>fetch('/never'); const kept = [];"
        "setInterval(() => { for (let i = 0; i < 4; ++i) kept.push(new Uint8Array(16 << 20).fill(1)); }, 100)</script>"));
    BrowserPageReader reader;
    // 700 MB in bytes; the failure reports it as 700, in units of 1024 * 1024. Every 100 ms the
    // page keeps four arrays of 16 << 20 bytes, about 64 MB, so it passes 700 MB after about
    // eleven ticks, roughly 1.1 s.
    constexpr qint64 limit = 700LL * 1024 * 1024;
    reader.setLimits(limit, BrowserPageReader::AnswerLimitMs);
    QCOMPARE(readPage(reader, m_rig.server.url(u"/static"_s)).text, u"Price 42"_s);
    const pid_t group = reader.processGroup();
    // A 100 s wait, so that nothing but the memory limit can end this read early.
    const ReadOutcome hungry = readPage(reader, m_rig.server.url(u"/hungry"_s), {}, 100000);
    QVERIFY2(hungry.failure == (FetchFailure{FetchFailureKind::PageTooHungry, 700}),
             qPrintable(FailureWordsEnglish(hungry.failure) + u' ' + hungry.text.left(100)));
    QCOMPARE(FailureWordsEnglish(hungry.failure), u"the page took more than 700 MB of memory in the browser; ended"_s);
    // The browser stays, and reads on.
    QCOMPARE(reader.processGroup(), group);
    QCOMPARE(readPage(reader, m_rig.server.url(u"/static"_s)).text, u"Price 42"_s);
}

void TestBrowserReading::hungBrowserIsReplaced()
{
    BrowserPageReader reader;
    // The default memory limit, with a 5000 ms answer limit, so a browser that stops answering is
    // given up on after 5 s.
    reader.setLimits(BrowserPageReader::MemoryLimitBytes, 5000);
    QCOMPARE(readPage(reader, m_rig.server.url(u"/static"_s)).text, u"Price 42"_s);
    const pid_t group = reader.processGroup();
    QVERIFY(group > 0);
    // The page's wait is long; the browser stops answering once the page has loaded.
    QPointer<BrowserRead> read = reader.read(m_rig.server.url(u"/restless"_s), 100000);
    // A positive pid signals only the process with that id, the browser that leads the group. It
    // is stopped once the page has loaded, while /restless keeps the read open.
    connect(read.data(), &BrowserRead::loaded, this, [group] { ::kill(group, SIGSTOP); });
    QSignalSpy finished(read.data(), &RenderedRead::finished);
    QVERIFY(finished.wait(AnswerWaitMs));
    QCOMPARE(finished.at(0).at(1).value<FetchFailure>(), FetchFailure{FetchFailureKind::BrowserHung});
    // The hung browser goes whole; the next read starts another.
    QTRY_COMPARE_WITH_TIMEOUT(ProcessGroupMembers(group), QList<pid_t>(), 30000);
    QCOMPARE(readPage(reader, m_rig.server.url(u"/static"_s)).text, u"Price 42"_s);
    // A different group shows that a new browser was started rather than the stopped one resumed.
    QVERIFY(reader.processGroup() != group);
}

void TestBrowserReading::rendererCrash()
{
    // /restless keeps the read from ending by itself, short of its 60 s wait, so crashRenderer,
    // run as soon as the page loads, is what ends it.
    BrowserRead *read = m_reader.read(m_rig.server.url(u"/restless"_s), 60000);
    connect(read, &BrowserRead::loaded, read, &BrowserRead::crashRenderer);
    QSignalSpy finished(read, &BrowserRead::finished);
    QVERIFY(finished.wait(AnswerWaitMs));
    QCOMPARE(finished.at(0).at(1).value<FetchFailure>(), FetchFailure{FetchFailureKind::RendererCrashed});
    QCOMPARE(FailureWords({FetchFailureKind::RendererCrashed}), u"网页在浏览器中崩溃"_s);
    // After the crash, the shared browser must read normally again.
    QCOMPARE(fetchRendered(m_rig.fetcher, m_rig.server.url(u"/static"_s), {u"Price"_s}).result, u"Price "_s);
}

void TestBrowserReading::wrongChromiumVariable()
{
    // The old value is kept so it can be restored, and an empty value is put back if the variable
    // was not set before.
    const QByteArray old = qgetenv("TERVANE_CHROMIUM");
    qputenv("TERVANE_CHROMIUM", "/nonexistent/chromium");
    // Reads through a new reader that points at a path that does not exist.
    BrowserPageReader reader;
    m_rig.fetcher.setBrowser(&reader);
    const Outcome rendered = fetchRendered(m_rig.fetcher, m_rig.server.url(u"/static"_s), {u"Price"_s});
    // The shared reader and the variable are put back before any check, because a failing QCOMPARE
    // returns from the slot and would otherwise leave both changed for the later slots.
    m_rig.fetcher.setBrowser(&m_reader);
    qputenv("TERVANE_CHROMIUM", old);
    QCOMPARE(rendered.result, FetchFailedResult());
    QCOMPARE(rendered.failure, FetchFailure{FetchFailureKind::ChromiumVariableWrong});
    // The log must carry the Chinese wording of the same failure.
    QVERIFY2(m_rig.log.text().contains(u"（环境变量 TERVANE_CHROMIUM 所指的 chromium 浏览器不存在或不能运行）"_s),
             qPrintable(m_rig.log.text()));
    QCOMPARE(FailureWordsEnglish(rendered.failure), u"TERVANE_CHROMIUM names no chromium that can be run"_s);
    // Without the variable, a browser that is not there is one not installed.
    QCOMPARE(FailureWordsEnglish({FetchFailureKind::ChromiumMissing}), u"chromium is not installed (apt install chromium)"_s);
}

void TestBrowserReading::deadBrowserPipeIsNoCrash()
{
    // A "browser" that stops reading its pipe and then sends an event that this side answers
    // (a window to close): that write meets a pipe without a reader.
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString fake = folder.filePath(u"chromium"_s);
    // The fake closes fd 3, the pipe it would read commands from. It then writes one NUL-ended
    // target event to fd 4, the pipe the program reads, and sleeps. The program's answer to that
    // event is written into a pipe that no one reads.
    writeBytes(fake, "#!/bin/sh\nexec 3<&-\n"
                     "printf '{\"method\":\"Target.targetCreated\",\"params\":{\"targetInfo\":"
                     "{\"type\":\"page\",\"openerId\":\"o\",\"targetId\":\"t\"}}}\\000' >&4\n"
                     "exec sleep 60\n");
    // Owner read, write and execute, so that the program can run the script as its browser.
    QVERIFY(QFile::setPermissions(fake, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"TERVANE_CHROMIUM"_s, fake);
    program.setProcessEnvironment(environment);
    program.start(QString::fromUtf8(TERVANE_BINARY),
                  {u"check"_s, u"--render"_s, u"--timeout"_s, u"60"_s, m_rig.server.url(u"/static"_s), u"Price"_s});
    VERIFY_STARTED(program);
    QSignalSpy finished(&program, &QProcess::finished);
    QVERIFY(finished.wait(AnswerWaitMs));
    // A normal exit with status 2 and the browser-start error shows the write to the closed pipe
    // did not end the program by a signal.
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 2);
    const QString errors = QString::fromUtf8(program.readAllStandardError());
    QVERIFY2(errors.contains(u"the chromium browser could not start or quit unexpectedly"_s), qPrintable(errors));
}

// Whether SSL_CERT_FILE names the freshly made certificate or is unset.
void TestBrowserReading::trustsSslCertFile_data()
{
    QTest::addColumn<bool>("named");
    QTest::newRow("SSL_CERT_FILE names the certificate") << true;
    QTest::newRow("nothing names it") << false;
}

// Serves the page over TLS with a certificate made just for this run. The rendered check must
// trust it only when SSL_CERT_FILE names its file, giving status 0 and Price on stdout; otherwise
// it gives status 2 and an untrusted-certificate error.
void TestBrowserReading::trustsSslCertFile()
{
    QFETCH(bool, named);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const TestCertificate certificate = MakeTestCertificate(folder.path(), u"page"_s);
    QVERIFY(!certificate.certificate.isNull());
    TestHttpServer server;
    QVERIFY(server.listenTls(certificate.certificate, certificate.key));
    server.route("/p", TestResponse::html("<p>Price 42</p>"));
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Removed first so that a value from the surrounding environment cannot decide the row that
    // names nothing.
    environment.remove(u"SSL_CERT_FILE"_s);
    if (named)
        environment.insert(u"SSL_CERT_FILE"_s, certificate.certificateFile);
    program.setProcessEnvironment(environment);
    program.start(QString::fromUtf8(TERVANE_BINARY),
                  {u"check"_s, u"--render"_s, u"--timeout"_s, u"60"_s, server.url(u"/p"_s), u"Price"_s});
    VERIFY_STARTED(program);
    QSignalSpy finished(&program, &QProcess::finished);
    QVERIFY(finished.wait(AnswerWaitMs));
    const QString errors = QString::fromUtf8(program.readAllStandardError());
    if (named) {
        QCOMPARE(program.exitCode(), 0);
        QVERIFY2(program.readAllStandardOutput().contains("Price"), qPrintable(errors));
    } else {
        QCOMPARE(program.exitCode(), 2);
        QVERIFY2(errors.contains(u"certificate not trusted"_s), qPrintable(errors));
    }
}

// After one read the browser runs with its helpers in one group, and its profile is a folder that
// only its owner can read. stop must end every process of that group and delete the profile, and
// the next read must start a new browser.
void TestBrowserReading::browserGoneAfterStop()
{
    QCOMPARE(fetchRendered(m_rig.fetcher, m_rig.server.url(u"/static"_s), {u"Price"_s}).result, u"Price "_s);
    const pid_t group = m_reader.processGroup();
    const QString profile = m_reader.profileFolder();
    QVERIFY(group > 0);
    QVERIFY(ProcessGroupMembers(group).size() > 1); // the browser and its helpers
    QVERIFY(QFileInfo(profile).isDir());
    // The mask must be zero: neither group nor others may read the profile, and others may not
    // enter it.
    QCOMPARE(QFileInfo(profile).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::ExeOther), 0);

    QSignalSpy ended(&m_reader, &BrowserPageReader::browserEnded);
    m_reader.stop();
    // The checks below follow browserEnded, so they see the state after the browser has ended.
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
    // /bin/true exits at once, so gonePid names a process that has ended.
    QProcess gone;
    gone.start(u"/bin/true"_s);
    VERIFY_STARTED(gone);
    const qint64 gonePid = gone.processId();
    QVERIFY(gone.waitForFinished(60000));
    // Makes a folder named like a browser profile, with a Default/Cache subfolder and a pid file
    // holding the owner's pid. Auto-removal is off so the folder outlives the QTemporaryDir.
    // Returns empty if the pid file cannot be written.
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

    // Stopping the shared browser makes the next read start one, and it is at that start that left
    // profiles are swept.
    m_reader.stop();
    QCOMPARE(fetchRendered(m_rig.fetcher, m_rig.server.url(u"/static"_s), {u"Price"_s}).result, u"Price "_s);
    // Whether each folder exists is recorded before both are removed, so the folders are cleaned
    // up even when a check after this fails.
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
    // The settings file is GB18030 with CRLF line ends. Its last two lines are rows 1 and 2,
    // holding the plain and the marked address, each with the keyword Price.
    writeBytes(folder.filePath(u"set.ini"_s),
               EncodeGb18030(u"s\r\nr\r\nf\r\np\r\nh\r\n600\r\n30\r\n1 是 停止 %1 Price 否 否 否\r\n2 是 停止 %2 Price 否 否 否\r\n"_s
                    .arg(plain, marked)));
    ProgramSession session(folder.path());
    session.setUp();
    // An empty string back means the marked row was set to read through the browser.
    QCOMPARE(session.setReadsInBrowser(marked, true), QString());
    QSignalSpy passes(session.monitor(), &MonitorControl::passFinished);
    session.monitor()->StartMonitoring();
    QVERIFY(session.monitor()->isRunning());
    QVERIFY(passes.wait(AnswerWaitMs));
    WatchList *list = session.watchList();
    // Only the browser read finds Price: row 1 reads the HTML without running the script and stays
    // black, while row 2 turns red.
    QCOMPARE(list->colour(1), RowBlack);
    QCOMPARE(list->colour(2), RowRed);
    QVERIFY(session.log()->text().contains(u"发现关键词：Price \r\n网址："_s + marked));
    const pid_t group = session.browser()->processGroup();
    QVERIFY(group > 0);
    QSignalSpy ended(session.browser(), &BrowserPageReader::browserEnded);
    // Stopping the monitoring must also end the session's browser and every process in its group.
    session.monitor()->StopMonitoring();
    QVERIFY(ended.wait(AnswerWaitMs));
    QCOMPARE(ProcessGroupMembers(group), QList<pid_t>());
}

// SIGTERM lets the program clean up before it ends; SIGKILL does not.
void TestBrowserReading::noOrphansWhenProgramEnds_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::addColumn<bool>("profileRemoved"); // a killed program cannot (see leftProfilesRemoved)
    QTest::newRow("terminated") << int(SIGTERM) << true;
    QTest::newRow("killed") << int(SIGKILL) << false;
}

// Starts a rendered check of /restless with a 600 s timeout, so the program is still reading when
// it gets the signal. Its browser child is found by the pipe flag, and that child's pid is used as
// the group id. After either signal every process in the group must end, but only a terminated
// program removes its profile; after a kill the test removes it.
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
    // Polls because the browser is started some time after the program. The assignment inside the
    // condition keeps the last list found.
    QTRY_VERIFY_WITH_TIMEOUT(!(browsers = browserChildrenOf(pid)).isEmpty(), 60000);
    const pid_t group = browsers.constFirst();
    const QString profile = profileOf(group);
    QVERIFY(!profile.isEmpty());
    // The page is open: the browser's helpers run too.
    QTRY_VERIFY_WITH_TIMEOUT(ProcessGroupMembers(group).size() > 1, 60000);

    QSignalSpy finished(&program, &QProcess::finished);
    ::kill(pid, signalNumber);
    // The signal is sent straight to the program's pid, and the wait covers its ending.
    QVERIFY(finished.wait(60000));
    QTRY_COMPARE_WITH_TIMEOUT(ProcessGroupMembers(group), QList<pid_t>(), 30000);
    // A killed program leaves its profile, so the test removes it here.
    if (profileRemoved)
        QVERIFY(!QFileInfo::exists(profile));
    else
        QDir(profile).removeRecursively();
}

QTEST_GUILESS_MAIN(TestBrowserReading)
#include "tst_browser_reading.moc"
