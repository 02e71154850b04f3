// The real main window, offscreen, monitoring twelve rows served by bench/page_server.py: prints the
// longest gap between two runs of a 10 ms timer on the window's thread, and the window's private
// memory (RssAnon) when idle, at its peak while monitoring, and after Stop.
//
//   window_pass_bench BASE_URL [--passes N] [--timeout SECONDS]
//   window_pass_bench BASE_URL --alarm SECONDS [--sound FILE]
//
// BASE_URL serves p1.html ... p9.html, gz.html.gz (gzip), big.html (the large page) and /silent
// (never answers). Run by bench/window_pass.sh, which makes the pages and starts the server.
//
// With --alarm: four rows with the reminder window and the alarm sound whose pages always hold
// their keyword, refresh 1 s, for SECONDS: the longest gap of the window's event loop, and whether
// the sound still plays at the end (FILE: the sound, by default the shipped one).
#include "app/monitor_control.h"
#include "app/program_session.h"
#include "engine/release_memory.h"
#include "gui/alarm_player.h"
#include "gui/main_window.h"
#include "gui/main_window_layout.h"
#include "gui/window_alerts.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QSocketNotifier>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <memory>
#include <ctime>

#include <sys/resource.h>

using namespace Qt::StringLiterals;

namespace {

qint64 rssAnonKb()
{
    QFile status(u"/proc/self/status"_s);
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("RssAnon:"))
            return line.mid(8).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

double mb(qint64 kb)
{
    return double(kb) / 1024.0;
}

// With TERVANE_BENCH_SLOW_EVENTS set, names every event whose delivery on the window's thread
// takes longer than that many milliseconds: where a gap comes from.
class TimedApplication : public QApplication
{
public:
    using QApplication::QApplication;

    bool notify(QObject *receiver, QEvent *event) override
    {
        if (m_slowMs < 0)
            return QApplication::notify(receiver, event);
        const int type = int(event->type());
        QElapsedTimer took;
        took.start();
        const double cpuBefore = threadCpuMs();
        const bool done = QApplication::notify(receiver, event);
        if (const qint64 ms = took.elapsed(); ms >= m_slowMs) {
            std::printf("  slow event: %lld ms (%.1f ms of CPU), type %d, to %s \"%s\"\n", static_cast<long long>(ms),
                        threadCpuMs() - cpuBefore, type, receiver->metaObject()->className(),
                        qPrintable(receiver->objectName()));
            if (auto *notifier = qobject_cast<QSocketNotifier *>(receiver)) {
                const QString fd = u"/proc/self/fd/%1"_s.arg(notifier->socket());
                std::printf("    socket %lld (%s), parent %s\n", static_cast<long long>(notifier->socket()),
                            qPrintable(QFile::symLinkTarget(fd)),
                            notifier->parent() ? notifier->parent()->metaObject()->className() : "-");
            }
            std::fflush(stdout);
        }
        return done;
    }

private:
    static double threadCpuMs()
    {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return double(now.tv_sec) * 1000.0 + double(now.tv_nsec) / 1e6;
    }

    const int m_slowMs = qEnvironmentVariableIsSet("TERVANE_BENCH_SLOW_EVENTS")
        ? qEnvironmentVariableIntValue("TERVANE_BENCH_SLOW_EVENTS")
        : -1;
};

// The window's pulse: a 10 ms timer on its thread and the longest time between two of its runs,
// in all and leaving out the gaps in which the system preempted the thread (a loaded machine).
struct Pulse
{
    QElapsedTimer clock;
    qint64 last = -1;
    qint64 longestGap = 0;
    qint64 longestOwnGap = 0;
    rusage lastUsage{};
    QTimer timer;

