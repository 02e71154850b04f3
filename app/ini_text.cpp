/*
 * Keeps an INI text as its list of lines, so setValue and remove touch only the lines concerned
 * and leave comments, blank lines and order in place. find locates a key inside a named section
 * and reports where a new key of that section would go. value and setValue pass values through
 * Decoded and Encoded, a quoted form with backslash escapes. ReadIniFile and WriteIniFile move the
 * text to and from disk as UTF-8.
 */
#include "app/ini_text.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cctype>

using namespace Qt::StringLiterals;

namespace {

// Reads take at most 1 MiB, and anything past that is not read.
constexpr qint64 MaxIniBytes = 1024 * 1024;

// A heading is any line that, once trimmed, starts with [ and ends with ]. The name inside is
// trimmed too, so "[ net ]" names net.
bool isSection(const QString &line, QString *name)
{
    const QString trimmed = line.trimmed();
    if (!trimmed.startsWith(u'[') || !trimmed.endsWith(u']'))
        return false;
    *name = trimmed.mid(1, trimmed.size() - 2).trimmed();
    return true;
}

// Only a ; or # as the first non-blank character makes a comment. A ; later on the line stays part
// of the value.
bool isComment(const QString &line)
{
    const QString trimmed = line.trimmed();
    return trimmed.startsWith(u';') || trimmed.startsWith(u'#');
}

} // namespace

// Lines may end in LF or CRLF. For example, "a\r\nb\n" splits into "a\r", "b" and "", which
// becomes "a", "b" once the \r is chopped and the final empty piece is dropped. Empty text gives
// no lines.
IniText::IniText(const QString &text)
{
    m_lines = text.split(u'\n');
    for (QString &line : m_lines) {
        if (line.endsWith(u'\r'))
            line.chop(1);
    }
    if (!m_lines.isEmpty() && m_lines.constLast().isEmpty())
        m_lines.removeLast();
}

// Follows the headings line by line and returns the first line in the section whose text before
// the first = trims to key. When the key is absent, sectionEnd gets the index after the last
// non-blank entry seen under the section, the line after its first heading if it has no entries,
// or -1 if no heading names it.
qsizetype IniText::find(const QString &section, const QString &key, qsizetype *sectionEnd) const
{
    QString current;
    bool inSection = false;
    qsizetype end = -1;
    for (qsizetype i = 0; i < m_lines.size(); ++i) {
        const QString &line = m_lines.at(i);
        if (QString name; isSection(line, &name)) {
            current = name;
            inSection = current == section;
            continue;
        }
        if (!inSection || isComment(line))
            continue;
        // Blank lines and comments do not move end, so those trailing a section stay below a key
        // inserted there.
        if (!line.trimmed().isEmpty())
            end = i + 1;
        const qsizetype equals = line.indexOf(u'=');
        // equals > 0 means a line starting with = has no key and is never matched.
        if (equals > 0 && line.left(equals).trimmed() == key)
            return i;
    }
    if (sectionEnd) {
        if (end < 0) {
            // An empty section: right after its heading.
            QString name;
            for (qsizetype i = 0; i < m_lines.size() && end < 0; ++i) {
                if (isSection(m_lines.at(i), &name) && name == section)
                    end = i + 1;
            }
        }
        *sectionEnd = end;
    }
    return -1;
}

bool IniText::contains(const QString &section, const QString &key) const
{
    return find(section, key) >= 0;
}

QString IniText::value(const QString &section, const QString &key, const QString &fallback) const
{
    const qsizetype at = find(section, key);
    if (at < 0)
        return fallback;
    const QString &line = m_lines.at(at);
    // The value runs from the first = onward, so it may itself contain =. It is trimmed before
    // decoding, so an unquoted value loses any outer spaces.
    return Decoded(line.mid(line.indexOf(u'=') + 1).trimmed());
}

// Replaces the key's line in place, inserts it at the section's end, or appends a new section. For
// example, with lines "[net]" and "port=80", setting net/host to "a" inserts "host=a" at index 2.
void IniText::setValue(const QString &section, const QString &key, const QString &value)
{
    const QString line = key + u'=' + Encoded(value);
    qsizetype end = -1;
    const qsizetype at = find(section, key, &end);
    if (at >= 0) {
        m_lines[at] = line;
    } else if (end >= 0) {
        m_lines.insert(end, line);
    } else {
        // A blank line separates a new section from non-blank text above it.
        if (!m_lines.isEmpty() && !m_lines.constLast().trimmed().isEmpty())
            m_lines.append(QString());
        m_lines.append(u'[' + section + u']');
        m_lines.append(line);
    }
}

