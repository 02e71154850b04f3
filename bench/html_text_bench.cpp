// html_text_bench: speed and memory of the page-to-text engine.
//
//   html_text_bench [--repeat N] PATH...    pages (files, or folders of *.htm/*.html), in one process
//   html_text_bench --hostile               hostile inputs at growing sizes: time must grow linearly
//
// For the pages, passes over all of them, each timed N times (interleaved, median):
//   parser alone   myhtml parses each page's bytes (in the encoding the page is read in, which
//                  myhtml decodes itself) as a fragment in <body>, and the tree is walked, every
//                  node visited and every text's length read: the least any page-to-text engine
//                  on this parser must do. Twice: with a new tree for each page, as the parser's
//                  API is meant to be used, and with one tree cleaned between the pages;
//   tervane text   PageTextStream on the page's bytes, as `tervane text` runs it: decoding, the
//                  parse, the walk, the text to a sink;
//   HtmlToText     the QString function on the pages decoded beforehand.
// Figures: MB of page bytes per second of wall time and of this thread's CPU time, and the
// ratio of tervane text to the parser alone; then the peak resident memory (getrusage).
#include "engine/page_text/html_text.h"
#include "engine/page_decode.h"
#include "engine/release_memory.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <myencoding/encoding.h>
#include <myhtml/api.h>

#include <sys/resource.h>
#include <time.h>

#include <algorithm>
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

qint64 threadCpuNs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// A page as the parser alone gets it: its bytes and their encoding.
struct ParserInput
{
    QByteArrayView bytes;
    myencoding_t encoding = MyENCODING_UTF_8;
};

// The parser alone: a fragment parse of the page and a walk over every node of the tree, in a
// tree of its own, or in `reused`. Returns the bytes of text seen, so that the walk cannot be
// left out.
size_t parseAndWalk(myhtml_t *parser, const ParserInput &page, myhtml_tree_t *reused = nullptr)
{
    myhtml_tree_t *tree = reused;
    if (tree) {
        myhtml_tree_clean(tree);
    } else {
        tree = myhtml_tree_create();
        myhtml_tree_init(tree, parser);
    }
    myhtml_parse_fragment(tree, page.encoding, page.bytes.data(), size_t(page.bytes.size()), MyHTML_TAG_BODY,
                          MyHTML_NAMESPACE_HTML);
    size_t seen = 0;
    myhtml_tree_node_t *root = myhtml_tree_get_node_html(tree);
    myhtml_tree_node_t *node = root;
    while (node) {
        seen += myhtml_node_tag_id(node) == MyHTML_TAG__TEXT ? [node] {
            size_t len = 0;
            myhtml_node_text(node, &len);
            return len;
        }() : 1;
        if (myhtml_tree_node_t *child = myhtml_node_child(node)) {
            node = child;
            continue;
        }
        while (node && node != root && !myhtml_node_next(node))
            node = myhtml_node_parent(node);
        node = node && node != root ? myhtml_node_next(node) : nullptr;
    }
    if (!reused)
        myhtml_tree_destroy(tree);
    return seen;
}

struct Timing
{
    std::vector<qint64> wall, cpu;
    void add(qint64 w, qint64 c)
    {
        wall.push_back(w);
        cpu.push_back(c);
    }
    static double median(std::vector<qint64> v)
    {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0 : double(v[v.size() / 2]) / 1e9;
    }
};