    Pulse()
    {
        timer.setTimerType(Qt::PreciseTimer);
        timer.setInterval(10);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            const qint64 now = clock.elapsed();
            rusage usage{};
            getrusage(RUSAGE_THREAD, &usage);
            if (last >= 0) {
                longestGap = std::max(longestGap, now - last);
                if (usage.ru_nivcsw == lastUsage.ru_nivcsw)
                    longestOwnGap = std::max(longestOwnGap, now - last);
            }
            last = now;
            lastUsage = usage;
        });
        clock.start();
        timer.start();
    }
};

// Four rows that hit in every pass, each with the reminder window and the sound, refresh 1 s.
int alarmBench(QApplication &app, const QString &base, int seconds, const QString &sound)
{
    QStringList lines{sound, u"to@example.com"_s, u"from@example.com"_s, u"x"_s, u"smtp.example.com"_s, u"1"_s, u"3"_s};
    // Every documentation page holds the letter e.
    for (int i = 1; i <= 4; ++i)
        lines.append(u"%1 是 停止 %2/p%1.html e 是 是 否"_s.arg(QString::number(i), base));
    QTemporaryDir folder;
    {
        QFile file(QDir(folder.path()).filePath(u"set.ini"_s));
        if (!file.open(QIODevice::WriteOnly))
            return 2;
        QStringEncoder gbk("GB18030");
        file.write(gbk.encode(lines.join(u"\r\n"_s) + u"\r\n"_s));
    }
    ProgramSession session(folder.path());
    MainWindow window(&session);
    session.setUp();
    window.show();
    AlarmPlayer *alarm = window.alerts()->alarm();

    std::unique_ptr<Pulse> pulse;
    int hits = 0;
    int passes = 0;
    int playerStarts = 0;
    qint64 lastPlayer = 0;
    QObject::connect(session.monitor(), &MonitorControl::hitFound, &app, [&] { ++hits; });
    QObject::connect(session.monitor(), &MonitorControl::passFinished, &app, [&] {
        ++passes;
        if (alarm->processId() != lastPlayer && alarm->processId() != 0) {
            ++playerStarts;
            lastPlayer = alarm->processId();
        }
        if (passes % 60 == 0) {
            std::printf("  %d passes, %d hits, longest gap so far %lld ms\n", passes, hits,
                        static_cast<long long>(pulse ? pulse->longestGap : -1));
            std::fflush(stdout);
        }
    });
    QTimer::singleShot(1000, &app, [&] {
        pulse = std::make_unique<Pulse>();
        window.ui().start->click();
    });
    bool playingAtTheEnd = false;
    bool buttonAtTheEnd = false;
    QTimer::singleShot(1000 + seconds * 1000, &app, [&] {
        playingAtTheEnd = alarm->isPlaying();
        buttonAtTheEnd = window.ui().stopSound->isVisible();
        window.ui().stopSound->click();
        window.ui().stop->click();
        app.quit();
    });
    app.exec();

    std::printf("alarm: %d s, 4 rows with the reminder and the sound, refresh 1 s: %d passes, %d hits, %d player(s) made\n",
                seconds, passes, hits, playerStarts);
    std::printf("longest gap of the window's event loop: %lld ms; leaving out the system's preemptions: %lld ms\n",
                static_cast<long long>(pulse ? pulse->longestGap : -1), static_cast<long long>(pulse ? pulse->longestOwnGap : -1));
    std::printf("at the end: the sound %s, the stop-sound button %s\n", playingAtTheEnd ? "plays" : "does NOT play",
                buttonAtTheEnd ? "shows" : "does NOT show");
    std::printf("ALARM_GAP_MS=%lld ALARM_OWN_GAP_MS=%lld ALARM_PLAYING=%d ALARM_HITS=%d\n",
                static_cast<long long>(pulse ? pulse->longestGap : -1), static_cast<long long>(pulse ? pulse->longestOwnGap : -1),
                int(playingAtTheEnd), hits);
    return playingAtTheEnd ? 0 : 1;
}

} // namespace

