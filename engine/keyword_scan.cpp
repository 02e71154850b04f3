/*
 * Finds which keywords of a list occur in text that arrives as UTF-8 pieces, and keeps the line
 * around each keyword's first occurrence. Each feed first lengthens the after-text of keywords
 * found earlier. It then searches the seam between the kept tail of earlier text and the new
 * piece, then the piece itself. It records the line before each new find and updates the kept line
 * and tail. m_fed, the offset of the piece's first byte, ties these steps together and is only
 * advanced after them. contexts() turns the kept bytes into text cut to whole characters and
 * HitContextChars graphemes on each side.
 */
#include "engine/keyword_scan.h"

#include <QTextBoundaryFinder>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// The most of a line kept on each side of a keyword: room for HitContextChars characters of up to
// four bytes each, with blanks to spare.
constexpr qsizetype BeforeBytes = 512;
constexpr qsizetype AfterBytes = 512;

bool isContinuationByte(char c)
{
    // A byte of the form 10xxxxxx (0x80 to 0xBF) goes on a UTF-8 sequence begun earlier and never
    // starts a character.
    return (uchar(c) & 0xC0) == 0x80;
}

// The bytes as text, without a character cut at the front or at the end.
QString wholeCharacters(QByteArray bytes)
{
    // Continuation bytes at the front belong to a character cut off by the window, so they are
    // skipped.
    qsizetype start = 0;
    while (start < bytes.size() && isContinuationByte(bytes.at(start)))
        ++start;
    qsizetype end = bytes.size();
    qsizetype lead = end;
    // Walks back over trailing continuation bytes to the last lead byte, so the length it
    // announces can be checked against the bytes that follow it.
    while (lead > start && isContinuationByte(bytes.at(lead - 1)))
        --lead;
    if (lead > start) {
        const uchar c = uchar(bytes.at(lead - 1));
        // Example: a tail E4 B8 stops at lead byte E4; E4 announces 3 bytes but only 2 remain, so
        // end moves before E4 and both bytes go. A final ASCII byte announces 1, has 1, and stays.
        const qsizetype length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        if (end - (lead - 1) < length)
            end = lead - 1;
    }
    return QString::fromUtf8(bytes.constData() + start, end - start);
}

// Every run of blanks (spaces, tabs, no-break and ideographic spaces, ...) as one space.
QString collapseBlanks(const QString &text)
{
    QString out;
    out.reserve(text.size());
    bool blank = false;
    for (const QChar c : text) {
        if (c.isSpace()) {
            if (!blank)
                out += u' ';
            blank = true;
        } else {
            out += c;
            blank = false;
        }
    }
    return out;
}

// Where the last (or first) `count` characters of the text begin (or end), whole characters
// being what a reader sees as one (a letter with its accents, an emoji with its modifiers).
qsizetype keepLastCharacters(const QString &text, int count)
{
    // Grapheme boundaries keep a letter with its accents, or an emoji with its modifiers, from
    // being split by the count.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    finder.toEnd();
    qsizetype at = text.size();
    for (int i = 0; i < count && at > 0; ++i)
        at = finder.toPreviousBoundary();
    // toPreviousBoundary gives -1 when no boundary is left; the result is clamped to 0, which
    // means the whole text is kept.
    return std::max<qsizetype>(at, 0);
}

qsizetype keepFirstCharacters(const QString &text, int count)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype at = 0;
    for (int i = 0; i < count && at >= 0 && at < text.size(); ++i)
        at = finder.toNextBoundary();
    // A boundary of -1 means the end was passed, so the whole text is kept.
    return at < 0 ? text.size() : at;
}

QString cutAround(QString before, bool cutBefore, const QString &keyword, QString after, bool cutAfter)
{
    // Blanks are collapsed before counting, so a run of spaces uses one of the HitContextChars
    // characters, not many.
    before = collapseBlanks(before);
    after = collapseBlanks(after);
    if (const qsizetype from = keepLastCharacters(before, HitContextChars); from > 0) {
        before = before.mid(from);
        cutBefore = true;
    }
    if (const qsizetype to = keepFirstCharacters(after, HitContextChars); to < after.size()) {
        after.truncate(to);
        cutAfter = true;
    }
    // Collapsed again because a blank at the edge of `before` or `after` can meet a blank at the
    // edge of the keyword. The ellipses go on after trimming, so they touch the first and last
    // words.
    QString words = collapseBlanks(before + keyword + after).trimmed();
    if (cutBefore)
        words.prepend(u'…');
    if (cutAfter)
        words.append(u'…');
    return words;
}

} // namespace

