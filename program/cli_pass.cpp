// `tervane pass`: one pass over the watch list of the program folder, without a window.
#include "program/cli.h"

#include "app/exit_signals.h"
#include "app/headless_pass.h"
#include "app/program_folder.h"
#include "engine/page_fetcher.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>

using namespace Qt::StringLiterals;

namespace {

int usageError(const QString &message)
{
    WriteUtf8(stderr, u"tervane pass: "_s + message
                          + u"\nUsage: tervane pass [--data-dir DIR] [--timeout SECONDS] [--context]\n"_s);
    return 2;
}

// "--name VALUE" or "--name=VALUE" at args[i]; moves i past the value. Nothing when args[i] is
// another option; `missing` is set when the value is absent.
std::optional<QString> optionValue(const QStringList &args, qsizetype &i, const QString &name, bool *missing)
{
    const QString &arg = args.at(i);
    if (arg.startsWith(name + u'='))
        return arg.mid(name.size() + 1);
    if (arg != name)
        return std::nullopt;
    if (i + 1 >= args.size()) {
        *missing = true;
        return QString();
    }
    return args.at(++i);
}

} // namespace

int RunPassCommand(const QStringList &args)
{
    QString dataDir;
    std::optional<qint16> timeout;
    bool context = false;
    for (qsizetype i = 0; i < args.size(); ++i) {
        bool missing = false;
        if (args.at(i) == u"--context"_s) {
            context = true;
        } else if (const std::optional<QString> value = optionValue(args, i, u"--data-dir"_s, &missing)) {
            if (missing || value->isEmpty())
                return usageError(u"--data-dir needs a folder"_s);
            dataDir = *value;
        } else if (const std::optional<QString> value = optionValue(args, i, u"--timeout"_s, &missing)) {
            if (missing)
                return usageError(u"--timeout needs a number of seconds"_s);
            timeout = ParseTimeoutSeconds(*value);
            if (!timeout)
                return usageError(u"--timeout takes a whole number of seconds from 0 to 32767, not '%1'"_s.arg(*value));
        } else {
            return usageError(u"unknown argument '%1'"_s.arg(args.at(i)));
        }
    }

    // The window's folder rule, without creating anything: this command writes nothing.
    QCoreApplication::setApplicationName(u"tervane"_s);
    const QString folder = ProgramFolderPath(dataDir, QCoreApplication::applicationDirPath());
    PassPlan plan;
    if (const QString problem = ReadPassPlan(folder, timeout, &plan); !problem.isEmpty()) {
        WriteUtf8(stderr, u"tervane pass: "_s + problem + u'\n');
        return 2;
    }
    for (const QString &warning : std::as_const(plan.warnings))
        WriteUtf8(stderr, u"tervane pass: "_s + warning + u'\n');
    if (plan.rows.isEmpty()) {
        WriteUtf8(stderr, u"tervane pass: no row of %1/set.ini is marked 是: nothing to check\n"_s.arg(folder));
        return 1;
    }

    QNetworkAccessManager network;
    HeadlessPass pass(plan, &network);
    // A signal to end still ends the browser of marked rows, and removes its profile.
    ExitSignalWatcher exitSignals;
    ExitOnSignals(exitSignals);
    int status = 2;
    QObject::connect(&pass, &HeadlessPass::rowDone, [&pass, context](int index, const PassRowResult &outcome) {
        const PassRow &row = pass.plan().rows.at(index);
        if (outcome.result == FetchFailedResult()) {
            const QString reason = outcome.reason.isEmpty() ? u"the page could not be read"_s : outcome.reason;
            WriteUtf8(stderr, u"tervane pass: ID %1: %2: %3\n"_s.arg(row.id, reason, row.url));
        }
        WriteUtf8(stdout, row.id + u'\t' + outcome.result + u'\t' + row.url + u'\n'
                              + (context ? ContextLines(outcome.contexts) : QString()));
    });
    QObject::connect(&pass, &HeadlessPass::finished, [&status](int exitStatus) {
        status = exitStatus;
        QCoreApplication::exit(exitStatus);
    });
    pass.start();
    const int ended = QCoreApplication::exec();
    return ended >= 128 ? ended : status;
}
