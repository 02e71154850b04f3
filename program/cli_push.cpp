// `tervane push`: one message through every channel that tervane.ini of the program folder sets up.
#include "program/cli.h"

#include "app/own_settings.h"
#include "app/program_folder.h"
#include "app/user_texts.h"
#include "notify/push_sender.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QHash>
#include <QNetworkAccessManager>

using namespace Qt::StringLiterals;

namespace {

int usageError(const QString &message)
{
    WriteUtf8(stderr, u"tervane push: "_s + message
                          + u"\nUsage: tervane push [--data-dir DIR] --title TEXT --body-file FILE\n"_s);
    return 2;
}

// The body file as UTF-8 text, "-" for standard input; at most 1 MB.
std::optional<QString> readBody(const QString &path)
{
    QFile file;
    bool opened = false;
    if (path == u"-"_s) {
        opened = file.open(stdin, QIODevice::ReadOnly);
    } else {
        file.setFileName(path);
        opened = file.open(QIODevice::ReadOnly);
    }
    if (!opened)
        return std::nullopt;
    const QByteArray bytes = file.read(1024 * 1024);
    if (file.error() != QFile::NoError)
        return std::nullopt;
    return QString::fromUtf8(bytes);
}

} // namespace

int RunPushCommand(const QStringList &args)
{
    static const QStringList names{u"--data-dir"_s, u"--title"_s, u"--body-file"_s};
    QHash<QString, QString> values;
    for (qsizetype i = 0; i < args.size(); ++i) {
        QString name = args.at(i);
        QString value;
        if (const qsizetype equals = name.indexOf(u'='); name.startsWith(u"--"_s) && equals > 0) {
            value = name.mid(equals + 1);
            name.truncate(equals);
        } else if (!names.contains(name)) {
            return usageError(u"unknown argument '%1'"_s.arg(name));
        } else if (i + 1 < args.size()) {
            value = args.at(++i);
        } else {
            return usageError(u"%1 needs a value"_s.arg(name));
        }
        if (!names.contains(name))
            return usageError(u"unknown argument '%1'"_s.arg(name));
        if (values.contains(name))
            return usageError(u"%1 is given twice"_s.arg(name));
        values.insert(name, value);
    }
    for (const QString &name : {u"--title"_s, u"--body-file"_s}) {
        if (!values.contains(name))
            return usageError(u"%1 is missing"_s.arg(name));
    }
    if (values.contains(u"--data-dir"_s) && values.value(u"--data-dir"_s).isEmpty())
        return usageError(u"--data-dir needs a folder"_s);
    const std::optional<QString> body = readBody(values.value(u"--body-file"_s));
    if (!body)
        return usageError(u"cannot read the body file '%1'"_s.arg(values.value(u"--body-file"_s)));

    // The window's folder rule, without creating anything: this command writes nothing.
    QCoreApplication::setApplicationName(u"tervane"_s);
    const QString folder = ProgramFolderPath(values.value(u"--data-dir"_s), QCoreApplication::applicationDirPath());
    bool missing = false;
    QString problem;
    const PushSettings settings = ReadNotifySettings(folder, &missing, &problem).push;
    if (missing)
        return usageError(u"no tervane.ini in %1: open the window once with this folder, or give it with --data-dir"_s.arg(folder));
    if (!problem.isEmpty())
        return usageError(u"cannot read %1: %2"_s.arg(OwnSettingsPath(folder), problem));
    const QList<PushChannel> channels = ChannelsOn(settings);
    if (channels.isEmpty())
        return usageError(u"no channel is set up in %1"_s.arg(OwnSettingsPath(folder)));

    PushMessage message;
    message.title = values.value(u"--title"_s);
    message.body = *body;
    message.time = QDateTime::currentDateTime();

    // Every channel at once; the answers are told in the channels' order once all have come.
    QNetworkAccessManager network;
    QList<std::optional<PushOutcome>> outcomes(channels.size());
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
        const PushOutcome &outcome = *outcomes.at(i);
        const QString line = PushChannelName(channels.at(i)) + u": "_s + PushOutcomeText(outcome) + u'\n';
        if (outcome.accepted) {
            WriteUtf8(stdout, line);
        } else {
            WriteUtf8(stderr, u"tervane push: "_s + line);
            allTaken = false;
        }
    }
    return allTaken ? 0 : 1;
}
