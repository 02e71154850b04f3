#pragma once
// A row's conditions beside its keywords: the part of the page searched, a number compared with
// a value, when a hit alerts, and letter case. A row without them behaves as rows always have.

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>
#include <string_view>

enum class NumberOp { None, Less, LessOrEqual, Greater, GreaterOrEqual, Equal, NotEqual };

// When a row's hit alerts.
enum class AlertTiming {
    Every,      // on every read that finds (the rule rows always had)
    Appears,    // when a keyword is found that the last read did not find, or the number condition turns true
    Disappears, // when a keyword found last time is gone, or the number condition turns false
};

struct NumberCondition
{
    NumberOp op = NumberOp::None;
    double value = 0;
    bool isSet() const { return op != NumberOp::None; }
    friend bool operator==(const NumberCondition &, const NumberCondition &) = default;
};

struct RowConditions
{
    QString region; // a CSS selector list; empty: the whole page
    NumberCondition number;
    AlertTiming when = AlertTiming::Every;
    bool ignoreCase = false;

    bool isDefault() const { return *this == RowConditions(); }
    friend bool operator==(const RowConditions &, const RowConditions &) = default;
};

// The stored form ("region=…&number=…&when=new&case=1", each value percent-encoded; the empty
// text for a row without conditions), and back. Parts that cannot be read are left out.
QString ConditionsText(const RowConditions &conditions);
RowConditions ConditionsFromText(const QString &text);

// A comparison as the command line and the stored form write it: "<X", "<=X", ">X", ">=X", "=X"
// or "!=X" (also with ≤ ≥ ≠), X a number as FirstNumber reads it; nothing else around it but
// blanks. None when the text is not one.
std::optional<NumberCondition> ParseNumberCondition(const QString &text);
QString NumberConditionText(const NumberCondition &condition); // "<=1300"
QString NumberOpSign(NumberOp op);                             // "<", "≤", ">", "≥", "=", "≠"
QString NumberValueText(double value);                         // 1300, 0.5, -12000
bool NumberHolds(const NumberCondition &condition, double number);

// The first number of a text: digits (also full-width) with thousands separators ("1,299"), a
// decimal point, a sign right before it (or before a currency sign before it); "万" or "亿" right
// after it multiply it. `text` is the number as it stands in the text.
struct FoundNumber
{
    double value = 0;
    QString text;
    friend bool operator==(const FoundNumber &, const FoundNumber &) = default;
};
std::optional<FoundNumber> FirstNumber(QStringView text);

// FirstNumber over a text that arrives in UTF-8 pieces, keeping little of it.
class NumberScan
{
public:
    void feed(std::string_view utf8);
    // The text has ended.
    std::optional<FoundNumber> result() const;

private:
    QString m_pending; // from where a number may begin
    std::optional<FoundNumber> m_found;
};

// Latin letters, full-width ones included, in one case: what "忽略大小写" compares.
QString FoldLatinCase(QStringView text);

// What a fetch does beside the keyword search.
struct ReadConditions
{
    QString region;      // selector list; empty: the whole page
    bool number = false; // look for the first number
    bool ignoreCase = false;
};
inline ReadConditions ReadConditionsOf(const RowConditions &c)
{
    return {c.region, c.number.isSet(), c.ignoreCase};
}

// What a row's last successful read found, kept between reads for "新出现时" and "消失时".
struct RowMemory
{
    bool known = false;  // a read has been judged
    QStringList found;   // the keywords it found
    bool held = false;   // its condition held (keywords found, number compared true)
    friend bool operator==(const RowMemory &, const RowMemory &) = default;
};
QString RowMemoryText(const RowMemory &memory);
RowMemory RowMemoryFromText(const QString &text);
// The row's memory belongs to its address, keywords and conditions: a change of any starts it afresh.
QString RowMemoryKey(const QString &url, const QString &keywordsCell, const RowConditions &conditions);

// One successful read judged under the row's conditions.
struct RowVerdict
{
    bool hit = false;
    bool gone = false;   // the hit is of keywords that disappeared (or a number condition that turned false)
    QString found;       // the keywords to report, each followed by a blank
    RowMemory memory;    // what the next read is compared with
};
// `found` tells for each keyword of `keywords` whether the read found it.
RowVerdict JudgeRead(const RowConditions &conditions, const QStringList &keywords, const QList<bool> &found,
                     const std::optional<FoundNumber> &number, const RowMemory &before);
