// `tervane pass`: one pass over the watch list of the program folder, without a window.
#include "program/cli.h"
#include "program/command_options.h"

#include "app/exit_signals.h"
#include "app/headless_pass.h"
#include "app/program_folder.h"
#include "app/row_memory_file.h"
#include "app/watch_rows_check.h"
#include "engine/login_cookies.h"
#include "engine/page_fetcher.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>

using namespace Qt::StringLiterals;

// Returns 0 when some row had a hit, 1 when every row was read without one or none is marked, 2
// for a read failure without any hit or any argument or set.ini problem, or 128 plus the signal
// number when a signal ended it.
int RunPassCommand(const QStringList &args)
{
    QString dataDir;
    // Left empty unless --timeout is given, in which case ReadPassPlan uses set.ini's timeout.
    std::optional<qint16> timeout;
    bool context = false;
    CommandOptions options(u"pass"_s, QString(),
                           u"Checks every row of set.ini marked 是 (the first twelve) once, as the window's Start would, and\n"
                           "prints one line per row: ID, a tab, the found keywords each followed by a blank (超时 when\n"
                           "the page could not be read), a tab, the address."_s);
    options.path(u"--data-dir"_s, u"DIR"_s, &dataDir,
                 u"the program folder that holds set.ini; given, pages are read with its logins (登录网页…)"_s);
    options.seconds(u"--timeout"_s, &timeout, u"how long to wait for each page (default: set.ini's timeout)"_s);
    options.flag(u"--context"_s, &context, u"under a row with a hit, the words around each keyword found"_s);
    QString statePath;
    options.path(u"--state"_s, u"FILE"_s, &statePath,
                 u"where rows set to alert when something appears or disappears keep what they found (its own\n"
                 "file, apart from the window's); without it they alert on every find"_s);
    options.setNotes(u"Exit status: 0 some row had a hit, 1 every row was read and none had a hit (or every row is\n"
                     "marked 否), 2 no hit and some row could not be read, or a wrong argument, or a set.ini that\n"
                     "cannot be read or gives no row to check by a fault of its own (no row, saved as UTF-8, a row in\n"
                     "another shape). A row of set.ini is eight fields joined by single blanks, for example:\n  "_s
                     + QString::fromUtf16(ExampleWatchRow));
    if (const std::optional<int> status = options.parse(args))
        return *status;

    // The window's folder rule, without creating anything: this command writes nothing.
    QCoreApplication::setApplicationName(u"tervane"_s);
    const QString folder = ProgramFolderPath(dataDir, QCoreApplication::applicationDirPath());
    PassPlan plan;
    if (!statePath.isEmpty()) {
        // The state file is loaded here only to prove it can be read; this object ends with the
        // block and ReadPassPlan is given just the path. A broken state file thus stops the
        // command with 2 before any page is read.
        RowMemoryFile state(statePath);
        if (const QString problem = state.load(); !problem.isEmpty()) {
            WriteUtf8(stderr, u"tervane pass: cannot read '%1': %2\n"_s.arg(statePath, problem));
            return 2;
        }
    }
    // A non-empty problem means set.ini could not give a plan; warnings, unlike a problem, are
    // printed and the pass goes on.
    if (const QString problem = ReadPassPlan(folder, timeout, &plan, statePath); !problem.isEmpty()) {
        WriteUtf8(stderr, u"tervane pass: "_s + problem + u'\n');
        return 2;
    }
    for (const QString &warning : std::as_const(plan.warnings))
        WriteUtf8(stderr, u"tervane pass: "_s + warning + u'\n');
    // No marked row is the "nothing had a hit" case, hence 1 rather than 2.
    if (plan.rows.isEmpty()) {
        WriteUtf8(stderr, u"tervane pass: no row of %1/set.ini is marked 是: nothing to check\n"_s.arg(folder));
        return 1;
    }

    // Given a folder, the plain reads go logged in with its logins and keep what the sites renew.
    std::unique_ptr<LoginCookies> logins;
    // Without --data-dir, logins stays empty and the pass is handed a null pointer.
    if (!dataDir.isEmpty())
        logins = OpenLoginCookies(u"pass"_s, folder);

    // network and logins are declared before pass, so both outlive it.
    QNetworkAccessManager network;
    HeadlessPass pass(plan, &network);
    pass.setLoginCookies(logins.get());
    // A signal to end still ends the browser of marked rows, and removes its profile.
    ExitSignalWatcher exitSignals;
    ExitOnSignals(exitSignals);
    // Stays 2 unless the finished handler sets it.
    int status = 2;
    // index points into the plan's rows. A failed read still prints its stdout line, with the
    // failure marker as the result, after the reason on stderr.
    QObject::connect(&pass, &HeadlessPass::rowDone, [&pass, context](int index, const PassRowResult &outcome) {
        const PassRow &row = pass.plan().rows.at(index);
        if (outcome.result == FetchFailedResult()) {
            const QString reason = outcome.reason.isEmpty() ? u"the page could not be read"_s : outcome.reason;
            WriteUtf8(stderr, u"tervane pass: ID %1: %2: %3\n"_s.arg(row.id, reason, row.url));
        }
        // For example "3", a tab, "price sale ", a tab, then the address, with the context lines
        // under it when --context is on.
        WriteUtf8(stdout, row.id + u'\t' + outcome.result + u'\t' + row.url + u'\n'
                              + (context ? ContextLines(outcome.contexts) : QString()));
    });
    QObject::connect(&pass, &HeadlessPass::finished, [&status](int exitStatus) {
        status = exitStatus;
        QCoreApplication::exit(exitStatus);
    });
    pass.start();
    const int ended = QCoreApplication::exec();
    // The finished handler only passes the pass's own status, so a value of 128 or more can only
    // come from the signal handler, and it wins.
    return ended >= 128 ? ended : status;
}
