/*
 * Converts between the seven settings field texts, the Settings values that monitoring uses, and
 * the text of set.ini, whose first seven lines are the fields and whose later lines are watch
 * entries. Number fields go through ToWholeNumber. Run the refusal checks before
 * SettingsFromFields, because its value_or(0) silently turns unparsable text into 0.
 */
#include "app/settings.h"

#include "app/user_texts.h"

#include <QDir>
#include <QLocale>

#include <cmath>

using namespace Qt::StringLiterals;

std::optional<qint16> ToWholeNumber(const QString &text)
{
    bool ok = false;
    // The C locale makes the dot the decimal separator whatever the user's locale.
    const double value = QLocale::c().toDouble(text.trimmed(), &ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    // The default floating-point rounding mode rounds halves to the even neighbour.
    const double whole = std::nearbyint(value);
    // Bounds are checked after rounding, so 32767.4 gives 32767 while 32767.6 is refused.
    if (whole < -32768.0 || whole > 32767.0)
        return std::nullopt;
    return static_cast<qint16>(whole);
}

QString RefreshPeriodRefusal(const QString &text)
{
    // The tick divides by the period, so a text that gives no number, or gives 0 (0.4 as much as
    // 0), is refused like a typed 0.
    const std::optional<qint16> period = ToWholeNumber(text);
    // "0.4" rounds to 0 and "abc" gives nothing: both get the same refusal.
    if (!period || *period == 0)
        return RefreshPeriodZeroText();
    return {};
}

QString TimeoutRefusal(const QString &text)
{
    if (!ToWholeNumber(text))
        return TimeoutNotNumberText();
    return {};
}

MailSettings MailSettingsFromFields(const SettingsFields &fields)
{
    MailSettings mail;
    mail.recipient = fields[LineRecipient];
    mail.sender = fields[LineSender];
    mail.password = fields[LinePassword];
    mail.smtpHost = fields[LineSmtpHost];
    return mail;
}

Settings SettingsFromFields(const SettingsFields &fields)
{
    Settings settings;
    // A refused text would become 0 here, which the tick would divide by.
    settings.refreshPeriod = ToWholeNumber(fields[LineRefreshPeriod]).value_or(0);
    settings.soundFile = fields[LineSoundFile];
    settings.mail = MailSettingsFromFields(fields);
    settings.timeout = ToWholeNumber(fields[LineTimeout]).value_or(0);
    return settings;
}

QStringList DefaultSettingsLines(const QString &programFolder)
{
    // Order follows the SettingsLine indices, sound file first and timeout last.
    return {
        QDir(programFolder).filePath(u"军号.mp3"_s),
        u"recipient@example.com"_s,
        u"sender@example.com"_s,
        u"KPtavo"_s,
        u"smtp.163.com"_s,
        u"1"_s,
        u"6"_s,
    };
}

void ApplySettingsLines(SettingsFields &fields, const QStringList &fileLines)
{
    if (fileLines.isEmpty())
        return;
    QStringList elements = fileLines;
    elements.append(QString());
    // Elements beyond the seventh are watch entries and are left to EntryLinesOf.
    for (int i = 0; i < SettingsLineCount && i < elements.size(); ++i)
        fields.lines[i] = elements.at(i);
}

QStringList EntryLinesOf(const QStringList &fileLines)
{
    // A file of fewer than seven lines gives an empty list.
    return fileLines.mid(SettingsLineCount);
}

QString WithoutLineBreaks(QString text)
{
    text.remove(u'\r');
    text.remove(u'\n');
    return text;
}

QString SettingsFileText(const SettingsFields &fields, const QStringList &entryLines)
{
    QStringList lines;
    for (const QString &field : fields.lines)
        lines.append(WithoutLineBreaks(field));
    lines += entryLines;
    // The added CR LF ends the last line too, so reading the file back yields the trailing empty
    // element ApplySettingsLines expects.
    return lines.join(u"\r\n"_s) + u"\r\n"_s;
}
