// `tervane check`: one fetch of one page, the result on stdout.
#include "program/cli.h"
#include "program/command_options.h"

#include "app/exit_signals.h"
#include "engine/browser/browser_page_reader.h"
#include "engine/page_fetcher.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>

using namespace Qt::StringLiterals;

int RunCheckCommand(const QStringList &args)
{
    qint16 timeout = 6;
    bool context = false;
    bool render = false;
    CommandOptions options(u"check"_s, u"URL [KEYWORD ...]"_s,
                           u"Fetches the page at URL once and prints the keywords found on it, each followed by a blank."_s);
    options.seconds(u"--timeout"_s, &timeout, u"how long to wait for the page (default 6)"_s);
    options.flag(u"--context"_s, &context, u"under the line, the words around each keyword found"_s);
    options.flag(u"--render"_s, &render, u"read the page through a headless chromium, its scripts run"_s);
    options.setNotes(u"A keyword that begins with - follows --. Exit status: 0 a keyword was found, 1 the page was read\n"
                     "and none was found, 2 the page could not be read (超时, the reason on stderr) or a wrong argument."_s);
    if (const std::optional<int> status = options.parse(args))
        return *status;
    const QStringList &rest = options.operands();
    if (rest.isEmpty())
        return options.usageError(u"no address given"_s);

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
