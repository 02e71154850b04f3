#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <string_view>

// FindKeywords over a text that arrives in UTF-8 pieces, so that a large page's text never has to
// be held whole: a keyword that spans two pieces is found too. The same answer as FindKeywords on
// the whole text (UTF-8 and UTF-16 agree on what contains what).
class KeywordScan
{
public:
    explicit KeywordScan(const QStringList &keywords);

    void feed(std::string_view piece);

    // Whether any text arrived at all.
    bool sawText() const { return m_sawText; }
    // The found keywords, each followed by one blank, in list order.
    QString result() const;

private:
    QStringList m_keywords;
    QList<QByteArray> m_utf8;
    QList<bool> m_found;
    qsizetype m_keep = 0; // bytes of the text kept for a keyword that spans pieces
    QByteArray m_tail;
    bool m_sawText = false;
};
