// HtmlToTextStream: the page is parsed by myhtml as an HTML5 fragment in the context of <body>
// and its tree walked (engine/page_text/html_walker.h).
//
// Pages up to a million UTF-16 units are parsed whole and then walked. Longer pages are walked
// while they are parsed (engine/page_text/html_stream.h): after each window the finished part of the tree
// (neither an open element, nor an ancestor of one, nor a text the parser may still extend) is
// walked, taken out of the tree and freed, so that memory stays bounded by the window, not the
// page. This leans on the parser's own structures (tree.h): its stack of open elements, its list
// of active formatting elements and form element pointer (nodes it still points at are freed
// later), its input buffers and its string allocator (see freeToken and rotateStringNodes).
#include "engine/page_text/html_stream.h"

#include "engine/page_text/html_css.h"
#include "engine/page_text/html_myhtml.h"
#include "engine/page_text/html_ua_style.h"
#include "engine/page_text/html_walker.h"

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <algorithm>
#include <deque>
#include <memory>
#include <string>
#include <string_view>

using namespace htmltext;
using namespace Qt::StringLiterals;

namespace {

// The position of the '>' that ends a tag whose attributes start at `from`, or the text's size
// when the tag is not closed. A quote opens a value only right after '='.
qsizetype tagEnd(QStringView html, qsizetype from)
{
    const qsizetype n = html.size();
    char16_t quote = 0;
    char16_t previous = 0;
    qsizetype t = from;
    for (; t < n; ++t) {
        const char16_t c = html[t].unicode();
        if (quote) {
            if (c == quote)
                quote = 0;
        } else if ((c == u'"' || c == u'\'') && previous == u'=') {
            quote = c;
        } else if (c == u'>') {
            break;
        }
        if (c != u' ' && c != u'\t' && c != u'\n' && c != u'\r')
            previous = c;
    }
    return t;
}

// Finds the <style> elements of a page without building a tree, for pages walked while they
// are parsed: the rules must be known before the first element is walked. Comments and the raw
// text of script, textarea, title and the like are skipped as the tokenizer skips them.
void prescanStyleSheets(QStringView html, StyleSheet &sheet)
{
    const auto isLetter = [](QChar c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); };
    const qsizetype n = html.size();
    qsizetype i = 0;
    int foreign = 0; // open <svg> and <math> elements
    while (i < n) {
        i = html.indexOf(u'<', i);
        if (i < 0)
            return;
        if (html.mid(i, 4) == u"<!--") {
            const qsizetype end = html.indexOf(u"-->", i + 4);
            if (end < 0)
                return;
            i = end + 3;
            continue;
        }
        qsizetype k = i + 1;
        const bool endTag = k < n && html[k] == u'/';
        if (endTag)
            ++k;
        if (k >= n || !isLetter(html[k])) {
            i = k;
            continue;
        }
        std::string name;
        while (k < n && (isLetter(html[k]) || (html[k] >= u'0' && html[k] <= u'9') || html[k] == u'-')) {
            if (name.size() < 16)
                name.push_back(char(html[k].toLower().unicode()));
            ++k;
        }
        const bool foreignRoot = name == "svg" || name == "math";
        if (endTag) {
            if (foreignRoot && foreign > 0)
                --foreign;
            i = k;
            continue;
        }
        // The end of the start tag; quotes count only as attribute values.
        const qsizetype t = tagEnd(html, k);
        if (t >= n)
            return;
        if (foreignRoot) {
            if (html[t - 1] != u'/')
                ++foreign;
            i = t + 1;
            continue;
        }
        // In SVG and MathML only <style> matters (as a style sheet); HTML elements of the
        // breakout list end foreign content.
        if (foreign > 0) {
            static const char *const breakout[] = {
                "b", "big", "blockquote", "body", "br", "center", "code", "dd", "div", "dl", "dt", "em", "embed",
                "h1", "h2", "h3", "h4", "h5", "h6", "head", "hr", "i", "img", "li", "listing", "menu", "meta",
                "nobr", "ol", "p", "pre", "ruby", "s", "small", "span", "strong", "strike", "sub", "sup", "table",
                "tt", "u", "ul", "var"};
            bool out = false;
            for (const char *b : breakout)
                out = out || name == b;
            if (out)
                foreign = 0;
            else if (name != "style") {
                i = t + 1;
                continue;
            }
        }
        static const char *const raw[] = {"script", "style", "textarea", "title", "xmp", "iframe",
                                          "noembed", "noframes", "noscript", "plaintext"};
        bool isRaw = false;
        for (const char *r : raw)
            isRaw = isRaw || name == r;
        if (!isRaw) {
            i = t + 1;
            continue;
        }
        if (name == "plaintext")
            return;
        const QString close = u"</"_s + QString::fromLatin1(name.data(), qsizetype(name.size()));
        qsizetype end = html.indexOf(close, t + 1, Qt::CaseInsensitive);
        if (end < 0)
            end = n;
        if (name == "style") {
            const QStringView tag = html.mid(k, t - k);
            bool screen = true;
            const qsizetype m = tag.indexOf(u"media", 0, Qt::CaseInsensitive);
            if (m >= 0) {
                qsizetype v = m + 5;
                while (v < tag.size() && tag[v].isSpace())
                    ++v;
                if (v < tag.size() && tag[v] == u'=') {
                    ++v;
                    while (v < tag.size() && tag[v].isSpace())
                        ++v;
                    qsizetype w = v;
                    if (w < tag.size() && (tag[w] == u'"' || tag[w] == u'\'')) {
                        const QChar q = tag[w];
                        const qsizetype e = tag.indexOf(q, w + 1);
                        const QByteArray media = tag.mid(w + 1, (e < 0 ? tag.size() : e) - w - 1).toUtf8();
                        screen = mediaIsScreen(std::string_view(media.constData(), size_t(media.size())));
                    } else {
                        while (w < tag.size() && !tag[w].isSpace() && tag[w] != u'/')
                            ++w;
                        const QByteArray media = tag.mid(v, w - v).toUtf8();
                        screen = mediaIsScreen(std::string_view(media.constData(), size_t(media.size())));
                    }
                }
            }
            if (screen) {
                const QByteArray css = html.mid(t + 1, end - t - 1).toUtf8();
                sheet.AddSheet(std::string_view(css.constData(), size_t(css.size())));
            }
        }
        i = end;
    }
}

