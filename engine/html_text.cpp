// HtmlToText: the text a browser shows for `document.body.innerHTML = html; document.body.innerText`.
//
// The page is parsed by myhtml (libmodest) as an HTML5 fragment in the context of <body>, exactly
// as innerHTML does, and the tree is walked without recursion. The walk follows the HTML
// standard's "rendered text collection steps" over the boxes the default user-agent style sheet
// gives, adjusted by inline style attributes and by the simple rules of the page's own <style>
// elements (engine/html_css.h).
#include "engine/html_text.h"

#include "engine/html_css.h"

#include <myhtml/myhtml.h> // the full API with the tree's own structure (for the scripting flag)
#include <myhtml/tree.h>

#include <QString>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

using namespace htmltext;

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

void *depthGuard(myhtml_tree_t *tree, myhtml_token_node_t *token, void *ctx)
{
    if (tree->open_elements->length < kMaxOpenElements || (token->type & MyHTML_TOKEN_TYPE_CLOSE)
        || token->tag_id <= MyHTML_TAG__DOCTYPE || token->tag_id == MyHTML_TAG__END_OF_FILE
        || isVoidTag(token->tag_id))
        return ctx;
    const myhtml_tag_context_t *tag = myhtml_tag_get_by_id(tree->tags, token->tag_id);
    if (tag && tag->data_parser == MyHTML_TOKENIZER_STATE_DATA)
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
    explicit TextBuilder(size_t reserve) { out_.reserve(reserve); }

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
            if (!out_.empty())
                out_.append(size_t(pendingBreak_), '\n');
            pendingBreak_ = 0;
        }
        out_.append(s);
    }

    void word(std::string_view s, Transform tt)
    {
        if (pendingSpace_) {
            if (!(pendingSegmentBreak_ && pendingBreak_ == 0 && isEastAsianNoSpace(lastCodePoint(out_))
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
                const size_t start = i;
                while (i < n && !isCollapsible(s[i]))
                    ++i;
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

    std::string out_;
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

class Walker
{
public:
    Walker(myhtml_tree_t *tree, size_t inputSize) : tree_(tree), out_(inputSize / 2 + 16) {}

    void collectStyleSheets(myhtml_tree_node_t *root)
    {
        // Every <style> element of the page, in tree order, whether or not it is rendered.
        myhtml_tree_node_t *node = root;
        while (node) {
            const myhtml_tag_id_t tag = myhtml_node_tag_id(node);
            if (tag == MyHTML_TAG_STYLE && myhtml_node_namespace(node) == MyHTML_NAMESPACE_HTML) {
                std::string css;
                for (myhtml_tree_node_t *c = myhtml_node_child(node); c; c = myhtml_node_next(c))
                    if (myhtml_node_tag_id(c) == MyHTML_TAG__TEXT)
                        css.append(nodeText(c));
                sheet_.AddSheet(css);
            }
            node = nextInTree(node, root, tag != MyHTML_TAG_TEMPLATE);
        }
    }

    std::string &walk(myhtml_tree_node_t *root)
    {
        Frame top{};
        top.node = root;
        top.display = Display::Block;
        top.whiteSpace = WhiteSpace::Normal;
        top.transform = Transform::None;
        top.visible = true;
        top.children = Children::Normal;
        top.table = -1;
        top.row = -1;
        stack_.push_back(top);
        chain_.push_back(ElementInfo{"html", {}, 0, 0});
        chain_.push_back(ElementInfo{"body", {}, 0, 0});

        myhtml_tree_node_t *node = myhtml_node_child(root);
        while (!stack_.empty()) {
            if (node) {
                if (enter(node)) {
                    node = myhtml_node_child(node);
                    continue;
                }
                node = myhtml_node_next(node);
                continue;
            }
            // No more children: leave the innermost element.
            const Frame frame = stack_.back();
            stack_.pop_back();
            if (stack_.empty())
                break;
            leave(frame);
            node = myhtml_node_next(frame.node);
        }
        return out_.result();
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

    // Handles a node on the way in; returns true when its children are to be walked
    // (a frame was pushed and `leave` will run).
    bool enter(myhtml_tree_node_t *node)
    {
        const myhtml_tag_id_t tag = myhtml_node_tag_id(node);
        Frame &parent = stack_.back();
        if (tag == MyHTML_TAG__TEXT) {
            textNode(node, parent);
            return false;
        }
        if (tag == MyHTML_TAG__COMMENT || tag == MyHTML_TAG__DOCTYPE || tag < MyHTML_TAG_FIRST_ENTRY)
            return false;
        const enum myhtml_namespace ns = myhtml_node_namespace(node);
        ++parent.childIndex;

        // Children of <select>, closed <details>, MathML <semantics>.
        if (parent.children == Children::OptionsOnly
            && !(ns == MyHTML_NAMESPACE_HTML && (tag == MyHTML_TAG_OPTION || tag == MyHTML_TAG_OPTGROUP)))
            return false;
        if (parent.closedDetails) {
            if (ns == MyHTML_NAMESPACE_HTML && tag == MyHTML_TAG_SUMMARY && !parent.summarySeen)
                parent.summarySeen = true;
            else
                return false;
        }
        if (parent.ns == 3 && parent.childIndex > 1 && tagNameIs(parent.node, "semantics"))
            return false;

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
                return false;
            default:
                break;
            }
        } else if (ns == MyHTML_NAMESPACE_MATHML) {
            f.ns = 3;
            if (tag == MyHTML_TAG_ANNOTATION_XML || tagNameIs(node, "annotation"))
                return false;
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
        if (ua.hideAlways || display == Display::None || display == Display::TableColumn)
            return dropInfo();
        if (parent.blockifyChildren)
            display = blockify(display);
        if (ns == MyHTML_NAMESPACE_HTML && tag == MyHTML_TAG_BR) {
            if (f.visible && display != Display::Contents)
                out_.lineFeed();
            return dropInfo();
        }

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
        if (f.children == Children::None)
            return leaveNow(f);
        if (!myhtml_node_child(node))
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
        dropInfo();
        if (!f.visible)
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
        if (!parent.visible || parent.skipText || parent.children == Children::None)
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
    TextBuilder out_;
    StyleSheet sheet_;
    std::vector<Frame> stack_;
    std::vector<Declaration> inlineDecls_;
    std::vector<ElementInfo> chain_; // html, body, then one per frame above the root
    std::vector<std::string_view> classPool_;
};

} // namespace

QString HtmlToText(const QString &html)
{
    myhtml_t *parser = parserInstance();
    if (!parser)
        return {};
    std::unique_ptr<myhtml_tree_t, TreeDeleter> tree(myhtml_tree_create());
    if (!tree || myhtml_tree_init(tree.get(), parser) != MyHTML_STATUS_OK)
        return {};
    // innerHTML parses with scripting enabled: <noscript> content is raw text.
    tree->flags = myhtml_tree_flags(tree->flags | MyHTML_TREE_FLAGS_SCRIPT);
    myhtml_callback_before_token_done_set(tree.get(), depthGuard, nullptr);
    const QByteArray utf8 = html.toUtf8();
    if (myhtml_parse_fragment(tree.get(), MyENCODING_UTF_8, utf8.constData(), size_t(utf8.size()), MyHTML_TAG_BODY,
                              MyHTML_NAMESPACE_HTML)
        != MyHTML_STATUS_OK)
        return {};
    // The fragment's root <html> element stands for the body: the browser moves its children
    // there, so attributes that an <html> start tag in the page gives it do not count.
    myhtml_tree_node_t *root = myhtml_tree_get_node_html(tree.get());
    if (!root)
        return {};
    Walker walker(tree.get(), size_t(utf8.size()));
    walker.collectStyleSheets(root);
    const std::string &text = walker.walk(root);
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}
