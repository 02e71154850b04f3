#pragma once
// The small part of CSS that decides which text a browser shows: display, visibility,
// white-space and text-transform, from inline style attributes and from the rules of a page's
// own <style> elements (selectors in engine/page_text/html_selector.h).

#include <myhtml/myhtml.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace htmltext {

enum class Display : std::uint8_t {
    Inline,
    Block,       // block, flow-root, list-item ... : starts and ends a line
    Flex,        // flex / grid: block-level, and blockifies its children
    TableCaption,
    Table,
    TableRowGroup,
    TableRow,
    TableCell,
    TableColumn, // table-column(-group): renders no content
    InlineFlex,  // inline-flex / inline-grid: inline, but blockifies its children
    InlineBlock,
    InlineTable, // an atomic inline holding a table's rows and cells
    Contents,
    None,
};

enum class WhiteSpace : std::uint8_t { Normal, Pre, PreLine, PreWrap };
enum class Transform : std::uint8_t { None, Upper, Lower, Capitalize };
enum class Visibility : std::uint8_t { Visible, Hidden };

// The pseudo-elements whose rules change the text: ::first-line and ::first-letter.
enum class PseudoElement : std::uint8_t { None, FirstLine, FirstLetter };

// PropOutOfFlow: 1 for a float or an absolutely positioned box (float, position); such boxes
// are blockified. PropContentHidden: 1 for content-visibility: hidden. PropWidth and
// PropMaxWidth (a width value, below) only tell how long the first line of a box is.
enum Property : std::uint8_t {
    PropDisplay, PropVisibility, PropWhiteSpace, PropTransform, PropFloat, PropPosition, PropContentHidden,
    PropWidth, PropMaxWidth, PropCount
};

struct Declaration
{
    Property property;
    std::uint16_t value;
    bool important;
};

// A width value: CSS pixels up to 0x7FFF, or 0x8000 | tenths of a percent of the containing
// block, or kWidthAuto (auto, none and the like: the containing block's width).
constexpr std::uint16_t kWidthPercent = 0x8000;
constexpr std::uint16_t kWidthAuto = 0xFFFF;

inline double resolveWidth(std::uint16_t value, double containing)
{
    if (value == kWidthAuto)
        return containing;
    if (value & kWidthPercent)
        return containing * double(value & ~kWidthPercent) / 1000.0;
    return double(value);
}

// Parses "a: b; c: d !important" keeping only the properties above with values understood.
void ParseDeclarations(std::string_view text, std::vector<Declaration> &out);

// One cascade result per property; `set` tells which were given.
struct Cascaded
{
    std::uint16_t value[PropCount] = {};
    bool set[PropCount] = {};
};

// One element as selectors see it; its classes are classPool[classBegin, classBegin + classCount).
struct ElementInfo
{
    std::string_view tag; // lower case; "body" and "html" for the two implied ancestors
    std::string_view id;
    std::uint32_t classBegin = 0;
    std::uint32_t classCount = 0;
    myhtml_tree_node_t *node = nullptr; // null for the implied <html> and <body>
    int index = 0;                      // position among its parent's element children, 0 unknown
};

struct ElementChain
{
    const std::vector<ElementInfo> &elements; // the element last, its ancestors before it
    const std::vector<std::string_view> &classPool;
    bool siblingsKnown = true; // false while a page is streamed: walked siblings are gone
};

struct ComplexSelector;

class StyleSheet
{
public:
    void AddSheet(std::string_view css);
    bool Empty() const { return rules_.empty() && pseudoRules_.empty(); }
    bool UsesClasses() const { return usesClasses_ || (widthsUseClasses_ && !pseudoRules_.empty()); }
    bool UsesIds() const { return usesIds_; }
    bool HasPseudoRules() const { return !pseudoRules_.empty(); }

    // Applies the matching rules and then the inline declarations, in cascade order.
    // `chain` holds the element last and its ancestors before it, the outermost first.
    // Widths are left out (CascadeWidths).
    void Cascade(const ElementChain &chain, const std::vector<Declaration> &inlineDecls, Cascaded &out) const;

    // The text-transform that the rules for the element's ::first-line or ::first-letter give;
    // false when none does.
    bool PseudoTransform(const ElementChain &chain, PseudoElement pseudo, Transform &out) const;

    // Width and max-width of the element from the rules and the inline declarations. The rules
    // that set them are parsed only when first needed.
    void CascadeWidths(const ElementChain &chain, const std::vector<Declaration> &inlineDecls, Cascaded &out);

private:
    struct Rule
    {
        std::shared_ptr<const ComplexSelector> selector;
        std::uint32_t specificity = 0;
        std::uint32_t order = 0;
        std::vector<Declaration> decls;
        PseudoElement pseudo = PseudoElement::None;
    };
    // A rule's width declarations, its selectors not yet parsed.
    struct PendingWidths
    {
        std::string selectors;
        std::vector<Declaration> decls;
        std::uint32_t order = 0;
    };
    bool Matches(const Rule &rule, const ElementChain &chain) const;
    void AddRule(std::string_view selectors, std::string_view body);
    void AddStyleRule(std::string_view selectors, std::string_view body, int depth); // html_css_nesting.cpp
    void ParseBlock(std::string_view css, int depth);

    std::vector<Rule> rules_;
    std::vector<Rule> pseudoRules_;
    std::vector<PendingWidths> pendingWidths_;
    std::vector<Rule> widthRules_;
    std::uint32_t widthOrder_ = 0;
    bool widthsUseClasses_ = false;
    std::unordered_map<std::string, std::vector<std::uint32_t>> byId_, byClass_, byTag_, byAttr_;
    std::vector<std::uint32_t> universal_;
    bool usesClasses_ = false;
    bool usesIds_ = false;
};

} // namespace htmltext
