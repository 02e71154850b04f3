#pragma once

#include "engine/page_decode.h" // DecodeGbk

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

// The program's text files (set.ini, data.ini): lines ended by CR LF, read as GBK and written as
// GB18030, which is byte-identical for every GBK character and can hold any character the user
// types.

// Files larger than this are not read: a log of a few hundred megabytes would take more memory
// than the machine can spare, and a settings file never comes near it.
inline constexpr qint64 MaxTextFileBytes = 256LL * 1024 * 1024;

struct FileText
{
    QString text;      // ReadFileText: the decoded file
    QStringList lines; // ReadFileLines: the same, split into lines
    // What went wrong, as a message for the user; empty when the file was read cleanly.
    QString problem;
    // Nothing could be read (missing rights, not a regular file, too large). The file on disk
    // may still hold text, so it must not be overwritten with what the program has instead.
    bool unreadable = false;
    // There was no file: nothing to read, nothing to protect.
    bool missing = false;
};

// Splits at CR LF, at a lone CR and at a lone LF (files edited on Linux end their lines with LF
// alone). A last line without a line end counts as a line; the empty text gives no lines.
QStringList SplitLines(QStringView text);

// Every line followed by CR LF.
QString JoinLinesCrLf(const QStringList &lines);

// The same as JoinLinesCrLf(SplitLines(text)), in one pass over a text of any size; a text that
// already ends every line with CR LF comes back as it is, without a copy.
QString NormalizeLineEnds(QString text);

QByteArray EncodeGb18030(QStringView text);

// Reads the file whole. Never blocks on special files.
FileText ReadFileText(const QString &path, qint64 maxBytes = MaxTextFileBytes);
// Reads the file whole and splits it into lines.
FileText ReadFileLines(const QString &path, qint64 maxBytes = MaxTextFileBytes);

// Replaces the file with `text` through a temporary file renamed over it, so the old file stays
// whole when anything fails. ownerOnly: the file is readable and writable by its owner alone.
// Returns a message for the user, or the empty text on success.
QString WriteTextFile(const QString &path, QStringView text, bool ownerOnly);
// The same for a text given in pieces, written one after the other.
QString WriteTextFile(const QString &path, const QList<QStringView> &pieces, bool ownerOnly);
