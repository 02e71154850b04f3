// html_text_bench: speed and memory of the page-to-text engine.
//
//   html_text_bench [--repeat N] PATH...    pages (files, or folders of *.htm/*.html), in one process
//   html_text_bench --hostile               hostile inputs at growing sizes: time must grow linearly
//
// Pages are read and decoded first (DecodePage, as `tervane text` does), then HtmlToText runs over
// all of them; the figures are MB of page bytes per second of HtmlToText, and the peak resident
// memory of the process (getrusage).
#include "engine/page_text/html_text.h"
#include "engine/page_decode.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <sys/resource.h>

#include <cstdio>
#include <functional>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

long peakRssKb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

void collect(const QString &path, QStringList &files)
{
    const QFileInfo info(path);
    if (info.isDir()) {
        QDirIterator it(path, {u"*.html"_s, u"*.htm"_s}, QDir::Files, QDirIterator::Subdirectories);
        QStringList found;
        while (it.hasNext())
            found.append(it.next());
        found.sort();
        files.append(found);
    } else {
        files.append(path);
    }
}

int runPages(const QStringList &paths, int repeat)
{
    QStringList files;
    for (const QString &path : paths)
        collect(path, files);
    if (files.isEmpty()) {
        std::fprintf(stderr, "html_text_bench: no pages found\n");
        return 2;
    }
    std::vector<QString> pages;
    qint64 bytes = 0;
    QElapsedTimer timer;
    qint64 decodeNs = 0;
    for (const QString &name : files) {
        QFile file(name);
        if (!file.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "html_text_bench: cannot read %s\n", qPrintable(name));
            continue;
        }
        const QByteArray body = file.readAll();
        bytes += body.size();
        timer.start();
        pages.push_back(DecodePage(body));
        decodeNs += timer.nsecsElapsed();
    }
    qint64 textChars = 0;
    qint64 best = -1;
    for (int r = 0; r < repeat; ++r) {
        timer.start();
        qint64 chars = 0;
        for (const QString &page : pages)
            chars += HtmlToText(page).size();
        const qint64 ns = timer.nsecsElapsed();
        textChars = chars;
        if (best < 0 || ns < best)
            best = ns;
    }
    const double mb = double(bytes) / 1e6;
    std::printf("pages            %zu\n", pages.size());
    std::printf("page bytes       %.1f MB\n", mb);
    std::printf("text             %.1f M characters\n", double(textChars) / 1e6);
    std::printf("DecodePage       %.3f s  %.1f MB/s\n", double(decodeNs) / 1e9, mb / (double(decodeNs) / 1e9));
    std::printf("HtmlToText       %.3f s  %.1f MB/s  (best of %d)\n", double(best) / 1e9, mb / (double(best) / 1e9),
                repeat);
    std::printf("peak RSS         %.1f MB (pages held decoded in memory: %.1f MB as UTF-16)\n",
                double(peakRssKb()) / 1024.0, double(bytes) * 2 / 1e6);
    return 0;
}

QString join(std::initializer_list<QString> parts)
{
    QString s;
    for (const QString &part : parts)
        s.append(part);
    return s;
}

struct Hostile
{
    const char *name;
    std::function<QString(int)> make; // the input for a size factor
    int base;
};

int runHostile()
{
    const std::vector<Hostile> cases = {
        {"nested <div>", [](int n) { return join({u"<div>"_s.repeated(n), u"x"_s, u"</div>"_s.repeated(n)}); }, 25000},
        {"nested <span><b>", [](int n) { return join({u"<span><b>"_s.repeated(n), u"x"_s}); }, 25000},
        {"unclosed <div>x", [](int n) { return u"<div>x"_s.repeated(n); }, 250000},
        {"unclosed <p><i>x", [](int n) { return u"<p><i>x"_s.repeated(n); }, 250000},
        {"unclosed <b>", [](int n) { return join({u"<b>"_s.repeated(n), u"x"_s}); }, 250000},
        {"unclosed <a>x", [](int n) { return u"<a>x"_s.repeated(n); }, 250000},
        {"unclosed <table><tr><td>", [](int n) { return join({u"<table><tr><td>"_s.repeated(n), u"x"_s}); }, 25000},
        {"distinct <b id=N> in <p>", [](int n) {
             QString s;
             for (int i = 0; i < n; ++i)
                 s.append(u"<p><b id=%1>x"_s.arg(i));
             return s;
         }, 2500},
        {"NUL bytes", [](int n) { return join({QString(n, QChar(0)), u"x"_s}); }, 256 * 1024},
        {"open comment", [](int n) { return join({u"<!--"_s, QString(n, u'-')}); }, 256 * 1024},
        {"&amp without ;", [](int n) { return u"&amp"_s.repeated(n); }, 100000},
    };
    std::printf("%-28s %10s %10s %10s %10s\n", "input", "size 1x", "ms 1x", "ms 2x", "ms 4x");
    for (const Hostile &h : cases) {
        double ms[3] = {};
        qsizetype size = 0;
        for (int k = 0; k < 3; ++k) {
            const QString input = h.make(h.base << k);
            if (k == 0)
                size = input.size();
            QElapsedTimer timer;
            timer.start();
            const QString text = HtmlToText(input);
            ms[k] = double(timer.nsecsElapsed()) / 1e6;
        }
        std::printf("%-28s %9.1fM %10.1f %10.1f %10.1f\n", h.name, double(size) / 1e6, ms[0], ms[1], ms[2]);
    }
    std::printf("peak RSS %.1f MB\n", double(peakRssKb()) / 1024.0);
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    int repeat = 1;
    if (args.size() >= 2 && args.at(0) == u"--repeat"_s) {
        repeat = std::max(1, args.at(1).toInt());
        args = args.mid(2);
    }
    if (args == QStringList{u"--hostile"_s})
        return runHostile();
    if (args.isEmpty() || args.at(0).startsWith(u"-"_s)) {
        std::fprintf(stderr, "Usage: html_text_bench [--repeat N] PATH...\n       html_text_bench --hostile\n");
        return 2;
    }
    return runPages(args, repeat);
}