int main(int argc, char *argv[])
{
    KeepLargeBuffersApart(); // as tervane's main() does
    TimedApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.isEmpty()) {
        std::fprintf(stderr, "usage: window_pass_bench BASE_URL [--passes N] [--timeout SECONDS]\n");
        return 2;
    }
    const QString base = args.takeFirst();
    // The alarm's player and the shipped sound lie in the build tree's top folder.
    if (!qEnvironmentVariableIsSet("TERVANE_ALARM_PLAYER"))
        qputenv("TERVANE_ALARM_PLAYER", TERVANE_ALARM_PLAYER_FILE);
    if (const qsizetype at = args.indexOf(u"--alarm"_s); at >= 0) {
        const qsizetype soundAt = args.indexOf(u"--sound"_s);
        return alarmBench(app, base, args.value(at + 1, u"600"_s).toInt(),
                          soundAt >= 0 ? args.value(soundAt + 1) : QString::fromUtf8(TERVANE_SHIPPED_SOUND));
    }
    int passes = 4;
    QString timeout = u"3"_s;
    for (qsizetype i = 0; i + 1 < args.size(); i += 2) {
        if (args.at(i) == u"--passes"_s)
            passes = args.at(i + 1).toInt();
        else if (args.at(i) == u"--timeout"_s)
            timeout = args.at(i + 1);
    }

    // Twelve monitored rows; the one that never answers comes last, so that every pass reads the
    // other eleven before it gives up there. No alerts: the figures are the pass's own.
    QStringList lines{u"/nowhere/军号.mp3"_s, u"to@example.com"_s, u"from@example.com"_s, u"x"_s,
                      u"smtp.example.com"_s, u"1"_s, timeout};
    QStringList paths;
    for (int i = 1; i <= 9; ++i)
        paths.append(u"/p%1.html"_s.arg(i));
    paths += {u"/gz.html.gz"_s, u"/big.html"_s, u"/silent"_s};
    for (int i = 0; i < paths.size(); ++i)
        lines.append(u"%1 是 停止 %2%3 deprecated+价格 否 否 否"_s.arg(QString::number(i + 1), base, paths.at(i)));
    QTemporaryDir folder;
    {
        QFile file(QDir(folder.path()).filePath(u"set.ini"_s));
        if (!file.open(QIODevice::WriteOnly))
            return 2;
        QStringEncoder gbk("GB18030");
        file.write(gbk.encode(lines.join(u"\r\n"_s) + u"\r\n"_s));
    }

    ProgramSession session(folder.path());
    MainWindow window(&session);
    session.setUp();
    window.show();

    // The UI thread's pulse: a 10 ms timer, and the longest time between two of its runs.
    QElapsedTimer clock;
    qint64 last = -1;
    qint64 longestGap = 0;
    // The same, counting only gaps in which the machine did not take the CPU away from the
    // window's thread: what the program itself causes, on a loaded machine too.
    qint64 longestOwnGap = 0;
    rusage lastUsage{};
    QByteArray longestGapWhy; // what the window's thread did in the longest gap
    qint64 idleGap = 0; // the same while idle: what the loaded machine alone costs
    bool measuring = false;
    qint64 peakKb = 0;
    QTimer pulse;
    pulse.setTimerType(Qt::PreciseTimer);
    pulse.setInterval(10);
    QObject::connect(&pulse, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        rusage usage{};
        getrusage(RUSAGE_THREAD, &usage);
        const auto ms = [](const timeval &t) { return double(t.tv_sec) * 1000.0 + double(t.tv_usec) / 1000.0; };
        const bool preempted = usage.ru_nivcsw != lastUsage.ru_nivcsw;
        if (measuring && last >= 0) {
            if (now - last > longestGap) {
                longestGap = now - last;
                longestGapWhy = QByteArray::number(ms(usage.ru_utime) + ms(usage.ru_stime) - ms(lastUsage.ru_utime)
                                                       - ms(lastUsage.ru_stime), 'f', 1)
                    + " ms of CPU, " + QByteArray::number(qint64(usage.ru_nvcsw - lastUsage.ru_nvcsw)) + " waits, "
                    + QByteArray::number(qint64(usage.ru_nivcsw - lastUsage.ru_nivcsw)) + " preemptions, "
                    + QByteArray::number(qint64(usage.ru_minflt - lastUsage.ru_minflt)) + " page faults";
            }
            if (!preempted)
                longestOwnGap = std::max(longestOwnGap, now - last);
        }
        else if (last >= 0)
            idleGap = std::max(idleGap, now - last);
        last = now;
        lastUsage = usage;
        if (measuring)
            peakKb = std::max(peakKb, rssAnonKb());
    });
    clock.start();
    pulse.start();

    qint64 idleKb = 0;
    qint64 afterStopKb = 0;
    int passesDone = 0;
    MonitorControl *monitor = session.monitor();
    QObject::connect(monitor, &MonitorControl::passFinished, &app, [&] {
        ++passesDone;
        std::printf("  pass %d ended at %.1f s, RssAnon %.1f MB\n", passesDone, double(clock.elapsed()) / 1000.0,
                    mb(rssAnonKb()));
        std::fflush(stdout);
        if (passesDone < passes)
            return;
        window.ui().stop->click();
        measuring = false;
        // Give the stopped window a moment to settle (deferred deletions, the trim after Stop).
        QTimer::singleShot(1500, &app, [&] {
            afterStopKb = rssAnonKb();
            if (qEnvironmentVariableIsSet("TERVANE_BENCH_MAPS")) {
                // Where the private memory lies after Stop: the larger anonymous regions.
                QFile maps(u"/proc/self/smaps"_s);
                if (maps.open(QIODevice::ReadOnly)) {
                    QByteArray region;
                    for (const QByteArray &line : maps.readAll().split('\n')) {
                        if (!line.isEmpty() && line.at(0) != ' ' && line.contains('-') && !line.contains(':'))
                            region = line;
                        else if (line.contains('-') && line.split(' ').value(0).contains('-'))
                            region = line;
                        if (line.startsWith("Anonymous:")) {
                            const qint64 kb = line.mid(10).trimmed().split(' ').value(0).toLongLong();
                            if (kb > 4096)
                                std::printf("  %6.1f MB  %s\n", mb(kb), region.constData());
                        }
                    }
                }
            }
            app.quit();
        });
    });
    // Idle for a second, then press Start as the user would.
    QTimer::singleShot(1000, &app, [&] {
        idleKb = rssAnonKb();
        measuring = true;
        last = -1;
        window.ui().start->click();
    });
    app.exec();

    std::printf("passes: %d, rows: 12 (one never answers, one gzip, one large page), timeout %s s\n", passesDone,
                qPrintable(timeout));
    std::printf("longest gap between two runs of the 10 ms timer while monitoring: %lld ms (goal: <= 16 ms);"
                " in the idle second before Start: %lld ms\n",
                static_cast<long long>(longestGap), static_cast<long long>(idleGap));
    std::printf("the window's thread in that gap: %s\n", longestGapWhy.constData());
    std::printf("the same without the gaps in which the system preempted the window's thread: %lld ms\n",
                static_cast<long long>(longestOwnGap));
    std::printf("RssAnon: idle %.1f MB, peak %.1f MB, after Stop %.1f MB (after Stop - idle = %+.1f MB, goal <= 20 MB)\n",
                mb(idleKb), mb(peakKb), mb(afterStopKb), mb(afterStopKb - idleKb));
    std::printf("IDLE_GAP_MS=%lld GAP_MS=%lld OWN_GAP_MS=%lld IDLE_KB=%lld PEAK_KB=%lld STOP_KB=%lld\n", static_cast<long long>(idleGap),
                static_cast<long long>(longestGap), static_cast<long long>(longestOwnGap), static_cast<long long>(idleKb), static_cast<long long>(peakKb), static_cast<long long>(afterStopKb));
    return 0;
}
