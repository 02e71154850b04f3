/*
 * Stores a row's conditions and its memory of the last read as short text, and judges each read
 * against them. Conditions become "name=value" parts joined by '&', with values percent-encoded.
 * Numbers are found in page text by numberAt, which reads ASCII or full-width digits, thousands
 * groups, a fraction, a trailing 万 or 亿 and a sign before them; FirstNumber and NumberScan use it
 * on whole or streamed text. JudgeRead compares the keywords found now with the RowMemory of the
 * read before, under the row's AlertTiming, and returns the next memory.
 */
#include "engine/row_conditions.h"

#include <QCryptographicHash>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// UTF-8, then percent-encoding, which leaves only unreserved ASCII unescaped, so an '&', '=' or
// ',' inside a value cannot split the text; the result is ASCII, so Latin-1 reads it as is.
QString encoded(const QString &value)
{
    return QString::fromLatin1(value.toUtf8().toPercentEncoding());
}

QString decoded(QStringView value)
{
    return QString::fromUtf8(QByteArray::fromPercentEncoding(value.toLatin1()));
}

// Every gets a name here, but ConditionsText never writes it, and ConditionsFromText reads any
// unknown value as Every.
QString timingName(AlertTiming when)
{
    switch (when) {
    case AlertTiming::Appears:
        return u"new"_s;
    case AlertTiming::Disappears:
        return u"gone"_s;
    case AlertTiming::Every:
        break;
    }
    return u"every"_s;
}

// A digit, ASCII or full-width: its value, or -1.
int digitOf(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= 0xFF10 && u <= 0xFF19)
        return u - 0xFF10;
    return -1;
}

bool isSign(QChar c)
{
    const char16_t u = c.unicode();
    return u == u'-' || u == u'+' || u == 0x2212 || u == 0xFF0D || u == 0xFF0B;
}

bool isMinus(QChar c)
{
    const char16_t u = c.unicode();
    return u == u'-' || u == 0x2212 || u == 0xFF0D;
}

bool isCurrency(QChar c)
{
    return c.category() == QChar::Symbol_Currency;
}

bool isPoint(QChar c)
{
    return c == u'.' || c.unicode() == 0xFF0E;
}

bool isSeparator(QChar c)
{
    return c == u',' || c.unicode() == 0xFF0C;
}

// The number whose first digit stands at `at`: where it begins (its sign or currency sign), where
// it ends, and its value.
struct NumberAt
{
    qsizetype begin = 0;
    qsizetype end = 0;
    double value = 0;
};

// Traced for "-$1,234.5万" with `at` 2: digits give "1", ",234" is a full group, giving "1234" and
// i 6, ".5" gives "1234.5" and i 8, and 万 gives 12345000 and end 9. One or two currency signs are
// skipped back to s 1, the '-' at 0 has nothing before it, so begin is 0 and the value is
// -12345000.
NumberAt numberAt(QStringView text, qsizetype at)
{
    const qsizetype n = text.size();
    QString plain; // ASCII digits and point
    qsizetype i = at;
    while (i < n && digitOf(text[i]) >= 0)
        plain += QChar(u'0' + digitOf(text[i++]));
    // Thousands separators: each followed by exactly three digits.
    while (i + 3 < n + 0 && isSeparator(text[i]) && digitOf(text[i + 1]) >= 0 && digitOf(text[i + 2]) >= 0
           && digitOf(text[i + 3]) >= 0 && (i + 4 >= n || digitOf(text[i + 4]) < 0)) {
        for (qsizetype k = 1; k <= 3; ++k)
            plain += QChar(u'0' + digitOf(text[i + k]));
        i += 4;
    }
    // A point counts only with a digit after it, so in "5." the sentence's full stop is not taken.
    if (i + 1 < n && isPoint(text[i]) && digitOf(text[i + 1]) >= 0) {
        plain += u'.';
        ++i;
        while (i < n && digitOf(text[i]) >= 0)
            plain += QChar(u'0' + digitOf(text[i++]));
    }
    double value = plain.toDouble();
    if (i < n && (text[i] == u'万' || text[i] == u'亿')) {
        value *= text[i] == u'万' ? 1e4 : 1e8;
        ++i;
    }
    // The sign: right before the digits, or before a currency sign before them; not a hyphen
    // inside a word or between numbers.
    qsizetype begin = at;
    qsizetype s = at;
    // `s > at - 2` lets at most two currency signs stand between the sign and the digits.
    while (s > 0 && s > at - 2 && isCurrency(text[s - 1]))
        --s;
    if (s > 0 && isSign(text[s - 1])) {
        // In "3-5" or "A-1" the hyphen joins two parts and is not a minus: the 5 or 1 stays
        // positive and begins at its digit.
        const bool joined = s > 1 && (digitOf(text[s - 2]) >= 0 || (text[s - 2].isLetter() && text[s - 2].script() == QChar::Script_Latin));
        if (!joined) {
            begin = s - 1;
            if (isMinus(text[s - 1]))
                value = -value;
        }
    } else if (s < at) {
        begin = s;
    }
    return {begin, i, value};
}

