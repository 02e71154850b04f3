// Pages read through the browser beside pages read as HTML: per page, the wall time from the
// request to the result and the CPU time it took (this program's, and the browser's processes'
// for the browser path), the browser's peak memory (all its processes), its first start, and the
// time from Stop until none of its processes is left.
//
//   render_bench BASE_URL [--runs N]
//
// BASE_URL serves static.html, inline.html, fetched.html (with data.json) and timer.html; run by
// bench/render.sh, which makes the pages and starts the server.
#include "engine/browser/browser_page_reader.h"
#include "engine/page_fetcher.h"
#include "engine/browser/process_group.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QNetworkAccessManager>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>

#include <sys/resource.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// The figures before the reads left out images, media and fonts and the browser its address bar's
// pop-up (this machine, same pages): printed beside today's.
constexpr const char *BeforeFirstRead = "2.27 s";
constexpr const char *BeforePeak = "442 MB";
const char *beforeRead(const QString &page)
{
    return page == u"timer"_s ? "1.67" : "0.81-0.88";
}

double cpuSeconds(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Samples the browser's memory every 20 ms on a thread of its own, and keeps account of the CPU
// that takes (reading every process's memory map is not cheap), so that it is left out of the
// program's own figure.
class MemorySampler
{
public:
    MemorySampler()
        : m_thread([this] {
            while (!m_stop.load()) {
                const pid_t group = m_group.load();
                if (group > 0)
                    m_peak.store(std::max(m_peak.load(), ProcessGroupResidentBytes(group)));
                m_cpu.store(::cpuSeconds(RUSAGE_THREAD));
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        })
    {
    }
    ~MemorySampler()
    {
        m_stop.store(true);
        m_thread.join();
    }
    void watch(pid_t group) { m_group.store(group); }
    qint64 peakBytes() const { return m_peak.load(); }
    double cpuSeconds() const { return m_cpu.load(); }

private:
    std::atomic<bool> m_stop{false};
    std::atomic<pid_t> m_group{0};
    std::atomic<qint64> m_peak{0};
    std::atomic<double> m_cpu{0};
    std::thread m_thread;
};

// This program's CPU seconds, less its memory sampler's.
double ownCpuSeconds(const MemorySampler &sampler)
{
    return cpuSeconds(RUSAGE_SELF) - sampler.cpuSeconds();
}

// CPU seconds of the group's live processes, with what they have reaped of their children.
double groupCpuSeconds(pid_t group)
{
    const double tick = double(sysconf(_SC_CLK_TCK));
    double total = 0;
    for (pid_t pid : ProcessGroupMembers(group)) {
        QFile stat(u"/proc/%1/stat"_s.arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = stat.readAll();
        const QList<QByteArray> f = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (f.size() > 14) // utime stime cutime cstime: fields 14 to 17, here 11 to 14
            total += (f.at(11).toDouble() + f.at(12).toDouble() + f.at(13).toDouble() + f.at(14).toDouble()) / tick;
    }
    return total;
}

struct Bench
{
    QNetworkAccessManager network;
    PageFetcher fetcher{&network, LogFn()};
    BrowserPageReader reader;
    MemorySampler sampler;
    QTimer group; // tells the sampler which processes are the browser's

    Bench()
    {
        fetcher.setBrowser(&reader);
        group.setInterval(20);
        QObject::connect(&group, &QTimer::timeout, [this] { sampler.watch(reader.processGroup()); });
        group.start();
    }

    // One fetch, waited for in the event loop; returns wall seconds and the result.
    double fetchOnce(const QString &url, PageFetcher::Reading reading, QString *result)
    {
        QElapsedTimer wall;
        wall.start();
        PendingFetch *fetch = fetcher.FetchPage(url, {u"Price 42"_s}, 10, PageFetcher::FailureEntry::Written, reading);
        QObject::connect(fetch, &PendingFetch::finished, [result](const QString &found) {
            *result = found;
            QCoreApplication::exit(0);
        });
        QCoreApplication::exec();
        return double(wall.nsecsElapsed()) / 1e9;
    }
};

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        std::fputs("usage: render_bench BASE_URL [--runs N]\n", stderr);
        return 2;
    }
    const QString base = args.at(1);
    const int runs = args.size() > 3 && args.at(2) == u"--runs"_s ? args.at(3).toInt() : 5;
    Bench bench;

    QString result;
    const double first = bench.fetchOnce(base + u"/static.html"_s, PageFetcher::Reading::Browser, &result);
    std::printf("browser's first read (start included): %.3f s (before: %s), result '%s'\n", first, BeforeFirstRead,
                qPrintable(result));
    std::printf("%-14s %-8s %10s %10s %10s %12s  %s\n", "page", "path", "wall s", "before s", "own CPU s", "browser CPU s",
                "result");
    for (const QString &page : {u"static"_s, u"inline"_s, u"fetched"_s, u"timer"_s}) {
        for (const auto reading : {PageFetcher::Reading::Direct, PageFetcher::Reading::Browser}) {
            const bool browser = reading == PageFetcher::Reading::Browser;
            double wall = 0;
            const double own0 = ownCpuSeconds(bench.sampler);
            const double group0 = groupCpuSeconds(bench.reader.processGroup());
            for (int i = 0; i < runs; ++i)
                wall += bench.fetchOnce(base + u'/' + page + u".html"_s, reading, &result);
            // The sampler's account lags by at most one sample: never below nothing.
            const double own = std::max(0.0, (ownCpuSeconds(bench.sampler) - own0) / runs);
            const double group = (groupCpuSeconds(bench.reader.processGroup()) - group0) / runs;
            std::printf("%-14s %-8s %10.3f %10s %10.3f %12s  '%s'\n", qPrintable(page), browser ? "browser" : "direct",
                        wall / runs, browser ? beforeRead(page) : "-", own,
                        browser ? qPrintable(QString::number(group, 'f', 3)) : "-", qPrintable(result));
        }
    }
    std::printf("browser's peak memory, all its processes (sum of PSS): %.1f MB (before: %s)\n",
                double(bench.sampler.peakBytes()) / (1024.0 * 1024.0), BeforePeak);

    const pid_t group = bench.reader.processGroup();
    QElapsedTimer stopped;
    stopped.start();
    QObject::connect(&bench.reader, &BrowserPageReader::browserEnded, [] { QCoreApplication::exit(0); });
    bench.reader.stop();
    QCoreApplication::exec();
    std::printf("Stop until no browser process is left: %.3f s (left: %lld)\n", double(stopped.nsecsElapsed()) / 1e9,
                static_cast<long long>(ProcessGroupMembers(group).size()));
    return 0;
}
