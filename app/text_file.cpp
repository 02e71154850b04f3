#include "app/text_file.h"

#include "app/user_texts.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringEncoder>

using namespace Qt::StringLiterals;

QStringList SplitLines(QStringView text)
{
    QStringList lines;
    qsizetype start = 0;
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const QChar c = text.at(i);
        if (c != u'\r' && c != u'\n')
            continue;
        lines.append(text.mid(start, i - start).toString());
        if (c == u'\r' && i + 1 < size && text.at(i + 1) == u'\n')
            ++i;
        start = i + 1;
    }
    if (start < size)
        lines.append(text.mid(start).toString());
    return lines;
}

QString JoinLinesCrLf(const QStringList &lines)
{
    qsizetype size = 0;
    for (const QString &line : lines)
        size += line.size() + 2;
    QString text;
    text.reserve(size);
    for (const QString &line : lines) {
        text += line;
        text += u"\r\n";
    }
    return text;
}

QString NormalizeLineEnds(QString text)
{
    // The program writes its files with CR LF throughout: such a text is kept as it is, without a
    // copy, however large.
    const qsizetype size = text.size();
    bool normal = size == 0 || text.endsWith(u"\r\n");
    for (qsizetype i = 0; i < size && normal; ++i) {
        const QChar c = text.at(i);
        if (c == u'\r') {
            normal = i + 1 < size && text.at(i + 1) == u'\n';
            ++i;
        } else if (c == u'\n') {
            normal = false;
        }
    }
    if (normal)
        return text;

    QString result;
    result.reserve(size + size / 32 + 2);
    qsizetype start = 0;
    for (qsizetype i = 0; i < size; ++i) {
        const QChar c = text.at(i);
        if (c != u'\r' && c != u'\n')
            continue;
        result.append(QStringView(text).mid(start, i - start));
        result.append(u"\r\n");
        if (c == u'\r' && i + 1 < size && text.at(i + 1) == u'\n')
            ++i;
        start = i + 1;
    }
    if (start < size) {
        result.append(QStringView(text).mid(start));
        result.append(u"\r\n");
    }
    return result;
}

QByteArray EncodeGb18030(QStringView text)
{
    QStringEncoder encoder("GB18030");
    return encoder.encode(text);
}

FileText ReadFileLines(const QString &path, qint64 maxBytes)
{
    FileText result = ReadFileText(path, maxBytes);
    result.lines = SplitLines(result.text);
    result.text.clear();
    return result;
}

FileText ReadFileText(const QString &path, qint64 maxBytes)
{
    FileText result;
    const QFileInfo info(path);
    if (!info.exists()) {
        result.missing = true;
        result.problem = FileFaultText(FileFault::Missing, path);
        return result;
    }
    // Opening a FIFO would wait for a writer, and a device never ends.
    if (!info.isFile()) {
        result.unreadable = true;
        result.problem = FileFaultText(FileFault::NotRegularFile, path);
        return result;
    }
    if (info.size() > maxBytes) {
        result.unreadable = true;
        result.problem = FileFaultText(FileFault::TooLarge, path,
                                       QString::number(info.size() / (1024 * 1024)));
        return result;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        result.unreadable = true;
        result.problem = FileFaultText(FileFault::ReadFailed, path, file.errorString());
        return result;
    }
    // A buffer of exactly the file's size: one sized to the limit would reserve hundreds of
    // megabytes for a file of a few hundred bytes. A file that grew meanwhile is read on, up to
    // the limit.
    QByteArray bytes(qsizetype(std::min(file.size(), maxBytes)), Qt::Uninitialized);
    qint64 got = 0;
    qint64 count = 0;
    while (got < bytes.size() && (count = file.read(bytes.data() + got, bytes.size() - got)) > 0)
        got += count;
    bytes.truncate(qsizetype(got));
    char more[64 * 1024];
    while (count >= 0 && (count = file.read(more, sizeof more)) > 0) {
        if (bytes.size() + count > maxBytes) {
            result.unreadable = true;
            result.problem = FileFaultText(FileFault::GrewTooLarge, path);
            return result;
        }
        bytes.append(more, qsizetype(count));
    }
    if (count < 0 || file.error() != QFileDevice::NoError) {
        result.unreadable = true;
        result.problem = FileFaultText(FileFault::ReadFailed, path, file.errorString());
        return result;
    }
    file.close();
    bool invalid = false;
    result.text = DecodeGbk(bytes, &invalid);
    bytes = QByteArray();
    if (invalid)
        result.problem = FileFaultText(FileFault::UndecodableBytes, path);
    return result;
}

QString WriteTextFile(const QString &path, QStringView text, bool ownerOnly)
{
    return WriteTextFile(path, QList<QStringView>{text}, ownerOnly);
}

QString WriteTextFile(const QString &path, const QList<QStringView> &pieces, bool ownerOnly)
{
    QSaveFile file(path);
    // Writing in place would leave a half-written file behind when the disk is full.
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly))
        return FileFaultText(FileFault::SaveFailed, path, file.errorString());
    // The temporary file becomes the file itself, so its rights are the ones the file keeps.
    if (ownerOnly && !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        const QString why = file.errorString();
        file.cancelWriting();
        return FileFaultText(FileFault::SaveFailed, path, why);
    }
    // Encoded a megabyte at a time: a log of many megabytes is never held twice.
    constexpr qsizetype Chunk = 1 << 20;
    bool written = true;
    for (QStringView piece : pieces) {
        while (written && !piece.isEmpty()) {
            qsizetype take = std::min(Chunk, piece.size());
            // A surrogate pair stays whole.
            if (take < piece.size() && piece.at(take - 1).isHighSurrogate())
                --take;
            const QByteArray bytes = EncodeGb18030(piece.first(take));
            written = file.write(bytes) == bytes.size();
            piece = piece.sliced(take);
        }
    }
    // The last part of the text stays in the write buffer until it is flushed, and a full disk
    // shows only then: every byte must be on its way to the disk before the file is replaced.
    if (!written || !file.flush() || file.error() != QFileDevice::NoError) {
        const QString why = file.errorString();
        file.cancelWriting();
        return FileFaultText(FileFault::SaveFailed, path, why);
    }
    if (!file.commit())
        return FileFaultText(FileFault::SaveFailed, path, file.errorString());
    return {};
}