qsizetype firstDigit(QStringView text, qsizetype from)
{
    for (qsizetype i = from; i < text.size(); ++i) {
        if (digitOf(text[i]) >= 0)
            return i;
    }
    return -1;
}

} // namespace

// Parts come in a fixed order and default values are left out, so default conditions give an empty
// text. RowMemoryKey hashes this text, so changing its form changes every row's key.
QString ConditionsText(const RowConditions &c)
{
    QStringList parts;
    if (!c.region.isEmpty())
        parts.append(u"region="_s + encoded(c.region));
    if (c.number.isSet())
        parts.append(u"number="_s + encoded(NumberConditionText(c.number)));
    if (c.when != AlertTiming::Every)
        parts.append(u"when="_s + timingName(c.when));
    if (c.ignoreCase)
        parts.append(u"case=1"_s);
    return parts.join(u'&');
}

// Parts without '=' and unknown names are skipped; a repeated name keeps its last value. A number
// condition that does not parse becomes a default NumberCondition.
RowConditions ConditionsFromText(const QString &text)
{
    RowConditions c;
    for (const QStringView part : QStringView(text).split(u'&', Qt::SkipEmptyParts)) {
        const qsizetype eq = part.indexOf(u'=');
        if (eq < 0)
            continue;
        const QStringView name = part.left(eq);
        const QString value = decoded(part.mid(eq + 1));
        if (name == u"region") {
            c.region = value;
        } else if (name == u"number") {
            c.number = ParseNumberCondition(value).value_or(NumberCondition());
        } else if (name == u"when") {
            c.when = value == u"new"_s ? AlertTiming::Appears : value == u"gone"_s ? AlertTiming::Disappears : AlertTiming::Every;
        } else if (name == u"case") {
            c.ignoreCase = value == u"1"_s;
        }
    }
    return c;
}

// The sign must open the text and one number must fill all the rest: ">= 1,000" gives
// GreaterOrEqual 1000, while ">=1000 items" or text with no sign gives nullopt.
std::optional<NumberCondition> ParseNumberCondition(const QString &text)
{
    const QString t = text.trimmed();
    struct Op
    {
        const char16_t *sign;
        NumberOp op;
    };
    // Two-character signs before their one-character beginnings.
    static constexpr Op ops[] = {
        {u"<=", NumberOp::LessOrEqual}, {u">=", NumberOp::GreaterOrEqual}, {u"!=", NumberOp::NotEqual},
        {u"≤", NumberOp::LessOrEqual},  {u"≥", NumberOp::GreaterOrEqual},  {u"≠", NumberOp::NotEqual},
        {u"<", NumberOp::Less},         {u">", NumberOp::Greater},         {u"=", NumberOp::Equal},
    };
    for (const Op &op : ops) {
        const QStringView sign(op.sign);
        if (!t.startsWith(sign))
            continue;
        const QString rest = t.mid(sign.size()).trimmed();
        const std::optional<FoundNumber> number = FirstNumber(rest);
        if (!number || number->text != rest)
            return std::nullopt;
        return NumberCondition{op.op, number->value};
    }
    return std::nullopt;
}

