// Figures for the program's own files and the GBK decoder; prints them, never fails.
//
//   files_bench euro [MB]       decode MB, 2 MB, 4 MB of lone 0x80 bytes (default 32): the time
//                               must grow linearly, and the text must be all euro signs
//   files_bench log-entries     µs per added log entry with 100,000 entries in the log
#include "app/log_store.h"
#include "engine/page_decode.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>

namespace {

int euro(qsizetype megabytes)
{
    for (int factor : {1, 2, 4}) {
        const qsizetype size = megabytes / 4 * factor * 1024 * 1024;
        for (const char *shape : {"0x80 only", "a 0x80 after each letter"}) {
            QByteArray bytes;
            if (shape[0] == '0') {
                bytes = QByteArray(size, '\x80');
            } else {
                bytes.reserve(size);
                while (bytes.size() < size)
                    bytes.append("a\x80", 2);
            }
            QElapsedTimer timer;
            timer.start();
            const QString text = DecodeGbk(bytes);
            const double seconds = double(timer.nsecsElapsed()) / 1e9;
            const qsizetype euros = text.count(QChar(0x20AC));
            std::printf("DecodeGbk, %-26s %6.1f MB: %7.3f s  %8.1f MB/s  euro signs %lld of %lld expected\n", shape,
                        double(size) / 1048576.0, seconds, double(size) / 1048576.0 / seconds, qlonglong(euros),
                        qlonglong(shape[0] == '0' ? size : size / 2));
        }
    }
    return 0;
}

int logEntries()
{
    LogStore log;
    log.setText(QString(20000 * 80, u'x'));
    const QString head = QStringLiteral("发现关键词：x \r\n网址：http://example.com/\r\n时间：");
    for (int i = 0; i < 100000; ++i)
        log.AddLogEntry(head);
    constexpr int Measured = 10000;
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < Measured; ++i)
        log.AddLogEntry(head);
    const double micros = double(timer.nsecsElapsed()) / 1e3 / Measured;
    std::printf("AddLogEntry with %lld entries in the log: %.2f us per entry\n", qlonglong(log.entryCount() - Measured),
                micros);
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    const QString what = args.value(0);
    if (what == QStringLiteral("euro"))
        return euro(args.size() > 1 ? args.at(1).toLongLong() : 32);
    if (what == QStringLiteral("log-entries"))
        return logEntries();
    std::fputs("usage: files_bench euro [MB] | log-entries\n", stderr);
    return 2;
}
