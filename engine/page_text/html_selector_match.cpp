// Matching the selectors of html_selector.h against an element of the walk: its ancestors are
// the selector chain, its siblings and attributes are read from the parse tree.
#include "engine/page_text/html_selector.h"

#include "engine/page_text/html_myhtml.h"

#include <algorithm>

namespace htmltext {

namespace {

// Counts as an element only a node whose tag id lies above MyHTML_TAG__DOCTYPE, so text, comment
// and doctype nodes are passed over.
bool isElement(myhtml_tree_node_t *n)
{
    return tagOf(n) > MyHTML_TAG__DOCTYPE;
}

// The nearest earlier sibling that is an element, or null when the node is its parent's first
// element.
myhtml_tree_node_t *prevElement(myhtml_tree_node_t *n)
{
    for (n = myhtml_node_prev(n); n && !isElement(n); n = myhtml_node_prev(n)) {
    }
    return n;
}

myhtml_tree_node_t *nextElement(myhtml_tree_node_t *n)
{
    for (n = nextOf(n); n && !isElement(n); n = nextOf(n)) {
    }
    return n;
}

// Finds the first attribute whose key equals `name` exactly, so the name must already be in the
// case the tree stores it in. A present attribute without a value still returns true, with an
// empty `value`. A null node has no attributes.
bool attribute(myhtml_tree_node_t *node, std::string_view name, std::string_view &value)
{
    if (!node)
        return false;
    for (myhtml_tree_attr_t *a = firstAttribute(node); a; a = nextAttribute(a)) {
        size_t klen = 0;
        const char *key = attributeKey(a, &klen);
        if (!key || std::string_view(key, klen) != name)
            continue;
        size_t vlen = 0;
        const char *v = attributeValue(a, &vlen);
        value = v ? std::string_view(v, vlen) : std::string_view();
        return true;
    }
    return false;
}

bool has(myhtml_tree_node_t *node, std::string_view name)
{
    std::string_view v;
    return attribute(node, name, v);
}

char lowerChar(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

// Case is folded for ASCII letters only; other bytes must be equal as they are.
bool equal(std::string_view a, std::string_view b, bool icase)
{
    if (a.size() != b.size())
        return false;
    if (!icase)
        return a == b;
    for (size_t i = 0; i < a.size(); ++i)
        if (lowerChar(a[i]) != lowerChar(b[i]))
            return false;
    return true;
}

bool isWs(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

// Splits `list` on HTML whitespace and compares each word whole, so "a  b" contains "b" but "ab"
// does not contain "a".
bool containsWord(std::string_view list, std::string_view word, bool icase)
{
    size_t i = 0;
    while (i < list.size()) {
        while (i < list.size() && isWs(list[i]))
            ++i;
        const size_t start = i;
        while (i < list.size() && !isWs(list[i]))
            ++i;
        if (i > start && equal(list.substr(start, i - start), word, icase))
            return true;
    }
    return false;
}

// `v` is the element's attribute value and `s.value` the one from the selector. For '~' an empty
// word or one with whitespace never matches; '|' takes "en" for "en" or "en-US" but not "english";
// '^', '$' and '*' with an empty value never match.
bool attrMatches(const SimpleSelector &s, std::string_view v)
{
    const std::string_view w = s.value;
    switch (s.op) {
    case 0:
        return true;
    case '=':
        return equal(v, w, s.icase);
    case '~':
        return !w.empty() && w.find_first_of(" \t\n\r\f") == std::string_view::npos && containsWord(v, w, s.icase);
    case '|':
        return equal(v, w, s.icase) || (v.size() > w.size() && v[w.size()] == '-' && equal(v.substr(0, w.size()), w, s.icase));
    case '^':
        return !w.empty() && v.size() >= w.size() && equal(v.substr(0, w.size()), w, s.icase);
    case '$':
        return !w.empty() && v.size() >= w.size() && equal(v.substr(v.size() - w.size()), w, s.icase);
    case '*':
        if (w.empty() || v.size() < w.size())
            return false;
        for (size_t i = 0; i + w.size() <= v.size(); ++i)
            if (equal(v.substr(i, w.size()), w, s.icase))
                return true;
        return false;
    default:
        return false;
    }
}

// Whether k = a·n + b for some n ≥ 0. With a=2, b=1 and k=5, d=4 gives n=2, a match; with a=-1,
// b=3 and k=4, d=1 gives n=-1, so the fourth is not among the first three.
bool nthMatches(int a, int b, int k)
{
    if (a == 0)
        return k == b;
    const int d = k - b;
    return d / a >= 0 && d % a == 0;
}

bool htmlTag(myhtml_tree_node_t *n, myhtml_tag_id_t tag)
{
    return tagOf(n) == tag && nsOf(n) == MyHTML_NAMESPACE_HTML;
}

// One Matcher serves a single MatchesSelector call; its budget is shared by all recursion, and
// once spent every step answers false.
struct Matcher
{
    const ElementChain &chain;
    int budget = 4096; // pathological selectors on deep or wide pages give up instead of exploding
    // A step along siblings costs more: a list of many thousand siblings is common, and a rule
    // on siblings is looked at for each of them.
    static constexpr int kSiblingStep = 32;

    // The element at chain position i is chain.elements[i], or (for sibling combinators) `node`,
    // an earlier sibling of it with the same ancestors.
    bool compound(const CompoundSelector &c, size_t i, myhtml_tree_node_t *node)
    {
        // Only the chain's own element has cached ElementInfo; a sibling reached through '+' or
        // '~' gets a null info and is read from the parse tree.
        const ElementInfo &info = chain.elements[i];
        const bool inChain = node == info.node;
        for (const SimpleSelector &s : c.simples) {
            if (--budget < 0 || !simple(s, i, node, inChain ? &info : nullptr))
                return false;
        }
        return true;
    }

    // Position of the element among its siblings (1-based), counted from the end when `last`,
    // among those of its type when `ofType`; 0 when the budget runs out.
    // Counting stops past `limit` (0: none), enough for :first-child or :last-child.
    int position(myhtml_tree_node_t *node, const ElementInfo *info, bool last, bool ofType, int limit)
    {
        // A plain position from the start is taken from the cached index when it is known (above
        // 0), without walking siblings.
        if (!last && !ofType && info && info->index > 0)
            return info->index;
        const myhtml_tag_id_t tag = tagOf(node);
        const auto ns = nsOf(node);
        int k = 1;
        for (myhtml_tree_node_t *n = last ? nextElement(node) : prevElement(node); n;
             n = last ? nextElement(n) : prevElement(n)) {
            if ((budget -= kSiblingStep) < 0)
                return 0;
            if (!ofType || (tagOf(n) == tag && nsOf(n) == ns))
                ++k;
            // With a limit of 1, counting stops at 2, which is enough to tell first from not
            // first.
            if (limit > 0 && k > limit)
                break;
        }
        return k;
    }

    bool simple(const SimpleSelector &s, size_t i, myhtml_tree_node_t *node, const ElementInfo *info)
    {
        using K = SimpleSelector;
        // The first switch holds the kinds that need no node; the rest are matched only on a node.
        switch (s.kind) {
        case K::Tag: {
            if (info)
                return info->tag == s.name;
            size_t len = 0;
            const char *name = myhtml_tag_name_by_id(node->tree, tagOf(node), &len);
            return name && std::string_view(name, len) == s.name;
        }
        case K::Id: {
            if (info)
                return info->id == s.name;
            std::string_view v;
            return attribute(node, "id", v) && v == s.name;
        }
        case K::Class: {
            if (info) {
                for (size_t k = 0; k < info->classCount; ++k)
                    if (chain.classPool[info->classBegin + k] == s.name)
                        return true;
                return false;
            }
            std::string_view v;
            return attribute(node, "class", v) && containsWord(v, s.name, false);
        }
        case K::Attr: {
            std::string_view v;
            return attribute(node, s.name, v) && attrMatches(s, v);
        }
        // Only the chain's first element matches :root, and only when it has no tree node.
        case K::Root:
            return i == 0 && !node;
        case K::Never:
            return false;
        // Each argument is matched at the same position, so its own combinators walk the same
        // chain: :is succeeds on any match, :not only when none matches.
        case K::Not:
        case K::Is:
            for (const ComplexSelector &arg : s.args)
                if (complex(arg, i, node))
                    return s.kind == K::Is;
            return s.kind == K::Not;
        default:
            break;
        }
        if (!node)
            return false;
        switch (s.kind) {
        case K::Has: {
            // Descendants in tree order (children only for '>'), each matched on its own.
            const CompoundSelector &c = s.args.front().compounds.front();
            myhtml_tree_node_t *n = childOf(node);
            while (n) {
                if ((budget -= kSiblingStep) < 0)
                    return false;
                if (isElement(n) && compound(c, i, n))
                    return true;
                myhtml_tree_node_t *child = s.op == ' ' && isElement(n) ? childOf(n) : nullptr;
                if (child) {
                    n = child;
                    continue;
                }
                // With no next sibling, climbs to the nearest ancestor that has one, stopping at
                // `node` so that the walk never leaves its subtree.
                while (n && n != node && !nextOf(n))
                    n = parentOf(n);
                n = n && n != node ? nextOf(n) : nullptr;
            }
            return false;
        }
        case K::NthChild:
        case K::NthLastChild:
        case K::NthOfType:
        case K::NthLastOfType: {
            const bool ofType = s.kind == K::NthOfType || s.kind == K::NthLastOfType;
            // For a=0 only position b can match, so counting past max(b,1) is wasted:
            // :nth-child(3) stops at 4.
            const int limit = s.a == 0 ? std::max(s.b, 1) : 0;
            const int k = position(node, info, s.kind == K::NthLastChild || s.kind == K::NthLastOfType, ofType, limit);
            if (k == 0 || !nthMatches(s.a, s.b, k))
                return false;
            // A value of "only" adds the test that the element is also the last, counted from the
            // end with a limit of 1.
            return s.value != "only" || position(node, info, true, ofType, 1) == 1;
        }
        // Comments are the only children allowed; any text, even whitespace, makes the element
        // non-empty.
        case K::Empty:
            for (myhtml_tree_node_t *c = childOf(node); c; c = nextOf(c)) {
                if (--budget < 0)
                    return false;
                if (tagOf(c) != MyHTML_TAG__COMMENT)
                    return false;
            }
            return true;
        case K::Checked: {
            if (htmlTag(node, MyHTML_TAG_OPTION))
                return has(node, "selected");
            std::string_view type;
            // An input is checked only with a checked attribute and a type of checkbox or radio in
            // any case; an input without a type attribute is not.
            return htmlTag(node, MyHTML_TAG_INPUT) && has(node, "checked") && attribute(node, "type", type)
                && (equal(type, "checkbox", true) || equal(type, "radio", true));
        }
        case K::Disabled:
        case K::Enabled: {
            if (nsOf(node) != MyHTML_NAMESPACE_HTML)
                return false;
            switch (tagOf(node)) {
            case MyHTML_TAG_BUTTON: case MyHTML_TAG_INPUT: case MyHTML_TAG_SELECT: case MyHTML_TAG_TEXTAREA:
            case MyHTML_TAG_OPTGROUP: case MyHTML_TAG_OPTION: case MyHTML_TAG_FIELDSET:
                // On the listed HTML form elements :enabled and :disabled are opposites; on any
                // other element both fail.
                return has(node, "disabled") == (s.kind == K::Disabled);
            default:
                return false;
            }
        }
        case K::Link:
            return (htmlTag(node, MyHTML_TAG_A) || htmlTag(node, MyHTML_TAG_AREA)) && has(node, "href");
        case K::Lang: {
            // The nearest lang attribute of the element or an ancestor.
            std::string_view v;
            bool found = attribute(node, "lang", v);
            // Looks at the chain's ancestors from the nearest outward until one has a lang
            // attribute.
            for (size_t k = i; !found && k-- > 0;)
                found = attribute(chain.elements[k].node, "lang", v);
            if (!found)
                return false;
            // Language ranges match case-insensitively, as a whole or as a prefix before '-': "en"
            // matches "EN" and "en-GB".
            return equal(v, s.name, true)
                || (v.size() > s.name.size() && v[s.name.size()] == '-' && equal(v.substr(0, s.name.size()), s.name, true));
        }
        default:
            return false;
        }
    }

    // compounds[k] matched the element at (i, node); match the compounds before it.
    bool from(const ComplexSelector &sel, size_t k, size_t i, myhtml_tree_node_t *node)
    {
        if (k == 0)
            return true;
        const CompoundSelector &left = sel.compounds[k - 1];
        switch (left.combinator) {
        case '>':
            return i > 0 && compound(left, i - 1, chain.elements[i - 1].node)
                && from(sel, k - 1, i - 1, chain.elements[i - 1].node);
        case '+': {
            myhtml_tree_node_t *p = node ? prevElement(node) : nullptr;
            return p && compound(left, i, p) && from(sel, k - 1, i, p);
        }
        case '~':
            for (myhtml_tree_node_t *p = node ? prevElement(node) : nullptr; p; p = prevElement(p)) {
                if ((budget -= kSiblingStep) < 0)
                    return false;
                if (compound(left, i, p) && from(sel, k - 1, i, p))
                    return true;
            }
            return false;
        default:
            // The budget is spent inside compound(); this check only stops the loop once it has
            // run out.
            for (size_t e = i; e-- > 0;) {
                if (budget < 0)
                    return false;
                if (compound(left, e, chain.elements[e].node) && from(sel, k - 1, e, chain.elements[e].node))
                    return true;
            }
            return false;
        }
    }

    // Precondition: at least one compound; the subject is the last one and is matched first.
    bool complex(const ComplexSelector &sel, size_t i, myhtml_tree_node_t *node)
    {
        const size_t last = sel.compounds.size() - 1;
        return compound(sel.compounds[last], i, node) && from(sel, last, i, node);
    }
};

} // namespace

// A selector that needs siblings is never matched on a chain whose siblings are not known.
bool MatchesSelector(const ComplexSelector &sel, const ElementChain &chain)
{
    if (chain.elements.empty() || sel.compounds.empty() || (sel.needsSiblings && !chain.siblingsKnown))
        return false;
    Matcher m{chain};
    const size_t last = chain.elements.size() - 1;
    const bool matched = m.complex(sel, last, chain.elements[last].node);
    // A match reached after the budget ran out is refused, since a :not() whose argument failed
    // only for lack of budget would otherwise count as matched.
    return matched && m.budget >= 0;
}

} // namespace htmltext