// Fifteen significant digits in 'g' form: 0.5 becomes "0.5" and 2000 becomes "2000".
QString NumberValueText(double value)
{
    return QString::number(value, 'g', 15);
}

// The signs shown to a user; NumberConditionText writes the ASCII ones, and ParseNumberCondition
// reads both.
QString NumberOpSign(NumberOp op)
{
    switch (op) {
    case NumberOp::Less: return u"<"_s;
    case NumberOp::LessOrEqual: return u"≤"_s;
    case NumberOp::Greater: return u">"_s;
    case NumberOp::GreaterOrEqual: return u"≥"_s;
    case NumberOp::Equal: return u"="_s;
    case NumberOp::NotEqual: return u"≠"_s;
    case NumberOp::None: break;
    }
    return {};
}

QString NumberConditionText(const NumberCondition &c)
{
    QString sign;
    switch (c.op) {
    case NumberOp::Less: sign = u"<"_s; break;
    case NumberOp::LessOrEqual: sign = u"<="_s; break;
    case NumberOp::Greater: sign = u">"_s; break;
    case NumberOp::GreaterOrEqual: sign = u">="_s; break;
    case NumberOp::Equal: sign = u"="_s; break;
    case NumberOp::NotEqual: sign = u"!="_s; break;
    case NumberOp::None: return {};
    }
    return sign + NumberValueText(c.value);
}

// With no operator every value holds.
bool NumberHolds(const NumberCondition &c, double x)
{
    switch (c.op) {
    case NumberOp::Less: return x < c.value;
    case NumberOp::LessOrEqual: return x <= c.value;
    case NumberOp::Greater: return x > c.value;
    case NumberOp::GreaterOrEqual: return x >= c.value;
    case NumberOp::Equal: return x == c.value;
    case NumberOp::NotEqual: return x != c.value;
    case NumberOp::None: break;
    }
    return true;
}

// The text runs from the sign or currency sign to past 万 or 亿. A run of digits too long for a
// double gives infinity and so no number.
std::optional<FoundNumber> FirstNumber(QStringView text)
{
    const qsizetype at = firstDigit(text, 0);
    if (at < 0)
        return std::nullopt;
    const NumberAt n = numberAt(text, at);
    if (!std::isfinite(n.value))
        return std::nullopt;
    return FoundNumber{n.value, text.mid(n.begin, n.end - n.begin).toString()};
}

// Once a number is found, later chunks are ignored. Text without a digit is cut to its last three
// characters, enough for a sign and two currency signs. A number with fewer than eight characters
// after it may still grow, so only the text from three characters before it is kept for the next
// chunk.
void NumberScan::feed(std::string_view utf8)
{
    if (m_found)
        return;
    m_pending += QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
    const qsizetype at = firstDigit(m_pending, 0);
    if (at < 0) {
        // A sign and currency signs may stand before a number still to come.
        m_pending = m_pending.right(3);
        return;
    }
    const NumberAt n = numberAt(m_pending, at);
    // Eight characters after it are more than a separator and three digits, a point and a
    // digit, or "万" could change.
    if (m_pending.size() - n.end >= 8)
        m_found = FirstNumber(m_pending);
    else
        m_pending.remove(0, std::max<qsizetype>(at - 3, 0));
}

// At the end of the text the last number still pending is taken as it stands.
std::optional<FoundNumber> NumberScan::result() const
{
    return m_found ? m_found : FirstNumber(m_pending);
}

