// `tervane text [--jobs N] FILE...`: the text a browser shows for each HTML file, one after the
// other. With several files, small ones are turned into text on other cores ahead of their turn.
#include "program/cli.h"
#include "program/command_options.h"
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

void tellUnreadable(const QString &name, const QString &error)
{
    std::fflush(stdout);
    writeAll(stderr, (u"tervane text: cannot read '%1': %2\n"_s.arg(name, error)).toUtf8());
}

} // namespace

int RunTextCommand(const QStringList &arguments)
{
    int jobs = std::max(QThread::idealThreadCount(), 1);
    CommandOptions options(u"text"_s, u"FILE..."_s,
                           u"Prints the text a browser shows for each HTML FILE (- reads standard input), in order."_s);
    options.number(u"--jobs"_s, u"N"_s, &jobs, 1, 256, u"work on N files at once (default: one per core)"_s).alias(u"-j"_s);
    options.setNotes(u"Exit status: 0 every file was printed, 2 a file could not be read or a wrong argument."_s);
    if (const std::optional<int> status = options.parse(arguments))
        return *status;
    const QStringList &args = options.operands();
    if (args.isEmpty())
        return options.usageError(u"no file given"_s);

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
