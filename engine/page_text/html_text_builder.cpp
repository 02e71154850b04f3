/*
 * Holds the out-of-line parts of TextBuilder: UTF-8 code point helpers, the hand-off of the buffer
 * to the sink, case mapping for text-transform with per-language locales, and a guess at where a
 * box's first formatted line ends. While a first line is active, text() routes strings through
 * firstLineText, which splits each one into a part styled by ::first-letter or ::first-line and a
 * rest that goes to plainText with the element's own transform. flush and putLong keep lastCp_
 * current, so the segment-break rule still sees the last character after the buffer is emptied.
 */
#include "engine/page_text/html_text_builder.h"

#include <QByteArray>
#include <QChar>
#include <QLocale>
#include <QString>

#include <algorithm>
#include <iterator>

namespace htmltext {

bool isEastAsianNoSpace(char32_t c)
{
    // Every range below starts at or above 0x2E80, so nothing lower can match.
    if (c < 0x2E80)
        return false;
    // Hangul is rejected first because part of it (0x3130–0x318F) lies inside the wider
    // 0x3041–0x33FF range tested next.
    if ((c >= 0x3130 && c <= 0x318F) || (c >= 0xA960 && c <= 0xA97F) || (c >= 0xAC00 && c <= 0xD7FF)
        || (c >= 0xFFA0 && c <= 0xFFDC))
        return false; // Hangul
    return (c <= 0x303E) || (c >= 0x3041 && c <= 0x33FF) || (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF)
        || (c >= 0xA000 && c <= 0xA4CF) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F)
        || (c >= 0xFF00 && c <= 0xFF60) || (c >= 0xFF61 && c <= 0xFF9F) || (c >= 0xFFE0 && c <= 0xFFE6)
        || (c >= 0x20000 && c <= 0x3FFFD);
}

char32_t firstCodePoint(std::string_view s)
{
    if (s.empty())
        return 0;
    const auto b0 = static_cast<unsigned char>(s[0]);
    if (b0 < 0x80)
        return b0;
    // Worked example: "é" is C3 A9, so len is 2, the mask 0x3F >> 1 keeps 0x03, and (0x03 << 6) |
    // 0x29 gives 0xE9.
    const int len = b0 >= 0xF0 ? 4 : b0 >= 0xE0 ? 3 : 2;
    // A sequence cut short by the end of the text yields U+FFFD.
    if (s.size() < size_t(len))
        return 0xFFFD;
    char32_t c = b0 & (0x3F >> (len - 1));
    for (int i = 1; i < len; ++i)
        c = (c << 6) | (static_cast<unsigned char>(s[size_t(i)]) & 0x3F);
    return c;
}

char32_t lastCodePoint(std::string_view s)
{
    size_t i = s.size();
    // Steps back over at most three continuation bytes to the lead byte; for "aé" (61 C3 A9) i
    // stops at 2 and the decode starts at C3, giving 0xE9.
    while (i > 0 && (static_cast<unsigned char>(s[i - 1]) & 0xC0) == 0x80 && s.size() - i < 3)
        --i;
    return i > 0 ? firstCodePoint(s.substr(i - 1)) : 0;
}

void TextBuilder::flush()
{
    if (used_ == 0)
        return;
    // Taken before used_ is reset, so lastEmitted still answers after the flush.
    lastCp_ = lastCodePoint(buffered());
    // With no sink the text is dropped, but the state about it is kept.
    if (sink_)
        (*sink_)(buffered());
    used_ = 0;
}

void TextBuilder::putLong(std::string_view s)
{
    // What the buffer holds goes first; a string as long as the buffer goes to the sink as it
    // stands.
    flush();
    // The buffer is empty after flush, so any string shorter than kFlushSize fits whole.
    if (s.size() < kFlushSize) {
        std::memcpy(buffer_.get(), s.data(), s.size());
        used_ = s.size();
        return;
    }
    // Nothing stays buffered here, so lastCp_ must come from the string itself.
    lastCp_ = lastCodePoint(s);
    if (sink_)
        (*sink_)(s);
}

std::uint8_t TextBuilder::languageOf(std::string_view tag)
{
    // The primary subtag, in any case.
    const size_t end = std::min(tag.find_first_of("-_"), tag.size());
    // Only a two-letter primary subtag counts: "tr-TR" and "TR_tr" give 1, but "tur" gives 0. A
    // tag without a separator ends at its own size.
    if (end != 2)
        return 0;
    const auto lower = [&tag](size_t i) { return char(tag[i] >= 'A' && tag[i] <= 'Z' ? tag[i] - 'A' + 'a' : tag[i]); };
    const char a = lower(0), b = lower(1);
    if (a == 't' && b == 'r')
        return 1;
    if (a == 'a' && b == 'z')
        return 2;
    if (a == 'l' && b == 't')
        return 3;
    if (a == 'e' && b == 'l')
        return 4;
    return 0;
}

