/*
 * Turns CSS text into a cascade of the few properties that change a page's text: display,
 * visibility, white-space, text-transform, float, position, content-visibility, width and
 * max-width. AddSheet strips comments and ParseBlock walks the rules, going into @media blocks
 * whose query matches and into @supports and @layer blocks, eight levels deep at most. AddRule
 * files each selector's declarations under one key of its subject (id, class, tag, attribute or
 * none), and Cascade looks up only the rules filed under the element's own keys. Width
 * declarations are set aside until CascadeWidths first runs, which parses their selectors then.
 * Winners settles each property by importance, then origin, then specificity, then order.
 */
#include "engine/page_text/html_css.h"

#include "engine/page_text/html_media.h"
#include "engine/page_text/html_myhtml.h"
#include "engine/page_text/html_selector.h"

#include <algorithm>

namespace htmltext {

namespace {

bool isSpace(char c)
{
    // Whitespace as CSS counts it; a vertical tab is not among these.
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

std::string_view trim(std::string_view s)
{
    while (!s.empty() && isSpace(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isSpace(s.back()))
        s.remove_suffix(1);
    return s;
}

std::string lower(std::string_view s)
{
    std::string r(s);
    // ASCII letters only; bytes of 0x80 and above are left as they are, so UTF-8 text passes
    // through unchanged.
    for (char &c : r)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return r;
}

// Removes comments and the CDO/CDC tokens; keeps strings whole.
std::string stripComments(std::string_view css)
{
    std::string out;
    out.reserve(css.size());
    for (size_t i = 0; i < css.size();) {
        const char c = css[i];
        if (c == '/' && i + 1 < css.size() && css[i + 1] == '*') {
            const size_t end = css.find("*/", i + 2);
            // A comment that is never closed runs to the end of the sheet.
            i = end == std::string_view::npos ? css.size() : end + 2;
            out.push_back(' ');
        } else if (c == '"' || c == '\'') {
            size_t j = i + 1;
            // A string ends at its closing quote or at a newline. A backslash skips the next
            // character, so an escaped quote does not end the string.
            while (j < css.size() && css[j] != c && css[j] != '\n') {
                if (css[j] == '\\')
                    ++j;
                ++j;
            }
            // The closing quote is copied too; the clamp keeps a string left open at the end of
            // the text within bounds.
            j = std::min(j + 1, css.size());
            out.append(css.substr(i, j - i));
            i = j;
        } else if (css.compare(i, 4, "<!--") == 0) {
            out.push_back(' ');
            i += 4;
        } else if (css.compare(i, 3, "-->") == 0) {
            out.push_back(' ');
            i += 3;
        } else {
            out.push_back(c);
            ++i;
        }
    }
    return out;
}

// Index just past the block that opens at css[open] == '{' (or css.size()).
size_t skipBlock(std::string_view css, size_t open)
{
    // Depth counts from the opening brace: for "{a{b}c}d" opened at 0, the closing brace at 6
    // brings it back to zero and 7 is returned. Braces inside strings are passed over. An
    // unbalanced block runs to the end.
    int depth = 0;
    for (size_t i = open; i < css.size(); ++i) {
        const char c = css[i];
        if (c == '"' || c == '\'') {
            size_t j = i + 1;
            while (j < css.size() && css[j] != c && css[j] != '\n') {
                if (css[j] == '\\')
                    ++j;
                ++j;
            }
            // i stops on the closing quote; the loop's ++i then steps past it.
            i = j;
        } else if (c == '{') {
            ++depth;
        } else if (c == '}') {
            if (--depth == 0)
                return i + 1;
        }
    }
    return css.size();
}

// Matches a value that ParseDeclarations has already lowercased and whose inner spaces it has
// collapsed. An unknown value returns false and leaves out untouched, which drops the declaration.
// initial and unset both read as Inline.
bool parseDisplay(std::string_view v, std::uint16_t &out)
{
    struct Entry { std::string_view name; Display d; };
    static const Entry entries[] = {
        {"none", Display::None},
        {"inline", Display::Inline},
        {"block", Display::Block},
        {"flow-root", Display::Block},
        {"list-item", Display::Block},
        {"flex", Display::Flex},
        {"grid", Display::Flex},
        {"-webkit-box", Display::Flex},
        {"-webkit-flex", Display::Flex},
        {"-moz-box", Display::Flex},
        {"-ms-flexbox", Display::Flex},
        {"-ms-grid", Display::Flex},
        {"run-in", Display::Block},
        {"block flow", Display::Block},
        {"block flex", Display::Flex},
        {"block grid", Display::Flex},
        {"block flow-root", Display::Block},
        {"table", Display::Table},
        {"block table", Display::Table},
        {"table-caption", Display::TableCaption},
        {"table-row-group", Display::TableRowGroup},
        {"table-header-group", Display::TableRowGroup},
        {"table-footer-group", Display::TableRowGroup},
        {"table-row", Display::TableRow},
        {"table-cell", Display::TableCell},
        {"table-column", Display::TableColumn},
        {"table-column-group", Display::TableColumn},
        {"inline-block", Display::InlineBlock},
        {"inline flow-root", Display::InlineBlock},
        {"inline-table", Display::InlineTable},
        {"inline table", Display::InlineTable},
        {"inline-flex", Display::InlineFlex},
        {"inline-grid", Display::InlineFlex},
        {"inline flex", Display::InlineFlex},
        {"inline grid", Display::InlineFlex},
        {"-webkit-inline-box", Display::InlineFlex},
        {"-webkit-inline-flex", Display::InlineFlex},
        {"-ms-inline-flexbox", Display::InlineFlex},
        {"inline flow", Display::Inline},
        {"ruby", Display::Inline},
        {"ruby-base", Display::Inline},
        {"ruby-text", Display::Inline},
        {"contents", Display::Contents},
        {"initial", Display::Inline},
        {"unset", Display::Inline},
    };
    for (const Entry &e : entries) {
        if (v == e.name) {
            out = std::uint16_t(e.d);
            return true;
        }
    }
    return false;
}

// A length or percentage of width and max-width (kWidthAuto for auto, none and the sizing
// keywords); false for what is not understood (calc(), inherit ...).
bool parseWidth(std::string_view v, std::uint16_t &out)
{
    if (v == "auto" || v == "none" || v == "initial" || v == "unset" || v == "fit-content" || v == "max-content"
        || v == "min-content" || v == "-webkit-fill-available" || v == "stretch") {
        out = kWidthAuto;
        return true;
    }
    // No sign is read, so "-5px" has no digits and fails.
    size_t i = 0;
    double number = 0;
    bool digits = false;
    while (i < v.size() && v[i] >= '0' && v[i] <= '9') {
        number = number * 10 + (v[i++] - '0');
        digits = true;
    }
    if (i < v.size() && v[i] == '.') {
        double scale = 0.1;
        // "1.25" gives 1 + 0.2 + 0.05. A dot with no digits before it still counts when digits
        // follow it, so ".5" is read as 0.5.
        for (++i; i < v.size() && v[i] >= '0' && v[i] <= '9'; ++i, scale /= 10) {
            number += (v[i] - '0') * scale;
            digits = true;
        }
    }
    if (!digits)
        return false;
    const std::string_view unit = v.substr(i);
    // A percentage is kept in tenths under the kWidthPercent flag: "50%" gives 500 with the flag
    // set, and the value is capped at 32767.
    if (unit == "%") {
        out = std::uint16_t(kWidthPercent | std::uint16_t(std::min(number * 10, 32767.0)));
        return true;
    }
    struct Unit { std::string_view name; double px; };
    // Lengths become pixels by fixed factors: em and rem as a 16 px font, vw and vh as a 1280 by
    // 720 viewport. So "2em" gives 32 and "1in" gives 96.
    static const Unit units[] = {{"px", 1}, {"em", 16}, {"rem", 16}, {"ch", 8}, {"ex", 8}, {"pt", 4.0 / 3},
                                 {"pc", 16}, {"in", 96}, {"cm", 96 / 2.54}, {"mm", 96 / 25.4}, {"vw", 12.8},
                                 {"vh", 7.2}, {"vmin", 7.2}, {"vmax", 12.8}};
    for (const Unit &u : units) {
        // A zero with no unit matches the first entry and gives 0. Any other unitless number, such
        // as "5" or "5.", matches no unit and fails.
        if (unit == u.name || (unit.empty() && number == 0)) {
            out = std::uint16_t(std::min(number * (unit.empty() ? 0 : u.px), 32767.0));
            return true;
        }
    }
    return false;
}

bool parseValue(Property p, std::string_view v, std::uint16_t &out)
{
    // Float and position come out as 0 or 1: 1 for floated, or for absolute or fixed.
    // content-visibility comes out as 1 for hidden. For float, "inherit" reads the same as none.
    switch (p) {
    case PropDisplay:
        return parseDisplay(v, out);
    case PropVisibility:
        if (v == "visible" || v == "initial" || v == "unset") {
            out = std::uint8_t(Visibility::Visible);
            return true;
        }
        if (v == "hidden" || v == "collapse") {
            out = std::uint8_t(Visibility::Hidden);
            return true;
        }
        return false;
    case PropWhiteSpace:
        if (v == "normal" || v == "nowrap" || v == "initial" || v == "collapse" || v == "collapse wrap"
            || v == "collapse nowrap") {
            out = std::uint8_t(WhiteSpace::Normal);
            return true;
        }
        if (v == "pre" || v == "preserve nowrap" || v == "pre-wrap" || v == "break-spaces" || v == "preserve"
            || v == "preserve wrap" || v == "preserve-spaces" || v == "break-spaces wrap" || v == "-moz-pre-wrap"
            || v == "-pre-wrap" || v == "-o-pre-wrap") {
            out = std::uint8_t(v == "pre" || v == "preserve nowrap" ? WhiteSpace::Pre : WhiteSpace::PreWrap);
            return true;
        }
        if (v == "pre-line" || v == "preserve-breaks") {
            out = std::uint8_t(WhiteSpace::PreLine);
            return true;
        }
        return false;
    case PropTransform:
        if (v == "none" || v == "initial" || v == "unset") {
            out = std::uint8_t(Transform::None);
            return true;
        }
        if (v == "uppercase") {
            out = std::uint8_t(Transform::Upper);
            return true;
        }
        if (v == "lowercase") {
            out = std::uint8_t(Transform::Lower);
            return true;
        }
        if (v == "capitalize") {
            out = std::uint8_t(Transform::Capitalize);
            return true;
        }
        return false;
    case PropFloat:
        if (v == "none" || v == "initial" || v == "unset" || v == "inherit") {
            out = 0;
            return true;
        }
        if (v == "left" || v == "right" || v == "inline-start" || v == "inline-end") {
            out = 1;
            return true;
        }
        return false;
    case PropPosition:
        if (v == "static" || v == "relative" || v == "sticky" || v == "-webkit-sticky" || v == "initial"
            || v == "unset") {
            out = 0;
            return true;
        }
        if (v == "absolute" || v == "fixed") {
            out = 1;
            return true;
        }
        return false;
    case PropContentHidden:
        if (v == "visible" || v == "auto" || v == "initial" || v == "unset") {
            out = 0;
            return true;
        }
        if (v == "hidden") {
            out = 1;
            return true;
        }
        return false;
    case PropWidth:
    case PropMaxWidth:
        return parseWidth(v, out);
    case PropCount:
        break;
    }
    return false;
}

// Splits at ';' outside strings and parentheses.
template<typename F>
void forEachDeclaration(std::string_view text, F &&f)
{
    size_t start = 0;
    int parens = 0;
    for (size_t i = 0; i <= text.size(); ++i) {
        const char c = i < text.size() ? text[i] : ';';
        if (c == '"' || c == '\'') {
            size_t j = i + 1;
            while (j < text.size() && text[j] != c) {
                if (text[j] == '\\')
                    ++j;
                ++j;
            }
            // Jumps to the closing quote. For a string left open it jumps to the last character,
            // and the next step then flushes what remains.
            i = std::min(j, text.size() - 1);
            continue;
        }
        // Counting parentheses keeps "url(a;b)" whole.
        if (c == '(')
            ++parens;
        else if (c == ')' && parens > 0)
            --parens;
        else if (c == ';' && parens == 0) {
            f(text.substr(start, i - start));
            start = i + 1;
        }
    }
}

bool identChar(char c)
{
    // Bytes of 0x80 and above count as name characters, so an at-keyword that goes on with
    // non-ASCII text is read as a longer name.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_'
        || static_cast<unsigned char>(c) >= 0x80;
}

} // namespace

void ParseDeclarations(std::string_view text, std::vector<Declaration> &out)
{
    // Only nine property names are kept, and any other declaration is skipped. Names are compared
    // in lower case, so "DISPLAY" counts.
    forEachDeclaration(text, [&out](std::string_view decl) {
        const size_t colon = decl.find(':');
        if (colon == std::string_view::npos)
            return;
        const std::string name = lower(trim(decl.substr(0, colon)));
        Property p;
        if (name == "display")
            p = PropDisplay;
        else if (name == "visibility")
            p = PropVisibility;
        else if (name == "white-space" || name == "white-space-collapse")
            p = PropWhiteSpace;
        else if (name == "text-transform")
            p = PropTransform;
        else if (name == "float")
            p = PropFloat;
        else if (name == "position")
            p = PropPosition;
        else if (name == "content-visibility")
            p = PropContentHidden;
        else if (name == "width")
            p = PropWidth;
        else if (name == "max-width")
            p = PropMaxWidth;
        else
            return;
        std::string value = lower(trim(decl.substr(colon + 1)));
        bool important = false;
        // Anything after '!' other than "important" drops the whole declaration. "block
        // !important" gives the value "block", marked important.
        const size_t bang = value.find('!');
        if (bang != std::string::npos) {
            const std::string_view rest = trim(std::string_view(value).substr(bang + 1));
            if (rest != "important")
                return;
            important = true;
            value = std::string(trim(std::string_view(value).substr(0, bang)));
        }
        // Collapse inner runs of whitespace so "inline  flex" reads as "inline flex".
        std::string norm;
        // The value is already trimmed at both ends, so only inner runs are left to collapse:
        // "inline \t flex" gives "inline flex".
        for (char c : value) {
            if (isSpace(c)) {
                if (!norm.empty() && norm.back() != ' ')
                    norm.push_back(' ');
            } else {
                norm.push_back(c);
            }
        }
        std::uint16_t v = 0;
        // A value the property does not understand is dropped rather than stored.
        if (parseValue(p, norm, v))
            out.push_back({p, v, important});
    });
}

void StyleSheet::AddSheet(std::string_view css)
{
    // Comments are stripped once for the whole sheet. Nested blocks are then parsed as views into
    // the same cleaned text.
    const std::string clean = stripComments(css);
    ParseBlock(clean, 0);
}

void StyleSheet::ParseBlock(std::string_view css, int depth)
{
    size_t i = 0;
    while (i < css.size()) {
        // Stray semicolons and closing braces between rules are skipped.
        while (i < css.size() && (isSpace(css[i]) || css[i] == ';' || css[i] == '}'))
            ++i;
        if (i >= css.size())
            break;
        // The prelude runs to the next '{' or ';' outside strings.
        size_t j = i;
        // Quoted text is stepped over, so a '{' or ';' inside an attribute selector's string does
        // not end the prelude.
        while (j < css.size() && css[j] != '{' && css[j] != ';') {
            if (css[j] == '"' || css[j] == '\'') {
                const char q = css[j];
                ++j;
                while (j < css.size() && css[j] != q) {
                    if (css[j] == '\\')
                        ++j;
                    ++j;
                }
            }
            ++j;
        }
        // A prelude that reaches the end without '{' or ';' is dropped.
        if (j >= css.size())
            break;
        const std::string_view prelude = trim(css.substr(i, j - i));
        if (css[j] == ';') {
            i = j + 1; // @import, @charset, or junk
            continue;
        }
        const size_t end = skipBlock(css, j);
        // The body is the text between the braces: "{}" gives an empty body.
        const std::string_view body = css.substr(j + 1, (end > j + 1 ? end - 1 : j + 1) - (j + 1));
        if (!prelude.empty() && prelude.front() == '@') {
            const std::string p = lower(prelude);
            bool apply = false;
            // The check after "@media" keeps names such as "@media-x" out. "@media screen" passes
            // " screen" to mediaQueryMatches. Past depth 8, nested blocks are skipped.
            if (depth < 8 && p.rfind("@media", 0) == 0 && (p.size() == 6 || !identChar(p[6]))) {
                apply = mediaQueryMatches(std::string_view(prelude).substr(6));
            } else if (depth < 8 && (p.rfind("@supports", 0) == 0 || p.rfind("@layer", 0) == 0)) {
                // The contents of @supports and @layer apply whatever their condition or name.
                // Other at-rules with blocks, such as @font-face, are skipped whole.
                apply = true;
            }
            if (apply)
                ParseBlock(body, depth + 1);
        } else {
            AddStyleRule(prelude, body, 0);
        }
        // Parsing goes on after the block's closing brace.
        i = end;
    }
}

void StyleSheet::AddRule(std::string_view selectors, std::string_view body)
{
    std::vector<Declaration> decls;
    ParseDeclarations(body, decls);
    if (decls.empty())
        return;
    // Widths matter only for the first line of a box: their selectors wait until then.
    const auto isWidth = [](const Declaration &d) { return d.property == PropWidth || d.property == PropMaxWidth; };
    // Declarations other than widths stay first, in their own order. Widths go to pendingWidths_
    // with their own order from widthOrder_, so ties among width rules still go to the later rule.
    const auto widths = std::stable_partition(decls.begin(), decls.end(), [&isWidth](const Declaration &d) { return !isWidth(d); });
    if (widths != decls.end()) {
        pendingWidths_.push_back({std::string(selectors), std::vector<Declaration>(widths, decls.end()), widthOrder_++});
        // Set when the selector text has a '.' anywhere in it.
        widthsUseClasses_ = widthsUseClasses_ || selectors.find('.') != std::string_view::npos;
        decls.erase(widths, decls.end());
        if (decls.empty())
            return;
    }
    std::vector<ComplexSelector> list;
    ParseSelectorList(selectors, list);
    for (ComplexSelector &sel : list) {
        Rule rule;
        rule.specificity = sel.specificity;
        // One counter runs across plain and pseudo-element rules, so of two rules with equal
        // specificity the one added later wins.
        rule.order = std::uint32_t(rules_.size() + pseudoRules_.size());
        rule.decls = decls;
        usesClasses_ = usesClasses_ || sel.usesClasses;
        if (sel.pseudo != PseudoElement::None) {
            // Of a ::first-line or ::first-letter rule only text-transform changes the text.
            rule.pseudo = sel.pseudo;
            // A pseudo-element rule with nothing but other properties is not kept.
            std::erase_if(rule.decls, [](const Declaration &d) { return d.property != PropTransform; });
            if (rule.decls.empty())
                continue;
            rule.selector = std::make_shared<const ComplexSelector>(std::move(sel));
            pseudoRules_.push_back(std::move(rule));
            continue;
        }
        // Indexed by the subject's id, else a class, else its tag, else an attribute name.
        const auto index = std::uint32_t(rules_.size());
        const SimpleSelector *id = nullptr, *cls = nullptr, *tag = nullptr, *attr = nullptr;
        // The subject is the last compound. The first simple selector of each kind is taken, and
        // each rule is filed under one key only, the first kind present in the order id, class,
        // tag, attribute.
        for (const SimpleSelector &s : sel.compounds.back().simples) {
            if (s.kind == SimpleSelector::Id && !id)
                id = &s;
            else if (s.kind == SimpleSelector::Class && !cls)
                cls = &s;
            else if (s.kind == SimpleSelector::Tag && !tag)
                tag = &s;
            else if (s.kind == SimpleSelector::Attr && !attr)
                attr = &s;
        }
        if (id) {
            byId_[id->name].push_back(index);
            usesIds_ = true;
        } else if (cls) {
            byClass_[cls->name].push_back(index);
        } else if (tag) {
            byTag_[tag->name].push_back(index);
        } else if (attr) {
            byAttr_[attr->name].push_back(index);
        } else {
            universal_.push_back(index);
        }
        rule.selector = std::make_shared<const ComplexSelector>(std::move(sel));
        rules_.push_back(std::move(rule));
    }
}

bool StyleSheet::Matches(const Rule &rule, const ElementChain &chain) const
{
    return MatchesSelector(*rule.selector, chain);
}

namespace {

// The winning declaration per property: (important, origin: 0 sheet / 1 inline, specificity, order).
class Winners
{
public:
    explicit Winners(Cascaded &out) : out_(out) {}

    void offer(const Declaration &d, int origin, std::uint32_t specificity, std::uint32_t order)
    {
        const Key k{d.important, origin, specificity, order};
        Key &b = best_[d.property];
        bool wins = !have_[d.property];
        if (!wins) {
            if (k.important != b.important)
                wins = k.important;
            else if (k.origin != b.origin)
                wins = k.origin > b.origin; // the style attribute wins, also among !important
            else if (k.specificity != b.specificity)
                wins = k.specificity > b.specificity;
            else
                wins = k.order >= b.order;
        }
        if (wins) {
            b = k;
            have_[d.property] = true;
            out_.value[d.property] = d.value;
            out_.set[d.property] = true;
        }
    }

private:
    struct Key { bool important; int origin; std::uint32_t specificity; std::uint32_t order; };
    Cascaded &out_;
    Key best_[PropCount];
    // best_ is read only once have_ says an entry is there.
    bool have_[PropCount] = {};
};

} // namespace

// Returns false and leaves out as it was when no matching ::first-line or ::first-letter rule sets
// text-transform.
bool StyleSheet::PseudoTransform(const ElementChain &chain, PseudoElement pseudo, Transform &out) const
{
    Cascaded c;
    Winners winners(c);
    for (const Rule &r : pseudoRules_)
        if (r.pseudo == pseudo && Matches(r, chain))
            for (const Declaration &d : r.decls)
                winners.offer(d, 0, r.specificity, r.order);
    if (!c.set[PropTransform])
        return false;
    out = Transform(c.value[PropTransform]);
    return true;
}

void StyleSheet::CascadeWidths(const ElementChain &chain, const std::vector<Declaration> &inlineDecls, Cascaded &out)
{
    // Selectors set aside by AddRule are parsed on the first call after they were added, and then
    // cleared. Sheets added later are picked up by the next call.
    for (PendingWidths &p : pendingWidths_) {
        std::vector<ComplexSelector> list;
        ParseSelectorList(p.selectors, list);
        for (ComplexSelector &sel : list) {
            if (sel.pseudo != PseudoElement::None)
                continue;
            Rule rule;
            rule.specificity = sel.specificity;
            rule.order = p.order;
            rule.decls = p.decls;
            rule.selector = std::make_shared<const ComplexSelector>(std::move(sel));
            widthRules_.push_back(std::move(rule));
        }
    }
    pendingWidths_.clear();
    Winners winners(out);
    for (const Rule &r : widthRules_)
        if (Matches(r, chain))
            for (const Declaration &d : r.decls)
                winners.offer(d, 0, r.specificity, r.order);
    // Inline widths take origin 1, as in Cascade, so they beat sheet widths that are not
    // !important.
    for (const Declaration &d : inlineDecls)
        if (d.property == PropWidth || d.property == PropMaxWidth)
            winners.offer(d, 1, 0, 0);
}

void StyleSheet::Cascade(const ElementChain &chain, const std::vector<Declaration> &inlineDecls, Cascaded &out) const
{
    Winners winners(out);
    const auto offer = [&winners](const Declaration &d, int origin, std::uint32_t specificity, std::uint32_t order) {
        winners.offer(d, origin, specificity, order);
    };
    auto consider = [&](const std::vector<std::uint32_t> &list) {
        for (std::uint32_t index : list) {
            const Rule &r = rules_[index];
            if (Matches(r, chain))
                for (const Declaration &d : r.decls)
                    offer(d, 0, r.specificity, r.order);
        }
    };
    // With no sheet rules, or no element, only the style attribute applies.
    if (!rules_.empty() && !chain.elements.empty()) {
        const ElementInfo &e = chain.elements.back();
        // The element's classes lie in the chain's shared pool, from classBegin for classCount
        // entries.
        const std::string_view *classes = chain.classPool.data() + e.classBegin;
        if (!e.id.empty() && !byId_.empty()) {
            if (auto it = byId_.find(std::string(e.id)); it != byId_.end())
                consider(it->second);
        }
        if (!byClass_.empty()) {
            for (size_t i = 0; i < e.classCount; ++i) {
                // A class listed twice must not apply its rules twice.
                bool seen = false;
                // class="a a" would otherwise match and offer the rules filed under "a" a second
                // time.
                for (size_t j = 0; j < i && !seen; ++j)
                    seen = classes[j] == classes[i];
                if (seen)
                    continue;
                if (auto it = byClass_.find(std::string(classes[i])); it != byClass_.end())
                    consider(it->second);
            }
        }
        if (!byTag_.empty()) {
            if (auto it = byTag_.find(std::string(e.tag)); it != byTag_.end())
                consider(it->second);
        }
        // Attribute-filed rules need the element's node to read its attribute names from.
        if (!byAttr_.empty() && e.node) {
            for (myhtml_tree_attr_t *a = firstAttribute(e.node); a; a = nextAttribute(a)) {
                size_t klen = 0;
                const char *key = attributeKey(a, &klen);
                if (!key)
                    continue;
                // An attribute given twice is dropped by the parser: each name comes once.
                if (auto it = byAttr_.find(std::string(key, klen)); it != byAttr_.end())
                    consider(it->second);
            }
        }
        // Rules whose subject has no id, class, tag or attribute are matched against every
        // element.
        consider(universal_);
    }
    // The style attribute is offered last, as origin 1, after every sheet rule.
    for (const Declaration &d : inlineDecls)
        offer(d, 1, 0, 0);
}

} // namespace htmltext
