/*
 * Decides whether a media query list holds for one fixed window: 1280 by 720 CSS pixels, 16px per
 * em, one device pixel per CSS pixel, a light colour scheme, a fine hovering pointer and no
 * reduced-motion or contrast preferences. tokenize turns the text into lowercased tokens.
 * mediaQueryMatches splits those tokens at top-level commas and runs a fresh Parser over each
 * query's token range. Parser descends query, condition, inParens and feature. Any token it cannot
 * place clears ok_, which makes that one query false while the other queries in the list still
 * count.
 */
#include "engine/page_text/html_media.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace htmltext {

namespace {

// The window every query is measured against; vw, vh, em and rem in toPixels use these values too.
constexpr double kWidth = 1280;
constexpr double kHeight = 720;
constexpr double kEm = 16;

struct Token
{
    enum Kind { Ident, Number, LParen, RParen, Colon, Op, Comma, Slash, Other } kind;
    // For a Number token, text keeps whatever follows the digits, so "48em" gives number 48 with
    // text "em", and "50%" gives text "%".
    std::string text; // identifiers lower case; for numbers the unit, lower case
    double number = 0;
};

bool identStart(char c)
{
    // Bytes of 0x80 and up count as identifier characters, so a UTF-8 name stays one Ident token.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' || c == '_'
        || static_cast<unsigned char>(c) >= 0x80;
}

char lowerChar(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

std::vector<Token> tokenize(std::string_view s)
{
    std::vector<Token> out;
    size_t i = 0;
    while (i < s.size()) {
        const char c = s[i];
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f') {
            ++i;
        } else if ((c >= '0' && c <= '9') || (c == '.' && i + 1 < s.size() && s[i + 1] >= '0' && s[i + 1] <= '9')
                   || ((c == '-' || c == '+') && i + 1 < s.size()
                       && ((s[i + 1] >= '0' && s[i + 1] <= '9') || s[i + 1] == '.'))) {
            // A number starts with a digit, with a '.' before a digit, or with a sign before a
            // digit or '.', so "-.5" and "+2" are numbers and a lone "-" begins an identifier.
            size_t j = i + 1;
            while (j < s.size() && ((s[j] >= '0' && s[j] <= '9') || s[j] == '.'))
                ++j;
            // Every digit and dot is taken, but strtod stops at a second dot, so "1.2.3px" reads
            // as 1.2 with unit "px".
            Token t{Token::Number, {}, std::strtod(std::string(s.substr(i, j - i)).c_str(), nullptr)};
            while (j < s.size() && (identStart(s[j]) || (s[j] >= '0' && s[j] <= '9') || s[j] == '%'))
                t.text.push_back(lowerChar(s[j++]));
            out.push_back(std::move(t));
            i = j;
        } else if (identStart(c)) {
            size_t j = i;
            Token t{Token::Ident, {}, 0};
            while (j < s.size() && (identStart(s[j]) || (s[j] >= '0' && s[j] <= '9')))
                t.text.push_back(lowerChar(s[j++]));
            out.push_back(std::move(t));
            i = j;
        } else if (c == '<' || c == '>' || c == '=') {
            Token t{Token::Op, std::string(1, c), 0};
            // "<=" and ">=" become one Op token; "=" never joins another character, so "==" gives
            // two Op tokens and the feature fails to parse.
            if (c != '=' && i + 1 < s.size() && s[i + 1] == '=') {
                t.text.push_back('=');
                ++i;
            }
            out.push_back(std::move(t));
            ++i;
        } else {
            const Token::Kind k = c == '(' ? Token::LParen : c == ')' ? Token::RParen : c == ':' ? Token::Colon
                : c == ',' ? Token::Comma : c == '/' ? Token::Slash : Token::Other;
            out.push_back(Token{k, std::string(1, c), 0});
            ++i;
        }
    }
    return out;
}

// A length in CSS pixels; false when the unit is not a length.
bool toPixels(const Token &t, double &px)
{
    // A bare number is a length only when it is zero. Examples: 48em is 768px, 12pt is 16px, 1in
    // is 96px and 50vw is 640px.
    if (t.kind != Token::Number)
        return false;
    const std::string &u = t.text;
    if (u == "px" || (u.empty() && t.number == 0))
        px = t.number;
    else if (u == "em" || u == "rem")
        px = t.number * kEm;
    else if (u == "vw")
        px = t.number * kWidth / 100;
    else if (u == "vh")
        px = t.number * kHeight / 100;
    else if (u == "pt")
        px = t.number * 4 / 3;
    else if (u == "cm")
        px = t.number * 96 / 2.54;
    else if (u == "mm")
        px = t.number * 96 / 25.4;
    else if (u == "in")
        px = t.number * 96;
    else
        return false;
    return true;
}

class Parser
{
public:
    // The parser reads only the tokens in [begin, end), one query of the list.
    explicit Parser(const std::vector<Token> &t, size_t begin, size_t end) : t_(t), i_(begin), end_(end) {}

