#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <string_view>

// The words around a found keyword: the line of its first occurrence, cut to about
// HitContextChars characters on each side at a character boundary, with runs of blanks made one
// blank. An ellipsis stands where the line goes on beyond the cut.
struct KeywordContext
{
    QString keyword;
    QString words;
    friend bool operator==(const KeywordContext &, const KeywordContext &) = default;
};
using HitContexts = QList<KeywordContext>;

inline constexpr int HitContextChars = 40;

// FindKeywords over a text that arrives in UTF-8 pieces, so that a large page's text never has to
// be held whole: a keyword that spans two pieces is found too. The same answer as FindKeywords on
// the whole text (UTF-8 and UTF-16 agree on what contains what). Beside the answer it keeps the
// words around each found keyword, holding no more than a few hundred bytes of the text for them.
class KeywordScan
{
public:
    explicit KeywordScan(const QStringList &keywords);

    void feed(std::string_view piece);

    // Whether any text arrived at all.
    bool sawText() const { return m_sawText; }
    // The found keywords, each followed by one blank, in list order.
    QString result() const;
    // Whether the keyword at `index` of the list was found.
    bool found(qsizetype index) const { return m_found.at(index); }
    // The words around each found keyword, in list order; the text is taken as ended.
    HitContexts contexts() const;

private:
    struct Around
    {
        QByteArray before;  // the line before the keyword, at most BeforeBytes of it
        bool cutBefore = false;
        QByteArray after;   // the line after the keyword so far
        bool complete = false; // the line ended, or enough of it came
        bool cutAfter = false;
    };
    void findIn(std::string_view piece);
    void record(qsizetype index, qint64 at, std::string_view piece);
    void extend(Around &around, std::string_view piece) const;
    void keepLine(std::string_view piece);

    QStringList m_keywords;
    QList<QByteArray> m_utf8;
    QList<bool> m_found;
    QList<Around> m_around;
    qsizetype m_keep = 0; // bytes of the text kept for a keyword that spans pieces
    QByteArray m_tail;
    QByteArray m_line;       // the current line's last bytes before the next piece
    bool m_lineCut = false;  // m_line does not reach back to the line's start
    qsizetype m_missing = 0; // keywords not found yet
    qint64 m_fed = 0;        // bytes fed so far
    bool m_sawText = false;
};

// The words around the first occurrence of each keyword found in a whole text, in list order.
HitContexts FindKeywordContexts(const QString &text, const QStringList &keywords);