void nodeInsertedCallback(myhtml_tree_t *, myhtml_tree_node_t *node, void *walker)
{
    static_cast<Walker *>(walker)->nodeInserted(node);
}

void nodeRemovedCallback(myhtml_tree_t *, myhtml_tree_node_t *node, void *walker)
{
    static_cast<Walker *>(walker)->nodeRemoved(node);
}

// Cuts the page into slices for the parser. Its tokenizer loses track of some constructs cut by
// a slice boundary (character references, raw text and its end tag, comments), so a slice ends
// only right before a '<' that starts markup in plain data. A light scan follows the page to
// know where that is; it runs once over the page.
class SliceCutter
{
public:
    explicit SliceCutter(const QString &html) : html_(html) {}

    // The length of the slice from `pos` (where the previous one ended), about `nominal` long.
    qsizetype next(qsizetype pos, qsizetype nominal)
    {
        const qsizetype n = html_.size();
        if (n - pos <= nominal || plaintext_)
            return n - pos;
        const qsizetype target = pos + nominal;
        qsizetype i = std::max(scan_, pos);
        while (i < n) {
            i = QStringView(html_).indexOf(u'<', i);
            if (i < 0)
                break;
            if (i >= target) {
                scan_ = i;
                return i - pos;
            }
            i = skipMarkup(i);
        }
        scan_ = n;
        return n - pos;
    }

private:
    static bool isLetter(QChar c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

    // Past the markup that starts with the '<' at i: a comment, a CDATA section, a tag, and for a
    // raw text element its text up to the end tag.
    qsizetype skipMarkup(qsizetype i)
    {
        const QStringView h(html_);
        const qsizetype n = h.size();
        if (h.mid(i, 4) == u"<!--") {
            const qsizetype end = h.indexOf(u"-->", i + 4);
            return end < 0 ? n : end + 3;
        }
        if (h.mid(i, 9) == u"<![CDATA[") {
            const qsizetype end = h.indexOf(u"]]>", i + 9);
            return end < 0 ? n : end + 3;
        }
        qsizetype k = i + 1;
        const bool endTag = k < n && h[k] == u'/';
        if (endTag)
            ++k;
        if (k >= n || !isLetter(h[k]))
            return i + 1;
        const qsizetype nameStart = k;
        while (k < n && (isLetter(h[k]) || h[k].isDigit() || h[k] == u'-'))
            ++k;
        const QStringView name = h.mid(nameStart, k - nameStart);
        // The end of the tag; quotes count only as attribute values.
        k = tagEnd(h, k);
        if (k >= n || endTag)
            return k;
        static const char16_t *const raw[] = {u"script", u"style", u"textarea", u"title", u"xmp", u"iframe",
                                              u"noembed", u"noframes", u"noscript"};
        if (name.compare(u"plaintext", Qt::CaseInsensitive) == 0) {
            plaintext_ = true;
            return n;
        }
        for (const char16_t *r : raw) {
            if (name.compare(QStringView(r), Qt::CaseInsensitive) == 0) {
                const QString close = u"</"_s + name.toString();
                const qsizetype end = h.indexOf(close, k + 1, Qt::CaseInsensitive);
                return end < 0 ? n : end + close.size();
            }
        }
        return k + 1;
    }

    const QString &html_;
    qsizetype scan_ = 0;
    bool plaintext_ = false;
};

// Lets the parser forget the input before the token it is working on, so that the page's
// UTF-8 slices can go: the parser looks its input up from the first incoming buffer on.
void dropParsedInput(myhtml_tree_t *tree, std::deque<QByteArray> &slices, std::deque<size_t> &sliceEnds)
{
    const myhtml_token_node_t *token = tree->current_token_node;
    mycore_incoming_buffer_t *buffer = tree->incoming_buf_first;
    if (!token || !buffer)
        return;
    const size_t keep = std::min(token->raw_begin, token->element_begin);
    while (buffer->next && buffer->offset + buffer->size <= keep)
        buffer = buffer->next;
    if (buffer->prev)
        buffer = buffer->prev; // one slice of margin
    tree->incoming_buf_first = buffer;
    while (slices.size() > 1 && sliceEnds.front() <= buffer->offset) {
        slices.pop_front();
        sliceEnds.pop_front();
    }
}

// The length of the page without a start tag cut short in its name: at the end of the input the
// tokenizer drops such a tag, where myhtml would keep its name as text.
qsizetype withoutUnfinishedTagName(const QString &html)
{
    qsizetype i = html.size();
    while (i > 0 && html.size() - i < 256) {
        const char16_t c = html[i - 1].unicode();
        if (c == u'<' || c == u'>' || c == u'/' || c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f')
            break;
        --i;
    }
    if (i <= 0 || i >= html.size() || html[i - 1] != u'<')
        return html.size();
    const char16_t c = html[i].unicode();
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') ? i - 1 : html.size();
}

} // namespace

void HtmlToTextStream(const QString &input, const HtmlTextSink &sink, const HtmlStreamOptions &options)
{
    const qsizetype length = withoutUnfinishedTagName(input);
    const QString cut = length < input.size() ? input.left(length) : QString();
    const QString &html = length < input.size() ? cut : input;
    myhtml_t *parser = parserInstance();
    if (!parser)
        return;
    std::unique_ptr<myhtml_tree_t, TreeDeleter> tree(myhtml_tree_create());
    if (!tree || myhtml_tree_init(tree.get(), parser) != MyHTML_STATUS_OK)
        return;
    // innerHTML parses with scripting enabled: <noscript> content is raw text.
    tree->flags = myhtml_tree_flags(tree->flags | MyHTML_TREE_FLAGS_SCRIPT);
    myhtml_encoding_set(tree.get(), MyENCODING_UTF_8);

    Walker walker(tree.get(), &sink);
    const qsizetype window = std::max<qsizetype>(options.windowChars, 1);
    const bool streaming = html.size() > std::max<qsizetype>(options.wholeUpToChars, 0);
    // A page parsed whole goes to the parser in one piece.
    const qsizetype slice = streaming ? std::max<qsizetype>(options.sliceChars, 2) : std::max<qsizetype>(html.size(), 1);
    TokenHook hook;
    hook.freeEndTags = streaming;
    myhtml_callback_before_token_done_set(tree.get(), beforeToken, &hook);
    if (streaming) {
        prescanStyleSheets(html, walker.sheet());
        myhtml_callback_tree_node_insert_set(tree.get(), nodeInsertedCallback, &walker);
        myhtml_callback_tree_node_remove_set(tree.get(), nodeRemovedCallback, &walker);
    }

    // The page goes to the parser in UTF-8 slices; the parser reads them in place.
    std::deque<QByteArray> slices;
    std::deque<size_t> sliceEnds;
    SliceCutter cutter(html);
    size_t fed = 0;
    qsizetype sinceWalk = 0;
    qsizetype waited = 0; // characters parsed while the walk waited for an element at risk
    qsizetype pos = 0;
    bool first = true;
    const auto cancelled = [&options] { return options.cancelled && options.cancelled->load(std::memory_order_relaxed); };
    while (first || pos < html.size()) {
        if (cancelled())
            return;
        const qsizetype len = cutter.next(pos, slice);
        slices.push_back(QStringView(html).mid(pos, len).toUtf8());
        pos += len;
        if (streaming && options.inputConsumed)
            options.inputConsumed(pos);
        const QByteArray &bytes = slices.back();
        const mystatus_t status = first
            ? myhtml_parse_chunk_fragment(tree.get(), bytes.constData(), size_t(bytes.size()), MyHTML_TAG_BODY,
                                          MyHTML_NAMESPACE_HTML)
            : myhtml_parse_chunk(tree.get(), bytes.constData(), size_t(bytes.size()));
        first = false;
        fed += size_t(bytes.size());
        sliceEnds.push_back(fed);
        if (status != MyHTML_STATUS_OK)
            break;
        if (streaming) {
            sinceWalk += len;
            if (sinceWalk >= window) {
                // Waiting for elements the parser may still move lasts at most as long as a
                // page that is parsed whole.
                if (myhtml_tree_node_t *root = myhtml_tree_get_node_html(tree.get())) {
                    if (walker.step(root, true, waited >= options.waitForMovesChars))
                        waited += sinceWalk;
                    else
                        waited = 0;
                }
                sinceWalk = 0;
            }
            dropParsedInput(tree.get(), slices, sliceEnds);
        }
    }
    if (cancelled())
        return;
    myhtml_parse_chunk_end(tree.get());

    // The fragment's root <html> element stands for the body: the browser moves its children
    // there, so attributes that an <html> start tag in the page gives it do not count.
    myhtml_tree_node_t *root = myhtml_tree_get_node_html(tree.get());
    if (!root)
        return;
    if (!streaming)
        walker.collectStyleSheets(root);
    walker.step(root, false);
    walker.finish();
}
