#pragma once

#include <QString>
#include <QStringList>

// An INI file's text, read and changed line by line, so that a file the user writes by hand reads
// as it stands and keeps its other lines, comments included, when the program changes a value.
//
// A value is the text after the first "=" of its line, without the blanks around it, taken as it
// stands: a JSON body or an address with ";" or "," reads as written. A value in double quotes is
// a quoted text, in which \" \\ \n \r \t and \xHHHH stand for what they mean; the program writes
// that form for values that would otherwise not read back (blanks at an end, line breaks, quotes,
// ";" or ","), the same form QSettings writes and reads.
class IniText
{
public:
    IniText() = default;
    explicit IniText(const QString &text);

    bool contains(const QString &section, const QString &key) const;
    QString value(const QString &section, const QString &key, const QString &fallback = {}) const;
    // Changes the key's line, or adds it at the end of its section (the section at the end of the file).
    void setValue(const QString &section, const QString &key, const QString &value);

    // The keys of a section, in file order.
    QStringList keys(const QString &section) const;
    // Drops the key's line; nothing when there is none.
    void remove(const QString &section, const QString &key);

    // The whole text, each line ended by "\n".
    QString text() const;

    // A value as setValue writes it after "=".
    static QString Encoded(const QString &value);
    // A value as it stands after "=" (already without the blanks around it), read.
    static QString Decoded(const QString &raw);

private:
    // The line of the key in the section, or -1; `sectionEnd` receives where a new key would go.
    qsizetype find(const QString &section, const QString &key, qsizetype *sectionEnd = nullptr) const;

    QStringList m_lines;
};

// The file read as UTF-8 (at most 1 MB); `problem` receives the system's words when it exists
// and cannot be read.
IniText ReadIniFile(const QString &path, bool *missing, QString *problem);
// Writes the file through a temporary file renamed over it, readable and writable by its owner
// alone. Returns the system's words on failure, or the empty text.
QString WriteIniFile(const QString &path, const IniText &ini);
