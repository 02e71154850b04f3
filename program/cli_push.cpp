// `tervane push`: one message through every channel that tervane.ini of the program folder sets up.
#include "program/cli.h"
#include "program/command_options.h"

#include "app/own_settings.h"
#include "app/program_folder.h"
#include "app/user_texts.h"
#include "notify/push_sender.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QNetworkAccessManager>

using namespace Qt::StringLiterals;

namespace {

// The largest body the command takes; a larger one is refused, never cut.
constexpr qint64 MaxBodyBytes = 1024 * 1024;

} // namespace

// Returns 0 when every channel took the message, 1 when any refused it, and 2 for a wrong
// argument, an unreadable or too large body, or a missing or empty tervane.ini.
int RunPushCommand(const QStringList &args)
{
    QString dataDir;
    QString title;
    QString bodyFile;
    CommandOptions options(u"push"_s, QString(),
                           u"Sends one message through every channel that tervane.ini of the program folder sets up."_s);
    options.path(u"--data-dir"_s, u"DIR"_s, &dataDir, u"the program folder that holds tervane.ini"_s);
    options.text(u"--title"_s, u"TEXT"_s, &title, u"the title of the message"_s).required();
    options.path(u"--body-file"_s, u"FILE"_s, &bodyFile, u"the body, UTF-8, up to 1 MiB (- reads standard input to its end)"_s).required();
    options.setNotes(u"Exit status: 0 every channel took the message, 1 any did not (each reason on stderr), 2 a wrong\n"
                     "argument, a body file that cannot be read or is over 1 MiB, no tervane.ini, or no channel set\n"
                     "up in it."_s);
    if (const std::optional<int> status = options.parse(args))
        return *status;
    QByteArray body;
    // The last argument lets "-" read standard input; the body is read before the settings, so a
    // bad body stops the command before any channel is tried.
    if (const std::optional<QString> why = ReadWholeFile(bodyFile, MaxBodyBytes, &body, true)) {
        WriteUtf8(stderr, u"tervane push: cannot read the body file '%1': %2; nothing was sent\n"_s.arg(bodyFile, *why));
        return 2;
    }

    // The window's folder rule, without creating anything: this command writes nothing.
    QCoreApplication::setApplicationName(u"tervane"_s);
    const QString folder = ProgramFolderPath(dataDir, QCoreApplication::applicationDirPath());
    bool missing = false;
    QString problem;
    const PushSettings settings = ReadNotifySettings(folder, &missing, &problem).push;
    // A missing tervane.ini is reported before any read problem, and both are usage errors with
    // status 2.
    if (missing)
        return options.usageError(u"no tervane.ini in %1: open the window once with this folder, or give it with --data-dir"_s.arg(folder));
    if (!problem.isEmpty())
        return options.usageError(u"cannot read %1: %2"_s.arg(OwnSettingsPath(folder), problem));
    const QList<PushChannel> channels = ChannelsOn(settings);
    if (channels.isEmpty())
        return options.usageError(u"no channel is set up in %1"_s.arg(OwnSettingsPath(folder)));

    PushMessage message;
    message.title = title;
    message.body = QString::fromUtf8(body);
    // One timestamp is taken for the whole message, so every channel gets the same time.
    message.time = QDateTime::currentDateTime();

    // Every channel at once; the answers are told in the channels' order once all have come.
    QNetworkAccessManager network;
    // One slot per channel, filled by its index, so answers that arrive in any order are still
    // reported in the channels' order.
    QList<std::optional<PushOutcome>> outcomes(channels.size());
    // Counts the channels still waiting; the last answer ends the event loop.
    int open = int(channels.size());
    for (qsizetype i = 0; i < channels.size(); ++i) {
        PendingPush *push = SendPush(&network, channels.at(i), settings, message, qApp);
        QObject::connect(push, &PendingPush::finished, qApp, [&outcomes, &open, i](const PushOutcome &outcome) {
            outcomes[i] = outcome;
            if (--open == 0)
                QCoreApplication::exit(0);
        });
    }
    QCoreApplication::exec();

    bool allTaken = true;
    for (qsizetype i = 0; i < channels.size(); ++i) {
        // Every slot is filled here, because in this function the event loop is ended only when
        // the last answer comes in.
        const PushOutcome &outcome = *outcomes.at(i);
        const QString line = PushChannelName(channels.at(i)) + u": "_s + PushOutcomeText(outcome) + u'\n';
        // Accepted channels are listed on stdout and refusals on stderr, and a single refusal is
        // enough to make the status 1.
        if (outcome.accepted) {
            WriteUtf8(stdout, line);
        } else {
            WriteUtf8(stderr, u"tervane push: "_s + line);
            allTaken = false;
        }
    }
    return allTaken ? 0 : 1;
}
