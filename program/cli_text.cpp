// `tervane text [--jobs N] FILE...`: the text a browser shows for each HTML file, one after the
// other. With several files, small ones are turned into text on other cores ahead of their turn.
#include "program/cli.h"
#include "program/command_options.h"
#include "program/text_ahead.h"

#include "engine/page_text/html_region.h"
#include "engine/page_text/html_stream.h"

#include <QThread>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>

using namespace Qt::StringLiterals;

namespace {

// Standard output, which keeps the reason of its first failed write: text that does not get out
// (a full disk, a closed file) is the command's failure, never a silent success.
class Output
{
public:
    void write(std::string_view bytes)
    {
        if (m_error == 0 && !bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size())
            m_error = errno != 0 ? errno : EIO;
    }
    // Sends what is buffered on its way; false once any write has failed.
    bool flush()
    {
        if (m_error == 0 && (std::fflush(stdout) != 0 || std::ferror(stdout)))
            m_error = errno != 0 ? errno : EIO;
        return m_error == 0;
    }
    bool failed() const { return m_error != 0; }
    // Says why on stderr; returns the command's status.
    int tellFailure() const
    {
        WriteUtf8(stderr, u"tervane text: cannot write the text: %1\n"_s.arg(QString::fromLocal8Bit(std::strerror(m_error))));
        return 2;
    }

private:
    int m_error = 0;
};

void tellUnreadable(Output &out, const QString &name, const QString &error)
{
    out.flush(); // the texts before it come first
    WriteUtf8(stderr, u"tervane text: cannot read '%1': %2\n"_s.arg(name, error));
}

} // namespace

int RunTextCommand(const QStringList &arguments)
{
    // text drives no browser, so a reader that has read enough (| head) ends it quietly, as it
    // ends cat, instead of a broken pipe being reported as a failed write.
    std::signal(SIGPIPE, SIG_DFL);
    int jobs = std::max(QThread::idealThreadCount(), 1);
    QString select;
    CommandOptions options(u"text"_s, u"FILE..."_s,
                           u"Prints the text a browser shows for each HTML FILE (- reads standard input), in order."_s);
    options.number(u"--jobs"_s, u"N"_s, &jobs, 1, 256, u"work on N files at once (default: one per core)"_s).alias(u"-j"_s);
    options.text(u"--select"_s, u"CSS"_s, &select, u"only the text of the elements this selector list matches, one line break between them"_s);
    options.setNotes(u"Exit status: 0 every file was printed, 2 a file could not be read, the selector matched nothing in\n"
                     "it, the text could not be written (a full disk), or a wrong argument."_s);
    if (const std::optional<int> status = options.parse(arguments))
        return *status;
    const QStringList &args = options.operands();
    if (args.isEmpty())
        return options.usageError(u"no file given"_s);
    std::shared_ptr<const PageRegion> region;
    if (!select.trimmed().isEmpty()) {
        std::string bad;
        region = PageRegion::Parse(select.toStdString(), &bad);
        if (!region)
            return options.usageError(u"--select: the selector '%1' cannot be read"_s.arg(bad.empty() ? select : QString::fromStdString(bad).trimmed()));
    }

    // Pages parsed whole are the ones worth sending ahead; a larger one streams its text out
    // while it is parsed, so that it is never held twice.
    const qint64 largestAhead = HtmlStreamOptions().wholeUpToChars;
    std::unique_ptr<TextAhead> ahead;
    if (jobs > 1 && args.size() > 1)
        ahead = std::make_unique<TextAhead>(args, largestAhead, std::min<qsizetype>(jobs - 1, args.size() - 1), region.get());

    Output out;
    int status = 0;
    for (qsizetype i = 0; i < args.size() && !out.failed(); ++i) {
        FileText done;
        if (ahead && ahead->take(i, done)) {
            if (done.read)
                out.write(std::string_view(done.text.constData(), size_t(done.text.size())));
        } else {
            // Nobody worked ahead on this one: its text goes out in pieces as it is made, so a
            // large page is never held twice.
            done.read = TextOfFile(args.at(i), [&out](std::string_view utf8) { out.write(utf8); }, done.error, region.get(),
                                   &done.regionFound);
        }
        if (!done.read) {
            tellUnreadable(out, args.at(i), done.error);
            status = 2;
            continue;
        }
        if (!done.regionFound) {
            out.flush(); // the texts before it come first
            WriteUtf8(stderr, u"tervane text: '%1': nothing matches '%2'\n"_s.arg(args.at(i), select));
            status = 2;
        }
        out.write("\n");
    }
    if (!out.flush())
        return out.tellFailure();
    return status;
}
