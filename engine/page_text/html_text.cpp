// HtmlToText: the text a browser shows for `document.body.innerHTML = html; document.body.innerText`.
//
// The page is parsed by myhtml (libmodest) as an HTML5 fragment in the context of <body>, exactly
// as innerHTML does, and the tree is walked without recursion. The walk follows the HTML
// standard's "rendered text collection steps" over the boxes the default user-agent style sheet
// gives, adjusted by inline style attributes and by the simple rules of the page's own <style>
// elements (engine/page_text/html_css.h).
//
// The engine's files: html_stream.cpp (the parse, whole or streamed), html_myhtml (the parser),
// html_walker (the walk over the tree), html_ua_style (the default style of elements), html_css
// (the page's own rules), html_text_builder (white-space collapsing and line breaks).
#include "engine/page_text/html_text.h"

#include "engine/page_text/html_stream.h"

#include <QString>

#include <string_view>

QString HtmlToText(const QString &html)
{
    return HtmlToText(html, nullptr);
}

QString HtmlToText(const QString &html, const std::atomic<bool> *cancelled)
{
    QString text;
    HtmlStreamOptions options;
    options.cancelled = cancelled;
    HtmlToTextStream(html, [&text](std::string_view utf8) {
        text.append(QString::fromUtf8(utf8.data(), qsizetype(utf8.size())));
    }, options);
    return text;
}