int runPages(const QStringList &paths, int repeat)
{
    QStringList files;
    for (const QString &path : paths)
        collect(path, files);
    if (files.isEmpty()) {
        std::fprintf(stderr, "html_text_bench: no pages found\n");
        return 2;
    }
    std::vector<QByteArray> bodies;
    std::vector<QByteArray> utf8;      // pages in an encoding myhtml does not know, in UTF-8
    std::vector<ParserInput> inputs;   // for the parser alone
    std::vector<QString> pages;        // each page decoded, for HtmlToText
    qint64 bytes = 0;
    for (const QString &name : files) {
        QFile file(name);
        if (!file.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "html_text_bench: cannot read %s\n", qPrintable(name));
            continue;
        }
        bodies.push_back(file.readAll());
        bytes += bodies.back().size();
        pages.push_back(DecodePage(bodies.back()));
    }
    utf8.reserve(bodies.size());
    for (size_t k = 0; k < bodies.size(); ++k) {
        const QByteArray &body = bodies[k];
        const QByteArray name = DetectPageEncoding(body);
        ParserInput input;
        const qsizetype bom = body.startsWith("\xEF\xBB\xBF") ? 3 : 0;
        if (myencoding_by_name(name.constData(), size_t(name.size()), &input.encoding)) {
            input.bytes = QByteArrayView(body).sliced(input.encoding == MyENCODING_UTF_8 ? bom : 0);
        } else {
            utf8.push_back(pages[k].toUtf8());
            input.bytes = utf8.back();
            input.encoding = MyENCODING_UTF_8;
        }
        inputs.push_back(input);
    }
    myhtml_t *parser = myhtml_create();
    myhtml_init(parser, MyHTML_OPTIONS_PARSE_MODE_SINGLE, 1, 0);

    myhtml_tree_t *reused = myhtml_tree_create();
    myhtml_tree_init(reused, parser);
    Timing parserAlone, parserReused, tervaneText, htmlToText;
    size_t sink = 0;
    qint64 textBytes = 0;
    QElapsedTimer timer;
    const auto measure = [&timer](Timing &t, const std::function<void()> &run) {
        const qint64 cpu = threadCpuNs();
        timer.start();
        run();
        t.add(timer.nsecsElapsed(), threadCpuNs() - cpu);
    };
    for (int r = 0; r < repeat; ++r) {
        const auto runParser = [&] {
            for (const ParserInput &page : inputs)
                sink += parseAndWalk(parser, page);
        };
        const auto runParserReused = [&] {
            for (const ParserInput &page : inputs)
                sink += parseAndWalk(parser, page, reused);
        };
        const auto runTervane = [&] {
            qint64 text = 0;
            for (const QByteArray &body : bodies) {
                QByteArray own(body.constData(), body.size()); // a buffer of its own, as the command reads
                PageTextStream(std::move(own), [&text](std::string_view utf8) { text += qint64(utf8.size()); });
            }
            textBytes = text;
        };
        // Interleaved, and each first in turn.
        if (r % 2) {
            measure(tervaneText, runTervane);
            measure(parserAlone, runParser);
            measure(parserReused, runParserReused);
        } else {
            measure(parserReused, runParserReused);
            measure(parserAlone, runParser);
            measure(tervaneText, runTervane);
        }
        measure(htmlToText, [&] {
            for (const QString &page : pages)
                sink += size_t(HtmlToText(page).size());
        });
    }
    myhtml_tree_destroy(reused);
    myhtml_destroy(parser);

    const double mb = double(bytes) / 1e6;
    std::printf("pages            %zu\n", pages.size());
    std::printf("page bytes       %.1f MB\n", mb);
    std::printf("text             %.1f MB\n", double(textBytes) / 1e6);
    std::printf("%-16s %12s %10s %12s %10s   (median of %d)\n", "", "wall", "MB/s", "CPU", "MB/s", repeat);
    const auto row = [mb](const char *name, const Timing &t) {
        const double w = Timing::median(t.wall), c = Timing::median(t.cpu);
        std::printf("%-16s %10.3f s %10.1f %10.3f s %10.1f\n", name, w, mb / w, c, mb / c);
    };
    row("parser alone", parserAlone);
    row("  one tree", parserReused);
    row("tervane text", tervaneText);
    row("HtmlToText", htmlToText);
    const auto ratio = [&tervaneText](const char *what, const Timing &base) {
        std::printf("tervane text takes %.2fx the time of the parser alone%s (wall), %.2fx (CPU)\n",
                    Timing::median(tervaneText.wall) / Timing::median(base.wall), what,
                    Timing::median(tervaneText.cpu) / Timing::median(base.cpu));
    };
    ratio("", parserAlone);
    const double cpuRatio = Timing::median(tervaneText.cpu) / Timing::median(parserAlone.cpu);
    std::printf("   goal: within 1.10x of the parser alone (CPU): %s\n", cpuRatio <= 1.10 ? "met" : "not met");
    ratio(" with one tree", parserReused);
    std::printf("peak RSS         %.1f MB (pages held three times: bytes, UTF-8, UTF-16)\n",
                double(peakRssKb()) / 1024.0);
    return sink == 0 ? 1 : 0;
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
    // The heap as `tervane text` sets it up.
    KeepLargeBuffersApart();
    ShareOneHeap();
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