    // A whole query; false when it does not hold or does not parse.
    bool query()
    {
        // An empty query, as between two commas, never holds.
        if (i_ >= end_)
            return false;
        bool negate = false;
        // "not" negates a media type only when an identifier follows it; "not (…)" falls through
        // to condition() instead.
        if (isIdent("not") && next().kind == Token::Ident) {
            negate = true;
            ++i_;
        } else if (isIdent("only")) {
            ++i_;
        }
        if (i_ < end_ && t_[i_].kind == Token::Ident && !isIdent("not")) {
            const std::string &type = t_[i_].text;
            if (type == "and" || type == "or" || type == "only")
                return false;
            // Only all and screen match. Any other type, print for instance, is still parsed to
            // its end, so a malformed tail rejects the query either way.
            bool value = type == "all" || type == "screen";
            ++i_;
            while (ok_ && isIdent("and")) {
                ++i_;
                const bool v = inParens();
                value = value && v;
            }
            if (!ok_ || i_ != end_)
                return false;
            return negate ? !value : value;
        }
        // "not" followed by a second "not" and no media type lands here.
        if (negate)
            return false;
        const bool value = condition();
        return ok_ && i_ == end_ && value;
    }

private:
    const Token &next() const
    {
        static const Token none{Token::Other, {}, 0};
        // Past the range, next() yields a shared empty Other token, so callers can test its kind
        // without a bounds check.
        return i_ + 1 < end_ ? t_[i_ + 1] : none;
    }
    bool isIdent(const char *name) const { return i_ < end_ && t_[i_].kind == Token::Ident && t_[i_].text == name; }

    bool condition()
    {
        // Here "not" covers one parenthesized operand only.
        if (isIdent("not")) {
            ++i_;
            return !inParens();
        }
        bool value = inParens();
        if (isIdent("and")) {
            // Each operand is parsed into v before it is combined. Short-circuiting would skip the
            // parse and leave i_ mid-condition. Mixing "and" with "or" leaves tokens unread, and
            // query() then rejects the whole query.
            while (ok_ && isIdent("and")) {
                ++i_;
                const bool v = inParens();
                value = value && v;
            }
        } else if (isIdent("or")) {
            while (ok_ && isIdent("or")) {
                ++i_;
                const bool v = inParens();
                value = value || v;
            }
        }
        return value;
    }

    bool inParens()
    {
        // At most 16 nested parentheses; anything deeper is treated as unparsable.
        if (i_ >= end_ || t_[i_].kind != Token::LParen || ++depth_ > 16) {
            ok_ = false;
            return false;
        }
        ++i_;
        bool value;
        // A leading "not" or a second parenthesis means a nested condition; anything else is one
        // media feature.
        if (isIdent("not") || (i_ < end_ && t_[i_].kind == Token::LParen))
            value = condition();
        else
            value = feature();
        --depth_;
        if (i_ >= end_ || t_[i_].kind != Token::RParen) {
            ok_ = false;
            return false;
        }
        ++i_;
        return value;
    }

    // The value of a feature in the window, as a number; false for features that are not ranges.
    static bool rangeValue(const std::string &name, double &v)
    {
        // Aspect ratio is 1280/720, about 1.778. Colour is 8 bits per component; the monochrome,
        // grid and color-index features are 0.
        if (name == "width" || name == "device-width")
            v = kWidth;
        else if (name == "height" || name == "device-height")
            v = kHeight;
        else if (name == "aspect-ratio" || name == "device-aspect-ratio")
            v = kWidth / kHeight;
        else if (name == "resolution" || name == "-webkit-device-pixel-ratio")
            v = 1;
        else if (name == "color")
            v = 8;
        else if (name == "monochrome" || name == "grid" || name == "color-index")
            v = 0;
        else
            return false;
        return true;
    }

