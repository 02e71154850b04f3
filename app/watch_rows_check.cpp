#include "app/watch_rows_check.h"

#include "app/settings.h"
#include "app/text_file.h"

#include <QStringDecoder>

using namespace Qt::StringLiterals;

namespace {

bool isFlag(const QString &text)
{
    return text == u"是"_s || text == u"否"_s;
}

// The window's own form: the position, 是 or 否, the status, the address, the keywords (a
// keyword with a blank makes more fields), and three flags.
bool isWatchRow(const QString &line)
{
    const QStringList fields = line.split(u' ', Qt::KeepEmptyParts);
    if (fields.size() < 8)
        return false;
    bool number = false;
    fields.at(0).toUInt(&number);
    const qsizetype last = fields.size() - 1;
    return number && isFlag(fields.at(1)) && !fields.at(3).isEmpty() && isFlag(fields.at(last - 2))
        && isFlag(fields.at(last - 1)) && isFlag(fields.at(last));
}

// Whether the rows read as UTF-8 hold 是 or 否 (the file decoding cleanly as such): then the file
// was saved in that encoding, whatever shape its rows have.
bool savedAsUtf8(const QByteArray &bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8.decode(bytes);
    if (utf8.hasError())
        return false;
    for (const QString &row : EntryLinesOf(SplitLines(text))) {
        if (row.contains(u"是"_s) || row.contains(u"否"_s))
            return true;
    }
    return false;
}

QString rowFormat()
{
    return u"; a row is eight fields joined by single blanks: the ID, 是 or 否 (monitor it), the status, the "
           "address, the keywords joined with +, and 是 or 否 each for the reminder window, the alarm and the mail, "
           "for example: "_s
        + QString::fromUtf16(ExampleWatchRow);
}

} // namespace

QString WatchRowsFault(const QByteArray &fileBytes, const QStringList &fileLines)
{
    if (savedAsUtf8(fileBytes))
        return u"set.ini is saved as UTF-8, but it is read as GBK (GB18030): save it in that encoding "
               "(iconv -f UTF-8 -t GB18030)"_s;
    const QStringList rows = EntryLinesOf(fileLines);
    if (rows.isEmpty())
        return u"set.ini holds no watch list row after its seven settings lines"_s + rowFormat();
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const qsizetype lineNumber = SettingsLineCount + 1 + i;
        if (rows.at(i).isEmpty()) {
            if (i == 0 && rows.size() == 1)
                return u"set.ini holds no watch list row after its seven settings lines"_s + rowFormat();
            if (i == 0)
                return u"line %1 of set.ini is empty, which ends the watch list: the rows after it are not read"_s.arg(
                    lineNumber);
            break;
        }
        if (!isWatchRow(rows.at(i)))
            return u"line %1 of set.ini is no watch list row: \"%2\""_s.arg(QString::number(lineNumber), rows.at(i))
                + rowFormat();
    }
    return {};
}
