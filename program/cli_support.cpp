// Helpers the command-line commands share.
#include "program/cli.h"

#include "app/exit_signals.h"

#include <QByteArray>
#include <QCoreApplication>

void WriteUtf8(std::FILE *stream, const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}

QString ContextLines(const HitContexts &contexts)
{
    QString lines;
    for (const KeywordContext &context : contexts)
        lines += QStringLiteral("  ") + context.keyword + QStringLiteral(": ") + context.words + u'\n';
    return lines;
}

void ExitOnSignals(const ExitSignalWatcher &watcher)
{
    QObject::connect(&watcher, &ExitSignalWatcher::exitRequested, qApp, [](int signalNumber) {
        ExitSignalWatcher::RestoreDefaultActions();
        QCoreApplication::exit(128 + signalNumber);
    });
}