    // A value token sequence at i_: a length, a ratio, a resolution or a plain number.
    bool value(const std::string &name, double &out)
    {
        if (i_ >= end_ || t_[i_].kind != Token::Number) {
            ok_ = false;
            return false;
        }
        const Token &t = t_[i_++];
        // "16/9" gives about 1.778 and a bare "2" gives 2; a zero denominator gives 0. The first
        // number must have no unit.
        if (name.find("aspect-ratio") != std::string::npos) {
            out = t.number;
            if (i_ + 1 < end_ && t_[i_].kind == Token::Slash && t_[i_ + 1].kind == Token::Number) {
                const double d = t_[i_ + 1].number;
                out = d != 0 ? t.number / d : 0;
                i_ += 2;
            }
            return t.text.empty();
        }
        if (name.find("resolution") != std::string::npos) {
            // Resolutions convert to dots per CSS pixel: 192dpi is 2, and 1dpcm is 2.54/96.
            if (t.text == "dppx" || t.text == "x")
                out = t.number;
            else if (t.text == "dpi")
                out = t.number / 96;
            else if (t.text == "dpcm")
                out = t.number * 2.54 / 96;
            else
                return false;
            return true;
        }
        // Width and height values must be lengths; any other range feature takes only unitless
        // numbers.
        if (name == "width" || name == "height" || name == "device-width" || name == "device-height")
            return toPixels(t, out);
        out = t.number;
        return t.text.empty();
    }

    static bool compare(double a, const std::string &op, double b)
    {
        if (op == "<")
            return a < b;
        if (op == "<=")
            return a <= b;
        if (op == ">")
            return a > b;
        if (op == ">=")
            return a >= b;
        // "=" and any other operator text are compared for equality.
        return a == b;
    }

    // True only for the value the fixed window has; any other value, or an unknown name, is false.
    static bool discrete(const std::string &name, const std::string &v)
    {
        if (name == "orientation")
            return v == "landscape";
        if (name == "hover" || name == "any-hover")
            return v == "hover";
        if (name == "pointer" || name == "any-pointer")
            return v == "fine";
        if (name == "prefers-color-scheme")
            return v == "light";
        if (name == "prefers-reduced-motion" || name == "prefers-reduced-transparency"
            || name == "prefers-contrast" || name == "prefers-reduced-data")
            return v == "no-preference";
        if (name == "forced-colors" || name == "inverted-colors")
            return v == "none";
        if (name == "scripting")
            return v == "enabled";
        if (name == "display-mode")
            return v == "browser";
        if (name == "update")
            return v == "fast";
        if (name == "overflow-block")
            return v == "scroll";
        if (name == "overflow-inline")
            return v == "scroll";
        if (name == "color-gamut")
            return v == "srgb";
        if (name == "dynamic-range" || name == "video-dynamic-range")
            return v == "standard";
        return false;
    }

    static bool knownDiscrete(const std::string &name)
    {
        // Names listed here parse even when their value does not match. Under "not", an unmatched
        // known feature turns true, while an unknown name makes the whole query fail.
        static const char *const names[] = {
            "orientation", "hover", "any-hover", "pointer", "any-pointer", "prefers-color-scheme",
            "prefers-reduced-motion", "prefers-reduced-transparency", "prefers-contrast", "prefers-reduced-data",
            "forced-colors", "inverted-colors", "scripting", "display-mode", "update", "overflow-block",
            "overflow-inline", "color-gamut", "dynamic-range", "video-dynamic-range"};
        for (const char *n : names)
            if (name == n)
                return true;
        return false;
    }

