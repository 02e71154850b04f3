#pragma once
// Selectors of the page's own rules (CSS Selectors Level 4, the part that static pages can
// match): type, universal, class, id and attribute selectors, the structural, link, form and
// logical pseudo-classes, and the four combinators. Internal to engine/page_text/html_*.cpp: the sheet and
// the cascade are in html_css.cpp.

#include "engine/page_text/html_css.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace htmltext {

struct ComplexSelector;

struct SimpleSelector
{
    enum Kind : std::uint8_t {
        Tag, Id, Class, Attr,
        NthChild, NthLastChild, NthOfType, NthLastOfType, // a n + b
        Empty, Root, Checked, Disabled, Enabled, Link, Lang,
        Never, // dynamic states a page without a user never is in (:hover, :focus, :visited ...)
        Not, Is, // :is, :where, :matches
        Has,     // :has() with one compound, of a descendant or (op '>') of a child
    } kind = Tag;
    char op = 0;        // Attr: 0 present, '=', '~', '|', '^', '$', '*'; Has: ' ' or '>'
    bool icase = false; // Attr: the `i` flag
    int a = 0, b = 0;
    std::string name;   // tag, id, class, attribute name (lower case), language
    std::string value;  // Attr
    std::vector<ComplexSelector> args; // Not, Is
};

struct CompoundSelector
{
    std::vector<SimpleSelector> simples;
    char combinator = 0; // how it joins the compound after it: ' ', '>', '+', '~'
    PseudoElement pseudo = PseudoElement::None; // ends the compound; only on the subject's
};

struct ComplexSelector
{
    std::vector<CompoundSelector> compounds; // the subject last
    std::uint32_t specificity = 0;           // ids << 20 | classes << 10 | types
    PseudoElement pseudo = PseudoElement::None; // the rule styles this pseudo-element of the subject
    bool needsSiblings = false; // looks at siblings or children: not while the page is streamed
    bool usesClasses = false;
};

// Parses a selector list into `out`, one entry per selector; selectors using anything not
// supported are left out (false is returned for them), so that no rule applies too widely.
void ParseSelectorList(std::string_view text, std::vector<ComplexSelector> &out);

// Parses a selector list of which every selector must be supported and select elements (no
// pseudo-element); otherwise `out` stays empty, false is returned and `bad` receives the first
// selector that could not be used, as written.
bool ParseSelectorListWhole(std::string_view text, std::vector<ComplexSelector> &out, std::string *bad);

// Whether the element at the end of `chain` matches.
bool MatchesSelector(const ComplexSelector &sel, const ElementChain &chain);

// Whether a selector needs no sibling or child other than the element's place among its
// siblings, counted from the first: it can be matched while a page is streamed.
bool MatchesWhileStreamed(const ComplexSelector &sel);

} // namespace htmltext