// m_keep becomes the longest keyword's byte length less one: the most of a keyword that can lie in
// earlier pieces while its last byte lies in the new one. Example: for "keyword" (7 bytes), 6
// bytes of tail are kept.
KeywordScan::KeywordScan(const QStringList &keywords)
    : m_keywords(keywords)
    , m_found(keywords.size(), false)
    , m_around(keywords.size())
    , m_missing(keywords.size())
{
    for (const QString &keyword : keywords) {
        m_utf8.append(keyword.toUtf8());
        m_keep = std::max(m_keep, m_utf8.constLast().size() - 1);
    }
}

void KeywordScan::feed(std::string_view piece)
{
    // An empty piece changes nothing, so sawText() stays false for a text fed only empty pieces.
    if (piece.empty())
        return;
    m_sawText = true;
    // The lines of keywords found before go on in this piece; then the new finds.
    for (qsizetype i = 0; i < m_around.size(); ++i) {
        if (m_found.at(i))
            extend(m_around[i], piece);
    }
    // With every keyword found there is nothing left to search, so the line and tail are no longer
    // kept; only the offset moves on for the contexts still growing.
    if (m_missing == 0) {
        m_fed += qint64(piece.size());
        return;
    }
    // findIn and record read m_tail, m_line and m_fed as they stood before this piece, so both
    // must run before keepLine and before m_fed grows.
    findIn(piece);
    keepLine(piece);
    m_fed += qint64(piece.size());
    if (m_keep == 0)
        return;
    // m_tail keeps the last m_keep bytes of all text fed so far, whether this piece alone holds
    // them or they are joined with earlier bytes.
    if (piece.size() >= size_t(m_keep)) {
        m_tail = QByteArray(piece.data() + piece.size() - size_t(m_keep), m_keep);
    } else {
        m_tail += QByteArray(piece.data(), qsizetype(piece.size()));
        m_tail = m_tail.right(m_keep);
    }
}

void KeywordScan::findIn(std::string_view piece)
{
    // Where the kept end of the text meets this piece, then the piece itself.
    const QByteArray seam = m_tail + QByteArray(piece.data(), qsizetype(std::min<size_t>(piece.size(), size_t(m_keep))));
    const std::string_view seamView(seam.constData(), size_t(seam.size()));
    // The absolute offset of the seam's first byte, so a find in the seam can be turned into a
    // place in the whole text.
    const qint64 seamStart = m_fed - m_tail.size();
    for (qsizetype i = 0; i < m_utf8.size(); ++i) {
        if (m_found.at(i))
            continue;
        const std::string_view keyword(m_utf8.at(i).constData(), size_t(m_utf8.at(i).size()));
        // A keyword not found so far ends in this piece: the seam holds its earliest place when it
        // begins before the piece.
        const size_t inSeam = seamView.find(keyword);
        // The seam is searched first because a match there starts earlier than any match found
        // only in the piece; the piece is searched only when the seam has none.
        const size_t inPiece = inSeam == std::string_view::npos ? piece.find(keyword) : std::string_view::npos;
        if (inSeam == std::string_view::npos && inPiece == std::string_view::npos)
            continue;
        m_found[i] = true;
        --m_missing;
        // A keyword is recorded once; later occurrences are skipped by the m_found check above.
        record(i, inSeam != std::string_view::npos ? seamStart + qint64(inSeam) : m_fed + qint64(inPiece), piece);
    }
}

