/*
 * Builds, before main, a table of default user-agent styles indexed by parser tag id, and decides
 * whether a style element applies to the screen. computeUaStyle maps one tag to its display,
 * white-space, children rule and hideAlways flag. kUaStyles runs it once for every id, so uaStyle
 * lookups are a plain array index. appliesToScreen checks the node's namespace, then scans its
 * attributes and rejects the element on the first media or type attribute that fails.
 */
#include "engine/page_text/html_ua_style.h"

#include "engine/page_text/html_media.h"
#include "engine/page_text/html_myhtml.h"
#include "engine/page_text/html_text_builder.h"

#include <array>

namespace htmltext {

namespace {

// Tags with no case here keep the UaStyle defaults: inline display, normal white-space and normal
// children, never hidden. Span and em are examples.
UaStyle computeUaStyle(myhtml_tag_id_t tag)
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
    // hideAlways keeps these hidden even when the page's own style gives them a display.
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
    case MyHTML_TAG_OPTION:
        s.display = Display::Block;
        break;
    // A block whose label is drawn by the browser, not taken from its text: only its options
    // show, inside a <select> or not.
    case MyHTML_TAG_OPTGROUP:
        s.display = Display::Block;
        s.children = Children::OptionsOnly;
        break;
    // Only these four tags set setsWhiteSpace, so only they replace the white-space inherited from
    // the parent.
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
    case MyHTML_TAG_OBJECT: // replaced content; its fallback is not rendered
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

} // namespace

// Entry i holds computeUaStyle(i) for every i from 0 to MyHTML_TAG_LAST_ENTRY - 1. Ids at or above
// that bound get the default UaStyle through uaStyle's bounds check.
const std::array<UaStyle, MyHTML_TAG_LAST_ENTRY> kUaStyles = [] {
    std::array<UaStyle, MyHTML_TAG_LAST_ENTRY> t;
    for (size_t i = 0; i < t.size(); ++i)
        t[i] = computeUaStyle(myhtml_tag_id_t(i));
    return t;
}();

bool mediaIsScreen(std::string_view media)
{
    return mediaQueryMatches(media);
}

bool appliesToScreen(myhtml_tree_node_t *node)
{
    const enum myhtml_namespace ns = nsOf(node);
    // MathML and any other namespace never applies.
    if (ns != MyHTML_NAMESPACE_HTML && ns != MyHTML_NAMESPACE_SVG)
        return false;
    for (myhtml_tree_attr_t *a = firstAttribute(node); a; a = nextAttribute(a)) {
        size_t klen = 0, vlen = 0;
        const char *key = attributeKey(a, &klen);
        const char *value = attributeValue(a, &vlen);
        // An attribute without a value becomes an empty view. For type, an empty value is
        // accepted.
        const std::string_view v = value ? std::string_view(value, vlen) : std::string_view();
        // Keys are matched case-sensitively, but the type value is not: type="TEXT/CSS" passes,
        // while type="text/less" rejects the element. Each media attribute is tested, and any one
        // that fails rejects.
        if (key && equalsAscii(key, klen, "media") && !mediaIsScreen(v))
            return false;
        if (key && equalsAscii(key, klen, "type") && !v.empty() && !equalsAsciiNoCase(v, "text/css"))
            return false;
    }
    // An element with no media or type attribute applies.
    return true;
}

} // namespace htmltext
