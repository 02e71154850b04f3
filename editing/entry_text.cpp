/*
 * Converts the entry editor's box texts into table cells, splitting at every kind of line break a
 * text box can hold.
 */
#include "editing/entry_text.h"

using namespace Qt::StringLiterals;

namespace {

constexpr char16_t LineSeparator = 0x2028;
constexpr char16_t ParagraphSeparator = 0x2029;

bool hasScheme(const QString &address, QLatin1StringView scheme)
{
    return address.startsWith(scheme, Qt::CaseInsensitive);
}

} // namespace

QStringList CutLines(const QString &text)
{
    QStringList lines;
    QString line;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (c == u'\r' || c == u'\n' || c == LineSeparator || c == ParagraphSeparator) {
            // A CR directly followed by LF is one break, so "a\r\nb\n" gives "a", "b" and an empty
            // last piece, not an extra empty line between a and b.
            if (c == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n')
                ++i;
            lines.append(line);
            line.clear();
        } else {
            line.append(QChar(c));
        }
    }
    lines.append(line);
    return lines;
}

QString KeywordCellFromText(const QString &boxText)
{
    QStringList kept = CutLines(boxText);
    // Empty pieces drop out, so "a\n\nb\n" becomes "a+b"; a line of only blanks is not empty and
    // stays.
    kept.removeAll(QString());
    return kept.join(u'+');
}

QString UrlCellFromText(const QString &boxText)
{
    QString address;
    const QString trimmed = boxText.trimmed();
    address.reserve(trimmed.size());
    for (const QChar c : trimmed) {
        if (c == u' ')
            address += u"%20"_s;
        else if (c == u'\t' || c == u'\r' || c == u'\n' || c == QChar(LineSeparator) || c == QChar(ParagraphSeparator))
            continue;
        else
            address += c;
    }
    if (address.isEmpty())
        return {};
    if (hasScheme(address, "http://"_L1) || hasScheme(address, "https://"_L1))
        return address;
    return u"http://"_s + address;
}