    bool feature()
    {
        // (name), (name: value), (name op value), (value op name), (value op name op value)
        if (i_ < end_ && t_[i_].kind == Token::Ident) {
            const std::string name = t_[i_++].text;
            double v = 0;
            if (i_ < end_ && t_[i_].kind == Token::RParen) {
                // Boolean context: true unless the value is zero or none.
                if (rangeValue(name, v))
                    return v != 0;
                // In boolean form a discrete feature holds unless its window value is none or
                // no-preference: forced-colors, inverted-colors and the prefers- features.
                if (knownDiscrete(name))
                    return name != "forced-colors" && name != "inverted-colors" && !name.starts_with("prefers-");
                ok_ = false;
                return false;
            }
            if (t_[i_].kind == Token::Colon) {
                ++i_;
                std::string base = name;
                std::string op = "=";
                // "min-" turns into ">=" and "max-" into "<=". For example, (min-width: 768px)
                // checks 1280 >= 768, which holds, and (-webkit-max-device-pixel-ratio: 1) checks
                // 1 <= 1.
                if (base.starts_with("min-")) {
                    base = base.substr(4);
                    op = ">=";
                } else if (base.starts_with("max-")) {
                    base = base.substr(4);
                    op = "<=";
                } else if (base.starts_with("-webkit-min-")) {
                    base = "-webkit-" + base.substr(12);
                    op = ">=";
                } else if (base.starts_with("-webkit-max-")) {
                    base = "-webkit-" + base.substr(12);
                    op = "<=";
                }
                if (rangeValue(base, v)) {
                    double b = 0;
                    if (!value(base, b)) {
                        ok_ = false;
                        return false;
                    }
                    return compare(v, op, b);
                }
                if (op == "=" && knownDiscrete(base) && i_ < end_ && t_[i_].kind == Token::Ident)
                    return discrete(base, t_[i_++].text);
                ok_ = false;
                return false;
            }
            // Range syntax with the name first: (width < 600px) checks 1280 < 600, which fails.
            if (t_[i_].kind == Token::Op && rangeValue(name, v)) {
                const std::string op = t_[i_++].text;
                double b = 0;
                if (!value(name, b)) {
                    ok_ = false;
                    return false;
                }
                return compare(v, op, b);
            }
            ok_ = false;
            return false;
        }
        // value op name [op value]
        const size_t save = i_;
        // For the value-first forms, the first identifier is the feature name, and the token just
        // before it must be an operator.
        size_t k = i_;
        while (k < end_ && t_[k].kind != Token::Ident && t_[k].kind != Token::RParen)
            ++k;
        if (k >= end_ || t_[k].kind != Token::Ident || k < save + 2 || t_[k - 1].kind != Token::Op) {
            ok_ = false;
            return false;
        }
        const std::string name = t_[k].text;
        double v = 0;
        if (!rangeValue(name, v)) {
            ok_ = false;
            return false;
        }
        double a = 0;
        // The value must use up every token up to that operator, so "400px 500px <= width" is
        // rejected.
        if (!value(name, a) || i_ != k - 1) {
            ok_ = false;
            return false;
        }
        const std::string op1 = t_[k - 1].text;
        std::string flipped = op1;
        // The operator is mirrored so the window value stays on the left: "400px <= width" becomes
        // 1280 >= 400.
        for (char &c : flipped)
            c = c == '<' ? '>' : c == '>' ? '<' : c;
        bool result = compare(v, flipped, a);
        i_ = k + 1;
        // A second operator reads in written order: for (400px <= width < 1400px) the extra check
        // is 1280 < 1400.
        if (i_ < end_ && t_[i_].kind == Token::Op) {
            const std::string op2 = t_[i_++].text;
            double b = 0;
            if (!value(name, b)) {
                ok_ = false;
                return false;
            }
            result = result && compare(v, op2, b);
        }
        return result;
    }

    const std::vector<Token> &t_;
    size_t i_;
    size_t end_;
    int depth_ = 0;
    bool ok_ = true;
};

} // namespace

bool mediaQueryMatches(std::string_view list)
{
    // Only the first 4096 characters are read, which bounds the work on very long input.
    if (list.size() > 4096)
        list = list.substr(0, 4096);
    const std::vector<Token> tokens = tokenize(list);
    // A list with no tokens holds.
    if (tokens.empty())
        return true;
    // Queries are separated by commas outside parentheses; any one that holds is enough.
    size_t start = 0;
    int depth = 0;
    for (size_t i = 0; i <= tokens.size(); ++i) {
        if (i < tokens.size()) {
            if (tokens[i].kind == Token::LParen)
                ++depth;
            else if (tokens[i].kind == Token::RParen && depth > 0)
                --depth;
            if (tokens[i].kind != Token::Comma || depth > 0)
                continue;
        }
        // Each query parses on its own, so one query that fails to parse does not stop a later one
        // from matching.
        Parser p(tokens, start, i);
        if (p.query())
            return true;
        start = i + 1;
    }
    return false;
}

} // namespace htmltext
