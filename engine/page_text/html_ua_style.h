#pragma once
// How elements look before the page's own style: the display and white-space that the default
// user-agent style sheet gives them, the display helpers, tag and attribute checks, and which
// <style> elements apply to a screen. Internal to engine/page_text/html_*.cpp.

#include "engine/page_text/html_css.h"

#include <myhtml/myhtml.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace htmltext {

// How an element's children take part.
enum class Children : std::uint8_t {
    Normal,
    None,        // replaced or raw-text element: its children are not rendered
    OptionsOnly, // select / optgroup: only option (and optgroup) children have boxes
};

// What the default style sheet gives an element.
struct UaStyle
{
    Display display = Display::Inline;
    WhiteSpace whiteSpace = WhiteSpace::Normal; // only when `setsWhiteSpace`
    bool setsWhiteSpace = false;
    Children children = Children::Normal;
    bool hideAlways = false; // not rendered whatever the page says (template, noscript with scripting)
};

// By tag id, for the ids the parser knows (MyHTML_TAG_LAST_ENTRY); made before main.
extern const std::array<UaStyle, MyHTML_TAG_LAST_ENTRY> kUaStyles;

inline UaStyle uaStyle(myhtml_tag_id_t tag)
{
    return tag < kUaStyles.size() ? kUaStyles[tag] : UaStyle{};
}

inline bool isBlockLevel(Display d)
{
    return d == Display::Block || d == Display::Flex || d == Display::Table || d == Display::TableCaption;
}

// A box whose children may be table rows or cells of its own: table, inline table, row group, row.
inline bool isTableBox(Display d)
{
    return d == Display::Table || d == Display::InlineTable || d == Display::TableRowGroup || d == Display::TableRow;
}

inline Display blockify(Display d)
{
    switch (d) {
    case Display::Inline:
    case Display::InlineBlock:
        return Display::Block;
    case Display::InlineFlex:
        return Display::Flex;
    case Display::InlineTable:
        return Display::Table;
    case Display::TableRowGroup:
    case Display::TableRow:
    case Display::TableCell:
    case Display::TableCaption:
        return Display::Block; // an anonymous table wrapper would be block-level
    default:
        return d;
    }
}

inline bool equalsAscii(const char *s, size_t len, std::string_view lit)
{
    return len == lit.size() && std::memcmp(s, lit.data(), len) == 0;
}

inline bool equalsAsciiNoCase(std::string_view s, std::string_view lit)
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

inline bool isFormattingTag(myhtml_tag_id_t tag)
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

// A media query list that a 1280 x 720 desktop window meets (engine/page_text/html_media.h).
bool mediaIsScreen(std::string_view media);

// A <style> element that a browser applies: HTML or SVG, for the screen, of type text/css.
bool appliesToScreen(myhtml_tree_node_t *node);

} // namespace htmltext
