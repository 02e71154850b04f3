// `tervane check`: one fetch of one page, the result on stdout.
#include "program/cli.h"

#include "app/exit_signals.h"
#include "engine/browser/browser_page_reader.h"
#include "engine/page_fetcher.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>

using namespace Qt::StringLiterals;

namespace {

int usageError(const QString &message)
{
    WriteUtf8(stderr, u"tervane check: "_s + message + u"\nUsage: tervane check [--timeout SECONDS] [--context] [--render] URL [KEYWORD ...]\n"_s);
    return 2;
}

} // namespace

int RunCheckCommand(const QStringList &args)
{
    qint16 timeout = 6;
    bool context = false;
    bool render = false;
    QStringList rest;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &arg = args.at(i);
        if (!rest.isEmpty()) {
            rest.append(arg); // after the address everything is a keyword, even "--timeout"
        } else if (arg == u"--context"_s) {
            context = true;
        } else if (arg == u"--render"_s) {
            render = true;
        } else if (arg == u"--timeout"_s || arg.startsWith(u"--timeout="_s)) {
            QString value;
            if (arg == u"--timeout"_s) {
                if (++i >= args.size())
                    return usageError(u"--timeout needs a number of seconds"_s);
                value = args.at(i);
            } else {
                value = arg.mid(10);
            }
            const std::optional<qint16> parsed = ParseTimeoutSeconds(value);
            if (!parsed)
                return usageError(u"--timeout takes a whole number of seconds from 0 to 32767, not '%1'"_s.arg(value));
            timeout = *parsed;
        } else if (arg.startsWith(u"--"_s)) {
            return usageError(u"unknown option '%1'"_s.arg(arg));
        } else {
            rest.append(arg);
        }
    }
    if (rest.isEmpty())
        return usageError(u"no address given"_s);

    QNetworkAccessManager network;
    PageFetcher fetcher(&network, [](const QString &head) {
        QString message = head;
        message.remove(u'\r');
        WriteUtf8(stderr, message);
    });
    // The browser, when one is needed, goes with this command: at its end, and on a signal to end.
    BrowserPageReader browser;
    fetcher.setBrowser(&browser);
    ExitSignalWatcher exitSignals;
    ExitOnSignals(exitSignals);
    int status = 2;
    PendingFetch *fetch = fetcher.FetchPage(rest.constFirst(), rest.mid(1), timeout, PageFetcher::FailureEntry::Written,
                                            render ? PageFetcher::Reading::Browser : PageFetcher::Reading::Direct);
    QObject::connect(fetch, &PendingFetch::finished, qApp, [&status, fetch, context](const QString &result) {
        WriteUtf8(stdout, result + u'\n' + (context ? ContextLines(fetch->contexts()) : QString()));
        if (result == FetchFailedResult()) {
            if (!fetch->failureReason().isEmpty())
                WriteUtf8(stderr, u"Reason: "_s + fetch->failureReason() + u'\n');
            status = 2;
        } else {
            status = result.isEmpty() ? 1 : 0;
        }
        QCoreApplication::exit(status);
    });
    const int ended = QCoreApplication::exec();
    return ended >= 128 ? ended : status;
}