// Lists every key line of the section in order, across repeated headings, duplicates included,
// while value only ever reads the first.
QStringList IniText::keys(const QString &section) const
{
    QStringList keys;
    bool inSection = false;
    for (const QString &line : m_lines) {
        if (QString name; isSection(line, &name)) {
            inSection = name == section;
            continue;
        }
        const qsizetype equals = line.indexOf(u'=');
        if (inSection && !isComment(line) && equals > 0)
            keys.append(line.left(equals).trimmed());
    }
    return keys;
}

// Only the first line holding the key is removed, so any duplicates remain.
void IniText::remove(const QString &section, const QString &key)
{
    const qsizetype at = find(section, key);
    if (at >= 0)
        m_lines.removeAt(at);
}

// Every line gets a \n, so text read with CRLF endings is written back with LF and a single final
// newline.
QString IniText::text() const
{
    QString text;
    for (const QString &line : m_lines)
        text += line + u'\n';
    return text;
}

QString IniText::Encoded(const QString &value)
{
    // Quoting is needed for outer spaces, a leading @, a quote, a backslash, ; or , or any control
    // character. For example, " x" becomes "\" x\"", and plain abc stays abc.
    bool quote = value != value.trimmed() || value.startsWith(u'@');
    for (const QChar c : value)
        quote = quote || c == u'"' || c == u'\\' || c == u';' || c == u',' || c.unicode() < 0x20 || c.unicode() == 0x7F;
    if (!quote)
        return value;
    QString out = u"\""_s;
    for (const QChar c : value) {
        switch (c.unicode()) {
        case u'"':
            out += u"\\\""_s;
            break;
        case u'\\':
            out += u"\\\\"_s;
            break;
        case u'\n':
            out += u"\\n"_s;
            break;
        case u'\r':
            out += u"\\r"_s;
            break;
        case u'\t':
            out += u"\\t"_s;
            break;
        default:
            // Other control characters are written as \x with four hex digits (U+0001 becomes
            // \x0001), which Decoded reads back.
            if (c.unicode() < 0x20 || c.unicode() == 0x7F)
                out += u"\\x%1"_s.arg(c.unicode(), 4, 16, QChar(u'0'));
            else
                out += c;
        }
    }
    return out + u'"';
}

QString IniText::Decoded(const QString &raw)
{
    // Only text that both starts and ends with a quote is unescaped. Anything else comes back
    // unchanged.
    if (raw.size() < 2 || !raw.startsWith(u'"') || !raw.endsWith(u'"'))
        return raw;
    QString out;
    const QString inner = raw.mid(1, raw.size() - 2);
    for (qsizetype i = 0; i < inner.size(); ++i) {
        const QChar c = inner.at(i);
        // A backslash that ends the text is kept as it is.
        if (c != u'\\' || i + 1 == inner.size()) {
            out += c;
            continue;
        }
        const QChar next = inner.at(++i);
        switch (next.unicode()) {
        case u'n':
            out += u'\n';
            break;
        case u'r':
            out += u'\r';
            break;
        case u't':
            out += u'\t';
            break;
        case u'x': {
            qsizetype end = i + 1;
            // Takes up to four hex digits: "\x41zz" gives A followed by zz.
            while (end < inner.size() && end < i + 5 && isxdigit(inner.at(end).toLatin1()))
                ++end;
            bool ok = false;
            const uint code = inner.mid(i + 1, end - i - 1).toUInt(&ok, 16);
            if (ok) {
                out += QChar(char16_t(code));
                i = end - 1;
            } else {
                out += next;
            }
            break;
        }
        default:
            out += next; // \" \\ and anything else: the character itself
        }
    }
    return out;
}

// *missing is set only when nothing exists at path. *problem is set when the path is not a regular
// file, cannot be opened, or fails while reading; otherwise it is left untouched.
IniText ReadIniFile(const QString &path, bool *missing, QString *problem)
{
    *missing = !QFileInfo::exists(path);
    if (*missing)
        return {};
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly)) {
        *problem = file.errorString();
        return {};
    }
    const QByteArray bytes = file.read(MaxIniBytes);
    if (file.error() != QFileDevice::NoError)
        *problem = file.errorString();
    return IniText(QString::fromUtf8(bytes));
}

QString WriteIniFile(const QString &path, const IniText &ini)
{
    QSaveFile file(path);
    // QSaveFile writes a temporary file and renames it on commit. With the direct-write fallback
    // off, no failure can leave a half-written file in place of the old one.
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    // The permissions go to owner read and write before any content is written.
    if (!file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        const QString why = file.errorString();
        file.cancelWriting();
        return why;
    }
    const QByteArray bytes = ini.text().toUtf8();
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        const QString why = file.errorString();
        file.cancelWriting();
        return why;
    }
    if (!file.commit())
        return file.errorString();
    // An empty text means the file was written.
    return {};
}
