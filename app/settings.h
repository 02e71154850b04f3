#pragma once

#include <QString>
#include <QStringList>

#include <array>
#include <optional>

// The seven settings fields, in the order set.ini stores them (line 1 to 7).
enum SettingsLine : int {
    LineSoundFile = 0,
    LineRecipient = 1,
    LineSender = 2,
    LinePassword = 3,
    LineSmtpHost = 4,
    LineRefreshPeriod = 5,
    LineTimeout = 6,
    SettingsLineCount = 7
};

// The texts of the settings fields as the window shows them (numbers as typed: "6.0" stays "6.0").
struct SettingsFields
{
    std::array<QString, SettingsLineCount> lines{QString(), QString(), QString(), QString(), QString(),
                                                 QStringLiteral("1"), QStringLiteral("6")};

    QString &operator[](SettingsLine line) { return lines[line]; }
    const QString &operator[](SettingsLine line) const { return lines[line]; }
};

struct MailSettings
{
    QString recipient;
    QString sender; // also the SMTP login name
    QString password;
    QString smtpHost;
};

// The working copy monitoring and alerts use; refreshed from the fields only at set moments.
struct Settings
{
    QString soundFile;
    MailSettings mail;
    qint16 refreshPeriod = 0; // seconds
    qint16 timeout = 0;       // seconds
};

// A typed number as a 16-bit whole number: rounded to the nearest, halves to the even
// neighbour (2.5 gives 2, 3.5 gives 4). Blanks around the number are allowed. Nothing when the
// text is not a number or the result lies outside -32768..32767.
std::optional<qint16> ToWholeNumber(const QString &text);

// Why Start refuses these field texts (the message for the user), or the empty text.
QString RefreshPeriodRefusal(const QString &text); // "频率不能为0"
QString TimeoutRefusal(const QString &text);

// Every member from the fields, in the order refresh period, sound file, recipient, sender,
// password, SMTP host, timeout. Both numbers must have passed the refusals above.
Settings SettingsFromFields(const SettingsFields &fields);
MailSettings MailSettingsFromFields(const SettingsFields &fields);

// The seven lines of a new set.ini for the given program folder.
QStringList DefaultSettingsLines(const QString &programFolder);

// Fills the fields from the lines of set.ini: the lines, then one empty element (the file text
// ends with a line end), go to fields 1..7 as far as they reach. An empty file changes nothing;
// a file of three lines empties field 4 and keeps fields 5 to 7.
void ApplySettingsLines(SettingsFields &fields, const QStringList &fileLines);

// The lines of set.ini from the 8th on: the watch entries.
QStringList EntryLinesOf(const QStringList &fileLines);

// The text without CR and LF: a settings field is one line of set.ini, and a line break in it would
// shift every later line.
QString WithoutLineBreaks(QString text);

// The whole text of set.ini: the seven fields (without line breaks), then one line per entry, each
// line ended by CR LF.
QString SettingsFileText(const SettingsFields &fields, const QStringList &entryLines);
