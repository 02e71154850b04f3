// HtmlToTextStream: the page is parsed by myhtml as an HTML5 fragment in the context of <body>
// and its tree walked (engine/page_text/html_walker.h).
//
// The page comes as UTF-16 or as UTF-8; the parser reads UTF-8, from slices of UTF-16 converted
// as it goes, or from the UTF-8 page itself. Nothing of the page is copied whole.
//
// Pages up to a million units are parsed whole, in a tree the thread keeps, and then walked.
// Longer pages are walked while they are parsed (engine/page_text/html_stream.h): after each
// window the finished part of the tree (neither an open element, nor an ancestor of one, nor a
// text the parser may still extend) is walked, taken out of the tree and freed, so that memory
// stays bounded by the window, not the page. This leans on the parser's own structures
// (tree.h): its stack of open elements, its list of active formatting elements and form element
// pointer (nodes it still points at are freed later), its input buffers and its string
// allocator (see freeToken and rotateStringNodes).
#include "engine/page_text/html_stream.h"

#include "engine/page_text/html_css.h"
#include "engine/page_text/html_myhtml.h"
#include "engine/page_text/html_ua_style.h"
#include "engine/page_text/html_region_selectors.h"
#include "engine/page_text/html_walker.h"

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <algorithm>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>

using namespace htmltext;

