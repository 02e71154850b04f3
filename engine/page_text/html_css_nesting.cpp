// Style rules with rules nested in them (CSS Nesting): `.a { b { ... } &.c { ... } }` gives the
// rules `:is(.a) b` and `:is(.a).c`, after the declarations of `.a` itself.
#include "engine/page_text/html_css.h"
#include "engine/page_text/html_media.h"

#include <string>

namespace htmltext {

namespace {

// Index just past the string or block starting at s[i], or s.size().
size_t skipString(std::string_view s, size_t i)
{
    // s[i] is the opening quote. A backslash skips the next character so an escaped quote does not
    // end the string; an unterminated string runs to s.size().
    const char q = s[i];
    ++i;
    while (i < s.size() && s[i] != q) {
        if (s[i] == '\\')
            ++i;
        ++i;
    }
    return std::min(i + 1, s.size());
}

size_t skipBraces(std::string_view s, size_t open)
{
    // Depth starts at zero at the opening brace. Quoted text is skipped so braces inside strings
    // do not count. The result is the index just past the matching close brace, or s.size() when
    // the braces never balance.
    int depth = 0;
    for (size_t i = open; i < s.size();) {
        const char c = s[i];
        if (c == '"' || c == '\'') {
            i = skipString(s, i);
            continue;
        }
        if (c == '{')
            ++depth;
        else if (c == '}' && --depth == 0)
            return i + 1;
        ++i;
    }
    return s.size();
}

std::string_view trimmed(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\n' || s.front() == '\r' || s.front() == '\f'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\n' || s.back() == '\r' || s.back() == '\f'))
        s.remove_suffix(1);
    return s;
}

// The nested selector list `inner` made absolute under `outer`.
std::string nestSelectors(std::string_view outer, std::string_view inner)
{
    // The outer list is wrapped in :is() so a list such as ".a, .b" stays one unit. For example,
    // outer ".a" with inner "b, &.c" gives ":is(.a) b, :is(.a).c".
    const std::string parent = ":is(" + std::string(outer) + ")";
    std::string out;
    size_t start = 0;
    int parens = 0;
    // k runs one past the end so the last item is emitted without a trailing comma. Commas inside
    // parentheses or brackets do not split items.
    for (size_t k = 0; k <= inner.size(); ++k) {
        if (k < inner.size()) {
            if (inner[k] == '(' || inner[k] == '[')
                ++parens;
            else if (inner[k] == ')' || inner[k] == ']')
                --parens;
            if (inner[k] != ',' || parens > 0)
                continue;
        }
        const std::string_view item = trimmed(inner.substr(start, k - start));
        start = k + 1;
        if (item.empty())
            continue;
        if (!out.empty())
            out += ", ";
        // An item with no '&' becomes a descendant of the parent. Otherwise every '&' is replaced
        // by the parent, and the item is not prefixed.
        if (item.find('&') == std::string_view::npos) {
            out += parent + " " + std::string(item);
        } else {
            for (char c : item) {
                if (c == '&')
                    out += parent;
                else
                    out.push_back(c);
            }
        }
    }
    return out;
}

} // namespace

void StyleSheet::AddStyleRule(std::string_view selectors, std::string_view body, int depth)
{
    // A body with no '{' is plain declarations, and so is nesting eight levels deep; both go to
    // AddRule whole.
    if (body.find('{') == std::string_view::npos || depth >= 8) {
        AddRule(selectors, body);
        return;
    }
    // First the rule's own declarations, then the rules nested in it.
    std::string own;
    struct Nested { std::string_view prelude, body; };
    std::vector<Nested> nested;
    size_t i = 0;
    while (i < body.size()) {
        size_t j = i;
        // Declarations end at ';' and nested blocks start at '{'. Strings are skipped so a ';' or
        // '{' inside quotes does not split the body.
        while (j < body.size() && body[j] != ';' && body[j] != '{') {
            if (body[j] == '"' || body[j] == '\'')
                j = skipString(body, j);
            else
                ++j;
        }
        if (j < body.size() && body[j] == '{') {
            const size_t end = skipBraces(body, j);
            // end - 1 is the matching '}', so the nested body excludes both braces; the prelude is
            // the trimmed text from i up to '{'.
            const size_t inner = end > j + 1 ? end - 1 : j + 1;
            nested.push_back({trimmed(body.substr(i, j - i)), body.substr(j + 1, inner - (j + 1))});
            i = end;
            continue;
        }
        own.append(body.substr(i, j - i));
        own.push_back(';');
        i = j + 1;
    }
    AddRule(selectors, own);
    for (const Nested &n : nested) {
        if (n.prelude.empty())
            continue;
        // At-rules nested in a style rule keep the same selectors. @media is applied only when its
        // query matches; @supports and @layer are always applied; any other at-rule is dropped.
        if (n.prelude.front() == '@') {
            const std::string_view p = n.prelude;
            if (p.substr(0, 6) == "@media" && mediaQueryMatches(p.substr(6)))
                AddStyleRule(selectors, n.body, depth + 1);
            else if (p.substr(0, 9) == "@supports" || p.substr(0, 6) == "@layer")
                AddStyleRule(selectors, n.body, depth + 1);
            continue;
        }
        // Each nested rule recurses, so its own nested rules are expanded under the combined
        // selector.
        AddStyleRule(nestSelectors(selectors, n.prelude), n.body, depth + 1);
    }
}

} // namespace htmltext
