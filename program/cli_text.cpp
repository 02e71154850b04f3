// `tervane text FILE...`: the text a browser shows for each HTML file, one after the other.
#include "program/cli.h"

#include "engine/page_decode.h"

#include <QFile>

#include <cstdio>
#include <limits>

using namespace Qt::StringLiterals;

namespace {

// Reads a whole file ("-" is standard input); on failure returns false with the reason.
bool readInput(const QString &name, QByteArray &bytes, QString &error)
{
    QFile file;
    bool opened = false;
    if (name == u"-"_s)
        opened = file.open(stdin, QIODevice::ReadOnly);
    else {
        file.setFileName(name);
        opened = file.open(QIODevice::ReadOnly);
    }
    if (!opened) {
        error = file.errorString();
        return false;
    }
    // A file of known size is read into a buffer of exactly that size (readAll grows its buffer
    // and can hold a third more than the page).
    const qint64 size = file.isSequential() ? -1 : file.size();
    if (size > 0 && size < std::numeric_limits<qsizetype>::max()) {
        bytes.resize(qsizetype(size));
        const qint64 got = file.read(bytes.data(), size);
        if (got >= 0 && got < size)
            bytes.truncate(qsizetype(got));
        if (got == size)
            bytes.append(file.readAll()); // a file that grew while being read
    } else {
        bytes = file.readAll();
    }
    if (file.error() != QFileDevice::NoError) {
        error = file.errorString();
        return false;
    }
    return true;
}

void writeAll(std::FILE *stream, const QByteArray &bytes)
{
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
}

} // namespace

int RunTextCommand(const QStringList &args)
{
    if (args.isEmpty()) {
        writeAll(stderr, "tervane text: no file given\nUsage: tervane text FILE... (- reads standard input)\n"_ba);
        return 2;
    }
    int status = 0;
    for (const QString &name : args) {
        QByteArray bytes;
        QString error;
        if (!readInput(name, bytes, error)) {
            std::fflush(stdout);
            writeAll(stderr, (u"tervane text: cannot read '%1': %2\n"_s.arg(name, error)).toUtf8());
            status = 2;
            continue;
        }
        // The text goes out in pieces as it is made, and the page's memory goes back as it is
        // parsed: a large page is never held twice.
        PageTextStream(std::move(bytes), [](std::string_view utf8) { std::fwrite(utf8.data(), 1, utf8.size(), stdout); });
        std::fputc('\n', stdout);
    }
    std::fflush(stdout);
    return status;
}