void KeywordScan::record(qsizetype index, qint64 at, std::string_view piece)
{
    Around &around = m_around[index];
    // A keyword starting in this piece takes its before-text from the piece back to the last
    // newline, or, with no newline, from the kept line followed by the piece's head.
    if (at >= m_fed) {
        const std::string_view head = piece.substr(0, size_t(at - m_fed));
        if (const size_t lineStart = head.rfind('\n'); lineStart != std::string_view::npos) {
            around.before = QByteArray(head.data() + lineStart + 1, qsizetype(head.size() - lineStart - 1));
        } else {
            around.before = m_line + QByteArray(head.data(), qsizetype(head.size()));
            around.cutBefore = m_lineCut;
        }
    } else {
        // It begins in the kept end of the line and reaches into this piece.
        around.before = m_line.left(std::max<qsizetype>(0, m_line.size() - qsizetype(m_fed - at)));
        around.cutBefore = m_lineCut;
    }
    if (around.before.size() > BeforeBytes) {
        around.before = around.before.right(BeforeBytes);
        around.cutBefore = true;
    }
    const qint64 afterStart = at + m_utf8.at(index).size();
    // The after-text starts at the keyword's end; max with 0 covers a keyword that does not reach
    // past the piece's first byte.
    extend(around, piece.substr(size_t(std::max<qint64>(afterStart - m_fed, 0))));
}

void KeywordScan::extend(Around &around, std::string_view rest) const
{
    if (around.complete)
        return;
    // One byte past the room is looked at, to tell a line that stops exactly at the limit from one
    // that goes on.
    const size_t room = size_t(AfterBytes - around.after.size());
    const std::string_view window = rest.substr(0, room + 1);
    const size_t lineEnd = window.find('\n');
    std::string_view take = window.substr(0, lineEnd);
    if (lineEnd != std::string_view::npos) {
        around.complete = true;
    } else if (take.size() > room) {
        take = take.substr(0, room);
        around.complete = true;
        around.cutAfter = true;
    }
    around.after += QByteArray(take.data(), qsizetype(take.size()));
}

void KeywordScan::keepLine(std::string_view piece)
{
    // m_line keeps m_keep bytes more than BeforeBytes, so record can remove the bytes of a keyword
    // that began in it and still have BeforeBytes of line before it.
    const qsizetype keep = BeforeBytes + m_keep;
    // A newline in the piece starts a new line, so only the bytes after the last newline are kept.
    if (const size_t lineStart = piece.rfind('\n'); lineStart != std::string_view::npos) {
        const std::string_view rest = piece.substr(lineStart + 1);
        m_lineCut = rest.size() > size_t(keep);
        const std::string_view kept = m_lineCut ? rest.substr(rest.size() - size_t(keep)) : rest;
        m_line = QByteArray(kept.data(), qsizetype(kept.size()));
        return;
    }
    if (piece.size() >= size_t(keep)) {
        m_line = QByteArray(piece.data() + piece.size() - size_t(keep), keep);
        m_lineCut = true;
        return;
    }
    // Without a newline the piece goes on the current line; m_lineCut marks that the line's start
    // has been dropped.
    m_line += QByteArray(piece.data(), qsizetype(piece.size()));
    if (m_line.size() > keep) {
        m_line = m_line.right(keep);
        m_lineCut = true;
    }
}

QString KeywordScan::result() const
{
    // Example: keywords "a", "b", "c" with "a" and "c" found give "a c " with a trailing blank.
    QString found;
    for (qsizetype i = 0; i < m_keywords.size(); ++i) {
        if (m_found.at(i))
            found += m_keywords.at(i) + u' ';
    }
    return found;
}

HitContexts KeywordScan::contexts() const
{
    HitContexts contexts;
    for (qsizetype i = 0; i < m_keywords.size(); ++i) {
        if (!m_found.at(i))
            continue;
        const Around &around = m_around.at(i);
        // Each side is decoded on its own, so the cut at either window edge drops only a partial
        // character there.
        contexts.append({m_keywords.at(i), cutAround(wholeCharacters(around.before), around.cutBefore, m_keywords.at(i),
                                                     wholeCharacters(around.after), around.cutAfter)});
    }
    return contexts;
}

HitContexts FindKeywordContexts(const QString &text, const QStringList &keywords)
{
    KeywordScan scan(keywords);
    const QByteArray utf8 = text.toUtf8();
    // The whole text goes in as one piece; an empty text yields no contexts.
    scan.feed(std::string_view(utf8.constData(), size_t(utf8.size())));
    return scan.contexts();
}
