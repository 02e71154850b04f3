// Helpers the command-line commands share.
#include "program/cli.h"

#include "app/exit_signals.h"
#include "engine/login_cookies.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>

#include <algorithm>

#include <unistd.h>

using namespace Qt::StringLiterals;

// Each write is flushed at once, so lines sent to stdout and stderr appear in the order the code
// writes them.
void WriteUtf8(std::FILE *stream, const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}

// Returns nothing on success and the reason otherwise; bytes is cleared first, and "-" means
// standard input only when dashIsStdin is set.
std::optional<QString> ReadWholeFile(const QString &path, qint64 maxBytes, QByteArray *bytes, bool dashIsStdin)
{
    bytes->clear();
    QFile file;
    bool opened = false;
    if (dashIsStdin && path == u"-"_s) {
        opened = file.open(STDIN_FILENO, QIODevice::ReadOnly);
    } else {
        file.setFileName(path);
        opened = file.open(QIODevice::ReadOnly);
    }
    if (!opened)
        return file.errorString();
    // A read gives what a pipe holds at the moment: read on until the end.
    constexpr qint64 Piece = 1024 * 1024;
    for (;;) {
        // Never asks for more than one byte past the limit, so input that is too large shows up
        // without reading it all: with a 1 MiB limit the first read asks 1 MiB, the next just 1
        // byte. If that byte comes the file is refused; if it does not, exactly 1 MiB is accepted.
        const QByteArray piece = file.read(std::min(Piece, maxBytes + 1 - bytes->size()));
        if (file.error() != QFile::NoError)
            return file.errorString();
        // An empty piece without an error is the end of the input.
        if (piece.isEmpty())
            return std::nullopt;
        bytes->append(piece);
        // Whole mebibytes are named as such: 16 MiB reads "16 MiB", while 1000 would read "1000
        // bytes".
        if (bytes->size() > maxBytes)
            return u"it is larger than %1"_s.arg(maxBytes % (1024 * 1024) == 0 ? u"%1 MiB"_s.arg(maxBytes / (1024 * 1024))
                                                                                : u"%1 bytes"_s.arg(maxBytes));
    }
}

// One line per keyword found, indented two spaces under the row's line.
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
        // 128 plus the signal number, as shells report it: SIGINT (2) ends with 130. The default
        // actions are restored before the event loop is told to end.
        QCoreApplication::exit(128 + signalNumber);
    });
}

// A load failure is reported with the command's word but the object is still returned, so the
// caller reads pages with it, without a login.
std::unique_ptr<LoginCookies> OpenLoginCookies(const QString &word, const QString &folder)
{
    auto cookies = std::make_unique<LoginCookies>(LoginPaths::in(folder).cookies);
    if (!cookies->load().isEmpty()) {
        WriteUtf8(stderr, u"tervane %1: the login file %2 cannot be read; it is left as it is, and pages are read "
                          "without a login (log in again with the window's 登录网页…)\n"_s.arg(word, cookies->file()));
    }
    return cookies;
}