// Lowers ASCII capitals by adding 32, and other capitals only in Latin script: Greek and Cyrillic
// keep their case.
QString FoldLatinCase(QStringView text)
{
    QString out = text.toString();
    for (QChar &c : out) {
        if (c.unicode() < 0x80) {
            if (c >= u'A' && c <= u'Z')
                c = QChar(c.unicode() + 32);
        } else if (c.isUpper() && c.script() == QChar::Script_Latin) {
            c = c.toLower();
        }
    }
    return out;
}

// "1 a,b" for a memory that held with keywords a and b found; an unknown memory gives an empty
// text. Keywords are percent-encoded so that commas in them survive the split.
QString RowMemoryText(const RowMemory &m)
{
    if (!m.known)
        return {};
    QStringList found;
    for (const QString &keyword : m.found)
        found.append(encoded(keyword));
    return (m.held ? u"1 "_s : u"0 "_s) + found.join(u',');
}

// A text not starting with "0 " or "1 " gives an unknown memory; "0 " alone gives a known one with
// no keywords.
RowMemory RowMemoryFromText(const QString &text)
{
    RowMemory m;
    if (text.size() < 2 || text.at(1) != u' ' || (text.at(0) != u'0' && text.at(0) != u'1'))
        return m;
    m.known = true;
    m.held = text.at(0) == u'1';
    const QString list = text.mid(2);
    if (list.isEmpty())
        return m;
    for (const QStringView keyword : QStringView(list).split(u','))
        m.found.append(decoded(keyword));
    return m;
}

// The URL, the keywords cell and the conditions text, joined by line feeds, give a 40-digit hex
// SHA-1 key; changing any of them starts the row afresh.
QString RowMemoryKey(const QString &url, const QString &keywordsCell, const RowConditions &conditions)
{
    const QString identity = url + u'\n' + keywordsCell + u'\n' + ConditionsText(conditions);
    return QString::fromLatin1(QCryptographicHash::hash(identity.toUtf8(), QCryptographicHash::Sha1).toHex());
}

// Only as many keywords as both lists have are counted. Traced with before {a} and now {b}: fresh
// is {b} and gone is {a}; Appears hits and lists "b ", Disappears hits and lists "a ". With a
// number condition Appears hits when it holds after not holding or with a fresh keyword, and
// Disappears when a held condition stops holding.
RowVerdict JudgeRead(const RowConditions &c, const QStringList &keywords, const QList<bool> &found,
                     const std::optional<FoundNumber> &number, const RowMemory &before)
{
    QStringList now;
    for (qsizetype i = 0; i < keywords.size() && i < found.size(); ++i) {
        if (found.at(i))
            now.append(keywords.at(i));
    }
    bool holds = !now.isEmpty();
    // The number must meet the condition, and when keywords are given at least one must be found
    // as well.
    if (c.number.isSet())
        holds = number && NumberHolds(c.number, number->value) && (keywords.isEmpty() || !now.isEmpty());

    RowVerdict v;
    v.memory.known = true;
    v.memory.found = now;
    v.memory.held = holds;
    const auto listed = [](const QStringList &list) {
        QString text;
        for (const QString &keyword : list)
            text += keyword + u' ';
        return text;
    };
    QStringList fresh, gone;
    for (const QString &keyword : now) {
        if (!before.found.contains(keyword))
            fresh.append(keyword);
    }
    for (const QString &keyword : before.found) {
        if (!now.contains(keyword) && !gone.contains(keyword))
            gone.append(keyword);
    }
    switch (c.when) {
    case AlertTiming::Every:
        v.hit = holds;
        v.found = listed(now);
        break;
    case AlertTiming::Appears:
        if (c.number.isSet())
            v.hit = holds && (!before.held || !fresh.isEmpty());
        else
            v.hit = !fresh.isEmpty();
        v.found = listed(fresh.isEmpty() ? now : fresh);
        break;
    case AlertTiming::Disappears:
        if (c.number.isSet())
            v.hit = before.known && before.held && !holds;
        else
            v.hit = !gone.isEmpty();
        v.gone = true;
        v.found = listed(gone);
        break;
    }
    return v;
}
