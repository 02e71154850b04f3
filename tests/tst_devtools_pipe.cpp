// The browser's pipe without a browser: this side writes what chromium would.
#include "engine/browser/devtools_pipe.h"

#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <cerrno>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// Two pipes as the browser's would be: `pipe` reads what `browserWrites` gets, and writes to
// `browserReads`.
struct PipePair
{
    int browserWrites = -1;
    int browserReads = -1;
    DevToolsPipe *pipe = nullptr;

    PipePair()
    {
        int fromBrowser[2];
        int toBrowser[2];
        if (pipe2(fromBrowser, O_CLOEXEC) != 0 || pipe2(toBrowser, O_CLOEXEC) != 0)
            return;
        browserWrites = fromBrowser[1];
        browserReads = toBrowser[0];
        pipe = new DevToolsPipe(fromBrowser[0], toBrowser[1]);
    }
    ~PipePair()
    {
        delete pipe;
        ::close(browserWrites);
        ::close(browserReads);
    }
};

// Writes all of `bytes` to `fd`, blocking (from a thread of its own while the pipe reads).
bool writeAll(int fd, const QByteArray &bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t written = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        done += written;
    }
    return true;
}

} // namespace

class TestDevToolsPipe : public QObject
{
    Q_OBJECT
private slots:
    void memoryGoesBackAfterALargeMessage();
    void aFloodLetsTimersRun();
};

void TestDevToolsPipe::memoryGoesBackAfterALargeMessage()
{
    PipePair pair;
    QVERIFY(pair.pipe);
    QSignalSpy received(pair.pipe, &DevToolsPipe::messageReceived);
    const QByteArray large = "{\"text\":\"" + QByteArray(8 * 1024 * 1024, 'x') + "\"}";
    bool written = false;
    std::thread writer([&] { written = writeAll(pair.browserWrites, large + '\0' + "{}" + '\0'); });
    QTRY_COMPARE_WITH_TIMEOUT(received.size(), 2, 60000);
    writer.join();
    QVERIFY(written);
    QCOMPARE(received.at(0).at(0).toByteArray().size(), large.size());
    QCOMPARE(pair.pipe->heldBytes(), 0);
}

void TestDevToolsPipe::aFloodLetsTimersRun()
{
    PipePair pair;
    QVERIFY(pair.pipe);
    // A full pipe of small events, all there before the first is read.
    const int size = fcntl(pair.browserWrites, F_SETPIPE_SZ, 1024 * 1024);
    QVERIFY2(size >= 1024 * 1024, qPrintable(qt_error_string(errno)));
    fcntl(pair.browserWrites, F_SETFL, O_NONBLOCK);
    const QByteArray event = R"({"method":"Network.dataReceived","params":{"requestId":"1","dataLength":1}})" + QByteArray(1, '\0');
    int events = 0;
    while (::write(pair.browserWrites, event.constData(), size_t(event.size())) == event.size())
        ++events;
    QVERIFY(events * event.size() > 3 * DevToolsPipe::MaxReadPerCall);

    int received = 0;
    int receivedWhenTimerRan = -1;
    connect(pair.pipe, &DevToolsPipe::messageReceived, this, [&] {
        if (++received == 1)
            QTimer::singleShot(0, this, [&] { receivedWhenTimerRan = received; });
    });
    QTRY_COMPARE_WITH_TIMEOUT(received, events, 60000);
    QVERIFY(receivedWhenTimerRan > 0);
    // The timer ran while most of the flood was still in the pipe.
    QVERIFY2(receivedWhenTimerRan < events * 3 / 4, qPrintable(u"%1 of %2"_s.arg(receivedWhenTimerRan).arg(events)));
}

QTEST_GUILESS_MAIN(TestDevToolsPipe)
#include "tst_devtools_pipe.moc"
