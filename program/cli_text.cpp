// `tervane text [--jobs N] FILE...`: the text a browser shows for each HTML file, one after the
// other. With several files, small ones are turned into text on other cores ahead of their turn.
#include "program/cli.h"
#include "program/text_ahead.h"

#include "engine/page_text/html_stream.h"

#include <QThread>

#include <algorithm>
#include <cstdio>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

void writeAll(std::FILE *stream, const QByteArray &bytes)
{
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
}

int usageError(const QString &message)
{
    WriteUtf8(stderr, u"tervane text: "_s + message + u"\nUsage: tervane text [--jobs N] FILE... (- reads standard input)\n"_s);
    return 2;
}

void tellUnreadable(const QString &name, const QString &error)
{
    std::fflush(stdout);
    writeAll(stderr, (u"tervane text: cannot read '%1': %2\n"_s.arg(name, error)).toUtf8());
}

} // namespace

int RunTextCommand(const QStringList &arguments)
{
    QStringList args = arguments;
    int jobs = std::max(QThread::idealThreadCount(), 1);
    if (!args.isEmpty() && (args.first() == u"--jobs"_s || args.first() == u"-j"_s)) {
        bool ok = false;
        const int value = args.size() > 1 ? args.at(1).toInt(&ok) : 0;
        if (!ok || value < 1 || value > 256)
            return usageError(u"--jobs takes a number from 1 to 256"_s);
        jobs = value;
        args.remove(0, 2);
    }
    if (args.isEmpty())
        return usageError(u"no file given"_s);

    // Pages parsed whole are the ones worth sending ahead; a larger one streams its text out
    // while it is parsed, so that it is never held twice.
    const qint64 largestAhead = HtmlStreamOptions().wholeUpToChars;
    std::unique_ptr<TextAhead> ahead;
    if (jobs > 1 && args.size() > 1)
        ahead = std::make_unique<TextAhead>(args, largestAhead, std::min<qsizetype>(jobs - 1, args.size() - 1));

    int status = 0;
    for (qsizetype i = 0; i < args.size(); ++i) {
        FileText done;
        if (ahead && ahead->take(i, done)) {
            if (done.read)
                writeAll(stdout, done.text);
        } else {
            // Nobody worked ahead on this one: its text goes out in pieces as it is made, so a
            // large page is never held twice.
            done.read = TextOfFile(args.at(i), [](std::string_view utf8) { std::fwrite(utf8.data(), 1, utf8.size(), stdout); },
                                   done.error);
        }
        if (!done.read) {
            tellUnreadable(args.at(i), done.error);
            status = 2;
            continue;
        }
        std::fputc('\n', stdout);
    }
    std::fflush(stdout);
    return status;
}