namespace {

// The locale whose case mappings (through ICU) a language of languageOf takes.
const QLocale &caseLocale(std::uint8_t lang)
{
    // The order matches the codes of languageOf; an index out of range falls back to the C locale.
    static const QLocale locales[] = {QLocale::c(), QLocale(QLocale::Turkish), QLocale(QLocale::Azerbaijani),
                                      QLocale(QLocale::Lithuanian), QLocale(QLocale::Greek)};
    return locales[lang < std::size(locales) ? lang : 0];
}

QString toUpper(const QString &t, std::uint8_t lang)
{
    // Language 0 uses QString's locale-independent mapping.
    return lang ? caseLocale(lang).toUpper(t) : t.toUpper();
}

} // namespace

void TextBuilder::emitTransformed(std::string_view s, Transform tt)
{
    QString t = QString::fromUtf8(s.data(), qsizetype(s.size()));
    switch (tt) {
    case Transform::Upper:
        t = toUpper(t, lang_);
        break;
    case Transform::Lower:
        t = lang_ ? caseLocale(lang_).toLower(t) : t.toLower();
        break;
    // wordChar_ carries across calls until endLine clears it, so a word split over two text nodes
    // is capitalized once. Apostrophes and nonspacing marks keep a word going: "don't" becomes
    // "Don't", not "Don'T".
    case Transform::Capitalize: {
        QString r;
        r.reserve(t.size());
        for (qsizetype k = 0; k < t.size(); ++k) {
            // A high surrogate with nothing after it is taken alone.
            const char32_t cp = t.at(k).isHighSurrogate() && k + 1 < t.size()
                ? QChar::surrogateToUcs4(t.at(k), t.at(k + 1))
                : char32_t(t.at(k).unicode());
            const qsizetype len = cp > 0xFFFF ? 2 : 1;
            const bool letter = QChar::isLetterOrNumber(cp) || cp == U'\'' || cp == U'\u2019'
                || QChar::category(cp) == QChar::Mark_NonSpacing;
            // Only letters are raised, but digits also set wordChar_, so "1st" stays "1st".
            if (QChar::isLetter(cp) && !wordChar_)
                r += toUpper(t.mid(k, len), lang_);
            else
                r += t.mid(k, len);
            wordChar_ = letter;
            k += len - 1;
        }
        t = r;
        break;
    }
    case Transform::None:
        break;
    }
    const QByteArray bytes = t.toUtf8();
    // The text goes through put, so muting and pending line breaks apply as they do for
    // untransformed text.
    put(std::string_view(bytes.constData(), size_t(bytes.size())));
}

} // namespace htmltext

