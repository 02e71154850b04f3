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

QString NormalizeLineEnds(QStringView text)
{
    QString normal;
    normal.reserve(text.size() + text.size() / 32 + 2);
    const qsizetype size = text.size();
    qsizetype start = 0;
    for (qsizetype i = 0; i < size; ++i) {
        const QChar c = text.at(i);
        if (c != u'\r' && c != u'\n')
            continue;
        normal += text.mid(start, i - start);
        normal += u"\r\n";
        if (c == u'\r' && i + 1 < size && text.at(i + 1) == u'\n')
            ++i;
        start = i + 1;
    }
    if (start < size) {
        normal += text.mid(start);
        normal += u"\r\n";
    }
    return normal;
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
    // The size was checked before opening; read no more than the limit in case the file grew.
    const QByteArray bytes = file.read(maxBytes + 1);
    if (file.error() != QFileDevice::NoError) {
        result.unreadable = true;
        result.problem = FileFaultText(FileFault::ReadFailed, path, file.errorString());
        return result;
    }
    if (bytes.size() > maxBytes) {
        result.unreadable = true;
        result.problem = FileFaultText(FileFault::GrewTooLarge, path);
        return result;
    }
    bool invalid = false;
    result.text = DecodeGbk(bytes, &invalid);
    if (invalid)
        result.problem = FileFaultText(FileFault::UndecodableBytes, path);
    return result;
}

QString WriteTextFile(const QString &path, QStringView text, bool ownerOnly)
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
    const QByteArray bytes = EncodeGb18030(text);
    // The last part of the text stays in the write buffer until it is flushed, and a full disk
    // shows only then: every byte must be on its way to the disk before the file is replaced.
    if (file.write(bytes) != bytes.size() || !file.flush() || file.error() != QFileDevice::NoError) {
        const QString why = file.errorString();
        file.cancelWriting();
        return FileFaultText(FileFault::SaveFailed, path, why);
    }
    if (!file.commit())
        return FileFaultText(FileFault::SaveFailed, path, file.errorString());
    return {};
}
