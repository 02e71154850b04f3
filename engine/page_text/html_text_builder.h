#pragma once
// The output of the walk: the innerText built from strings and required line breaks, with CSS
// white-space collapsing; and the white-space helpers the walk shares. Internal to
// engine/page_text/html_*.cpp. The builder runs once per text node and per word: its hot members stay
// here, inline, so that the walk compiles them in.

#include "engine/page_text/html_css.h"
#include "engine/page_text/html_stream.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

namespace htmltext {

// CSS white space: a form feed is not, it is kept as it is.
inline bool isCollapsible(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// ASCII white space, as HTML splits attribute values (class lists).
inline bool isAsciiWhitespace(char c)
{
    return isCollapsible(c) || c == '\f';
}

// The first position at or after `i` of a byte up to 0x20 (white space is among them), or the
// text's size: eight bytes at a time.
inline size_t nextControlByte(std::string_view s, size_t i)
{
    const size_t n = s.size();
    const char *p = s.data();
    while (i + 8 <= n) {
        std::uint64_t w;
        std::memcpy(&w, p + i, sizeof w);
        // A byte below 0x21 borrows in its own lane first: the lowest flagged byte is a true one.
        const std::uint64_t hit = (w - 0x2121212121212121ULL) & ~w & 0x8080808080808080ULL;
        if (hit)
            return i + size_t(std::countr_zero(hit) >> 3);
        i += 8;
    }
    while (i < n && static_cast<unsigned char>(p[i]) > 0x20)
        ++i;
    return i;
}

// The end of the run from `i` of words joined by single spaces, eight bytes at a time: the
// first control byte, or space not followed by a character of a word; it may stop earlier.
inline size_t wordsEnd(std::string_view s, size_t i)
{
    const size_t n = s.size();
    const char *p = s.data();
    constexpr std::uint64_t ones = 0x0101010101010101ULL, highs = 0x8080808080808080ULL;
    const auto below = [](std::uint64_t w, std::uint64_t limit) { return (w - limit) & ~w & highs; };
    while (i + 9 <= n) {
        std::uint64_t w, next;
        std::memcpy(&w, p + i, sizeof w);
        std::memcpy(&next, p + i + 1, sizeof next);
        const std::uint64_t control = below(w, 0x20 * ones);
        const std::uint64_t space = below(w ^ (0x20 * ones), ones);
        const std::uint64_t nextNotWord = below(next, 0x21 * ones);
        // A lane flagged falsely lies above a true one of the same mask: the lowest flag of
        // each mask is true, and the lowest of their combination stops no later than it should.
        if (const std::uint64_t stop = control | (space & nextNotWord))
            return i + size_t(std::countr_zero(stop) >> 3);
        i += 8;
    }
    while (i < n) {
        const auto c = static_cast<unsigned char>(p[i]);
        if (c < 0x20 || (c == ' ' && (i + 1 >= n || static_cast<unsigned char>(p[i + 1]) <= 0x20)))
            return i;
        ++i;
    }
    return n;
}

inline bool allCollapsible(std::string_view s)
{
    for (char c : s)
        if (!isCollapsible(c))
            return false;
    return true;
}

// East Asian Wide, Fullwidth or Halfwidth, and not Hangul: a segment break between two such
// characters disappears instead of becoming a space (CSS Text 3, segment break transformation).
bool isEastAsianNoSpace(char32_t c);

// The first and the last character of UTF-8 text; 0 when it is empty.
char32_t firstCodePoint(std::string_view s);
char32_t lastCodePoint(std::string_view s);

// Builds the innerText: strings and "required line break counts" as the HTML standard lists them,
// with CSS white-space collapsing done on the fly.
class TextBuilder
{
public:
    // The text leaves through the sink in pieces of about kFlushSize bytes.
    explicit TextBuilder(const HtmlTextSink *sink) : sink_(sink), buffer_(new char[kFlushSize]) {}

    static constexpr size_t kFlushSize = 64 * 1024;

    // Hands what has collected to the sink; the builder may still hold state about it.
    void flush();

    // Text of a region (html_region.h): nothing goes out while muted.
    void setMuted(bool muted) { muted_ = muted; }
    // An element of the region begins, the builder unmuted: its text stands on a line of its
    // own after the text of the one before, as an element's innerText leaves out the line breaks
    // at its edges.
    void beginRegion()
    {
        muted_ = false;
        endLine();
        pendingBreak_ = any_ ? 1 : 0;
        regionStart_ = true;
    }

    void requireBreak(int count)
    {
        pendingBreak_ = std::max(pendingBreak_, regionStart_ ? std::min(count, 1) : count);
        endLine();
        if (firstLine_.active && firstLine_.started)
            endFirstLine();
    }

    // A string item that also ends the current line (br, a row's LF, pre-line's LF).
    void lineFeed()
    {
        put('\n');
        endLine();
        if (firstLine_.active)
            endFirstLine();
    }

    // The first formatted line of a box begins: its text takes the text-transform of the box's
    // ::first-line (`line`, unless an element inside sets its own), its first letter that of
    // its ::first-letter (`letter`). The line ends at the first line break after some content,
    // where the text would no longer fit `widthPx` (a guess: 9 pixels a character in capitals,
    // 7 in small letters, 16 for a wide East Asian one, as a 16 pixel serif font is about), or
    // at an atomic inline; `endFirstLine` ends it besides.
    void beginFirstLine(const Transform *line, const Transform *letter, double widthPx);
    void endFirstLine() { firstLine_.active = false; }
    bool inFirstLine() const { return firstLine_.active; }

    // A string item inside a line (a cell's TAB).
    void tab()
    {
        put('\t');
        endLine();
    }

    // Text as it stands, for a body that is not rendered.
    void raw(std::string_view s) { put(s); }

    // The edges of a table cell or an inline block: a line of its own for collapsing.
    void formattingEdge() { endLine(); }

    // An atomic inline (a replaced element, an inline-block) is content of its line: the
    // collapsible space before it stays, and so does one after it. Its own content is a line
    // of its own for collapsing.
    void atomicStart()
    {
        if (pendingSpace_)
            put(' ');
        endLine();
        // A browser gives the text after an atomic inline on the first line no first-line style.
        if (firstLine_.active)
            endFirstLine();
    }
    void atomicEnd()
    {
        endLine();
        lineHasContent_ = true;
    }

    // `lang` (languageOf) picks the case mappings of text-transform. `ownTransform`: an element
    // inside the box of the first line sets the text-transform of this text.
    void text(std::string_view s, WhiteSpace ws, Transform tt, std::uint8_t lang = 0, bool ownTransform = false)
    {
        lang_ = lang;
        if (firstLine_.active)
            firstLineText(s, ws, tt, ownTransform);
        else
            plainText(s, ws, tt);
    }

    // The languages whose case mappings differ from the default ones (Unicode SpecialCasing), from
    // a `lang` attribute: 1 Turkish, 2 Azeri (dotted and dotless i), 3 Lithuanian (the dot above
    // an i kept under accents), 4 Greek (capitals without accents); 0 for any other.
    static std::uint8_t languageOf(std::string_view tag);

private:
    void plainText(std::string_view s, WhiteSpace ws, Transform tt)
    {
        switch (ws) {
        case WhiteSpace::Normal:
            collapsed(s, tt, false);
            break;
        case WhiteSpace::PreLine:
            collapsed(s, tt, true);
            break;
        case WhiteSpace::Pre:
        case WhiteSpace::PreWrap:
            preserved(s, tt);
            break;
        }
    }

    // Text while the first line lasts (html_text_builder.cpp).
    void firstLineText(std::string_view s, WhiteSpace ws, Transform tt, bool ownTransform);
    // Text on the first line, up to where it ends; the rest with `tt`.
    void onFirstLine(std::string_view s, WhiteSpace ws, Transform lineTt, Transform tt);
    // Where the first line ends in `s` (s.size() when it does not), its width counted.
    size_t firstLineEnd(std::string_view s, WhiteSpace ws);

    void endLine()
    {
        pendingSpace_ = false;
        pendingSegmentBreak_ = false;
        lineHasContent_ = false;
        wordChar_ = false;
    }

    void put(std::string_view s)
    {
        if (muted_)
            return;
        regionStart_ = false;
        if (pendingBreak_ > 0)
            putBreaks();
        if (used_ + s.size() < kFlushSize) {
            std::memcpy(buffer_.get() + used_, s.data(), s.size());
            used_ += s.size();
        } else {
            putLong(s);
        }
        any_ = any_ || !s.empty();
    }

    void put(char c)
    {
        if (muted_)
            return;
        regionStart_ = false;
        if (pendingBreak_ > 0)
            putBreaks();
        buffer_[used_++] = c;
        if (used_ == kFlushSize)
            flush();
        any_ = true;
    }

    // The pending line breaks, before the next string.
    void putBreaks()
    {
        const int count = pendingBreak_;
        pendingBreak_ = 0;
        if (any_)
            for (int k = 0; k < count; ++k)
                put('\n');
    }

    // A string that does not fit what is left of the buffer (html_text_builder.cpp).
    void putLong(std::string_view s);

    std::string_view buffered() const { return std::string_view(buffer_.get(), used_); }
    char32_t lastEmitted() const { return used_ ? lastCodePoint(buffered()) : lastCp_; }

    void word(std::string_view s, Transform tt)
    {
        if (pendingSpace_) {
            if (!(pendingSegmentBreak_ && pendingBreak_ == 0 && isEastAsianNoSpace(lastEmitted())
                  && isEastAsianNoSpace(firstCodePoint(s)))) {
                put(' ');
                wordChar_ = false;
            }
            pendingSpace_ = false;
            pendingSegmentBreak_ = false;
        }
        if (tt == Transform::None) {
            put(s);
        } else {
            emitTransformed(s, tt);
        }
        lineHasContent_ = true;
    }

    void collapsed(std::string_view s, Transform tt, bool keepNewlines)
    {
        size_t i = 0;
        const size_t n = s.size();
        while (i < n) {
            if (isCollapsible(s[i])) {
                bool newline = false;
                while (i < n && isCollapsible(s[i])) {
                    if (s[i] == '\n')
                        newline = true;
                    ++i;
                }
                if (keepNewlines && newline) {
                    // pre-line: spaces around a newline go, each newline stays.
                    size_t count = 0;
                    size_t back = i;
                    while (back > 0 && isCollapsible(s[back - 1]))
                        --back;
                    for (size_t k = back; k < i; ++k)
                        if (s[k] == '\n')
                            ++count;
                    for (size_t k = 0; k < count; ++k)
                        lineFeed();
                } else if (lineHasContent_) {
                    pendingSpace_ = true;
                    pendingSegmentBreak_ = pendingSegmentBreak_ || newline;
                }
            } else {
                // Words joined by single spaces need no collapsing: they go out as one piece.
                const size_t start = i;
                for (;;) {
                    i = wordsEnd(s, i + 1);
                    if (i >= n)
                        break;
                    if (!isCollapsible(s[i]))
                        continue; // another control character (or an early stop): part of the word
                    if (s[i] != ' ' || i + 1 >= n || isCollapsible(s[i + 1]))
                        break;
                    // a single space; the word goes on after it
                }
                word(s.substr(start, i - start), tt);
            }
        }
    }

    void preserved(std::string_view s, Transform tt)
    {
        size_t start = 0;
        for (size_t i = 0; i <= s.size(); ++i) {
            if (i < s.size() && s[i] != '\n')
                continue;
            if (i > start) {
                if (pendingSpace_) {
                    put(' ');
                    pendingSpace_ = false;
                    pendingSegmentBreak_ = false;
                }
                if (tt == Transform::None)
                    put(s.substr(start, i - start));
                else
                    emitTransformed(s.substr(start, i - start), tt);
                lineHasContent_ = true;
            }
            if (i < s.size())
                lineFeed();
            start = i + 1;
        }
    }

    // Text with text-transform applied (Unicode case mapping, through QString).
    void emitTransformed(std::string_view s, Transform tt);

    const HtmlTextSink *sink_;
    std::unique_ptr<char[]> buffer_; // kFlushSize bytes, of which used_ hold text not yet flushed
    size_t used_ = 0;
    bool any_ = false;      // something was emitted: later line breaks count
    char32_t lastCp_ = 0;   // the last character handed to the sink
    std::uint8_t lang_ = 0; // of the text being added
    struct FirstLine
    {
        bool active = false;
        bool started = false;   // some content is on it
        bool hasLine = false;   // a ::first-line transform applies
        Transform line = Transform::None;
        bool letter = false;    // the first letter is still to come
        bool hasLetter = false; // a ::first-letter transform applies
        Transform letterTt = Transform::None;
        double width = 0;       // available, in pixels
        double used = 0;
        bool space = false;     // a collapsible space is pending on it
        bool lastWide = false;  // its last character is a wide East Asian one
    } firstLine_;
    int pendingBreak_ = 0;
    bool muted_ = false;
    bool regionStart_ = false; // nothing went out yet in this element of the region
    bool pendingSpace_ = false;
    bool pendingSegmentBreak_ = false; // the pending space holds a segment break (newline)
    bool lineHasContent_ = false;
    bool wordChar_ = false;
};

} // namespace htmltext
