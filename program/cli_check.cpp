// `tervane check`: one fetch of one page, the result on stdout.
#include "program/cli.h"
#include "program/command_options.h"

#include "app/exit_signals.h"
#include "app/program_folder.h"
#include "app/row_memory_file.h"
#include "app/user_texts.h"
#include "engine/browser/browser_page_reader.h"
#include "engine/login_cookies.h"
#include "engine/page_fetcher.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QNetworkAccessManager>

#include <memory>

using namespace Qt::StringLiterals;

// Parses the options, loads the --state file and the folder's logins when asked for, then runs one
// fetch on the event loop; the fetch's finished slot prints the result, sets the status and ends
// the loop.
int RunCheckCommand(const QStringList &args)
{
    // Whole seconds, default 6, handed to FetchPage as the time to wait for the page.
    qint16 timeout = 6;
    bool context = false;
    bool render = false;
    QString dataDir;
    CommandOptions options(u"check"_s, u"URL [KEYWORD ...]"_s,
                           u"Fetches the page at URL once and prints the keywords found on it, each followed by a blank."_s);
    options.path(u"--data-dir"_s, u"DIR"_s, &dataDir,
                 u"read logged in with the logins of this program folder (登录网页…); without it, no login"_s);
    options.seconds(u"--timeout"_s, &timeout, u"how long to wait for the page (default 6)"_s);
    options.flag(u"--context"_s, &context, u"under the line, the words around each keyword found"_s);
    options.flag(u"--render"_s, &render, u"read the page through a headless chromium, its scripts run"_s);
    RowConditions conditions;
    QString when;
    QString statePath;
    options.text(u"--select"_s, u"CSS"_s, &conditions.region, u"search only the text of the elements this selector list matches"_s);
    options.value(u"--number"_s, u"EXPR"_s, u"a hit needs the first number of the text to compare so: <X, <=X, >X, >=X, =X or !=X"_s,
                  [&conditions](const QString &value) {
                      const std::optional<NumberCondition> number = ParseNumberCondition(value);
                      if (!number)
                          return u"'%1' is no comparison such as <1300 or >=2.5"_s.arg(value);
                      conditions.number = *number;
                      return QString();
                  });
    options.flag(u"--ignore-case"_s, &conditions.ignoreCase, u"Latin letters match in either case"_s);
    options.choice(u"--when"_s, {u"new"_s, u"gone"_s}, &when,
                   u"a hit only when a keyword is new since the last read (or the number comparison turns true), or gone"_s);
    options.path(u"--state"_s, u"FILE"_s, &statePath, u"where --when keeps what the last read found"_s);
    options.setNotes(u"A keyword that begins with - follows --. The number found follows the keywords on the result line.\n"
                     "Exit status: 0 a hit, 1 the page was read and no hit, 2 the page could not be read, the selector\n"
                     "matches nothing or cannot be read, the text holds no number (超时, the reason on stderr), or a\n"
                     "wrong argument. A failed read leaves the --state file as it was."_s);
    // parse returns a status when the command must end at once, on help or a wrong argument;
    // otherwise nothing.
    if (const std::optional<int> status = options.parse(args))
        return *status;
    // The first operand is the address and the ones after it are keywords.
    const QStringList &rest = options.operands();
    if (rest.isEmpty())
        return options.usageError(u"no address given"_s);
    if (!when.isEmpty() && statePath.isEmpty())
        return options.usageError(u"--when needs --state FILE"_s);
    conditions.region = conditions.region.trimmed();
    // new maps to Appears, gone to Disappears, and no --when to Every, which makes the state file
    // neither read nor written below.
    conditions.when = when == u"new"_s ? AlertTiming::Appears : when == u"gone"_s ? AlertTiming::Disappears : AlertTiming::Every;
    std::unique_ptr<RowMemoryFile> memory;
    if (!statePath.isEmpty()) {
        memory = std::make_unique<RowMemoryFile>(statePath);
        // A state file that cannot be read ends with status 2 before anything is fetched.
        if (const QString problem = memory->load(); !problem.isEmpty()) {
            WriteUtf8(stderr, u"tervane check: cannot read '%1': %2\n"_s.arg(statePath, problem));
            return 2;
        }
    }

    std::unique_ptr<LoginCookies> logins;
    if (!dataDir.isEmpty()) {
        QCoreApplication::setApplicationName(u"tervane"_s);
        // The folder is resolved from --data-dir and the executable's directory, and must be an
        // existing directory.
        const QString folder = ProgramFolderPath(dataDir, QCoreApplication::applicationDirPath());
        if (!QFileInfo(folder).isDir()) {
            WriteUtf8(stderr, u"tervane check: no folder '%1'\n"_s.arg(folder));
            return 2;
        }
        logins = OpenLoginCookies(u"check"_s, folder);
    }

    QNetworkAccessManager network;
    // Messages from the fetcher go to stderr with their carriage returns removed.
    PageFetcher fetcher(&network, [](const QString &head) {
        QString message = head;
        message.remove(u'\r');
        WriteUtf8(stderr, message);
    });
    // The browser, when one is needed, goes with this command: at its end, and on a signal to end.
    BrowserPageReader browser;
    fetcher.setBrowser(&browser);
    // Plain reads send the folder's login cookies. --render does not read logged in yet: the
    // browser is to get the folder's own profile here.
    fetcher.setLoginCookies(logins.get());
    ExitSignalWatcher exitSignals;
    ExitOnSignals(exitSignals);
    // Stays 2 unless the finished slot sets it.
    int status = 2;
    const QStringList keywords = rest.mid(1);
    // The reading mode comes from --render; the region, number comparison and case rule travel
    // with the fetch through ReadConditionsOf.
    PendingFetch *fetch = fetcher.FetchPage(rest.constFirst(), keywords, timeout, PageFetcher::FailureEntry::Written,
                                            render ? PageFetcher::Reading::Browser : PageFetcher::Reading::Direct,
                                            ReadConditionsOf(conditions));
    // The slot captures the locals by reference; they live until exec returns, and the slot runs
    // while it is running.
    QObject::connect(fetch, &PendingFetch::finished, qApp, [&, fetch](const QString &result) {
        // A failed read prints the failure result on stdout and its reason on stderr, and never
        // touches the state file.
        if (result == FetchFailedResult()) {
            // A failed read changes nothing the state file holds.
            WriteUtf8(stdout, result + u'\n');
            if (!fetch->failureReason().isEmpty())
                WriteUtf8(stderr, u"Reason: "_s + fetch->failureReason() + u'\n');
            status = 2;
            QCoreApplication::exit(status);
            return;
        }
        // The key ties the memory to this address, these keywords joined with '+' (a and b give
        // "a+b") and the conditions.
        const QString key = RowMemoryKey(rest.constFirst(), keywords.join(u'+'), conditions);
        const RowVerdict verdict = JudgeRead(conditions, keywords, fetch->keywordsFound(), fetch->number(),
                                             memory && conditions.when != AlertTiming::Every ? memory->recall(key) : RowMemory());
        if (memory && conditions.when != AlertTiming::Every) {
            // A state file that cannot be written is only reported; the status still follows the
            // verdict.
            if (const QString problem = memory->remember(key, verdict.memory); !problem.isEmpty())
                WriteUtf8(stderr, u"tervane check: cannot write '%1': %2\n"_s.arg(statePath, problem));
        }
        // Without conditions the line is the found keywords as ever; with them, what the hit shows.
        QString line = result;
        if (!conditions.isDefault()) {
            // A hit shows what the verdict found; a keyword gone without a hit shows nothing;
            // otherwise the fetch's own result. The found number is added when there is one.
            const QString shown = verdict.hit ? verdict.found : (verdict.gone ? QString() : result);
            line = HitShownText(shown, fetch->number() ? NumberValueText(fetch->number()->value) : QString(), verdict.hit && verdict.gone);
        }
        // With --context the context lines follow the result line.
        WriteUtf8(stdout, line + u'\n' + (context ? ContextLines(fetch->contexts()) : QString()));
        status = verdict.hit ? 0 : 1;
        QCoreApplication::exit(status);
    });
    const int ended = QCoreApplication::exec();
    // A status of 128 or more comes from a signal to end and is returned as it is; any other end
    // returns the status set by the slot.
    return ended >= 128 ? ended : status;
}