namespace htmltext {

namespace {

// A character of a line as wide as the font is high: CJK, kana, Hangul, full-width forms.
bool isWide(char32_t c)
{
    return isEastAsianNoSpace(c) || (c >= 0x1100 && c <= 0x115F) || (c >= 0xAC00 && c <= 0xD7A3)
        || (c >= 0x3130 && c <= 0x318F);
}

size_t utf8Length(unsigned char b0)
{
    // A continuation or invalid lead byte counts as one byte, so every scan that steps by this
    // length still moves forward.
    return b0 < 0x80 ? 1 : b0 >= 0xF0 ? 4 : b0 >= 0xE0 ? 3 : b0 >= 0xC0 ? 2 : 1;
}

bool isMark(char32_t c)
{
    const QChar::Category k = QChar::category(c);
    return k == QChar::Mark_NonSpacing || k == QChar::Mark_SpacingCombining || k == QChar::Mark_Enclosing;
}

} // namespace

void TextBuilder::beginFirstLine(const Transform *line, const Transform *letter, double widthPx)
{
    // A box that begins on the first line of an outer one (its first child) shares that line.
    if (!firstLine_.active || firstLine_.started)
        firstLine_ = FirstLine{};
    firstLine_.active = true;
    if (line) {
        firstLine_.hasLine = true;
        firstLine_.line = *line;
    }
    if (letter) {
        firstLine_.letter = true;
        firstLine_.hasLetter = true;
        firstLine_.letterTt = *letter;
    }
    firstLine_.width = widthPx;
}

void TextBuilder::firstLineText(std::string_view s, WhiteSpace ws, Transform tt, bool ownTransform)
{
    // A transform that an inner element sets itself wins over ::first-line.
    const Transform lineTt = firstLine_.hasLine && !ownTransform ? firstLine_.line : tt;
    if (firstLine_.letter) {
        // The first letter: after punctuation and white space, one character with its marks.
        size_t at = 0;
        char32_t c = 0;
        // Leading white space and punctuation are skipped; they belong to ::first-letter along
        // with the letter.
        while (at < s.size()) {
            c = firstCodePoint(s.substr(at));
            if (!isCollapsible(s[at]) && !QChar::isPunct(c))
                break;
            at += utf8Length(static_cast<unsigned char>(s[at]));
        }
        // With no letter in this string, all of it is first-line text, and the letter stays
        // pending for the next string.
        if (at >= s.size()) {
            onFirstLine(s, ws, lineTt, tt);
            return;
        }
        size_t end = std::min(at + utf8Length(static_cast<unsigned char>(s[at])), s.size());
        while (end < s.size() && isMark(firstCodePoint(s.substr(end))))
            end = std::min(end + utf8Length(static_cast<unsigned char>(s[end])), s.size());
        onFirstLine(s.substr(0, at), ws, lineTt, tt);
        // The prefix may already have ended the first line; in that case the letter is ordinary
        // text with `tt`.
        if (firstLine_.active) {
            firstLine_.letter = false;
            onFirstLine(s.substr(at, end - at), ws, firstLine_.hasLetter ? firstLine_.letterTt : lineTt, tt);
            // Marks the letter as inside a word, so Capitalize does not raise the character after
            // it.
            wordChar_ = QChar::isLetterOrNumber(c);
        } else {
            plainText(s.substr(at, end - at), ws, tt);
        }
        s = s.substr(end);
    }
    if (firstLine_.active)
        onFirstLine(s, ws, lineTt, tt);
    else
        plainText(s, ws, tt);
}

void TextBuilder::onFirstLine(std::string_view s, WhiteSpace ws, Transform lineTt, Transform tt)
{
    const size_t end = firstLineEnd(s, ws);
    if (end > 0)
        plainText(s.substr(0, end), ws, lineTt);
    // Text past the end of the first line takes the element's own transform.
    if (end < s.size()) {
        endFirstLine();
        plainText(s.substr(end), ws, tt);
    }
}

size_t TextBuilder::firstLineEnd(std::string_view s, WhiteSpace ws)
{
    FirstLine &line = firstLine_;
    const double narrow = line.hasLine && line.line == Transform::Upper ? 9 : 7;
    const bool preserved = ws == WhiteSpace::Pre || ws == WhiteSpace::PreWrap;
    size_t i = 0;
    while (i < s.size()) {
        const char b = s[i];
        // Under Normal a newline is collapsible space; under the other modes it ends the line.
        if (b == '\n' && ws != WhiteSpace::Normal)
            return i; // a line break that is kept ends the line
        if (isCollapsible(b)) {
            // Preserved spaces take width. Collapsible ones only set a pending space, and only
            // after some content.
            if (preserved) {
                line.used += narrow;
                line.started = true;
                line.space = true;
            } else if (line.started) {
                line.space = true;
            }
            ++i;
            continue;
        }
        // A word: characters up to white space, or one wide character.
        const char32_t c = firstCodePoint(s.substr(i));
        const bool wide = isWide(c);
        size_t j = i + utf8Length(static_cast<unsigned char>(b));
        double width = wide ? 16 : narrow;
        while (!wide && j < s.size() && !isCollapsible(s[j])) {
            if (isWide(firstCodePoint(s.substr(j))))
                break;
            j += utf8Length(static_cast<unsigned char>(s[j]));
            width += narrow;
        }
        j = std::min(j, s.size());
        const double space = line.space && !preserved ? narrow : 0;
        // The line may only break at a space or beside a wide character. A word that starts an
        // empty line never breaks it, however long.
        const bool canBreak = line.space || wide || line.lastWide;
        // Worked example: width 100, used 95, narrow 7, and the word "ab" (14) after a pending
        // space give 95 + 7 + 14 = 116 > 100, so the line ends before "ab". Under Pre the line
        // never wraps.
        if (ws != WhiteSpace::Pre && line.started && canBreak && line.used + space + width > line.width)
            return i;
        line.used += space + width;
        line.space = false;
        line.lastWide = wide;
        line.started = true;
        i = j;
    }
    return s.size();
}

} // namespace htmltext
