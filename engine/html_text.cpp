// HtmlToText: the text a browser shows for `document.body.innerHTML = html; document.body.innerText`.
//
// The page is parsed by myhtml (libmodest) as an HTML5 fragment in the context of <body>, exactly
// as innerHTML does, and the tree is walked without recursion. The walk follows the HTML
// standard's "rendered text collection steps" over the boxes the default user-agent style sheet
// gives, adjusted by inline style attributes and by the simple rules of the page's own <style>
// elements (engine/html_css.h).
//
// Pages up to a million UTF-16 units are parsed whole and then walked. Longer pages are walked
// while they are parsed (engine/html_stream.h): after each window the finished part of the tree
// (neither an open element, nor an ancestor of one, nor a text the parser may still extend) is
// walked, taken out of the tree and freed, so that memory stays bounded by the window, not the
// page. This leans on the parser's own structures (tree.h): its stack of open elements, its list
// of active formatting elements and form element pointer (nodes it still points at are freed
// later), its input buffers and its string allocator (see freeToken and rotateStringNodes).
#include "engine/html_text.h"

#include "engine/html_css.h"
#include "engine/html_stream.h"

#include <myhtml/myhtml.h> // the full API with the tree's own structure (for the scripting flag)
#include <myhtml/tree.h>

#include <QString>

#include <algorithm>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

using namespace htmltext;
using namespace Qt::StringLiterals;

