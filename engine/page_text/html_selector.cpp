/*
 * Parses CSS selector text into ComplexSelector values. forEachListItem splits a list at its
 * top-level commas, parseComplex splits each piece into compounds joined by combinators, and
 * parseCompound reads the type, class, id, attribute and pseudo-class parts; :not, :is and :has
 * arguments recurse back into parseComplex with a depth counter that refuses nesting past 8. Once
 * a selector is read, specificityOf packs its ids, classes and types into one 32-bit value and
 * flags whether it looks at siblings or uses classes. ParseSelectorListWhole rejects the whole
 * list on any failure, ParseSelectorList keeps the pieces it can read, and MatchesWhileStreamed
 * tells whether a selector can be tested before the tree is whole.
 */
#include "engine/page_text/html_selector.h"

#include <myhtml/myhtml.h>

#include <algorithm>

namespace htmltext {

namespace {

bool isWs(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

// ASCII-only lower-casing, so the bytes of UTF-8 sequences pass through unchanged.
char lowerChar(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

std::string lowered(std::string s)
{
    for (char &c : s)
        c = lowerChar(c);
    return s;
}

// Any byte from 0x80 up counts as a name character, so UTF-8 letters in names are taken as they
// are.
bool nameChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_'
        || static_cast<unsigned char>(c) >= 0x80;
}

bool hexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Zero, surrogates and values above 0x10FFFF become U+FFFD. For example, 0xE9 is below 0x800, so
// it takes two bytes: 0xC0|3 = 0xC3, then 0x80|0x29 = 0xA9.
void appendUtf8(std::string &out, std::uint32_t cp)
{
    if (cp == 0 || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF)
        cp = 0xFFFD;
    if (cp < 0x80) {
        out.push_back(char(cp));
    } else if (cp < 0x800) {
        out.push_back(char(0xC0 | (cp >> 6)));
        out.push_back(char(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(char(0xE0 | (cp >> 12)));
        out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(char(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(char(0xF0 | (cp >> 18)));
        out.push_back(char(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(char(0x80 | (cp & 0x3F)));
    }
}

// An escape at s[p] == '\\'; false for an escaped newline or a backslash at the end.
bool parseEscape(std::string_view s, size_t &p, std::string &out)
{
    if (p + 1 >= s.size() || s[p + 1] == '\n' || s[p + 1] == '\r' || s[p + 1] == '\f')
        return false;
    ++p;
    // Up to six hex digits make one code point, and one whitespace character after them belongs to
    // the escape: `\31 0` reads as '1' followed by '0'.
    if (hexDigit(s[p])) {
        std::uint32_t cp = 0;
        int n = 0;
        while (p < s.size() && n < 6 && hexDigit(s[p])) {
            const char c = lowerChar(s[p]);
            cp = cp * 16 + std::uint32_t(c <= '9' ? c - '0' : c - 'a' + 10);
            ++p;
            ++n;
        }
        if (p < s.size() && isWs(s[p]))
            ++p;
        appendUtf8(out, cp);
        return true;
    }
    // Any other character stands for itself, so `\.` yields a literal dot.
    out.push_back(s[p++]);
    return true;
}

// An identifier, escapes resolved; false when there is none at s[p].
bool parseIdent(std::string_view s, size_t &p, std::string &out)
{
    const size_t start = p;
    out.clear();
    while (p < s.size()) {
        if (s[p] == '\\') {
            if (!parseEscape(s, p, out))
                return false;
        } else if (nameChar(s[p])) {
            out.push_back(s[p++]);
        } else {
            break;
        }
    }
    if (out.empty())
        return false;
    // The first raw character decides, so an escaped digit such as `\31 x` may start a name while
    // a bare `1x` may not.
    const char first = s[start];
    if (first >= '0' && first <= '9')
        return false;
    // A '-' followed by a digit is refused unless that digit was escaped: `-1a` fails, `-\31 a`
    // passes. A lone '-' is never a name.
    if (first == '-' && out.size() > 1 && out[1] >= '0' && out[1] <= '9' && s[start + 1] != '\\')
        return false;
    return out != "-";
}

void skipWs(std::string_view s, size_t &p)
{
    while (p < s.size() && isWs(s[p]))
        ++p;
}

// The index of the ')' closing the '(' before s[p], or npos.
size_t closingParen(std::string_view s, size_t p)
{
    // The scan starts just after a '(' at depth 1. A backslash skips the next character and quoted
    // strings are jumped over, so parentheses inside them do not count. For `:is(.a))`, scanned
    // from after the first '(', depth goes 1, 2, 1, 0, and the second ')' is returned.
    int depth = 1;
    for (; p < s.size(); ++p) {
        const char c = s[p];
        if (c == '\\') {
            ++p;
        } else if (c == '"' || c == '\'') {
            ++p;
            while (p < s.size() && s[p] != c) {
                if (s[p] == '\\')
                    ++p;
                ++p;
            }
        } else if (c == '(') {
            ++depth;
        } else if (c == ')' && --depth == 0) {
            return p;
        }
    }
    return std::string_view::npos;
}

// Reads an An+B argument after dropping whitespace and lower-casing it. `odd` gives a=2, b=1;
// `even` gives a=2, b=0; `-n+3` gives a=-1, b=3.
bool parseNth(std::string_view arg, int &a, int &b)
{
    std::string t;
    for (char c : arg)
        if (!isWs(c))
            t.push_back(lowerChar(c));
    if (t == "odd") {
        a = 2, b = 1;
        return true;
    }
    if (t == "even") {
        a = 2, b = 0;
        return true;
    }
    const auto number = [](std::string_view s, int &v) {
        // Seven characters at most (a sign and six digits, or seven digits) keep v well inside int
        // range.
        if (s.empty() || s.size() > 7)
            return false;
        size_t i = 0;
        bool neg = false;
        if (s[0] == '+' || s[0] == '-') {
            neg = s[0] == '-';
            ++i;
        }
        if (i >= s.size())
            return false;
        v = 0;
        for (; i < s.size(); ++i) {
            if (s[i] < '0' || s[i] > '9')
                return false;
            v = v * 10 + (s[i] - '0');
        }
        v = neg ? -v : v;
        return true;
    };
    const size_t n = t.find('n');
    // Without an 'n' the argument is a bare integer: `5` gives a=0, b=5.
    if (n == std::string::npos) {
        a = 0;
        return number(t, b);
    }
    const std::string_view as = std::string_view(t).substr(0, n);
    const std::string_view bs = std::string_view(t).substr(n + 1);
    // A bare `n` or `+n` means a=1, and `-n` means a=-1; `3n` reads the number before the 'n'.
    if (as.empty() || as == "+")
        a = 1;
    else if (as == "-")
        a = -1;
    else if (!number(as, a))
        return false;
    if (bs.empty()) {
        b = 0;
        return true;
    }
    // After the 'n', a number must carry its sign: `2n+1` is read, `2n1` is refused.
    return (bs[0] == '+' || bs[0] == '-') && number(bs, b);
}

bool parseComplex(std::string_view s, ComplexSelector &out, int depth);

// Calls `item` with each comma-separated piece of a selector list, in order; commas inside
// parentheses, brackets or strings, or after a backslash, do not split. Stops when `item`
// returns false, and then returns false.
template <typename Fn>
bool forEachListItem(std::string_view s, Fn item)
{
    size_t start = 0;
    int parens = 0, brackets = 0;
    // Running k one past the end lets the last piece be handed over like the others, so an empty
    // text still yields one empty piece.
    for (size_t k = 0; k <= s.size(); ++k) {
        if (k < s.size()) {
            const char c = s[k];
            if (c == '\\') {
                ++k;
                continue;
            }
            if (c == '"' || c == '\'') {
                ++k;
                while (k < s.size() && s[k] != c)
                    k += s[k] == '\\' ? 2 : 1;
                continue;
            }
            // Only a comma at bracket and parenthesis depth zero ends a piece; for `:is(a,b), c`
            // the first piece is `:is(a,b)`.
            parens += c == '(' ? 1 : c == ')' ? -1 : 0;
            brackets += c == '[' ? 1 : c == ']' ? -1 : 0;
            if (c != ',' || parens > 0 || brackets > 0)
                continue;
        }
        if (!item(s.substr(start, std::min(k, s.size()) - start)))
            return false;
        start = k + 1;
    }
    return true;
}

// The selectors of a :not() / :is() argument; false when one of them is not supported.
bool parseArgs(std::string_view s, std::vector<ComplexSelector> &out, int depth)
{
    // Refusing nesting deeper than 8 bounds the recursion through parseComplex. An argument that
    // ends in a pseudo-element, or an empty argument list, also fails.
    if (depth > 8)
        return false;
    const bool allParsed = forEachListItem(s, [&out, depth](std::string_view item) {
        ComplexSelector sel;
        if (!parseComplex(item, sel, depth + 1) || sel.pseudo != PseudoElement::None)
            return false;
        out.push_back(std::move(sel));
        return true;
    });
    return allParsed && !out.empty();
}

// Reads `[name]` or `[name op value flag]`. The name is lower-cased and the value is kept as
// written; op is '=' or one of `~ | ^ $ *` followed by '='.
bool parseAttr(std::string_view s, size_t &p, SimpleSelector &sel)
{
    ++p; // '['
    skipWs(s, p);
    if (!parseIdent(s, p, sel.name))
        return false;
    sel.name = lowered(sel.name);
    sel.kind = SimpleSelector::Attr;
    skipWs(s, p);
    if (p < s.size() && s[p] == ']') {
        ++p;
        return true;
    }
    if (p < s.size() && s[p] == '=') {
        sel.op = '=';
        ++p;
    } else if (p + 1 < s.size() && s[p + 1] == '=' && std::string_view("~|^$*").find(s[p]) != std::string_view::npos) {
        sel.op = s[p];
        p += 2;
    } else {
        return false;
    }
    skipWs(s, p);
    if (p < s.size() && (s[p] == '"' || s[p] == '\'')) {
        const char q = s[p++];
        while (p < s.size() && s[p] != q) {
            if (s[p] == '\\') {
                // Inside a quoted value, a backslash before '\n' continues the line and adds
                // nothing, whereas parseEscape would refuse it.
                if (p + 1 < s.size() && s[p + 1] == '\n') {
                    p += 2;
                    continue;
                }
                if (!parseEscape(s, p, sel.value))
                    return false;
            } else {
                sel.value.push_back(s[p++]);
            }
        }
        if (p >= s.size())
            return false;
        ++p;
    } else if (!parseIdent(s, p, sel.value)) {
        return false;
    }
    skipWs(s, p);
    // A trailing `i` or `s` after the value sets case-insensitive or case-sensitive matching;
    // `[type=a i]` sets icase.
    if (p < s.size() && (s[p] == 'i' || s[p] == 'I' || s[p] == 's' || s[p] == 'S')) {
        sel.icase = lowerChar(s[p]) == 'i';
        ++p;
        skipWs(s, p);
    }
    if (p >= s.size() || s[p] != ']')
        return false;
    ++p;
    return true;
}

// ::first-line and ::first-letter (also with one colon, as CSS 2 wrote them) at s[p] == ':';
// None, with p unchanged, for anything else.
PseudoElement parsePseudoElement(std::string_view s, size_t &p)
{
    // Either one or two colons are accepted before the name; p moves past the name only when it is
    // first-line or first-letter.
    size_t q = p + 1;
    if (q < s.size() && s[q] == ':')
        ++q;
    std::string name;
    if (!parseIdent(s, q, name))
        return PseudoElement::None;
    name = lowered(name);
    const PseudoElement e = name == "first-line" ? PseudoElement::FirstLine
        : name == "first-letter"                 ? PseudoElement::FirstLetter
                                                 : PseudoElement::None;
    if (e != PseudoElement::None)
        p = q;
    return e;
}

bool parsePseudo(std::string_view s, size_t &p, SimpleSelector &sel, int depth)
{
    ++p; // ':'
    if (p < s.size() && s[p] == ':')
        return false; // other pseudo-elements: their rules are not the element's
    std::string name;
    if (!parseIdent(s, p, name))
        return false;
    name = lowered(name);
    using K = SimpleSelector;
    // A function form: its argument runs to the matching ')', and p moves past it whatever the
    // name.
    if (p < s.size() && s[p] == '(') {
        const size_t close = closingParen(s, p + 1);
        if (close == std::string_view::npos)
            return false;
        const std::string_view arg = s.substr(p + 1, close - p - 1);
        p = close + 1;
        if (name == "not" || name == "is" || name == "where" || name == "matches" || name == "-webkit-any") {
            sel.kind = name == "not" ? K::Not : K::Is;
            // Setting a to 1 marks :where, whose arguments add no specificity; :matches and
            // -webkit-any are read as :is.
            sel.a = name == "where" ? 1 : 0;
            return parseArgs(arg, sel.args, depth);
        }
        if (name == "has") {
            // One compound, of a descendant or of a child: enough for `:has(> img)`, `:has(.x)`.
            std::string_view rel = arg;
            while (!rel.empty() && isWs(rel.front()))
                rel.remove_prefix(1);
            sel.kind = K::Has;
            sel.op = ' ';
            if (!rel.empty() && rel.front() == '>') {
                sel.op = '>';
                rel.remove_prefix(1);
            }
            ComplexSelector inner;
            // Only a single compound is accepted, so `:has(a b)` and `:has(a > b)` fail.
            if (depth > 8 || !parseComplex(rel, inner, depth + 1) || inner.compounds.size() != 1
                || inner.pseudo != PseudoElement::None)
                return false;
            sel.args.push_back(std::move(inner));
            return true;
        }
        if (name == "nth-child" || name == "nth-last-child" || name == "nth-of-type" || name == "nth-last-of-type") {
            sel.kind = name == "nth-child" ? K::NthChild : name == "nth-last-child" ? K::NthLastChild
                : name == "nth-of-type" ? K::NthOfType : K::NthLastOfType;
            return parseNth(arg, sel.a, sel.b);
        }
        if (name == "lang") {
            size_t q = 0;
            skipWs(arg, q);
            // The whole argument must be one identifier, lower-cased, with nothing but whitespace
            // around it.
            if (!parseIdent(arg, q, sel.name))
                return false;
            skipWs(arg, q);
            sel.kind = K::Lang;
            sel.name = lowered(sel.name);
            return q == arg.size();
        }
        // Any other function name makes the selector unusable.
        return false;
    }
    struct Entry { const char *name; K::Kind kind; int a, b; };
    // Plain pseudo-classes. :first-child is stored as NthChild with a=0, b=1, and the other
    // first/last forms likewise; user states such as :hover map to Never.
    static const Entry entries[] = {
        {"first-child", K::NthChild, 0, 1}, {"last-child", K::NthLastChild, 0, 1},
        {"first-of-type", K::NthOfType, 0, 1}, {"last-of-type", K::NthLastOfType, 0, 1},
        {"empty", K::Empty, 0, 0}, {"root", K::Root, 0, 0}, {"checked", K::Checked, 0, 0},
        {"disabled", K::Disabled, 0, 0}, {"enabled", K::Enabled, 0, 0}, {"link", K::Link, 0, 0},
        {"any-link", K::Link, 0, 0}, {"-webkit-any-link", K::Link, 0, 0},
        {"hover", K::Never, 0, 0}, {"active", K::Never, 0, 0}, {"focus", K::Never, 0, 0},
        {"focus-within", K::Never, 0, 0}, {"focus-visible", K::Never, 0, 0}, {"visited", K::Never, 0, 0},
        {"target", K::Never, 0, 0},
    };
    if (name == "only-child" || name == "only-of-type") {
        // Two conditions: first and last.
        sel.kind = name == "only-child" ? K::NthChild : K::NthOfType;
        sel.a = 0, sel.b = 1;
        // The value `only` is the marker that placeOnly reads; with it, :only-child looks at later
        // siblings too.
        sel.value = "only";
        return true;
    }
    for (const Entry &e : entries) {
        if (name == e.name) {
            sel.kind = e.kind;
            sel.a = e.a, sel.b = e.b;
            return true;
        }
    }
    return false;
}

// A compound starts with `*` (which adds no simple) or a lower-cased type name, then takes any run
// of class, id, attribute and pseudo-class parts.
bool parseCompound(std::string_view s, size_t &p, CompoundSelector &out, int depth)
{
    const size_t start = p;
    if (p < s.size() && s[p] == '*') {
        ++p;
    } else if (p < s.size() && (nameChar(s[p]) || s[p] == '\\')) {
        SimpleSelector t;
        if (!parseIdent(s, p, t.name))
            return false;
        t.name = lowered(t.name);
        out.simples.push_back(std::move(t));
    }
    while (p < s.size()) {
        SimpleSelector sel;
        const char c = s[p];
        if (c == '.' || c == '#') {
            ++p;
            if (!parseIdent(s, p, sel.name))
                return false;
            sel.kind = c == '.' ? SimpleSelector::Class : SimpleSelector::Id;
        } else if (c == '[') {
            if (!parseAttr(s, p, sel))
                return false;
        } else if (c == ':') {
            out.pseudo = parsePseudoElement(s, p);
            if (out.pseudo != PseudoElement::None)
                return p == s.size() || isWs(s[p]) || s[p] == '>' || s[p] == '+' || s[p] == '~';
            if (!parsePseudo(s, p, sel, depth))
                return false;
        } else {
            break;
        }
        out.simples.push_back(std::move(sel));
    }
    // False when nothing was consumed, as when a combinator starts the text (`> a`).
    return p > start;
}

// Packs ids << 20 | classes << 10 | types, with each field capped at 1023, so `#a .b .c` gives (1
// << 20) | (2 << 10). It also sets `siblings` for +, ~, :has, the positional pseudo-classes and
// :empty, and sets `classes` for any class selector.
std::uint32_t specificityOf(const ComplexSelector &sel, bool &siblings, bool &classes)
{
    std::uint32_t ids = 0, cls = 0, types = 0;
    for (const CompoundSelector &c : sel.compounds) {
        if (c.combinator == '+' || c.combinator == '~')
            siblings = true;
        for (const SimpleSelector &s : c.simples) {
            switch (s.kind) {
            case SimpleSelector::Tag:
                ++types;
                break;
            case SimpleSelector::Id:
                ++ids;
                break;
            case SimpleSelector::Class:
                classes = true;
                ++cls;
                break;
            case SimpleSelector::Has:
                siblings = true; // looks at children, not known while streamed
                [[fallthrough]];
            case SimpleSelector::Not:
            case SimpleSelector::Is: {
                // :not and :is add the largest specificity among their arguments, unpacked from
                // the same packed layout, and pass the arguments' flags upward even for :where.
                std::uint32_t best = 0;
                for (const ComplexSelector &arg : s.args) {
                    best = std::max(best, arg.specificity);
                    siblings = siblings || arg.needsSiblings;
                    classes = classes || arg.usesClasses;
                }
                if (s.a == 0) { // :where adds nothing
                    ids += best >> 20;
                    cls += (best >> 10) & 1023;
                    types += best & 1023;
                }
                break;
            }
            case SimpleSelector::NthChild: case SimpleSelector::NthLastChild: case SimpleSelector::NthOfType:
            case SimpleSelector::NthLastOfType: case SimpleSelector::Empty:
                siblings = true;
                ++cls;
                break;
            default:
                ++cls;
                break;
            }
        }
    }
    return (std::min(ids, 1023u) << 20) | (std::min(cls, 1023u) << 10) | std::min(types, 1023u);
}

bool parseComplex(std::string_view s, ComplexSelector &out, int depth)
{
    // The piece arrives untrimmed from forEachListItem, so surrounding whitespace is cut here
    // before any compound is read.
    while (!s.empty() && isWs(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isWs(s.back()))
        s.remove_suffix(1);
    size_t p = 0;
    for (;;) {
        CompoundSelector c;
        if (!parseCompound(s, p, c, depth))
            return false;
        const PseudoElement pseudo = c.pseudo;
        out.compounds.push_back(std::move(c));
        size_t q = p;
        skipWs(s, q);
        // When only whitespace remains, the last compound's pseudo-element becomes the selector's
        // own.
        if (q >= s.size()) {
            out.pseudo = pseudo;
            break;
        }
        if (pseudo != PseudoElement::None)
            return false; // a pseudo-element ends the selector
        char comb = ' ';
        if (s[q] == '>' || s[q] == '+' || s[q] == '~') {
            comb = s[q++];
            skipWs(s, q);
        } else if (q == p) {
            return false; // something other than a combinator follows the compound
        }
        out.compounds.back().combinator = comb;
        p = q;
        if (out.compounds.size() > 16)
            return false;
    }
    out.specificity = specificityOf(out, out.needsSiblings, out.usesClasses);
    // The bound keeps the types field from carrying over into the classes field.
    if (out.pseudo != PseudoElement::None && (out.specificity & 1023) < 1023)
        ++out.specificity; // a pseudo-element counts as a type
    return true;
}

} // namespace

// On failure out is cleared, so it never holds part of a list, and `bad` receives the first piece
// that failed, untrimmed.
bool ParseSelectorListWhole(std::string_view text, std::vector<ComplexSelector> &out, std::string *bad)
{
    // Every selector of the list must be understood, and none may end in a pseudo-element.
    const bool whole = forEachListItem(text, [&out, bad](std::string_view item) {
        ComplexSelector sel;
        if (!parseComplex(item, sel, 0) || sel.pseudo != PseudoElement::None) {
            if (bad)
                *bad = std::string(item);
            return false;
        }
        out.push_back(std::move(sel));
        return true;
    });
    if (!whole)
        out.clear();
    return whole;
}

namespace {

// True when a selector depends only on ancestors and on an element's place counted from the first
// sibling. :nth-child and :first-child qualify, while :only-child, the last- and of-type forms,
// :empty, :has, + and ~ do not; :not and :is qualify only when each argument does.
bool placeOnly(const ComplexSelector &sel)
{
    for (const CompoundSelector &c : sel.compounds) {
        if (c.combinator == '+' || c.combinator == '~')
            return false;
        for (const SimpleSelector &s : c.simples) {
            switch (s.kind) {
            case SimpleSelector::NthChild:
                if (s.value == "only") // :only-child looks at the siblings after it
                    return false;
                break;
            case SimpleSelector::NthLastChild: case SimpleSelector::NthOfType: case SimpleSelector::NthLastOfType:
            case SimpleSelector::Empty: case SimpleSelector::Has:
                return false;
            case SimpleSelector::Not: case SimpleSelector::Is:
                for (const ComplexSelector &arg : s.args) {
                    if (!placeOnly(arg))
                        return false;
                }
                break;
            default:
                break;
            }
        }
    }
    return true;
}

} // namespace

bool MatchesWhileStreamed(const ComplexSelector &sel)
{
    // Selectors without sibling tests stream as they are; `li:nth-child(2)` also streams, while
    // `li:last-child` does not.
    return !sel.needsSiblings || placeOnly(sel);
}

void ParseSelectorList(std::string_view text, std::vector<ComplexSelector> &out)
{
    // A selector this engine cannot use is left out; the others of the list still apply.
    forEachListItem(text, [&out](std::string_view item) {
        ComplexSelector sel;
        // Unlike ParseSelectorListWhole, a piece that ends in a pseudo-element is kept here, with
        // the pseudo-element recorded in sel.pseudo.
        if (parseComplex(item, sel, 0))
            out.push_back(std::move(sel));
        return true;
    });
}

} // namespace htmltext
