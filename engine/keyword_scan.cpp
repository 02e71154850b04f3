#include "engine/keyword_scan.h"

#include <algorithm>

KeywordScan::KeywordScan(const QStringList &keywords)
    : m_keywords(keywords)
    , m_found(keywords.size(), false)
{
    for (const QString &keyword : keywords) {
        m_utf8.append(keyword.toUtf8());
        m_keep = std::max(m_keep, m_utf8.constLast().size() - 1);
    }
}

void KeywordScan::feed(std::string_view piece)
{
    if (piece.empty())
        return;
    m_sawText = true;
    // Where the kept end of the text meets this piece, then the piece itself.
    const QByteArray seam = m_tail + QByteArray(piece.data(), qsizetype(std::min<size_t>(piece.size(), size_t(m_keep))));
    const std::string_view seamView(seam.constData(), size_t(seam.size()));
    for (qsizetype i = 0; i < m_utf8.size(); ++i) {
        if (m_found.at(i))
            continue;
        const std::string_view keyword(m_utf8.at(i).constData(), size_t(m_utf8.at(i).size()));
        m_found[i] = seamView.find(keyword) != std::string_view::npos || piece.find(keyword) != std::string_view::npos;
    }
    if (m_keep == 0)
        return;
    if (piece.size() >= size_t(m_keep)) {
        m_tail = QByteArray(piece.data() + piece.size() - size_t(m_keep), m_keep);
    } else {
        m_tail += QByteArray(piece.data(), qsizetype(piece.size()));
        m_tail = m_tail.right(m_keep);
    }
}

QString KeywordScan::result() const
{
    QString found;
    for (qsizetype i = 0; i < m_keywords.size(); ++i) {
        if (m_found.at(i))
            found += m_keywords.at(i) + u' ';
    }
    return found;
}