namespace {

// The page as the scanners below see it: UTF-16 code units, or UTF-8 bytes. Markup is ASCII, and
// no byte of a multi-byte UTF-8 sequence is, so the same scans serve both.
template <typename Char>
using Text = std::basic_string_view<Char>;

constexpr size_t npos = size_t(-1);

template <typename Char>
bool isAsciiLetter(Char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The lower case of an ASCII character; -1 for any other, which matches no ASCII.
template <typename Char>
int asciiLower(Char c)
{
    const auto u = std::make_unsigned_t<Char>(c);
    if (u >= 0x80)
        return -1;
    return u >= 'A' && u <= 'Z' ? int(u - 'A' + 'a') : int(u);
}

template <typename Char>
bool isSpace(Char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

// The first `c` at or after `from`, or npos.
inline size_t findChar(Text<char16_t> text, char16_t c, size_t from)
{
    if (from >= text.size())
        return npos;
    const qsizetype i = QStringView(text.data(), qsizetype(text.size())).indexOf(QChar(c), qsizetype(from));
    return i < 0 ? npos : size_t(i);
}

inline size_t findChar(Text<char> text, char c, size_t from)
{
    if (from >= text.size())
        return npos;
    const void *hit = std::memchr(text.data() + from, c, text.size() - from);
    return hit ? size_t(static_cast<const char *>(hit) - text.data()) : npos;
}

// The first occurrence of the ASCII `needle` at or after `from`, ASCII letters in any case, or npos.
template <typename Char>
size_t findNoCase(Text<Char> text, std::string_view needle, size_t from)
{
    if (needle.empty())
        return from <= text.size() ? from : npos;
    const char first = needle[0];
    const bool letter = isAsciiLetter(first);
    for (size_t i = from; i + needle.size() <= text.size(); ++i) {
        if (!letter) {
            i = findChar(text, Char(first), i); // '<', '-', ']': found fast
            if (i == npos || i + needle.size() > text.size())
                return npos;
        } else if (asciiLower(text[i]) != asciiLower(first)) {
            continue;
        }
        size_t k = 1;
        while (k < needle.size() && asciiLower(text[i + k]) == asciiLower(needle[k]))
            ++k;
        if (k == needle.size())
            return i;
    }
    return npos;
}

template <typename Char>
bool startsWithAt(Text<Char> text, size_t at, std::string_view ascii)
{
    if (at + ascii.size() > text.size())
        return false;
    for (size_t k = 0; k < ascii.size(); ++k)
        if (text[at + k] != Char(ascii[k]))
            return false;
    return true;
}

// UTF-8 of a piece of the page: a copy for UTF-16, the bytes themselves for UTF-8.
inline QByteArray utf8Of(Text<char16_t> piece)
{
    return QStringView(piece.data(), qsizetype(piece.size())).toUtf8();
}

inline QByteArray utf8Of(Text<char> piece)
{
    return QByteArray::fromRawData(piece.data(), qsizetype(piece.size()));
}

// The position of the '>' that ends a tag whose attributes start at `from`, or the text's size
// when the tag is not closed. A quote opens a value only right after '='.
template <typename Char>
size_t tagEnd(Text<Char> html, size_t from)
{
    const size_t n = html.size();
    Char previous = 0;
    size_t t = from;
    for (; t < n; ++t) {
        const Char c = html[t];
        if ((c == '"' || c == '\'') && previous == '=') {
            // A quoted value: on to its closing quote at once.
            t = findChar(html, c, t + 1);
            if (t == npos)
                return n;
        } else if (c == '>') {
            break;
        }
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r')
            previous = c;
    }
    return t;
}

// The value of the media attribute in a start tag's attribute text, as the screen sees it.
template <typename Char>
bool tagMediaIsScreen(Text<Char> tag)
{
    const size_t m = findNoCase(tag, "media", 0);
    if (m == npos)
        return true;
    size_t v = m + 5;
    while (v < tag.size() && isSpace(tag[v]))
        ++v;
    if (v >= tag.size() || tag[v] != '=')
        return true;
    ++v;
    while (v < tag.size() && isSpace(tag[v]))
        ++v;
    size_t w = v;
    Text<Char> value;
    if (w < tag.size() && (tag[w] == '"' || tag[w] == '\'')) {
        const size_t e = findChar(tag, tag[w], w + 1);
        value = tag.substr(w + 1, (e == npos ? tag.size() : e) - w - 1);
    } else {
        while (w < tag.size() && !isSpace(tag[w]) && tag[w] != '/')
            ++w;
        value = tag.substr(v, w - v);
    }
    const QByteArray media = utf8Of(value);
    return mediaIsScreen(std::string_view(media.constData(), size_t(media.size())));
}

// What the scan of a page needs to know of an element by its name.
enum class NameKind { Other, Svg, Math, Style, RawText, Plaintext, Breakout };

// `name`: up to 10 characters, lower case.
NameKind nameKind(std::string_view name)
{
    using K = NameKind;
    const auto any = [&name](std::initializer_list<std::string_view> names) {
        for (std::string_view n : names)
            if (name == n)
                return true;
        return false;
    };
    // HTML elements that end foreign content (SVG, MathML).
    switch (name.size()) {
    case 1:
        return any({"b", "i", "p", "s", "u"}) ? K::Breakout : K::Other;
    case 2:
        return any({"br", "dd", "dl", "dt", "em", "h1", "h2", "h3", "h4", "h5", "h6", "hr", "li", "ol", "tt", "ul"})
            ? K::Breakout : K::Other;
    case 3:
        if (name == "svg")
            return K::Svg;
        if (name == "xmp")
            return K::RawText;
        return any({"big", "div", "img", "pre", "sub", "sup", "var"}) ? K::Breakout : K::Other;
    case 4:
        if (name == "math")
            return K::Math;
        return any({"body", "code", "head", "menu", "meta", "nobr", "ruby", "span"}) ? K::Breakout : K::Other;
    case 5:
        if (name == "style")
            return K::Style;
        if (name == "title")
            return K::RawText;
        return any({"embed", "small", "table"}) ? K::Breakout : K::Other;
    case 6:
        if (name == "script" || name == "iframe")
            return K::RawText;
        return any({"center", "strike", "strong"}) ? K::Breakout : K::Other;
    case 7:
        if (name == "noembed")
            return K::RawText;
        return name == "listing" ? K::Breakout : K::Other;
    case 8:
        return any({"textarea", "noframes", "noscript"}) ? K::RawText : K::Other;
    case 9:
        return name == "plaintext" ? K::Plaintext : K::Other;
    case 10:
        return name == "blockquote" ? K::Breakout : K::Other;
    default:
        return K::Other;
    }
}

// One pass over a page walked while it is parsed, before the parse: the rules of its <style>
// elements (the walk needs them before the first element), and where it may be cut into slices
// of about `slice` units for the parser. Its tokenizer loses track of some constructs cut by a
// slice boundary (character references, raw text and its end tag, comments), so a slice ends
// only right before a '<' in plain data. Comments and the raw text of script, textarea, title
// and the like are skipped as the tokenizer skips them; in SVG and MathML only <style> counts.
template <typename Char>
void scanPage(Text<Char> html, StyleSheet &sheet, size_t slice, std::vector<size_t> &cuts)
{
    const size_t n = html.size();
    size_t nextCut = slice;
    size_t i = 0;
    int foreign = 0; // open <svg> and <math> elements
    while (i < n) {
        i = findChar(html, Char('<'), i);
        if (i == npos)
            return;
        if (i >= nextCut) {
            cuts.push_back(i);
            nextCut = i + slice;
        }
        if (startsWithAt(html, i, "<!--")) {
            const size_t end = findNoCase(html, "-->", i + 4);
            if (end == npos)
                return;
            i = end + 3;
            continue;
        }
        if (startsWithAt(html, i, "<![CDATA[")) {
            const size_t end = findNoCase(html, "]]>", i + 9);
            if (end == npos)
                return;
            i = end + 3;
            continue;
        }
        size_t k = i + 1;
        const bool endTag = k < n && html[k] == '/';
        if (endTag)
            ++k;
        if (k >= n || !isAsciiLetter(html[k])) {
            i = k;
            continue;
        }
        char name[10];
        size_t length = 0;
        while (k < n && (isAsciiLetter(html[k]) || (html[k] >= '0' && html[k] <= '9') || html[k] == '-')) {
            if (length <= sizeof name)
                name[std::min(length, sizeof name - 1)] = char(asciiLower(html[k]));
            ++length;
            ++k;
        }
        const NameKind kind = length <= sizeof name ? nameKind(std::string_view(name, length)) : NameKind::Other;
        const bool foreignRoot = kind == NameKind::Svg || kind == NameKind::Math;
        if (endTag) {
            if (foreignRoot && foreign > 0)
                --foreign;
            i = k;
            continue;
        }
        // The end of the start tag; quotes count only as attribute values.
        const size_t t = tagEnd(html, k);
        if (t >= n)
            return;
        if (foreignRoot) {
            if (html[t - 1] != '/')
                ++foreign;
            i = t + 1;
            continue;
        }
        if (foreign > 0) {
            if (kind == NameKind::Breakout) {
                foreign = 0;
            } else if (kind != NameKind::Style) {
                i = t + 1;
                continue;
            }
        }
        if (kind == NameKind::Plaintext)
            return;
        if (kind != NameKind::Style && kind != NameKind::RawText) {
            i = t + 1;
            continue;
        }
        std::string close = "</";
        close.append(name, length);
        size_t end = findNoCase(html, close, t + 1);
        if (end == npos)
            end = n;
        if (kind == NameKind::Style && tagMediaIsScreen(html.substr(k, t - k))) {
            const QByteArray css = utf8Of(html.substr(t + 1, end - t - 1));
            sheet.AddSheet(std::string_view(css.constData(), size_t(css.size())));
        }
        i = end;
    }
}

void nodeInsertedCallback(myhtml_tree_t *, myhtml_tree_node_t *node, void *walker)
{
    static_cast<Walker *>(walker)->nodeInserted(node);
}

void nodeRemovedCallback(myhtml_tree_t *, myhtml_tree_node_t *node, void *walker)
{
    static_cast<Walker *>(walker)->nodeRemoved(node);
}

// Lets the parser forget the input before the token it is working on, so that the page's
// UTF-8 slices can go: the parser looks its input up from the first incoming buffer on.
// Returns how many bytes of the input the parser never reads again.
size_t dropParsedInput(myhtml_tree_t *tree, std::deque<QByteArray> &slices, std::deque<size_t> &sliceEnds)
{
    const myhtml_token_node_t *token = tree->current_token_node;
    mycore_incoming_buffer_t *buffer = tree->incoming_buf_first;
    if (!token || !buffer)
        return 0;
    const size_t keep = std::min(token->raw_begin, token->element_begin);
    while (buffer->next && buffer->offset + buffer->size <= keep)
        buffer = buffer->next;
    if (buffer->prev)
        buffer = buffer->prev; // one slice of margin
    tree->incoming_buf_first = buffer;
    while (slices.size() > 1 && sliceEnds.front() <= buffer->offset) {
        slices.pop_front();
        sliceEnds.pop_front();
    }
    return buffer->offset;
}

// The length of the page without a start tag cut short in its name: at the end of the input the
// tokenizer drops such a tag, where myhtml would keep its name as text.
template <typename Char>
size_t withoutUnfinishedTagName(Text<Char> html)
{
    size_t i = html.size();
    while (i > 0 && html.size() - i < 256) {
        const Char c = html[i - 1];
        if (c == '<' || c == '>' || c == '/' || c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f')
            break;
        --i;
    }
    if (i == 0 || i >= html.size() || html[i - 1] != '<')
        return html.size();
    return isAsciiLetter(html[i]) ? i - 1 : html.size();
}

template <typename Char>
void toTextStream(Text<Char> input, const HtmlTextSink &sink, const HtmlStreamOptions &options)
{
    // A page cut short in a tag name is parsed without it; the page itself is not copied.
    const Text<Char> html = input.substr(0, withoutUnfinishedTagName(input));
    myhtml_t *parser = parserInstance();
    if (!parser)
        return;
    const size_t window = size_t(std::max<qsizetype>(options.windowChars, 1));
    const bool streaming = html.size() > size_t(std::max<qsizetype>(options.wholeUpToChars, 0))
        && !(options.region && options.region->needsWholePage());
    // A page parsed whole uses the thread's tree, kept after pages small enough not to have
    // grown it much; one walked while parsed (its tree taken apart as it goes) a tree of its own.
    constexpr size_t KeepTreeUpTo = 256 * 1024;
    std::unique_ptr<myhtml_tree_t, TreeDeleter> own;
    myhtml_tree_t *reused = streaming ? nullptr : reusableTree();
    if (!reused) {
        own.reset(myhtml_tree_create());
        if (!own || myhtml_tree_init(own.get(), parser) != MyHTML_STATUS_OK)
            return;
    }
    struct DropLarge
    {
        bool large;
        ~DropLarge()
        {
            if (large)
                dropReusableTree();
        }
    } dropLarge{reused && html.size() > KeepTreeUpTo};
    myhtml_tree_t *const tree = reused ? reused : own.get();
    // innerHTML parses with scripting enabled: <noscript> content is raw text.
    tree->flags = myhtml_tree_flags(tree->flags | MyHTML_TREE_FLAGS_SCRIPT);
    myhtml_encoding_set(tree, MyENCODING_UTF_8);

    Walker walker(tree, &sink);
    if (options.region)
        walker.setRegion(&options.region->selectors().list);
    struct TellFound
    {
        const Walker &walker;
        bool *found;
        ~TellFound()
        {
            if (found)
                *found = walker.regionFound();
        }
    } tellFound{walker, options.region ? options.regionFound : nullptr};
    // A page parsed whole goes to the parser in one piece.
    const size_t slice = streaming ? size_t(std::max<qsizetype>(options.sliceChars, 2)) : std::max<size_t>(html.size(), 1);
    TokenHook hook;
    hook.freeEndTags = streaming;
    myhtml_callback_before_token_done_set(tree, beforeToken, &hook);
    myhtml_callback_after_token_done_set(tree, afterToken, nullptr);
    std::vector<size_t> cuts; // where slices end
    if (streaming) {
        scanPage(html, walker.sheet(), slice, cuts);
        myhtml_callback_tree_node_insert_set(tree, nodeInsertedCallback, &walker);
        myhtml_callback_tree_node_remove_set(tree, nodeRemovedCallback, &walker);
    }

    // The page goes to the parser in UTF-8 slices; the parser reads them in place. Of UTF-16
    // they are copies, kept until the parser is past them; of UTF-8 they are the page itself.
    constexpr bool utf8 = std::is_same_v<Char, char>;
    std::deque<QByteArray> slices;
    std::deque<size_t> sliceEnds;
    auto nextCut = cuts.begin();
    size_t fed = 0;
    size_t sinceWalk = 0;
    qsizetype waited = 0; // characters parsed while the walk waited for an element at risk
    size_t pos = 0;
    bool first = true;
    const auto cancelled = [&options] { return options.cancelled && options.cancelled->load(std::memory_order_relaxed); };
    while (first || pos < html.size()) {
        if (cancelled())
            return;
        const size_t end = nextCut != cuts.end() ? *nextCut++ : html.size();
        const size_t len = end - pos;
        slices.push_back(utf8Of(html.substr(pos, len)));
        pos += len;
        if (streaming && options.inputConsumed && !utf8)
            options.inputConsumed(qsizetype(pos));
        const QByteArray &bytes = slices.back();
        const mystatus_t status = first
            ? myhtml_parse_chunk_fragment(tree, bytes.constData(), size_t(bytes.size()), MyHTML_TAG_BODY,
                                          MyHTML_NAMESPACE_HTML)
            : myhtml_parse_chunk(tree, bytes.constData(), size_t(bytes.size()));
        first = false;
        fed += size_t(bytes.size());
        sliceEnds.push_back(fed);
        if (status != MyHTML_STATUS_OK)
            break;
        if (streaming) {
            sinceWalk += len;
            if (sinceWalk >= window) {
                // Waiting for elements the parser may still move lasts at most as long as a
                // page that is parsed whole.
                if (myhtml_tree_node_t *root = myhtml_tree_get_node_html(tree)) {
                    if (walker.step(root, true, waited >= options.waitForMovesChars))
                        waited += qsizetype(sinceWalk);
                    else
                        waited = 0;
                }
                sinceWalk = 0;
            }
            const size_t unread = dropParsedInput(tree, slices, sliceEnds);
            // The parser reads UTF-8 in place: only what it is past may go.
            if (options.inputConsumed && utf8 && unread > 0)
                options.inputConsumed(qsizetype(unread));
        }
    }
    if (cancelled())
        return;
    myhtml_parse_chunk_end(tree);

    // The fragment's root <html> element stands for the body: the browser moves its children
    // there, so attributes that an <html> start tag in the page gives it do not count.
    myhtml_tree_node_t *root = myhtml_tree_get_node_html(tree);
    if (!root)
        return;
    if (!streaming && hook.sawStyle)
        walker.collectStyleSheets(root);
    walker.step(root, false);
    walker.finish();
}

} // namespace

void HtmlToTextStream(const QString &html, const HtmlTextSink &sink, const HtmlStreamOptions &options)
{
    toTextStream(Text<char16_t>(reinterpret_cast<const char16_t *>(html.utf16()), size_t(html.size())), sink, options);
}

void HtmlToTextStreamUtf8(std::string_view utf8, const HtmlTextSink &sink, const HtmlStreamOptions &options)
{
    toTextStream(utf8, sink, options);
}