namespace {

// ---------------------------------------------------------------------------------------------
// Parser

struct MyhtmlDeleter
{
    void operator()(myhtml_t *p) const { myhtml_destroy(p); }
};
struct TreeDeleter
{
    void operator()(myhtml_tree_t *p) const { myhtml_tree_destroy(p); }
};

myhtml_t *parserInstance()
{
    // One parser per thread, made on first use; myhtml_t holds tables only, each tree its own state.
    thread_local std::unique_ptr<myhtml_t, MyhtmlDeleter> instance = [] {
        std::unique_ptr<myhtml_t, MyhtmlDeleter> p(myhtml_create());
        if (p && myhtml_init(p.get(), MyHTML_OPTIONS_PARSE_MODE_SINGLE, 1, 0) != MyHTML_STATUS_OK)
            p.reset();
        return p;
    }();
    return instance.get();
}

// Deeper than this, start tags are dropped (turned into comments) before the tree builder sees
// them. Real pages stay far below it (browsers cap their DOM depth at 512 too); without the cap,
// scope checks that walk the stack of open elements would make 100,000 nested elements quadratic.
constexpr size_t kMaxOpenElements = 512;

bool isVoidTag(myhtml_tag_id_t tag)
{
    switch (tag) {
    case MyHTML_TAG_AREA: case MyHTML_TAG_BASE: case MyHTML_TAG_BASEFONT: case MyHTML_TAG_BGSOUND:
    case MyHTML_TAG_BR: case MyHTML_TAG_COL: case MyHTML_TAG_EMBED: case MyHTML_TAG_FRAME:
    case MyHTML_TAG_HR: case MyHTML_TAG_IMAGE: case MyHTML_TAG_IMG: case MyHTML_TAG_INPUT:
    case MyHTML_TAG_KEYGEN: case MyHTML_TAG_LINK: case MyHTML_TAG_META: case MyHTML_TAG_PARAM:
    case MyHTML_TAG_SOURCE: case MyHTML_TAG_TRACK: case MyHTML_TAG_WBR:
        return true;
    default:
        return false;
    }
}

// Frees a token that no node holds. Its strings stay where they are: the parser's string
// allocator keeps freed blocks in a list sorted by size, which turns quadratic when millions of
// equal blocks come back; they go with the tree.
void freeToken(myhtml_tree_t *tree, myhtml_token_node_t *token)
{
    token->str.data = nullptr;
    for (myhtml_token_attr_t *a = token->attr_first; a;) {
        myhtml_token_attr_t *next = a->next;
        a->key.data = nullptr;
        a->value.data = nullptr;
        myhtml_attribute_free(tree, a);
        a = next;
    }
    token->attr_first = token->attr_last = nullptr;
    myhtml_token_delete(tree->token, token);
}

// Sees every token before the tree builder does.
struct TokenHook
{
    // Streaming: an end tag's token belongs to no node, and the parser would keep it to the
    // end; it is freed when the next token comes, once the tree builder is done with it.
    bool freeEndTags = false;
    myhtml_token_node_t *doneEndTag = nullptr;
};

void *beforeToken(myhtml_tree_t *tree, myhtml_token_node_t *token, void *ctx)
{
    auto *hook = static_cast<TokenHook *>(ctx);
    if (hook->doneEndTag) {
        freeToken(tree, hook->doneEndTag);
        hook->doneEndTag = nullptr;
    }
    const bool tag = token->tag_id > MyHTML_TAG__DOCTYPE && token->tag_id != MyHTML_TAG__END_OF_FILE;
    if (token->type & MyHTML_TOKEN_TYPE_CLOSE) {
        // </br> becomes a <br> element with this very token.
        if (hook->freeEndTags && tag && token->tag_id != MyHTML_TAG_BR)
            hook->doneEndTag = token;
        return ctx;
    }
    // The depth guard.
    if (tree->open_elements->length < kMaxOpenElements || !tag || isVoidTag(token->tag_id))
        return ctx;
    const myhtml_tag_context_t *context = myhtml_tag_get_by_id(tree->tags, token->tag_id);
    if (context && context->data_parser == MyHTML_TOKENIZER_STATE_DATA)
        token->tag_id = MyHTML_TAG__COMMENT;
    return ctx;
}

std::string_view nodeText(myhtml_tree_node_t *node)
{
    size_t len = 0;
    const char *s = myhtml_node_text(node, &len);
    return s ? std::string_view(s, len) : std::string_view();
}

// ---------------------------------------------------------------------------------------------
// Output

bool isCollapsible(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

// East Asian Wide, Fullwidth or Halfwidth, and not Hangul: a segment break between two such
// characters disappears instead of becoming a space (CSS Text 3, segment break transformation).
bool isEastAsianNoSpace(char32_t c)
{
    if (c < 0x2E80)
        return false;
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
    const int len = b0 >= 0xF0 ? 4 : b0 >= 0xE0 ? 3 : 2;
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
    while (i > 0 && (static_cast<unsigned char>(s[i - 1]) & 0xC0) == 0x80 && s.size() - i < 3)
        --i;
    return i > 0 ? firstCodePoint(s.substr(i - 1)) : 0;
}

bool allCollapsible(std::string_view s)
{
    for (char c : s)
        if (!isCollapsible(c))
            return false;
    return true;
}

// Builds the innerText: strings and "required line break counts" as the HTML standard lists them,
// with CSS white-space collapsing done on the fly.
class TextBuilder
{
public:
    // With a sink, the text leaves in pieces of about kFlushSize bytes; without, it stays in result().
    explicit TextBuilder(const HtmlTextSink *sink) : sink_(sink) {}

    static constexpr size_t kFlushSize = 64 * 1024;

    // Hands what has collected to the sink; the builder may still hold state about it.
    void flush()
    {
        if (!sink_ || out_.empty())
            return;
        lastCp_ = lastCodePoint(out_);
        (*sink_)(out_);
        out_.clear();
    }

    void requireBreak(int count)
    {
        pendingBreak_ = std::max(pendingBreak_, count);
        endLine();
    }

    // A string item that also ends the current line (br, a row's LF, pre-line's LF).
    void lineFeed()
    {
        put("\n");
        endLine();
    }

    // A string item inside a line (a cell's TAB).
    void tab()
    {
        put("\t");
        endLine();
    }

    // Text as it stands, for a body that is not rendered.
    void raw(std::string_view s) { put(s); }

    // The edges of a table cell or an inline block: a line of its own for collapsing.
    void formattingEdge() { endLine(); }

    void text(std::string_view s, WhiteSpace ws, Transform tt)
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

    std::string &result() { return out_; }

private:
    void endLine()
    {
        pendingSpace_ = false;
        pendingSegmentBreak_ = false;
        lineHasContent_ = false;
        wordChar_ = false;
    }

    void put(std::string_view s)
    {
        if (pendingBreak_ > 0) {
            if (any_)
                out_.append(size_t(pendingBreak_), '\n');
            pendingBreak_ = 0;
        }
        out_.append(s);
        any_ = any_ || !s.empty();
        if (out_.size() >= kFlushSize)
            flush();
    }

    char32_t lastEmitted() const { return out_.empty() ? lastCp_ : lastCodePoint(out_); }

    void word(std::string_view s, Transform tt)
    {
        if (pendingSpace_) {
            if (!(pendingSegmentBreak_ && pendingBreak_ == 0 && isEastAsianNoSpace(lastEmitted())
                  && isEastAsianNoSpace(firstCodePoint(s)))) {
                put(" ");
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
                while (i < n) {
                    if (!isCollapsible(s[i]))
                        ++i;
                    else if (s[i] == ' ' && i + 1 < n && !isCollapsible(s[i + 1]))
                        i += 2;
                    else
                        break;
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
                    put(" ");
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

    void emitTransformed(std::string_view s, Transform tt)
    {
        QString t = QString::fromUtf8(s.data(), qsizetype(s.size()));
        switch (tt) {
        case Transform::Upper:
            t = t.toUpper();
            break;
        case Transform::Lower:
            t = t.toLower();
            break;
        case Transform::Capitalize: {
            QString r;
            r.reserve(t.size());
            for (qsizetype k = 0; k < t.size(); ++k) {
                const char32_t cp = t.at(k).isHighSurrogate() && k + 1 < t.size()
                    ? QChar::surrogateToUcs4(t.at(k), t.at(k + 1))
                    : char32_t(t.at(k).unicode());
                const qsizetype len = cp > 0xFFFF ? 2 : 1;
                const bool letter = QChar::isLetterOrNumber(cp) || cp == U'\'' || cp == U'\u2019'
                    || QChar::category(cp) == QChar::Mark_NonSpacing;
                if (QChar::isLetter(cp) && !wordChar_)
                    r += QString(t.mid(k, len)).toUpper();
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
        put(std::string_view(bytes.constData(), size_t(bytes.size())));
    }

    const HtmlTextSink *sink_;
    std::string out_;
    bool any_ = false;      // something was emitted: later line breaks count
    char32_t lastCp_ = 0;   // the last character handed to the sink
    int pendingBreak_ = 0;
    bool pendingSpace_ = false;
    bool pendingSegmentBreak_ = false; // the pending space holds a segment break (newline)
    bool lineHasContent_ = false;
    bool wordChar_ = false;
};

// ---------------------------------------------------------------------------------------------
// Elements

// How an element's children take part.
enum class Children : std::uint8_t {
    Normal,
    None,        // replaced or raw-text element: its children are not rendered
    OptionsOnly, // select / optgroup: only option (and optgroup) children have boxes
};

struct Frame
{
    myhtml_tree_node_t *node;
    myhtml_tree_node_t *next; // the next child to visit (in the final walk)
    bool silent;              // the element itself adds nothing (not rendered)
    bool childrenHidden;      // its children are walked only to be freed
    bool hasInfo;             // it has an entry in the selector chain
    Display display;
    WhiteSpace whiteSpace;
    Transform transform;
    bool visible;
    bool isP;
    bool blockifyChildren; // flex / grid container
    bool skipText;         // text children are not rendered (table internals, svg outside <text>)
    Children children;
    std::uint8_t ns;       // 0 html, 1 svg outside text, 2 svg text, 3 mathml
    bool closedDetails;
    bool summarySeen;
    int childIndex;        // element children seen (MathML <semantics>)
    int table;             // frame index of the nearest table (row context), -1 none
    int row;               // frame index of the nearest row (cell context), -1 none
    int counter;           // rows seen (table) or cells seen (row)
};

struct UaStyle
{
    Display display = Display::Inline;
    WhiteSpace whiteSpace = WhiteSpace::Normal; // only when `setsWhiteSpace`
    bool setsWhiteSpace = false;
    Children children = Children::Normal;
    bool hideAlways = false; // not rendered whatever the page says (template, noscript with scripting)
};

UaStyle uaStyle(myhtml_tag_id_t tag)
{
    UaStyle s;
    switch (tag) {
    // Not rendered.
    case MyHTML_TAG_AREA: case MyHTML_TAG_BASE: case MyHTML_TAG_BASEFONT: case MyHTML_TAG_DATALIST:
    case MyHTML_TAG_HEAD: case MyHTML_TAG_LINK: case MyHTML_TAG_META: case MyHTML_TAG_NOEMBED:
    case MyHTML_TAG_NOFRAMES: case MyHTML_TAG_PARAM: case MyHTML_TAG_RP: case MyHTML_TAG_SCRIPT:
    case MyHTML_TAG_STYLE: case MyHTML_TAG_TITLE:
        s.display = Display::None;
        break;
    case MyHTML_TAG_TEMPLATE:
    case MyHTML_TAG_NOSCRIPT: // `noscript { display: none !important }` while scripting is enabled
        s.display = Display::None;
        s.hideAlways = true;
        break;
    // Block-level.
    case MyHTML_TAG_HTML: case MyHTML_TAG_BODY: case MyHTML_TAG_ADDRESS: case MyHTML_TAG_BLOCKQUOTE:
    case MyHTML_TAG_CENTER: case MyHTML_TAG_DIALOG: case MyHTML_TAG_DIV: case MyHTML_TAG_FIGURE:
    case MyHTML_TAG_FIGCAPTION: case MyHTML_TAG_FOOTER: case MyHTML_TAG_FORM: case MyHTML_TAG_HEADER:
    case MyHTML_TAG_HR: case MyHTML_TAG_LEGEND: case MyHTML_TAG_MAIN: case MyHTML_TAG_P:
    case MyHTML_TAG_ARTICLE: case MyHTML_TAG_ASIDE: case MyHTML_TAG_H1: case MyHTML_TAG_H2:
    case MyHTML_TAG_H3: case MyHTML_TAG_H4: case MyHTML_TAG_H5: case MyHTML_TAG_H6:
    case MyHTML_TAG_HGROUP: case MyHTML_TAG_NAV: case MyHTML_TAG_SECTION: case MyHTML_TAG_DIR:
    case MyHTML_TAG_DD: case MyHTML_TAG_DL: case MyHTML_TAG_DT: case MyHTML_TAG_MENU:
    case MyHTML_TAG_OL: case MyHTML_TAG_UL: case MyHTML_TAG_LI: case MyHTML_TAG_FIELDSET:
    case MyHTML_TAG_DETAILS: case MyHTML_TAG_SUMMARY: case MyHTML_TAG_FRAMESET: case MyHTML_TAG_FRAME:
    case MyHTML_TAG_OPTION: case MyHTML_TAG_OPTGROUP:
        s.display = Display::Block;
        break;
    case MyHTML_TAG_PRE: case MyHTML_TAG_LISTING: case MyHTML_TAG_XMP: case MyHTML_TAG_PLAINTEXT:
        s.display = Display::Block;
        s.whiteSpace = WhiteSpace::Pre;
        s.setsWhiteSpace = true;
        break;
    case MyHTML_TAG_TABLE:
        s.display = Display::Table;
        break;
    case MyHTML_TAG_CAPTION:
        s.display = Display::TableCaption;
        break;
    case MyHTML_TAG_THEAD: case MyHTML_TAG_TBODY: case MyHTML_TAG_TFOOT:
        s.display = Display::TableRowGroup;
        break;
    case MyHTML_TAG_TR:
        s.display = Display::TableRow;
        break;
    case MyHTML_TAG_TD: case MyHTML_TAG_TH:
        s.display = Display::TableCell;
        break;
    case MyHTML_TAG_COL: case MyHTML_TAG_COLGROUP:
        s.display = Display::TableColumn;
        break;
    // Replaced elements and elements whose content is not rendered as text.
    case MyHTML_TAG_TEXTAREA:
        s.display = Display::InlineBlock;
        s.children = Children::None;
        break;
    case MyHTML_TAG_IFRAME: case MyHTML_TAG_VIDEO: case MyHTML_TAG_AUDIO: case MyHTML_TAG_CANVAS:
    case MyHTML_TAG_IMG: case MyHTML_TAG_INPUT: case MyHTML_TAG_EMBED: case MyHTML_TAG_METER:
    case MyHTML_TAG_PROGRESS: case MyHTML_TAG_IMAGE:
        s.display = Display::InlineBlock;
        s.children = Children::None;
        break;
    case MyHTML_TAG_SELECT:
        s.display = Display::InlineBlock;
        s.children = Children::OptionsOnly;
        break;
    case MyHTML_TAG_BUTTON: case MyHTML_TAG_MARQUEE:
        s.display = Display::InlineBlock;
        break;
    default:
        break;
    }
    return s;
}

bool isBlockLevel(Display d)
{
    return d == Display::Block || d == Display::Flex || d == Display::Table || d == Display::TableCaption;
}

Display blockify(Display d)
{
    switch (d) {
    case Display::Inline:
    case Display::InlineBlock:
        return Display::Block;
    case Display::InlineFlex:
        return Display::Block;
    case Display::TableRowGroup:
    case Display::TableRow:
    case Display::TableCell:
    case Display::TableCaption:
        return Display::Block; // an anonymous table wrapper would be block-level
    default:
        return d;
    }
}

bool equalsAscii(const char *s, size_t len, std::string_view lit)
{
    return len == lit.size() && std::memcmp(s, lit.data(), len) == 0;
}

bool equalsAsciiNoCase(std::string_view s, std::string_view lit)
{
    if (s.size() != lit.size())
        return false;
    for (size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
        if (c != lit[i])
            return false;
    }
    return true;
}

bool isFormattingTag(myhtml_tag_id_t tag)
{
    switch (tag) {
    case MyHTML_TAG_A: case MyHTML_TAG_B: case MyHTML_TAG_BIG: case MyHTML_TAG_CODE: case MyHTML_TAG_EM:
    case MyHTML_TAG_FONT: case MyHTML_TAG_I: case MyHTML_TAG_NOBR: case MyHTML_TAG_S: case MyHTML_TAG_SMALL:
    case MyHTML_TAG_STRIKE: case MyHTML_TAG_STRONG: case MyHTML_TAG_TT: case MyHTML_TAG_U:
        return true;
    default:
        return false;
    }
}

// A media query a screen always meets: none, "all", "screen", "only screen".
bool mediaIsScreen(std::string_view media)
{
    while (!media.empty() && isCollapsible(media.front()))
        media.remove_prefix(1);
    while (!media.empty() && isCollapsible(media.back()))
        media.remove_suffix(1);
    return media.empty() || equalsAsciiNoCase(media, "all") || equalsAsciiNoCase(media, "screen")
        || equalsAsciiNoCase(media, "only screen");
}

// A <style> element that a browser applies: HTML or SVG, for the screen, of type text/css.
bool appliesToScreen(myhtml_tree_node_t *node)
{
    const enum myhtml_namespace ns = myhtml_node_namespace(node);
    if (ns != MyHTML_NAMESPACE_HTML && ns != MyHTML_NAMESPACE_SVG)
        return false;
    for (myhtml_tree_attr_t *a = myhtml_node_attribute_first(node); a; a = myhtml_attribute_next(a)) {
        size_t klen = 0, vlen = 0;
        const char *key = myhtml_attribute_key(a, &klen);
        const char *value = myhtml_attribute_value(a, &vlen);
        const std::string_view v = value ? std::string_view(value, vlen) : std::string_view();
        if (key && equalsAscii(key, klen, "media") && !mediaIsScreen(v))
            return false;
        if (key && equalsAscii(key, klen, "type") && !v.empty() && !equalsAsciiNoCase(v, "text/css"))
            return false;
    }
    return true;
}

class Walker
{
public:
    Walker(myhtml_tree_t *tree, const HtmlTextSink *sink) : tree_(tree), out_(sink) {}

    StyleSheet &sheet() { return sheet_; }

    void collectStyleSheets(myhtml_tree_node_t *root)
    {
        // Every <style> element of the page, in tree order, whether or not it is rendered.
        myhtml_tree_node_t *node = root;
        while (node) {
            const myhtml_tag_id_t tag = myhtml_node_tag_id(node);
            if (tag == MyHTML_TAG_STYLE && appliesToScreen(node)) {
                std::string css;
                for (myhtml_tree_node_t *c = myhtml_node_child(node); c; c = myhtml_node_next(c))
                    if (myhtml_node_tag_id(c) == MyHTML_TAG__TEXT)
                        css.append(nodeText(c));
                sheet_.AddSheet(css);
            }
            node = nextInTree(node, root, tag != MyHTML_TAG_TEMPLATE);
        }
    }

    // Walks what can be walked. In a streaming step only the finished part of the tree is
    // walked, and every node walked is taken out of the tree and freed; the step ends where the
    // parser may still add or change something. The final walk takes everything and frees nothing.
    // Returns true when a streaming step stopped at an element the parser may still move;
    // `impatient` enters such elements all the same.
    bool step(myhtml_tree_node_t *root, bool streaming, bool impatient = false)
    {
        streaming_ = streaming;
        if (stack_.empty()) {
            Frame top{};
            top.node = root;
            top.next = myhtml_node_child(root);
            top.display = Display::Block;
            top.whiteSpace = WhiteSpace::Normal;
            top.transform = Transform::None;
            top.visible = true;
            top.children = Children::Normal;
            top.table = -1;
            top.row = -1;
            // The page's own rules may style the document's <html> and <body> as well.
            chain_.push_back(ElementInfo{"html", {}, 0, 0});
            const Cascaded html = cascadeChain();
            chain_.push_back(ElementInfo{"body", {}, 0, 0});
            const Cascaded body = cascadeChain();
            for (const Cascaded *c : {&html, &body}) {
                if (c->set[PropVisibility])
                    top.visible = c->value[PropVisibility] == std::uint8_t(Visibility::Visible);
                if (c->set[PropWhiteSpace])
                    top.whiteSpace = WhiteSpace(c->value[PropWhiteSpace]);
                if (c->set[PropTransform])
                    top.transform = Transform(c->value[PropTransform]);
                // A body that is not rendered has no rendered text: innerText is then the
                // body's text content, every text node as it stands.
                if (c->set[PropDisplay] && Display(c->value[PropDisplay]) == Display::None)
                    textContent_ = true;
            }
            if (body.set[PropDisplay]) {
                const auto d = Display(body.value[PropDisplay]);
                top.blockifyChildren = d == Display::Flex || d == Display::InlineFlex;
            }
            stack_.push_back(top);
        }
        bool blockedByRisk = false;
        if (streaming) {
            stampUnfinished();
        } else {
            // After streaming steps every walked node is gone: the top frame goes on with its
            // first remaining child; the frames below go on after their child frame.
            stack_.back().next = myhtml_node_child(stack_.back().node);
        }
        while (!stack_.empty()) {
            myhtml_tree_node_t *node = streaming ? myhtml_node_child(stack_.back().node) : stack_.back().next;
            if (!node) {
                if (streaming && unfinished(stack_.back().node))
                    break; // the parser may still add children here
                const Frame frame = stack_.back();
                stack_.pop_back();
                if (stack_.empty())
                    break;
                leave(frame);
                if (streaming)
                    release(frame.node);
                else
                    stack_.back().next = myhtml_node_next(frame.node);
                continue;
            }
            if (streaming && myhtml_node_tag_id(node) == MyHTML_TAG__TEXT && !myhtml_node_next(node)
                && unfinished(stack_.back().node))
                break; // the parser may still append to this text
            if (streaming && atRisk(node) && !impatient) {
                // The parser may still move this element: wait for it, but not forever, or an
                // unclosed <font> at the top of a huge page would keep the whole page in memory
                // (then the text of what the parser moves may take the look of its old place).
                blockedByRisk = true;
                break;
            }
            if (enter(node)) {
                stack_.back().next = myhtml_node_child(node);
                continue;
            }
            if (streaming)
                releaseSubtree(node);
            else
                stack_.back().next = myhtml_node_next(node);
        }
        if (streaming) {
            sweepGraveyard();
            rotateStringNodes();
        }
        return blockedByRisk;
    }

    void finish() { out_.flush(); }
    std::string &result() { return out_.result(); }

    // Streaming only: formatting elements that the parser reopens share their token with the
    // element they reopen, so a token is freed only when no node in the tree holds it.
    void nodeInserted(myhtml_tree_node_t *node)
    {
        if (isFormattingTag(node->tag_id) && node->ns == MyHTML_NAMESPACE_HTML && node->token)
            ++tokenRefs_[node->token];
    }
    void nodeRemoved(myhtml_tree_node_t *node)
    {
        if (isFormattingTag(node->tag_id) && node->ns == MyHTML_NAMESPACE_HTML && node->token) {
            auto it = tokenRefs_.find(node->token);
            if (it != tokenRefs_.end() && it->second > 0)
                --it->second;
        }
    }

private:
    static myhtml_tree_node_t *nextInTree(myhtml_tree_node_t *node, myhtml_tree_node_t *root, bool descend)
    {
        if (descend) {
            if (myhtml_tree_node_t *c = myhtml_node_child(node))
                return c;
        }
        while (node && node != root) {
            if (myhtml_tree_node_t *n = myhtml_node_next(node))
                return n;
            node = myhtml_node_parent(node);
        }
        return nullptr;
    }

    // Marks the open elements and all their ancestors: the parser may still change them. Open
    // elements above the lowest open formatting element that the adoption agency could still
    // act on are marked besides as at risk: the parser may yet move them elsewhere in the tree,
    // so the walk does not enter them before they are finished.
    void stampUnfinished()
    {
        ++epoch_;
        void *const stamp = reinterpret_cast<void *>(epoch_ * 2);
        void *const risk = reinterpret_cast<void *>(epoch_ * 2 + 1);
        const myhtml_tree_list_t *open = tree_->open_elements;
        for (size_t i = 0; i < open->length; ++i) {
            for (myhtml_tree_node_t *n = open->list[i]; n; n = myhtml_node_parent(n)) {
                void *data = myhtml_node_get_data(n);
                if (data == stamp || data == risk)
                    break;
                myhtml_node_set_data(n, stamp);
            }
        }
        // Formatting elements after the last marker of the list of active formatting elements.
        std::vector<myhtml_tree_node_t *> formatting;
        const myhtml_tree_list_t *list = tree_->active_formatting;
        const myhtml_tree_node_t *marker = tree_->myhtml->marker;
        for (size_t i = list->length; i-- > 0;) {
            if (!list->list[i] || list->list[i] == marker)
                break;
            formatting.push_back(list->list[i]);
        }
        if (formatting.empty())
            return;
        size_t lowest = open->length;
        for (size_t i = 0; i < open->length && lowest == open->length; ++i)
            if (std::find(formatting.begin(), formatting.end(), open->list[i]) != formatting.end())
                lowest = i;
        for (size_t i = lowest + 1; i < open->length; ++i)
            myhtml_node_set_data(open->list[i], risk);
    }

    bool unfinished(myhtml_tree_node_t *node) const
    {
        const auto data = reinterpret_cast<std::uintptr_t>(myhtml_node_get_data(node));
        return data >> 1 == epoch_;
    }

    bool atRisk(myhtml_tree_node_t *node) const
    {
        return reinterpret_cast<std::uintptr_t>(myhtml_node_get_data(node)) == epoch_ * 2 + 1;
    }

    bool inActiveFormatting(myhtml_tree_node_t *node) const
    {
        const myhtml_tree_list_t *list = tree_->active_formatting;
        for (size_t i = 0; i < list->length; ++i)
            if (list->list[i] == node)
                return true;
        return false;
    }

    bool tokenInUse(myhtml_token_node_t *token) const
    {
        if (auto it = tokenRefs_.find(token); it != tokenRefs_.end() && it->second > 0)
            return true;
        const myhtml_tree_list_t *list = tree_->active_formatting;
        for (size_t i = 0; i < list->length; ++i)
            if (list->list[i] && list->list[i]->token == token)
                return true;
        return false;
    }

    // Frees a node already out of the tree, with its token unless another node shares it.
    void freeNode(myhtml_tree_node_t *node)
    {
        if (node->token && isFormattingTag(node->tag_id) && node->ns == MyHTML_NAMESPACE_HTML) {
            if (tokenInUse(node->token))
                node->token = nullptr; // another node or the parser still holds it
            else
                tokenRefs_.erase(node->token);
        }
        if (myhtml_token_node_t *token = node->token) {
            freeToken(tree_, token);
            node->token = nullptr;
        }
        myhtml_node_free(node);
    }

    // Takes a walked node without children out of the tree and frees it. An element that the
    // parser still points at (list of active formatting elements, form element pointer) is
    // only taken out; it is freed once the parser has let go of it.
    void release(myhtml_tree_node_t *node)
    {
        myhtml_node_remove(node);
        if (node->tag_id > MyHTML_TAG__DOCTYPE && (node == tree_->node_form || inActiveFormatting(node))) {
            node->child = node->last_child = nullptr;
            graveyard_.push_back(node);
            return;
        }
        freeNode(node);
    }

    void releaseSubtree(myhtml_tree_node_t *root)
    {
        myhtml_tree_node_t *node = root;
        for (;;) {
            if (myhtml_tree_node_t *c = myhtml_node_child(node)) {
                node = c;
                continue;
            }
            myhtml_tree_node_t *parent = myhtml_node_parent(node);
            const bool last = node == root;
            release(node);
            if (last || !parent)
                return;
            node = parent;
        }
    }

    void sweepGraveyard()
    {
        auto keep = graveyard_.begin();
        for (auto it = graveyard_.begin(); it != graveyard_.end(); ++it) {
            if (*it == tree_->node_form || inActiveFormatting(*it))
                *keep++ = *it;
            else
                freeNode(*it);
        }
        graveyard_.erase(keep, graveyard_.end());
    }

    // Streaming: the strings of each window go to a fresh node of the parser's string
    // allocator, and a node is given back whole once no live token has a string in it (freeing
    // strings one by one is what the allocator does badly, see freeToken).
    void rotateStringNodes()
    {
        std::vector<size_t> live;
        const auto mark = [&live](const myhtml_token_node_t *t) {
            if (!t)
                return;
            if (t->str.data)
                live.push_back(t->str.node_idx);
            for (const myhtml_token_attr_t *a = t->attr_first; a; a = a->next) {
                if (a->key.data)
                    live.push_back(a->key.node_idx);
                if (a->value.data)
                    live.push_back(a->value.node_idx);
            }
        };
        // What is left of the tree: the unfinished part.
        myhtml_tree_node_t *root = tree_->document;
        for (myhtml_tree_node_t *n = root; n; n = nextInTree(n, root, true))
            mark(n->token);
        const myhtml_tree_list_t *formatting = tree_->active_formatting;
        for (size_t i = 0; i < formatting->length; ++i)
            if (formatting->list[i])
                mark(formatting->list[i]->token);
        for (myhtml_tree_node_t *n : graveyard_)
            mark(n->token);
        if (tree_->node_form)
            mark(tree_->node_form->token);
        const myhtml_tree_token_list_t *pending = tree_->token_list;
        for (size_t i = 0; pending && i < pending->length; ++i)
            mark(pending->list[i]);
        if (tree_->fragment)
            mark(tree_->fragment->token);
        std::sort(live.begin(), live.end());

        // A node nobody uses is emptied and used again. (Deleting nodes would hand their memory
        // to the allocator's shared chunk cache, which keeps stale links between chunks.)
        auto keep = oldStringNodes_.begin();
        for (size_t node : oldStringNodes_) {
            if (std::binary_search(live.begin(), live.end(), node)) {
                *keep++ = node;
            } else {
                mchar_async_node_clean(tree_->mchar, node);
                spareStringNodes_.push_back(node);
            }
        }
        oldStringNodes_.erase(keep, oldStringNodes_.end());

        size_t fresh = 0;
        if (!spareStringNodes_.empty()) {
            fresh = spareStringNodes_.back();
            spareStringNodes_.pop_back();
        } else {
            mystatus_t status = MyCORE_STATUS_OK;
            fresh = mchar_async_node_add(tree_->mchar, &status);
            if (fresh == 0 || status != MyCORE_STATUS_OK)
                return; // the allocator has no node left: go on in the current one
        }
        oldStringNodes_.push_back(tree_->mchar_node_id);
        tree_->mchar_node_id = fresh;
        tree_->async_args[0].mchar_node_id = fresh;
    }

    // A node that is not rendered. While it is unfinished it is walked anyway, silently, so
    // that its finished descendants can be freed; returns true when a frame was pushed.
    bool notRendered(myhtml_tree_node_t *node)
    {
        if (!streaming_ || myhtml_node_tag_id(node) <= MyHTML_TAG__DOCTYPE || !unfinished(node))
            return false;
        const Frame &parent = stack_.back();
        Frame f{};
        f.node = node;
        f.silent = true;
        f.childrenHidden = true;
        f.visible = false;
        f.display = Display::None;
        f.whiteSpace = parent.whiteSpace;
        f.transform = parent.transform;
        f.table = -1;
        f.row = -1;
        stack_.push_back(f);
        return true;
    }

    // Handles a node on the way in; returns true when its children are to be walked
    // (a frame was pushed and `leave` will run).
    Cascaded cascadeChain() const
    {
        Cascaded c;
        if (!sheet_.Empty())
            sheet_.Cascade(ElementChain{chain_, classPool_}, {}, c);
        return c;
    }

    // The text content of the page: every text node, template contents aside.
    bool enterForTextContent(myhtml_tree_node_t *node)
    {
        const myhtml_tag_id_t tag = myhtml_node_tag_id(node);
        const bool hidden = stack_.back().childrenHidden;
        if (tag == MyHTML_TAG__TEXT) {
            if (!hidden)
                out_.raw(nodeText(node));
            return false;
        }
        if (tag <= MyHTML_TAG__DOCTYPE)
            return false;
        if (hidden || (tag == MyHTML_TAG_TEMPLATE && myhtml_node_namespace(node) == MyHTML_NAMESPACE_HTML))
            return notRendered(node);
        if (!myhtml_node_child(node) && !(streaming_ && unfinished(node)))
            return false;
        Frame f{};
        f.node = node;
        f.silent = true;
        f.table = -1;
        f.row = -1;
        stack_.push_back(f);
        return true;
    }

    bool enter(myhtml_tree_node_t *node)
    {
        if (textContent_)
            return enterForTextContent(node);
        const myhtml_tag_id_t tag = myhtml_node_tag_id(node);
        Frame &parent = stack_.back();
        if (tag == MyHTML_TAG__TEXT) {
            textNode(node, parent);
            return false;
        }
        if (tag == MyHTML_TAG__COMMENT || tag == MyHTML_TAG__DOCTYPE || tag < MyHTML_TAG_FIRST_ENTRY)
            return false;
        if (parent.childrenHidden)
            return notRendered(node);
        const enum myhtml_namespace ns = myhtml_node_namespace(node);
        ++parent.childIndex;

        // Children of <select>, closed <details>, MathML <semantics>.
        if (parent.children == Children::OptionsOnly
            && !(ns == MyHTML_NAMESPACE_HTML && (tag == MyHTML_TAG_OPTION || tag == MyHTML_TAG_OPTGROUP)))
            return notRendered(node);
        if (parent.closedDetails) {
            if (ns == MyHTML_NAMESPACE_HTML && tag == MyHTML_TAG_SUMMARY && !parent.summarySeen)
                parent.summarySeen = true;
            else
                return notRendered(node);
        }
        if (parent.ns == 3 && parent.childIndex > 1 && tagNameIs(parent.node, "semantics"))
            return notRendered(node);

        Frame f{};
        f.node = node;
        f.whiteSpace = parent.whiteSpace;
        f.transform = parent.transform;
        f.visible = parent.visible;
        f.children = Children::Normal;
        f.table = parent.table;
        f.row = parent.row;
        f.ns = parent.ns == 2 ? 2 : 0;

        UaStyle ua;
        bool isP = false;
        if (ns == MyHTML_NAMESPACE_HTML) {
            ua = uaStyle(tag);
            isP = tag == MyHTML_TAG_P;
            if (parent.ns == 1 || parent.ns == 2)
                f.ns = 0; // inside foreignObject
        } else if (ns == MyHTML_NAMESPACE_SVG) {
            f.ns = parent.ns == 2 ? 2 : 1;
            switch (tag) {
            case MyHTML_TAG_TEXT: case MyHTML_TAG_TEXTPATH: case MyHTML_TAG_TSPAN:
                f.ns = 2;
                break;
            case MyHTML_TAG_FOREIGNOBJECT:
                f.ns = 0;
                break;
            case MyHTML_TAG_TITLE: case MyHTML_TAG_DESC: case MyHTML_TAG_STYLE: case MyHTML_TAG_SCRIPT:
            case MyHTML_TAG_DEFS: case MyHTML_TAG_METADATA: case MyHTML_TAG_SYMBOL: case MyHTML_TAG_CLIPPATH:
            case MyHTML_TAG_MASK: case MyHTML_TAG_PATTERN: case MyHTML_TAG_MARKER: case MyHTML_TAG_FILTER:
            case MyHTML_TAG_LINEARGRADIENT: case MyHTML_TAG_RADIALGRADIENT:
                return notRendered(node);
            default:
                break;
            }
        } else if (ns == MyHTML_NAMESPACE_MATHML) {
            f.ns = 3;
            if (tag == MyHTML_TAG_ANNOTATION_XML || tagNameIs(node, "annotation"))
                return notRendered(node);
        }

        // Attributes: style, hidden, class, id, type, open.
        inlineDecls_.clear();
        ElementInfo info;
        info.classBegin = std::uint32_t(classPool_.size());
        std::string_view id;
        bool hidden = false;
        bool open = false;
        bool hiddenInput = false;
        for (myhtml_tree_attr_t *a = myhtml_node_attribute_first(node); a; a = myhtml_attribute_next(a)) {
            size_t klen = 0;
            const char *key = myhtml_attribute_key(a, &klen);
            if (!key)
                continue;
            size_t vlen = 0;
            const char *value = nullptr;
            switch (klen) {
            case 2:
                if (equalsAscii(key, klen, "id")) {
                    value = myhtml_attribute_value(a, &vlen);
                    if (value)
                        id = std::string_view(value, vlen);
                }
                break;
            case 4:
                if (equalsAscii(key, klen, "open"))
                    open = true;
                else if (equalsAscii(key, klen, "type") && tag == MyHTML_TAG_INPUT) {
                    value = myhtml_attribute_value(a, &vlen);
                    hiddenInput = value && equalsAsciiNoCase(std::string_view(value, vlen), "hidden");
                }
                break;
            case 5:
                if (equalsAscii(key, klen, "style")) {
                    value = myhtml_attribute_value(a, &vlen);
                    if (value && vlen)
                        ParseDeclarations(std::string_view(value, vlen), inlineDecls_);
                } else if (equalsAscii(key, klen, "class") && sheet_.UsesClasses() && info.classCount == 0) {
                    value = myhtml_attribute_value(a, &vlen);
                    splitClasses(value, vlen);
                    info.classCount = std::uint32_t(classPool_.size()) - info.classBegin;
                }
                break;
            case 6:
                if (equalsAscii(key, klen, "hidden") && ns == MyHTML_NAMESPACE_HTML)
                    hidden = true;
                break;
            default:
                break;
            }
        }

        Display display = ua.display;
        if (ns == MyHTML_NAMESPACE_HTML) {
            if (hidden || hiddenInput || (tag == MyHTML_TAG_DIALOG && !open))
                display = Display::None;
            if (ua.setsWhiteSpace)
                f.whiteSpace = ua.whiteSpace;
        }
        // What selectors see of the element; kept while its children are walked.
        if (!sheet_.Empty()) {
            size_t nlen = 0;
            const char *name = myhtml_tag_name_by_id(tree_, tag, &nlen);
            info.tag = name ? std::string_view(name, nlen) : std::string_view();
            info.id = id;
        }
        chain_.push_back(info);
        if (!sheet_.Empty() || !inlineDecls_.empty()) {
            Cascaded c;
            sheet_.Cascade(ElementChain{chain_, classPool_}, inlineDecls_, c);
            if (c.set[PropDisplay])
                display = Display(c.value[PropDisplay]);
            if (c.set[PropVisibility])
                f.visible = c.value[PropVisibility] == std::uint8_t(Visibility::Visible);
            if (c.set[PropWhiteSpace])
                f.whiteSpace = WhiteSpace(c.value[PropWhiteSpace]);
            if (c.set[PropTransform])
                f.transform = Transform(c.value[PropTransform]);
        }
        if (ua.hideAlways || display == Display::None || display == Display::TableColumn) {
            dropInfo();
            return notRendered(node);
        }
        if (parent.blockifyChildren)
            display = blockify(display);
        if (ns == MyHTML_NAMESPACE_HTML && tag == MyHTML_TAG_BR) {
            if (f.visible && display != Display::Contents)
                out_.lineFeed();
            return dropInfo();
        }

        f.hasInfo = true;
        f.display = display;
        f.isP = isP;
        f.children = ua.children;
        f.closedDetails = ns == MyHTML_NAMESPACE_HTML && tag == MyHTML_TAG_DETAILS && !open;
        f.blockifyChildren = display == Display::InlineFlex || display == Display::Flex;
        f.skipText = f.ns == 1 || f.children == Children::OptionsOnly || display == Display::Table
            || display == Display::TableRowGroup || display == Display::TableRow;

        // Open the box.
        if (f.visible) {
            switch (display) {
            case Display::Table:
                out_.requireBreak(1);
                break;
            case Display::TableRow:
                if (f.table >= 0) {
                    Frame &t = stack_[size_t(f.table)];
                    if (t.counter++ > 0)
                        out_.lineFeed();
                }
                break;
            case Display::TableCell:
                if (f.row >= 0) {
                    Frame &r = stack_[size_t(f.row)];
                    if (r.counter++ > 0)
                        out_.tab();
                }
                out_.formattingEdge();
                break;
            case Display::InlineBlock:
            case Display::InlineFlex:
                break;
            default:
                if (isBlockLevel(display))
                    out_.requireBreak(isP ? 2 : 1);
                else if (isP)
                    out_.requireBreak(2);
                break;
            }
        }

        const int index = int(stack_.size());
        if (display == Display::Table) {
            f.table = index;
            f.row = -1;
        } else if (display == Display::TableRow) {
            f.row = index;
        }
        // In a streaming step an unfinished element is kept open even without children yet.
        const bool keepOpen = streaming_ && unfinished(node);
        if (f.children == Children::None) {
            if (!keepOpen)
                return leaveNow(f);
            f.childrenHidden = true;
        }
        if (!keepOpen && !myhtml_node_child(node))
            return leaveNow(f);
        stack_.push_back(f);
        return true;
    }

    bool tagNameIs(myhtml_tree_node_t *node, std::string_view name) const
    {
        size_t len = 0;
        const char *s = myhtml_tag_name_by_id(tree_, myhtml_node_tag_id(node), &len);
        return s && std::string_view(s, len) == name;
    }

    bool dropInfo()
    {
        classPool_.resize(chain_.back().classBegin);
        chain_.pop_back();
        return false;
    }

    bool leaveNow(const Frame &f)
    {
        leave(f);
        return false;
    }

    void leave(const Frame &f)
    {
        if (f.hasInfo)
            dropInfo();
        if (f.silent || !f.visible)
            return;
        switch (f.display) {
        case Display::TableCell:
            out_.formattingEdge();
            break;
        case Display::InlineBlock:
        case Display::InlineFlex:
        case Display::Inline:
        case Display::Contents:
            if (f.isP)
                out_.requireBreak(2);
            break;
        default:
            if (isBlockLevel(f.display))
                out_.requireBreak(f.isP ? 2 : 1);
            break;
        }
    }

    void textNode(myhtml_tree_node_t *node, const Frame &parent)
    {
        if (!parent.visible || parent.skipText || parent.childrenHidden || parent.children == Children::None)
            return;
        const std::string_view s = nodeText(node);
        if (s.empty())
            return;
        if (parent.blockifyChildren) {
            // A run of text in a flex or grid container is an anonymous block-level item.
            if (allCollapsible(s))
                return;
            out_.requireBreak(1);
            out_.text(s, parent.whiteSpace, parent.transform);
            out_.requireBreak(1);
            return;
        }
        out_.text(s, parent.whiteSpace, parent.transform);
    }

    void splitClasses(const char *value, size_t len)
    {
        size_t i = 0;
        while (i < len) {
            while (i < len && isCollapsible(value[i]))
                ++i;
            const size_t start = i;
            while (i < len && !isCollapsible(value[i]))
                ++i;
            if (i > start)
                classPool_.emplace_back(value + start, i - start);
        }
    }

    myhtml_tree_t *tree_;
    bool streaming_ = false;
    bool textContent_ = false; // the body is not rendered
    std::uintptr_t epoch_ = 0;
    std::vector<myhtml_tree_node_t *> graveyard_;
    std::vector<size_t> oldStringNodes_;   // string allocator nodes of past windows still in use
    std::vector<size_t> spareStringNodes_; // emptied ones, ready for the next window
    std::unordered_map<myhtml_token_node_t *, std::uint32_t> tokenRefs_;
    TextBuilder out_;
    StyleSheet sheet_;
    std::vector<Frame> stack_;
    std::vector<Declaration> inlineDecls_;
    std::vector<ElementInfo> chain_; // html, body, then one per frame above the root
    std::vector<std::string_view> classPool_;
};

// Finds the <style> elements of a page without building a tree, for pages walked while they
// are parsed: the rules must be known before the first element is walked. Comments and the raw
// text of script, textarea, title and the like are skipped as the tokenizer skips them.
void prescanStyleSheets(QStringView html, StyleSheet &sheet)
{
    const auto isLetter = [](QChar c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); };
    const qsizetype n = html.size();
    qsizetype i = 0;
    int foreign = 0; // open <svg> and <math> elements
    while (i < n) {
        i = html.indexOf(u'<', i);
        if (i < 0)
            return;
        if (html.mid(i, 4) == u"<!--") {
            const qsizetype end = html.indexOf(u"-->", i + 4);
            if (end < 0)
                return;
            i = end + 3;
            continue;
        }
        qsizetype k = i + 1;
        const bool endTag = k < n && html[k] == u'/';
        if (endTag)
            ++k;
        if (k >= n || !isLetter(html[k])) {
            i = k;
            continue;
        }
        std::string name;
        while (k < n && (isLetter(html[k]) || (html[k] >= u'0' && html[k] <= u'9') || html[k] == u'-')) {
            if (name.size() < 16)
                name.push_back(char(html[k].toLower().unicode()));
            ++k;
        }
        const bool foreignRoot = name == "svg" || name == "math";
        if (endTag) {
            if (foreignRoot && foreign > 0)
                --foreign;
            i = k;
            continue;
        }
        // The end of the start tag; quotes count only as attribute values.
        qsizetype t = k;
        char16_t quote = 0;
        char16_t previous = 0;
        for (; t < n; ++t) {
            const char16_t c = html[t].unicode();
            if (quote) {
                if (c == quote)
                    quote = 0;
            } else if ((c == u'"' || c == u'\'') && previous == u'=') {
                quote = c;
            } else if (c == u'>') {
                break;
            }
            if (c != u' ' && c != u'\t' && c != u'\n' && c != u'\r')
                previous = c;
        }
        if (t >= n)
            return;
        if (foreignRoot) {
            if (html[t - 1] != u'/')
                ++foreign;
            i = t + 1;
            continue;
        }
        // In SVG and MathML only <style> matters (as a style sheet); HTML elements of the
        // breakout list end foreign content.
        if (foreign > 0) {
            static const char *const breakout[] = {
                "b", "big", "blockquote", "body", "br", "center", "code", "dd", "div", "dl", "dt", "em", "embed",
                "h1", "h2", "h3", "h4", "h5", "h6", "head", "hr", "i", "img", "li", "listing", "menu", "meta",
                "nobr", "ol", "p", "pre", "ruby", "s", "small", "span", "strong", "strike", "sub", "sup", "table",
                "tt", "u", "ul", "var"};
            bool out = false;
            for (const char *b : breakout)
                out = out || name == b;
            if (out)
                foreign = 0;
            else if (name != "style") {
                i = t + 1;
                continue;
            }
        }
        static const char *const raw[] = {"script", "style", "textarea", "title", "xmp", "iframe",
                                          "noembed", "noframes", "noscript", "plaintext"};
        bool isRaw = false;
        for (const char *r : raw)
            isRaw = isRaw || name == r;
        if (!isRaw) {
            i = t + 1;
            continue;
        }
        if (name == "plaintext")
            return;
        const QString close = u"</"_s + QString::fromLatin1(name.data(), qsizetype(name.size()));
        qsizetype end = html.indexOf(close, t + 1, Qt::CaseInsensitive);
        if (end < 0)
            end = n;
        if (name == "style") {
            const QStringView tag = html.mid(k, t - k);
            bool screen = true;
            const qsizetype m = tag.indexOf(u"media", 0, Qt::CaseInsensitive);
            if (m >= 0) {
                qsizetype v = m + 5;
                while (v < tag.size() && tag[v].isSpace())
                    ++v;
                if (v < tag.size() && tag[v] == u'=') {
                    ++v;
                    while (v < tag.size() && tag[v].isSpace())
                        ++v;
                    qsizetype w = v;
                    if (w < tag.size() && (tag[w] == u'"' || tag[w] == u'\'')) {
                        const QChar q = tag[w];
                        const qsizetype e = tag.indexOf(q, w + 1);
                        const QByteArray media = tag.mid(w + 1, (e < 0 ? tag.size() : e) - w - 1).toUtf8();
                        screen = mediaIsScreen(std::string_view(media.constData(), size_t(media.size())));
                    } else {
                        while (w < tag.size() && !tag[w].isSpace() && tag[w] != u'/')
                            ++w;
                        const QByteArray media = tag.mid(v, w - v).toUtf8();
                        screen = mediaIsScreen(std::string_view(media.constData(), size_t(media.size())));
                    }
                }
            }
            if (screen) {
                const QByteArray css = html.mid(t + 1, end - t - 1).toUtf8();
                sheet.AddSheet(std::string_view(css.constData(), size_t(css.size())));
            }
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
// Cuts the page into slices for the parser. Its tokenizer loses track of some constructs cut by
// a slice boundary (character references, raw text and its end tag, comments), so a slice ends
// only right before a '<' that starts markup in plain data. A light scan follows the page to
// know where that is; it runs once over the page.
class SliceCutter
{
public:
    explicit SliceCutter(const QString &html) : html_(html) {}

    // The length of the slice from `pos` (where the previous one ended), about `nominal` long.
    qsizetype next(qsizetype pos, qsizetype nominal)
    {
        const qsizetype n = html_.size();
        if (n - pos <= nominal || plaintext_)
            return n - pos;
        const qsizetype target = pos + nominal;
        qsizetype i = std::max(scan_, pos);
        while (i < n) {
            i = QStringView(html_).indexOf(u'<', i);
            if (i < 0)
                break;
            if (i >= target) {
                scan_ = i;
                return i - pos;
            }
            i = skipMarkup(i);
        }
        scan_ = n;
        return n - pos;
    }

private:
    static bool isLetter(QChar c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

    // Past the markup that starts with the '<' at i: a comment, a CDATA section, a tag, and for a
    // raw text element its text up to the end tag.
    qsizetype skipMarkup(qsizetype i)
    {
        const QStringView h(html_);
        const qsizetype n = h.size();
        if (h.mid(i, 4) == u"<!--") {
            const qsizetype end = h.indexOf(u"-->", i + 4);
            return end < 0 ? n : end + 3;
        }
        if (h.mid(i, 9) == u"<![CDATA[") {
            const qsizetype end = h.indexOf(u"]]>", i + 9);
            return end < 0 ? n : end + 3;
        }
        qsizetype k = i + 1;
        const bool endTag = k < n && h[k] == u'/';
        if (endTag)
            ++k;
        if (k >= n || !isLetter(h[k]))
            return i + 1;
        const qsizetype nameStart = k;
        while (k < n && (isLetter(h[k]) || h[k].isDigit() || h[k] == u'-'))
            ++k;
        const QStringView name = h.mid(nameStart, k - nameStart);
        // The end of the tag; quotes count only as attribute values.
        char16_t quote = 0;
        char16_t previous = 0;
        for (; k < n; ++k) {
            const char16_t c = h[k].unicode();
            if (quote) {
                if (c == quote)
                    quote = 0;
            } else if ((c == u'"' || c == u'\'') && previous == u'=') {
                quote = c;
            } else if (c == u'>') {
                break;
            }
            if (c != u' ' && c != u'\t' && c != u'\n' && c != u'\r')
                previous = c;
        }
        if (k >= n || endTag)
            return k;
        static const char16_t *const raw[] = {u"script", u"style", u"textarea", u"title", u"xmp", u"iframe",
                                              u"noembed", u"noframes", u"noscript"};
        if (name.compare(u"plaintext", Qt::CaseInsensitive) == 0) {
            plaintext_ = true;
            return n;
        }
        for (const char16_t *r : raw) {
            if (name.compare(QStringView(r), Qt::CaseInsensitive) == 0) {
                const QString close = u"</"_s + name.toString();
                const qsizetype end = h.indexOf(close, k + 1, Qt::CaseInsensitive);
                return end < 0 ? n : end + close.size();
            }
        }
        return k + 1;
    }

    const QString &html_;
    qsizetype scan_ = 0;
    bool plaintext_ = false;
};

void dropParsedInput(myhtml_tree_t *tree, std::deque<QByteArray> &slices, std::deque<size_t> &sliceEnds)
{
    const myhtml_token_node_t *token = tree->current_token_node;
    mycore_incoming_buffer_t *buffer = tree->incoming_buf_first;
    if (!token || !buffer)
        return;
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
}

} // namespace

void HtmlToTextStream(const QString &html, const HtmlTextSink &sink, const HtmlStreamOptions &options)
{
    myhtml_t *parser = parserInstance();
    if (!parser)
        return;
    std::unique_ptr<myhtml_tree_t, TreeDeleter> tree(myhtml_tree_create());
    if (!tree || myhtml_tree_init(tree.get(), parser) != MyHTML_STATUS_OK)
        return;
    // innerHTML parses with scripting enabled: <noscript> content is raw text.
    tree->flags = myhtml_tree_flags(tree->flags | MyHTML_TREE_FLAGS_SCRIPT);
    myhtml_encoding_set(tree.get(), MyENCODING_UTF_8);

    Walker walker(tree.get(), &sink);
    const qsizetype window = std::max<qsizetype>(options.windowChars, 1);
    const bool streaming = html.size() > std::max<qsizetype>(options.wholeUpToChars, 0);
    // A page parsed whole goes to the parser in one piece.
    const qsizetype slice = streaming ? std::max<qsizetype>(options.sliceChars, 2) : std::max<qsizetype>(html.size(), 1);
    TokenHook hook;
    hook.freeEndTags = streaming;
    myhtml_callback_before_token_done_set(tree.get(), beforeToken, &hook);
    if (streaming) {
        prescanStyleSheets(html, walker.sheet());
        myhtml_callback_tree_node_insert_set(tree.get(), nodeInsertedCallback, &walker);
        myhtml_callback_tree_node_remove_set(tree.get(), nodeRemovedCallback, &walker);
    }

    // The page goes to the parser in UTF-8 slices; the parser reads them in place.
    std::deque<QByteArray> slices;
    std::deque<size_t> sliceEnds;
    SliceCutter cutter(html);
    size_t fed = 0;
    qsizetype sinceWalk = 0;
    qsizetype waited = 0; // characters parsed while the walk waited for an element at risk
    qsizetype pos = 0;
    bool first = true;
    while (first || pos < html.size()) {
        const qsizetype len = cutter.next(pos, slice);
        slices.push_back(QStringView(html).mid(pos, len).toUtf8());
        pos += len;
        const QByteArray &bytes = slices.back();
        const mystatus_t status = first
            ? myhtml_parse_chunk_fragment(tree.get(), bytes.constData(), size_t(bytes.size()), MyHTML_TAG_BODY,
                                          MyHTML_NAMESPACE_HTML)
            : myhtml_parse_chunk(tree.get(), bytes.constData(), size_t(bytes.size()));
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
                if (myhtml_tree_node_t *root = myhtml_tree_get_node_html(tree.get())) {
                    if (walker.step(root, true, waited >= options.waitForMovesChars))
                        waited += sinceWalk;
                    else
                        waited = 0;
                }
                sinceWalk = 0;
            }
            dropParsedInput(tree.get(), slices, sliceEnds);
        }
    }
    myhtml_parse_chunk_end(tree.get());

    // The fragment's root <html> element stands for the body: the browser moves its children
    // there, so attributes that an <html> start tag in the page gives it do not count.
    myhtml_tree_node_t *root = myhtml_tree_get_node_html(tree.get());
    if (!root)
        return;
    if (!streaming)
        walker.collectStyleSheets(root);
    walker.step(root, false);
    walker.finish();
}

QString HtmlToText(const QString &html)
{
    QString text;
    HtmlToTextStream(html, [&text](std::string_view utf8) {
        text.append(QString::fromUtf8(utf8.data(), qsizetype(utf8.size())));
    });
    return text;
}
