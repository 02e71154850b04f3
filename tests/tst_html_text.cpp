// HtmlToText: what `document.body.innerHTML = html; document.body.innerText` gives in a browser.
#include "engine/page_decode.h"
#include "engine/page_text/html_stream.h"
#include "engine/page_text/html_text.h"
#include "support/checked.h"

#include <QDir>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QFile>
#include <QFileInfo>
#include <QStringEncoder>
#include <QTest>

#include <algorithm>

using namespace Qt::StringLiterals;

// Data-driven checks of the HTML-to-text conversion: fixed fixtures parsed whole and streamed,
// real pages, raw page bytes in several encodings, random and hostile input, cancellation and
// reading the caller's buffer in place.
class TestHtmlText : public QObject
{
    Q_OBJECT
private slots:
    void fixtures_data();
    void fixtures();
    // The streamed variant runs the same rows as fixtures.
    void fixturesStreamed_data() { fixtures_data(); }
    void fixturesStreamed();
    void pageBytes_data();
    void pageBytes();
    void pageReadInPlace_data();
    void pageReadInPlace();
    void randomGbkBytes();
    void pages_data();
    void pages();
    void hostile_data();
    void hostile();
    void cancelledWalkStops();
    void randomMarkup();
    void invalidText();
    void keywordAcrossTags();
};

void TestHtmlText::fixtures_data()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<QString>("text");

    // Not rendered.
    QTest::newRow("script") << u"a<script>b()</script>c"_s << u"ac"_s;
    // The '<p>' inside the script string stays script text and is not parsed as a paragraph, so
    // none of it reaches the output.
    QTest::newRow("script with markup") << u"a<script>if (x < 1) document.write('<p>b</p>')</script>c"_s << u"ac"_s;
    QTest::newRow("style") << u"a<style>p { color: red }</style>c"_s << u"ac"_s;
    QTest::newRow("template") << u"a<template><p>b</p></template>c"_s << u"ac"_s;
    QTest::newRow("noscript") << u"a<noscript><p>b</p></noscript>c"_s << u"ac"_s;
    // The title is head content: it is never rendered, so it is never part of the body text.
    QTest::newRow("title") << u"<title>Title</title>body"_s << u"body"_s;
    QTest::newRow("head content") << u"<meta charset=utf-8><link rel=stylesheet href=x.css><base href=/>x"_s << u"x"_s;
    QTest::newRow("whole document")
        << u"<!DOCTYPE html><html lang=zh><head><meta charset=utf-8><title>标题</title><style>b{}</style>"
           "<script>var a='<p>x</p>';</script></head><body><p>正文</p></body></html>"_s
        << u"正文"_s;
    // The hidden and display:none on html and body are ignored, so they do not hide the page.
    QTest::newRow("html attributes ignored") << u"<html style=\"display:none\" hidden><body hidden>x</body></html>"_s
                                             << u"x"_s;
    QTest::newRow("comment") << u"a<!-- b <p>c</p> -->d"_s << u"ad"_s;
    // A comment with no end runs to the end of the input and takes all the rest with it.
    QTest::newRow("unclosed comment") << u"a<!-- b"_s << u"a"_s;
    QTest::newRow("hidden attribute") << u"a<div hidden>b</div>c"_s << u"ac"_s;
    // The hidden span takes its text but not the spaces around it, which then collapse: "a " and "
    // c" give "a c".
    QTest::newRow("hidden inline") << u"a <span hidden>b</span> c"_s << u"a c"_s;
    QTest::newRow("inline display none") << u"a<span style=\"display:none\">b</span>c"_s << u"ac"_s;
    // Property names and values match without regard to case, spaces around the colon are allowed,
    // and !important is accepted.
    QTest::newRow("inline display none important") << u"a<div style=\"color: red; DISPLAY : None !important\">b</div>c"_s
                                                   << u"ac"_s;
    // A display:block descendant cannot reappear once an ancestor has display:none.
    QTest::newRow("display none hides descendants") << u"<div style=display:none><p>a</p><b style=display:block>b</b></div>c"_s
                                                    << u"c"_s;
    QTest::newRow("sheet id rule") << u"<style>#ad { display: none }</style><p>1<span id=ad>2</span>3</p>"_s << u"13"_s;
    QTest::newRow("sheet class rule") << u"<style>.x{display:none}</style><span class=\"y x\">1</span><span class=y>2</span>"_s
                                      << u"2"_s;
    QTest::newRow("sheet tag rule") << u"<style>em { display: none; }</style>a<em>b</em>c"_s << u"ac"_s;
    // Both parts of a compound selector must match, so span.x survives.
    QTest::newRow("sheet compound rule") << u"<style>div.x { display: none }</style><div class=x>1</div><span class=x>2</span>"_s
                                         << u"2"_s;
    QTest::newRow("sheet selector list") << u"<style>.a, .b{display:none}</style><i class=a>1</i><i class=b>2</i><i>3</i>"_s
                                         << u"3"_s;
    // A sheet placed after the content still applies to elements before it.
    QTest::newRow("sheet after content") << u"<p>1<span class=h>2</span></p><style>.h{display:none}</style>"_s << u"1"_s;
    // Comments are stripped, @import is skipped and the print media block does not apply, so only
    // .b is hidden.
    QTest::newRow("sheet comments and at-rules")
        << u"<style>/* .a{display:block} */ @import url(x.css); @media print { .a { display:none } } .b{display:none}</style>"
           "<i class=a>1</i><i class=b>2</i>"_s
        << u"1"_s;
    // Only the x inside .menu is hidden; the div asks for one line break and the p for two, and
    // such breaks collapse to the larger one, so "1" and "3" end up two newlines apart.
    QTest::newRow("sheet descendant rule") << u"<style>.menu .x{display:none}</style><i class=x>1</i><div class=menu><p><i class=x>2</i>3</div>"_s
                                           << u"1\n\n3"_s;
    // The li items become inline under the child rule, so the space between them keeps them on one
    // line: "a b".
    QTest::newRow("sheet child rule") << u"<style>ul.tabs > li{display:inline}</style><ul class=tabs><li>a</li> <li>b</li></ul>"_s
                                      << u"a b"_s;
    // The child combinator fails because the b's parent is the i, not the div.
    QTest::newRow("sheet child rule no match") << u"<style>div > b{display:none}</style><div><i><b>x</b></i></div>"_s << u"x"_s;
    // Selectors naming body and html match the document's own ancestors of the content.
    QTest::newRow("sheet body rule") << u"<style>body .ad{display:none} html body > p.t{display:none}</style><p class=t>x</p><i class=ad>y</i>z"_s
                                     << u"z"_s;
    QTest::newRow("siblings: sheet sibling rule") << u"<style>h1 + p{display:none}</style><h1>t</h1><p>x</p>"_s << u"t"_s;
    // Dynamic pseudo-classes such as hover never match, so the link stays.
    QTest::newRow("sheet pseudo-class ignored") << u"<style>a:hover{display:none}</style><a href=#>1</a>"_s << u"1"_s;
    QTest::newRow("inline style beats sheet") << u"<style>.h{display:none}</style><div class=h style=\"display:block\">x</div>"_s
                                              << u"x"_s;
    // An !important sheet rule beats an inline style, which in turn beats a normal sheet rule.
    QTest::newRow("important sheet beats inline")
        << u"<style>.h{display:none !important}</style><div class=h style=\"display:block\">x</div>y"_s << u"y"_s;
    QTest::newRow("later rule wins") << u"<style>.h{display:none} .h{display:inline}</style>a<b class=h>b</b>"_s << u"ab"_s;
    // The id rule wins on specificity even though the class rule comes later.
    QTest::newRow("id beats class") << u"<style>#i{display:inline} .h{display:none}</style>a<b class=h id=i>b</b>"_s << u"ab"_s;
    // The hidden attribute acts as a default display:none that an author rule can override: .s
    // display:block brings the div back.
    QTest::newRow("sheet shows hidden") << u"<style>[hidden]{} .s{display:block}</style>a<div hidden class=s>b</div>"_s
                                        << u"a\nb"_s;
    // With body display:none nothing is rendered, so the text falls back to the body's raw text
    // content: style, script and title text are included, the comment and the template content are
    // not.
    QTest::newRow("body not rendered") << u"<style>body{display:none !important}</style><p>a <b>b</b></p><script>c()</script><!--d--><template>e</template><title>f</title>"_s
                                       << u"body{display:none !important}a bc()f"_s;
    // visibility:hidden on html hides everything, so the result is empty.
    QTest::newRow("html hidden") << u"<style>html { visibility: hidden }</style><p>x</p>"_s << QString();
    // A visibility:visible descendant shows even inside a hidden ancestor.
    QTest::newRow("html hidden, part visible") << u"<style>html{visibility:hidden} .v{visibility:visible}</style><p>x<b class=v>y</b></p>"_s
                                               << u"y"_s;
    QTest::newRow("body uppercase") << u"<style>body { text-transform: uppercase }</style><p>x</p>"_s << u"X"_s;
    // A flex body turns its children into block-level items, so the spans go on separate lines.
    QTest::newRow("body flex") << u"<style>body{display:flex}</style><span>a</span><span>b</span>"_s << u"a\nb"_s;
    // A body tag's attributes inside the markup are not applied, so .dark does not hide the text.
    QTest::newRow("page body attributes ignored") << u"<style>.dark{display:none}</style><body class=dark>x</body>"_s
                                                  << u"x"_s;
    QTest::newRow("visibility hidden") << u"<div>a<span style=\"visibility:hidden\">b</span>c</div>"_s << u"ac"_s;
    QTest::newRow("visibility visible child") << u"<div style=\"visibility:hidden\">a<span style=\"visibility:visible\">b</span></div>"_s
                                              << u"b"_s;
    QTest::newRow("dialog closed") << u"<dialog>x</dialog>y"_s << u"y"_s;
    // An open dialog is a block, so x gets its own line.
    QTest::newRow("dialog open") << u"<dialog open>x</dialog>y"_s << u"x\ny"_s;
    // A closed details element shows only its summary.
    QTest::newRow("details closed") << u"<details><summary>S</summary><p>body</p></details>"_s << u"S"_s;
    QTest::newRow("details open") << u"<details open><summary>S</summary>body</details>"_s << u"S\nbody"_s;
    // Replaced elements add no text, and the fallback content of video and iframe is dropped.
    QTest::newRow("replaced elements") << u"a<img alt=pic>b<input value=v>c<video>no video</video>d<iframe>f</iframe>e"_s
                                       << u"abcde"_s;
    // SVG title and desc are not rendered; text and tspan contents are.
    QTest::newRow("svg") << u"<svg><title>t</title><desc>d</desc><text x=1>Hello <tspan>SVG</tspan></text></svg>"_s
                         << u"Hello SVG"_s;
    // An HTML element such as div ends an SVG element left open, so what follows is HTML again,
    // with block and paragraph breaks.
    QTest::newRow("html tag ends unclosed svg") << u"<svg><rect/><div>Sale</div><p>ends <b>today</b></svg>"_s
                                                << u"Sale\n\nends today"_s;
    // Only a font with a face attribute leaves SVG; the plain font stays SVG content and its b is
    // dropped.
    QTest::newRow("font with face ends svg") << u"<svg><font>b</font><font face=serif>a</font></svg>c"_s << u"ac"_s;
    // The rp parentheses are hidden and the rt annotation runs inline after the base text.
    QTest::newRow("ruby") << u"<ruby>漢<rp>(</rp><rt>kan</rt><rp>)</rp></ruby>"_s << u"漢kan"_s;

    // Blocks and line breaks.
    QTest::newRow("div") << u"a<div>b</div>c"_s << u"a\nb\nc"_s;
    // Paragraphs ask for two line breaks where divs ask for one.
    QTest::newRow("p") << u"<p>a</p><p>b</p>"_s << u"a\n\nb"_s;
    QTest::newRow("p between text") << u"x<p>a</p>y"_s << u"x\n\na\n\ny"_s;
    // A new p implicitly closes the open one.
    QTest::newRow("unclosed p") << u"<p>a<p>b"_s << u"a\n\nb"_s;
    QTest::newRow("p in div") << u"<div><p>a</p></div><div>b</div>"_s << u"a\n\nb"_s;
    // Headings ask for one line break each side.
    QTest::newRow("headings") << u"<h1>Title</h1>text<h2>Sub</h2>more"_s << u"Title\ntext\nSub\nmore"_s;
    QTest::newRow("list") << u"<ul><li>one</li><li>two<ol><li>2.1</li></ol></li></ul>after"_s << u"one\ntwo\n2.1\nafter"_s;
    QTest::newRow("definition list") << u"<dl><dt>term<dd>definition</dl>"_s << u"term\ndefinition"_s;
    QTest::newRow("nested blocks") << u"<div><div><div>a</div></div></div><section>b</section><article>c</article>"_s
                                   << u"a\nb\nc"_s;
    // Empty blocks give no lines, and required breaks at the start or end of the text are dropped.
    QTest::newRow("empty blocks") << u"<div></div><div>a</div><div> </div><p></p>"_s << u"a"_s;
    // An empty p still separates its neighbours by its two required breaks.
    QTest::newRow("empty p between") << u"a<p></p>b"_s << u"a\n\nb"_s;
    QTest::newRow("br") << u"a<br>b"_s << u"a\nb"_s;
    // Each br gives a literal newline, so unlike required breaks two of them do not collapse into
    // one.
    QTest::newRow("two br") << u"a<br><br>b"_s << u"a\n\nb"_s;
    // Collapsible spaces next to the br are removed on both sides.
    QTest::newRow("br trims spaces") << u"a <br> b"_s << u"a\nb"_s;
    // A stray </br> is parsed as a <br>.
    QTest::newRow("end tag br") << u"a</br>b"_s << u"a\nb"_s;
    // A leading br keeps its newline, unlike required breaks, which are dropped at the edges.
    QTest::newRow("leading br") << u"<br>a"_s << u"\na"_s;
    QTest::newRow("hr") << u"a<hr>b"_s << u"a\nb"_s;
    QTest::newRow("blockquote pre address") << u"<blockquote>q</blockquote><address>ad</address>"_s << u"q\nad"_s;
    QTest::newRow("display block span") << u"a<span style=\"display:block\">b</span>c"_s << u"a\nb\nc"_s;
    QTest::newRow("display inline div") << u"a<div style=\"display:inline\">b</div>c"_s << u"abc"_s;
    // A p keeps its two-line breaks even with display:inline: the count comes from the element
    // being a p, not from its display.
    QTest::newRow("display inline p") << u"a<p style=\"display:inline\">b</p>c"_s << u"a\n\nb\n\nc"_s;
    QTest::newRow("display inline-block p") << u"<div>123<p style=\"display:inline-block\">abc</p>def</div>"_s
                                            << u"123\n\nabc\n\ndef"_s;
    // Spaces outside the inline-block p stay ("123 " and " def"), while the p's own leading and
    // trailing spaces go.
    QTest::newRow("display inline-block p, spaces") << u"<div>123 <p style=\"display:inline-block\"> abc </p> def</div>"_s
                                                    << u"123 \n\nabc\n\n def"_s;
    // display:contents removes the box but keeps its children inline.
    QTest::newRow("display contents") << u"a<div style=\"display:contents\">b</div>c"_s << u"abc"_s;
    QTest::newRow("flex items") << u"<div style=\"display:flex\"><span>a</span><span>b</span></div>"_s << u"a\nb"_s;
    QTest::newRow("sheet flex") << u"<style>.row{display:flex}</style><nav class=row><a>x</a> <a>y</a></nav>"_s << u"x\ny"_s;
    // Each option goes on its own line, selected or not.
    QTest::newRow("select") << u"<select><option>A</option><option selected>B</option></select>"_s << u"A\nB"_s;
    // The optgroup's label and the bare text inside it are not shown; only the options are.
    QTest::newRow("optgroup in select") << u"<select><optgroup label=G>g<option>o1<option>o2</optgroup></select>"_s
                                        << u"o1\no2"_s;
    // Outside a select the optgroup's text is dropped but it still breaks the line: "a\nbc".
    QTest::newRow("optgroup outside select") << u"<div>a<optgroup label=G>label</optgroup>bc</div>"_s << u"a\nbc"_s;
    QTest::newRow("optgroup outside select, option") << u"<div>x<optgroup>t<option>o</option></optgroup>y</div>"_s
                                                     << u"x\no\ny"_s;

    // Tables.
    QTest::newRow("table")
        << u"<table><tr><td>a</td><td>b</td></tr><tr><td>c</td><td>d</td></tr></table>"_s << u"a\tb\nc\td"_s;
    // Whitespace between table parts and inside cells is trimmed away.
    QTest::newRow("table whitespace")
        << u"<table>\n <tr>\n  <td> a </td>\n  <td> b </td>\n </tr>\n <tr><td>c</td></tr>\n</table>"_s << u"a\tb\nc"_s;
    QTest::newRow("table sections") << u"<table><thead><tr><th>H1<th>H2<tbody><tr><td>x<td>y<tfoot><tr><td>f</table>"_s
                                    << u"H1\tH2\nx\ty\nf"_s;
    QTest::newRow("table in text") << u"x<table><tr><td>a</td></tr></table>y"_s << u"x\na\ny"_s;
    QTest::newRow("caption") << u"<table><caption>Cap</caption><tr><td>a</td></tr></table>"_s << u"Cap\na"_s;
    // An empty cell still gets its tab, so a, empty and b give two tabs.
    QTest::newRow("empty cell") << u"<table><tr><td>a</td><td></td><td>b</td></tr></table>"_s << u"a\t\tb"_s;
    // An empty last cell leaves a trailing tab.
    QTest::newRow("last cell empty") << u"<table><tr><td>a</td><td></td></tr></table>"_s << u"a\t"_s;
    QTest::newRow("hidden row") << u"<table><tr><td>a</tr><tr hidden><td>x</tr><tr><td>b</tr></table>"_s << u"a\nb"_s;
    QTest::newRow("hidden cell") << u"<table><tr><td>a<td style=display:none>x<td>b</table>"_s << u"a\tb"_s;
    // The inner table breaks lines around itself inside the first cell, and the tab before d then
    // begins the next line: "a\nb\tc\n\td".
    QTest::newRow("nested table")
        << u"<table><tr><td>a<table><tr><td>b</td><td>c</td></tr></table></td><td>d</td></tr></table>"_s
        << u"a\nb\tc\n\td"_s;
    // The p's two breaks come before the cell's tab and the div's break after it: "a\n\n\t\nb".
    QTest::newRow("block in cell") << u"<table><tr><td><p>a</p></td><td><div>b</div></td></tr></table>"_s
                                   << u"a\n\n\t\nb"_s;
    // A form inside a table does not disturb the rows.
    QTest::newRow("form in table") << u"<table><form><tr><td>a</td></tr><tr><td>b</td></tr></table>"_s << u"a\nb"_s;
    // Tables made by the page's own rules.
    QTest::newRow("sheet table cells") << u"<style>.t{display:table}.c{display:table-cell}</style><div><div class=t><span class=c>abc</span>\n<span class=c>def</span></div></div>"_s
                                       << u"abc\tdef"_s;
    QTest::newRow("sheet table rows") << u"<style>.t{display:table}.r{display:table-row}.c{display:table-cell}</style><div class=t><span class=r><span class=c>a</span><span class=c>b</span></span>\n<span class=r><span class=c>c</span></span></div>"_s
                                      << u"a\tb\nc"_s;
    QTest::newRow("sheet table row groups") << u"<style>.t{display:table}.g{display:table-row-group}.r{display:table-row}.c{display:table-cell}</style><div class=t><div class=g><div class=r><i class=c>a</i><i class=c>b</i></div></div><div class=g><div class=r><i class=c>c</i></div></div></div>"_s
                                            << u"a\tb\nc"_s;
    QTest::newRow("sheet table in text") << u"<style>.t{display:table}.c{display:table-cell}</style>x<div class=t><span class=c>a</span></div>y"_s
                                         << u"x\na\ny"_s;
    // An inline-table stays on the line of the text around it: "xa\tby".
    QTest::newRow("sheet inline-table") << u"<style>.it{display:inline-table}.c{display:table-cell}</style>x<div class=it><span class=c>a</span>\n<span class=c>b</span></div>y"_s
                                        << u"xa\tby"_s;
    QTest::newRow("sheet inline-table rows") << u"<style>.it{display:inline-table}.r{display:table-row}.c{display:table-cell}</style>x<div class=it><span class=r><span class=c>a</span></span>\n<span class=r><span class=c>b</span></span></div>y"_s
                                             << u"xa\nby"_s;
    QTest::newRow("cells without a table") << u"<div>a<span style=\"display:table-cell\">b</span> <span style=\"display:table-cell\">c</span>d<span style=\"display:table-cell\">e</span></div>"_s
                                           << u"ab\tcde"_s;
    QTest::newRow("rows without a table") << u"<div><span style=\"display:table-row\">r1</span><span style=\"display:table-row\">r2</span></div>"_s
                                          << u"r1\nr2"_s;
    QTest::newRow("text in a sheet table") << u"<div style=\"display:table\">foo<span style=\"display:table-cell\">x</span>bar<span style=\"display:table-cell\">y</span></div>"_s
                                           << u"foox\tbary"_s;
    // A cell that follows a row goes on a new line.
    QTest::newRow("cell after a row") << u"<div style=\"display:table\"><div style=\"display:table-row\"><div style=\"display:table-cell\">1</div><div style=\"display:table-cell\">2</div></div><div style=\"display:table-cell\">3</div></div>"_s
                                      << u"1\t2\n3"_s;
    // Display cells nested inside a td add tabs of their own: "ab\tc\td".
    QTest::newRow("cells in a cell") << u"<table><tr><td>a<span style=\"display:table-cell\">b</span><span style=\"display:table-cell\">c</span><td>d</table>"_s
                                     << u"ab\tc\td"_s;
    // A p with display:table still asks for two line breaks.
    QTest::newRow("display table p") << u"<style>p{display:table}</style>1<p>2</p>3"_s << u"1\n\n2\n\n3"_s;

    // Whitespace.
    QTest::newRow("collapse") << u"  a   b  "_s << u"a b"_s;
    // Tabs and CR LF pairs collapse to single spaces like any other whitespace.
    QTest::newRow("newlines and tabs") << u"a\n\t b\r\nc"_s << u"a b c"_s;
    QTest::newRow("space between inlines") << u"<b>a</b> <i>b</i>"_s << u"a b"_s;
    QTest::newRow("space inside inline") << u"<b>a </b> b"_s << u"a b"_s;
    QTest::newRow("space only inline") << u"a<span> </span>b"_s << u"a b"_s;
    QTest::newRow("trim at block edges") << u"<div> a </div> <div>\n b\n</div>"_s << u"a\nb"_s;
    QTest::newRow("pre") << u"<pre>  a\n    b  </pre>"_s << u"  a\n    b  "_s;
    // The newline right after <pre> is dropped by the parser, while the one before </pre> stays.
    QTest::newRow("pre first newline") << u"<pre>\nx\n</pre>"_s << u"x\n"_s;
    QTest::newRow("pre inline markup") << u"<pre><b>int</b>  x;\n<i>  y</i></pre>"_s << u"int  x;\n  y"_s;
    // xmp content is raw text, so the b tags come out as characters.
    QTest::newRow("listing and xmp") << u"<xmp>  <b>a</b>  </xmp>"_s << u"  <b>a</b>  "_s;
    QTest::newRow("white-space pre") << u"<div style=\"white-space:pre\">a   b\n c</div>"_s << u"a   b\n c"_s;
    QTest::newRow("white-space pre-wrap") << u"<span style=\"white-space: pre-wrap\">a  b</span>"_s << u"a  b"_s;
    // pre-line collapses runs of spaces but keeps newlines, and removes the spaces around each
    // newline.
    QTest::newRow("white-space pre-line") << u"<div style=\"white-space:pre-line\">a   b  \n  c</div>"_s << u"a b\nc"_s;
    QTest::newRow("white-space from sheet") << u"<style>.code{white-space:pre}</style><div class=code>a  b</div>"_s
                                            << u"a  b"_s;
    // No-break spaces are not collapsible, so all three stay, the trailing one included.
    QTest::newRow("nbsp kept") << u"a&nbsp;&nbsp;b&nbsp;"_s << u"a\u00a0\u00a0b\u00a0"_s;
    QTest::newRow("ideographic space kept") << u"a\u3000b"_s << u"a\u3000b"_s;
    // A segment break between two CJK characters vanishes ("价\n格" gives "价格"), and elsewhere it
    // becomes a space ("大 a\n中" gives "大 a 中").
    QTest::newRow("segment break between CJK") << u"价\n格 中\n  <b>文</b> 价 格，\n大 a\n中 中\nb"_s << u"价格 中文 价 格，大 a 中 中 b"_s;
    // Hangul is not treated that way: the break becomes a space.
    QTest::newRow("segment break before Hangul") << u"한\n국"_s << u"한 국"_s;

    // text-transform.
    QTest::newRow("uppercase") << u"<span style=\"text-transform:uppercase\">abc</span>"_s << u"ABC"_s;
    // The sharp s uppercases to two letters, so the text gets longer.
    QTest::newRow("uppercase sharp s") << u"<span style=\"text-transform:uppercase\">straße</span>"_s << u"STRASSE"_s;
    QTest::newRow("lowercase") << u"<p style=\"text-transform: lowercase\">ÀBC</p>"_s << u"àbc"_s;
    QTest::newRow("capitalize") << u"<span style=\"text-transform:capitalize\">hello wide world</span>"_s
                                << u"Hello Wide World"_s;
    // The transform is inherited, and text-transform:none on a child undoes it.
    QTest::newRow("transform inherited") << u"<div style=\"text-transform:uppercase\">a<b>b</b><i style=\"text-transform:none\">c</i></div>"_s
                                         << u"ABc"_s;
    // The case mappings follow the language of the text.
    QTest::newRow("uppercase Turkish") << u"<div lang=tr style=\"text-transform:uppercase\">i \u0131 <span lang=en>i</span></div>"_s
                                       << u"\u0130 I I"_s;
    // The language tag matches without regard to case.
    QTest::newRow("lowercase Turkish") << u"<p lang=TR-tr style=\"text-transform:lowercase\">I \u0130</p>"_s << u"\u0131 i"_s;
    QTest::newRow("capitalize Azeri") << u"<div lang=az style=\"text-transform:capitalize\">i\u015f yer</div>"_s
                                      << u"\u0130\u015f Yer"_s;
    // Lithuanian lowercasing keeps a combining dot above: Ì becomes i, U+0307, U+0300.
    QTest::newRow("lowercase Lithuanian") << u"<div lang=lt style=\"text-transform:lowercase\">\u00cc</div>"_s
                                          << u"i\u0307\u0300"_s;
    // Greek uppercasing drops the accents.
    QTest::newRow("uppercase Greek") << u"<div lang=el style=\"text-transform:uppercase\">\u03ac\u03ad\u03ae</div>"_s
                                     << u"\u0391\u0395\u0397"_s;
    // ::first-line and ::first-letter: the first line ends where the text would no longer fit
    // the width of its box (0 here: after the first word).
    QTest::newRow("first-line uppercase") << u"<style>.f::first-line{text-transform:uppercase}</style><div class=f style=\"width:0\">abc def</div>"_s
                                          << u"ABC def"_s;
    QTest::newRow("first-letter uppercase") << u"<style>.f::first-letter{text-transform:uppercase}</style><div class=f style=\"width:0\">abc def</div>"_s
                                            << u"Abc def"_s;
    QTest::newRow("first-letter float ignored") << u"<style>.f::first-letter{float:left}</style><div class=f style=\"width:0\">abc def</div>"_s
                                                << u"abc def"_s;
    // A 100px box from the sheet holds three words on its first line in this measure.
    QTest::newRow("first-line width from the sheet") << u"<style>.w{width:100px}.w:first-line{text-transform:uppercase}</style><div class=w>abc def ghi jkl mno</div>"_s
                                                     << u"ABC DEF GHI jkl mno"_s;
    // With no width set the paragraph spans the 1280px window, so the first line ends after four
    // repeats of the phrase.
    QTest::newRow("first-line of a wide box") << u"<style>p::first-line{text-transform:uppercase}</style><p>"_s
            + u"abc def ghi jkl mno pqr stu vwx yz "_s.repeated(7) + u"</p>"_s
                                              << u"ABC DEF GHI JKL MNO PQR STU VWX YZ "_s.repeated(4)
            + u"abc def ghi jkl mno pqr stu vwx yz "_s.repeated(2) + u"abc def ghi jkl mno pqr stu vwx yz"_s;
    // A box half that width holds two repeats on its first line.
    QTest::newRow("first-line of half a box") << u"<style>.f::first-line{text-transform:uppercase}</style><div class=f style=\"width:50%\">"_s
            + u"abc def ghi jkl mno pqr stu vwx yz "_s.repeated(4) + u"</div>"_s
                                              << u"ABC DEF GHI JKL MNO PQR STU VWX YZ "_s.repeated(2)
            + u"abc def ghi jkl mno pqr stu vwx yz abc def ghi jkl mno pqr stu vwx yz"_s;
    // A br ends the first line even when more would fit.
    QTest::newRow("first-line ends at a line break") << u"<style>.f::first-line{text-transform:uppercase}</style><div class=f>abc<br>def</div>"_s
                                                     << u"ABC\ndef"_s;
    // When the first child is a block, the first line is that child's first line.
    QTest::newRow("first-line of a first child block") << u"<style>.f::first-line{text-transform:uppercase}</style><div class=f><div>inner</div>second</div>"_s
                                                       << u"INNER\nsecond"_s;
    // A child's text-transform:none wins over the first-line transform.
    QTest::newRow("first-line, transform of its own inside") << u"<style>.f::first-line{text-transform:uppercase}</style><div class=f>abc <span style=\"text-transform:none\">def</span> ghi</div>"_s
                                                             << u"ABC def GHI"_s;
    // An atomic inline ends the first line: "before " is uppercased but the inline-block and what
    // follows are not, and an img first child ends it before any text; the space after the img
    // stays.
    QTest::newRow("first-line ends at an atomic inline") << u"<style>.f::first-line{text-transform:uppercase}</style><div class=f>before <span style=\"display:inline-block\">ib</span> after</div><div class=f><img> after</div>"_s
                                                         << u"BEFORE ib after\n after"_s;
    QTest::newRow("first-line in Turkish") << u"<style>.f::first-line{text-transform:uppercase}</style><div lang=tr class=f style=\"width:0\">iki \u00fc\u00e7</div>"_s
                                           << u"\u0130K\u0130 \u00fc\u00e7"_s;
    // The first letter skips leading punctuation and is found inside an inline child and inside a
    // first block child.
    QTest::newRow("first-letter after punctuation, in inline and block") << u"<style>.l::first-letter{text-transform:uppercase}</style><div class=l>\"abc def</div><p class=l><b>xyz</b></p><div class=l><p>qq</p></div>"_s
                                                                         << u"\"Abc def\n\nXyz\n\nQq"_s;
    QTest::newRow("transform keeps keyword case elsewhere") << u"<b style=\"text-transform:uppercase\">x</b>y"_s << u"Xy"_s;

    // Character references.
    QTest::newRow("named and numeric") << u"&amp;&lt;&gt;&quot;&#39;&#x4E2D;&#20013;"_s << u"&<>\"'中中"_s;
    // Legacy names are decoded even without a semicolon.
    QTest::newRow("legacy without semicolon") << u"&copy 2024 &amp x &nbspy"_s << u"© 2024 & x \u00a0y"_s;
    // An unknown name starting with a legacy one is decoded up to that prefix: "&notit;" gives
    // "¬it;", while "&notin;" is a name in its own right.
    QTest::newRow("longest legacy prefix") << u"&notit; &notin;"_s << u"¬it; ∉"_s;
    QTest::newRow("unknown reference") << u"&foo; &;"_s << u"&foo; &;"_s;
    // Numeric references in the C1 range map as in windows-1252: 128 gives € and 0x92 a right
    // quote.
    QTest::newRow("windows-1252 remap") << u"&#128;&#x92;"_s << u"€’"_s;
    // NUL, values beyond U+10FFFF and surrogates each become U+FFFD.
    QTest::newRow("invalid numeric") << u"&#0;|&#x110000;|&#xD800;"_s << u"\ufffd|\ufffd|\ufffd"_s;
    QTest::newRow("reference in pre") << u"<pre>&lt;b&gt;</pre>"_s << u"<b>"_s;
    // References in attributes are decoded before selectors match, so the class is a and x is
    // hidden.
    QTest::newRow("reference in class") << u"<style>.a{display:none}</style><i class=\"&#97;\">x</i>y"_s << u"y"_s;

    // Markup a browser repairs.
    QTest::newRow("misnested formatting") << u"<b>1<p>2</b>3</p>"_s << u"1\n\n23"_s;
    // Text inside a table but outside any cell is moved in front of the table.
    QTest::newRow("text in table") << u"<table>foo<tr><td>a</table>"_s << u"foo\na"_s;
    // A stray </p> creates an empty paragraph, which gives the blank line; the </div> and </span>
    // are ignored.
    QTest::newRow("stray end tags") << u"a</div></span></p>b"_s << u"a\n\nb"_s;
    QTest::newRow("unclosed tags") << u"<div><span><b>a"_s << u"a"_s;
    QTest::newRow("nul ignored") << u"a\u0000b"_s << u"ab"_s;
    // Everything after plaintext is raw text, tags included.
    QTest::newRow("plaintext") << u"a<plaintext><b>x</b>"_s << u"a\n<b>x</b>"_s;
    // Inline pieces join with no gap, so a keyword split across tags can still be found.
    QTest::newRow("keyword split across tags") << u"<b>价</b>格"_s << u"价格"_s;
    QTest::newRow("empty") << QString() << QString();

    // Media queries, as a 1280 x 720 desktop window meets them.
    QTest::newRow("media min-width") << u"<style>.d-none{display:none!important}@media (min-width:768px){.d-md-block{display:block!important}}</style><div class='d-none d-md-block'>desktop</div>"_s
                                     << u"desktop"_s;
    // max-width 767px fails at 1280px and max-width 2000px matches, so only 1 remains.
    QTest::newRow("media max-width") << u"<style>@media (max-width:767px){.a{display:none}}@media (max-width:2000px){.b{display:none}}</style><p class=a>1</p><p class=b>2</p>"_s
                                     << u"1"_s;
    // print does not match, while screen with min-width 40em and min-height 700px against 720 both
    // do, so only 1 remains.
    QTest::newRow("media types") << u"<style>@media print{.a{display:none}}@media only screen and (min-width:40em){.b{display:none}}@media all and (min-height:700px){.c{display:none}}</style><p class=a>1</p><p class=b>2</p><p class=c>3</p>"_s
                                 << u"1"_s;
    // "not print" matches and a list matches if any part does, so a and b are hidden; "not all and
    // (hover:hover)" fails because hover is assumed, so 3 remains.
    QTest::newRow("media not and lists") << u"<style>@media not print{.a{display:none}}@media print, (orientation:landscape){.b{display:none}}@media not all and (hover:hover){.c{display:none}}</style><p class=a>1</p><p class=b>2</p><p class=c>3</p>"_s
                                         << u"3"_s;
    // hover, fine pointer and no-preference for reduced motion match; dark scheme, the unknown
    // feature and 400px < width < 800px do not; width >= 900px matches, leaving 2, 4 and 6.
    QTest::newRow("media features") << u"<style>@media (hover:hover) and (pointer:fine){.a{display:none}}@media (prefers-color-scheme:dark){.b{display:none}}@media (prefers-reduced-motion:no-preference){.c{display:none}}@media (frobnicate:1){.d{display:none}}@media (width >= 900px){.e{display:none}}@media (400px < width < 800px){.f{display:none}}</style><p class=a>1</p><p class=b>2</p><p class=c>3</p><p class=d>4</p><p class=e>5</p><p class=f>6</p>"_s
                                    << u"2\n\n4\n\n6"_s;
    // Floats and absolutely positioned boxes are blockified.
    QTest::newRow("float inline") << u"<div>a<span style=\"float:left\">f</span>b</div>"_s << u"a\nf\nb"_s;
    // Floated and absolutely or fixed positioned boxes become blocks on their own lines;
    // position:relative does not, giving "d4e".
    QTest::newRow("float from sheet") << u"<style>.f{float:right}.p{position:absolute}.q{position:fixed}.r{position:relative}</style>a<i class=f>1</i>b<i class=p>2</i>c<i class=q>3</i>d<i class=r>4</i>e"_s
                                      << u"a\n1\nb\n2\nc\n3\nd4e"_s;
    // A floated image gives no text but still breaks the line.
    QTest::newRow("float image") << u"a<img style=\"float:left\">b"_s << u"a\nb"_s;
    QTest::newRow("float paragraph") << u"<p style=\"float:left\">a</p>b"_s << u"a\n\nb"_s;
    QTest::newRow("content-visibility hidden") << u"<div style=\"content-visibility:hidden\">cvh</div>k"_s << u"k"_s;
    // A closed details element shows only its first summary: the text before it, the body and the
    // second summary are all hidden.
    QTest::newRow("details closed text") << u"<details>a<summary>S</summary>inside<summary>T</summary></details>k"_s << u"S\nk"_s;
    QTest::newRow("details open text") << u"<details open><summary>S</summary>inside</details>k"_s << u"S\ninside\nk"_s;
    // Object content is treated as fallback and is not shown, with or without data.
    QTest::newRow("object fallback") << u"<object>obj</object>k<object data=x.swf><p>fallback</p></object>"_s << u"k"_s;
    QTest::newRow("form feed kept") << u"<p>a\fb</p>"_s << u"a\fb"_s;
    // A tag cut off by the end of the input is dropped.
    QTest::newRow("end of input in tag name") << u"a<span"_s << u"a"_s;
    QTest::newRow("end of input after tag name") << u"a<span "_s << u"a"_s;
    // The collapsible space next to an atomic inline (replaced element, inline-block) stays.
    QTest::newRow("space around image") << u"<p>a <img src=x.png> b</p>"_s << u"a  b"_s;
    // The newline before the img becomes a space that stays beside it, while the one after it
    // collapses away at the line's end: "would be: ".
    QTest::newRow("space before image at line end") << u"<p>would be:\n<img src=x.png>\n</p><p>next</p>"_s << u"would be: \n\nnext"_s;
    // The newlines around the inputs collapse to a single space that survives next to them.
    QTest::newRow("inputs in a form") << u"<form>\n<input type=text>\n<input type=submit value=Go>\n</form><p>next</p>"_s << u" \n\nnext"_s;
    QTest::newRow("space around empty inline-block") << u"<p>a <span style=\"display:inline-block\"></span> b</p>"_s << u"a  b"_s;
    // A button's own leading and trailing spaces are trimmed inside it, while the spaces outside
    // stay.
    QTest::newRow("spaces inside a button") << u"<p>x <button> B </button> y</p>"_s << u"x B y"_s;
    // Selectors.
    QTest::newRow("selector attributes") << u"<style>[data-h]{display:none}[data-x=\"1\"]{display:none}a[href^=http]{display:none}[class~=w]{display:none}[lang|=en]{display:none}[src$='.gif']{display:none}[style*=color]{display:none}[title=\"X\" i]{display:none}</style><p data-h>1</p><p data-x=1>2</p><p data-x=2>3</p><a href=http://x>4</a><a href=/x>5</a><p class='v w'>6</p><p class=ww>7</p><p lang=en-GB>8</p><img src=a.gif alt=x><p style='color:red'>9</p><p title=x>10</p>"_s
                                         << u"3\n\n5\n\n7"_s;
    // b:not(.a, .b) hides only 2, :is(.q) hides 3, .r u overrides the zero-specificity :where rule
    // so 4 shows, and p:not(.k) hides 6.
    QTest::newRow("selector not is where") << u"<style>b:not(.a, .b){display:none}:is(.p,.q) i{display:none}:where(.r) u{display:none}.r u{display:inline}p:not(.k){display:none}</style><b class=a>1</b><b class=c>2</b><div class=q><i>3</i></div><div class=r><u>4</u></div><p class=k>5</p><p>6</p>"_s
                                            << u"1\n4\n\n5"_s;
    // :not(#x) takes on the id's specificity, so it beats p.v and nothing is shown.
    QTest::newRow("selector specificity of not") << u"<style>p:not(#x){display:none}p.v{display:block}</style><p class=v>1</p>"_s << u""_s;
    // The first and last items and nth-child(2n+3) (3 and 5) go, leaving 2 and 4; 7 is an only
    // child, 11 the second p and 12 follows an empty div.
    QTest::newRow("siblings: structural") << u"<style>li:first-child{display:none}li:last-child{display:none}li:nth-child(2n+3){display:none}b:only-child{display:none}p:nth-of-type(2){display:none}div:empty + p{display:none}</style><ul><li>1<li>2<li>3<li>4<li>5<li>6</ul><div><b>7</b></div><div><b>8</b><i>9</i></div><p>10</p><p>11</p><div></div><p>12</p>"_s
                                          << u"2\n4\n89\n\n10"_s;
    // h2 + p hides only the p right after the h2, while h3 ~ p also reaches past the span and
    // hides 7.
    QTest::newRow("siblings: combinators") << u"<style>h3 ~ p{display:none}h2 + p{display:none}</style><p>1</p><h2>2</h2><p>3</p><p>4</p><h3>5</h3><span>6</span><p>7</p>"_s
                                           << u"1\n\n2\n\n4\n\n5\n6"_s;
    // Hidden: 1 after the checked box, the disabled 2, the link 4 and, through :root and
    // :lang(zh), 6 and 7; 3 and the anchor without href, 5, are left and run on inline.
    QTest::newRow("siblings: states") << u"<style>input:checked + span{display:none}button:disabled{display:none}a:link{display:none}a:hover{display:none}:root .r{display:none}.r:root{display:block}:lang(zh){display:none}</style><input type=checkbox checked><span>1</span><button disabled>2</button><button>3</button><a href=#x>4</a><a name=y>5</a><p class=r>6</p><p lang=zh-CN>7</p>"_s
                                     << u"35"_s;
    // The escaped selectors hide 1 and 2, and the list with the prefixed unknown pseudo-element
    // still hides 3; the ::before rule styles only a pseudo-element and .e:frob does not hide 5.
    QTest::newRow("selector escapes and bad parts") << u"<style>.a\\:b{display:none}.\\31 x{display:none}.c, p::-webkit-bogus{display:none}.d::before{display:none}.e:frob{display:none}</style><p class=a:b>1</p><p class=1x>2</p><p class=c>3</p><p class=d>4</p><p class=e>5</p>"_s
                                                    << u"4\n\n5"_s;
    // div:has(> b) needs b as a direct child, so the div whose b is inside an i stays; p:has(.x)
    // looks at any depth.
    QTest::newRow("siblings: has") << u"<style>div:has(> b){display:none}p:has(.x){display:none}</style><div><b>1</b></div><div><i>2</i></div><div><i><b>3</b></i></div><p><span><i class=x>4</i></span></p><p>5</p>"_s
                                   << u"2\n3\n\n5"_s;
    // Nested rules: .m inside .n, .n.o, .n > .p (2 but not 3) and the nested media rule are all
    // hidden, while the span .m outside .n shows.
    QTest::newRow("nested rules") << u"<style>.n{ color:red; .m{display:none} &.o{display:none} > .p{display:none} @media (min-width:500px){.q{display:none}} }</style><div class=n><span class=m>1</span><span class=p>2</span><i><span class=p>3</span></i><span class=q>4</span>x</div><div class='n o'>5</div><span class=m>6</span>"_s
                                  << u"3x\n6"_s;
    // The media attribute scopes a whole sheet: min-width 900px applies, while print and max-width
    // 600px do not.
    QTest::newRow("media attribute") << u"<style media=\"(min-width: 900px)\">.a{display:none}</style><style media=\"print\">.b{display:none}</style><style media=\"screen and (max-width: 600px)\">.c{display:none}</style><p class=a>1</p><p class=b>2</p><p class=c>3</p>"_s
                                     << u"2\n\n3"_s;
}

// The text of a page given in UTF-8, parsed whole.
static QString fromUtf8Page(const QByteArray &utf8)
{
    QByteArray text;
    // Decoding happens once at the end, so it does not matter where the pieces split the UTF-8.
    HtmlToTextStreamUtf8(std::string_view(utf8.constData(), size_t(utf8.size())),
                         [&text](std::string_view piece) { text.append(piece.data(), qsizetype(piece.size())); });
    return QString::fromUtf8(text);
}

void TestHtmlText::fixtures()
{
    QFETCH(QString, html);
    QFETCH(QString, text);
    // Both the UTF-16 entry point and the UTF-8 one must give the same text.
    QCOMPARE(HtmlToText(html), text);
    QCOMPARE(fromUtf8Page(html.toUtf8()), text);
}

// Large pages are walked while they are parsed; tiny windows and slices make every fixture such
// a page: the text must stay the same.
// Its checks run inside the walk: call it through CHECKED.
static void streamed(QString &result, const QString &html, qsizetype window, qsizetype slice,
                     qsizetype waitForMoves = 1 << 30)
{
    QByteArray text;
    HtmlStreamOptions options;
    // 0 sends even a tiny fixture down the streamed path.
    options.wholeUpToChars = 0;
    options.windowChars = window;
    options.sliceChars = slice;
    // The default is large enough to wait for every element the parser may still move;
    // randomMarkup passes 0 to test the opposite.
    options.waitForMovesChars = waitForMoves;
    // The part of the page the parser has taken is spoilt at once: were it read again, the text
    // would change.
    QString page(html.constData(), html.size());
    const QChar *const held = page.constData();
    qsizetype consumed = 0;
    options.inputConsumed = [&page, held, &consumed](qsizetype units) {
        // Reported counts never go backwards and never pass the end of the page.
        QVERIFY(units >= consumed && units <= page.size());
        // Consumed units become '<', so if they were read again, text would turn into tags and the
        // output would change.
        std::fill(page.data() + consumed, page.data() + units, u'<');
        QVERIFY(page.constData() == held); // written in place, not into a copy
        consumed = units;
    };
    HtmlToTextStream(page, [&text](std::string_view piece) { text.append(piece.data(), qsizetype(piece.size())); },
                     options);
    result = QString::fromUtf8(text);
}

// The same walked while parsed from UTF-8, whose bytes the parser reads in place: those it is
// past are spoilt at once.
static void streamedUtf8(QString &result, const QString &html, qsizetype window, qsizetype slice,
                         qsizetype waitForMoves = 1 << 30)
{
    QByteArray text;
    HtmlStreamOptions options;
    options.wholeUpToChars = 0;
    options.windowChars = window;
    options.sliceChars = slice;
    options.waitForMovesChars = waitForMoves;
    // The parser walks these bytes themselves, so overwriting them shows up as soon as anything
    // rereads them.
    QByteArray page = html.toUtf8();
    qsizetype consumed = 0;
    options.inputConsumed = [&page, &consumed](qsizetype bytes) {
        QVERIFY(bytes >= consumed && bytes <= page.size());
        std::fill(page.data() + consumed, page.data() + bytes, '<');
        consumed = bytes;
    };
    HtmlToTextStreamUtf8(std::string_view(page.constData(), size_t(page.size())),
                         [&text](std::string_view piece) { text.append(piece.data(), qsizetype(piece.size())); },
                         options);
    result = QString::fromUtf8(text);
}

void TestHtmlText::fixturesStreamed()
{
    QFETCH(QString, html);
    QFETCH(QString, text);
    // Where a parser moves content in front of a table that is still open, a streamed walk
    // may give it after the table.
    const bool fostered = QByteArray(QTest::currentDataTag()) == "text in table";
    // A streamed walk has freed the siblings it walked: rules on siblings are not applied.
    if (QByteArray(QTest::currentDataTag()).startsWith("siblings: "))
        QSKIP("sibling selectors apply to pages parsed whole");
    // Windows 1, 3 and 17 with slices 2, 5 and 64, each in both encodings: 18 runs per fixture.
    for (qsizetype window : {1, 3, 17}) {
        for (qsizetype slice : {2, 5, 64}) {
            for (const bool utf8 : {false, true}) {
                QString got;
                if (utf8)
                    CHECKED(streamedUtf8(got, html, window, slice));
                else
                    CHECKED(streamed(got, html, window, slice));
                // The fostered fixture may also come out with "foo" after the table's text.
                if (got != text && !(fostered && got == u"a\nfoo"_s))
                    QFAIL(qPrintable(u"%1, window %2, slice %3: got \"%4\""_s.arg(utf8 ? u"UTF-8"_s : u"UTF-16"_s)
                                         .arg(window).arg(slice).arg(got)));
            }
        }
    }
}

// Real pages with texts checked by eye: tests/data/pages/<case>.html and <case>.txt (UTF-8).
void TestHtmlText::pages_data()
{
    QTest::addColumn<QString>("path");
    const QDir dir(QStringLiteral(TERVANE_TEST_DATA "/pages"));
    const QStringList pages = dir.entryList({u"*.html"_s}, QDir::Files, QDir::Name);
    // Guards against the data directory being empty or wrong.
    QVERIFY(pages.size() >= 3);
    for (const QString &page : pages)
        QTest::newRow(qPrintable(page)) << dir.filePath(page);
}

void TestHtmlText::pages()
{
    QFETCH(QString, path);
    QFile html(path);
    QVERIFY(html.open(QIODevice::ReadOnly));
    // chopped(4) removes "html" and keeps the dot, giving the name of the .txt file.
    QFile expected(path.chopped(4) + u"txt"_s);
    QVERIFY(expected.open(QIODevice::ReadOnly));
    const QString page = QString::fromUtf8(html.readAll());
    const QString got = HtmlToText(page);
    const QString want = QString::fromUtf8(expected.readAll());
    // Reports the first differing line, which a whole-text comparison of a long page does not
    // show.
    if (got != want) {
        const QStringList a = got.split(u'\n');
        const QStringList b = want.split(u'\n');
        for (qsizetype i = 0; i < std::max(a.size(), b.size()); ++i) {
            const QString x = a.value(i, u"<none>"_s);
            const QString y = b.value(i, u"<none>"_s);
            if (x != y)
                QFAIL(qPrintable(u"line %1 differs:\n got: %2\nwant: %3"_s.arg(i + 1).arg(x, y)));
        }
    }
    QCOMPARE(got, want);
    QString inPieces;
    // A wide window and a narrow one, in both encodings, must match the text of the whole parse.
    CHECKED(streamed(inPieces, page, 4096, 1000));
    QCOMPARE(inPieces, want);
    CHECKED(streamed(inPieces, page, 50, 7));
    QCOMPARE(inPieces, want);
    QCOMPARE(fromUtf8Page(page.toUtf8()), want);
    CHECKED(streamedUtf8(inPieces, page, 4096, 1000));
    QCOMPARE(inPieces, want);
    CHECKED(streamedUtf8(inPieces, page, 50, 7));
    QCOMPARE(inPieces, want);
}

// A page's bytes to its text, as `tervane text` does it: decoded as a browser decodes a page
// without headers, UTF-8 read as it stands.
void TestHtmlText::pageBytes_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    QStringEncoder gbk("GB18030");
    QStringEncoder utf16("UTF-16LE");
    QTest::newRow("utf-8") << u"<p>价格&nbsp;上调</p>"_s.toUtf8() << u"价格\u00a0上调"_s;
    QTest::newRow("utf-8 with byte-order mark") << QByteArray("\xEF\xBB\xBF<p>\xE4\xBB\xB7</p>") << u"价"_s;
    // Each invalid byte becomes one U+FFFD: 0xFF gives one, and the lone 0xC3 before b gives
    // another.
    QTest::newRow("declared utf-8, invalid bytes") << QByteArray("<meta charset=utf-8><p>a\xFF\xC3" "b</p>")
                                                    << u"a\ufffd\ufffdb"_s;
    // Without a declaration the bytes are still detected and decoded, as the expected text shows.
    QTest::newRow("gbk undeclared") << QByteArray(gbk.encode(u"<p>今日价格</p>"_s)) << u"今日价格"_s;
    QTest::newRow("gbk declared") << QByteArray(gbk.encode(u"<meta charset=gbk><b>上调</b>"_s)) << u"上调"_s;
    QTest::newRow("utf-16 with byte-order mark") << QByteArray("\xFF\xFE") + QByteArray(utf16.encode(u"<p>x</p>"_s))
                                                 << u"x"_s;
    // 11 bytes covers the embedded NUL and the literal's terminating one, so both reach the parser
    // and both are dropped.
    QTest::newRow("nul byte") << QByteArray("<p>a\0b</p>", 11) << u"ab"_s;
    // Walked while parsed: more than a million bytes.
    QTest::newRow("large utf-8, cut in a tag name") << (u"<p>价格</p>"_s.repeated(100000) + u"<p>end</p><sp"_s).toUtf8()
                                                    << u"价格\n\n"_s.repeated(100000) + u"end"_s;
    // Two bytes per character in this encoding make each repeat 11 bytes, so 200,000 of them are
    // 2.2 MB.
    QTest::newRow("large gbk, cut in a tag name") << QByteArray(gbk.encode(u"<p>价格</p>"_s.repeated(200000) + u"<p>end</p><sp"_s))
                                                  << u"价格\n\n"_s.repeated(200000) + u"end"_s;
}

void TestHtmlText::pageBytes()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QByteArray got;
    // The streaming path from bytes must match decoding the whole page first and converting it.
    PageTextStream(bytes, [&got](std::string_view piece) { got.append(piece.data(), qsizetype(piece.size())); });
    QCOMPARE(QString::fromUtf8(got), text);
    QCOMPARE(HtmlToText(DecodePage(bytes)), text);
}

// GBK goes to the parser as UTF-8 without UTF-16 between: whatever the bytes (pairs, four-byte
// sequences, lone 0x80, invalid and cut-off sequences), the text is that of the page decoded.
void TestHtmlText::randomGbkBytes()
{
    // A fixed seed, so a failing round can be reproduced.
    QRandomGenerator random(20240613);
    const char *const pieces[] = {"<p>", "</p>", "<b>", "a", " ", "1", "&amp;", "\x80", "\xFF", "\x81", "\xFE",
                                  "\xC4\xE3", "\xBA\xC3", "\x81\x30\x81\x30", "\x84\x31\xA4\x39", "\x81\x30",
                                  "\xA1\x7F", "\xA1\x40", "\xFE\xFE", "\xA2\xE3", "<", ">", "\x95\x32\x82\x36"};
    const int count = int(sizeof(pieces) / sizeof(pieces[0]));
    for (int round = 0; round < 500; ++round) {
        QByteArray bytes = "\xB2\xE2"; // not UTF-8: read as GBK
        // The upper bound is exclusive, so each round adds 1 to 59 pieces.
        const int length = int(random.bounded(1, 60));
        for (int k = 0; k < length; ++k)
            bytes += pieces[random.bounded(count)];
        QByteArray got;
        PageTextStream(bytes, [&got](std::string_view piece) { got.append(piece.data(), qsizetype(piece.size())); });
        const QString want = HtmlToText(DecodePage(bytes));
        // On failure the input, the result and the expected text are printed as hex, since they
        // hold bytes that are not printable.
        if (QString::fromUtf8(got) != want)
            QFAIL(qPrintable(u"%1\n got: %2\nwant: %3"_s.arg(QString::fromLatin1(bytes.toHex(' ')), QString::fromLatin1(got.toHex(' ')), QString::fromLatin1(want.toUtf8().toHex(' ')))));
    }
}

// A large page, also one cut short in a tag name, is parsed from the caller's memory, not from a
// copy: a word changed in it after the parse began, but before the parser got there, shows.
void TestHtmlText::pageReadInPlace_data()
{
    QTest::addColumn<QString>("end");
    QTest::newRow("whole") << u"<p>last</p>"_s;
    QTest::newRow("cut in a tag name") << u"<p>last</p><sp"_s;
}

void TestHtmlText::pageReadInPlace()
{
    QFETCH(QString, end);
    // 200,000 paragraphs, enough for the page to be walked while it is parsed.
    const QString page = u"<p>word</p>"_s.repeated(200000) + end;
    const qsizetype last = page.lastIndexOf(u"last"_s);
    QVERIFY(last > 0);
    const auto run = [](auto &buffer, qsizetype at, auto parse) {
        bool changed = false;
        HtmlStreamOptions options;
        // On the first report that the parser has not yet reached "last", its first letter is
        // changed to L; a parser reading from a copy would still end with "last".
        options.inputConsumed = [&buffer, at, &changed](qsizetype units) {
            if (!changed && units < at) {
                buffer.data()[at] = u'L';
                changed = true;
            }
        };
        QByteArray text;
        parse(buffer, [&text](std::string_view piece) { text.append(piece.data(), qsizetype(piece.size())); }, options);
        return std::make_pair(changed, QString::fromUtf8(text));
    };
    // A copy of its own, so the change made during the parse does not touch page.
    QString utf16(page.constData(), page.size());
    const auto [changed16, text16] = run(utf16, last, [](const QString &html, const HtmlTextSink &sink, const HtmlStreamOptions &o) {
        HtmlToTextStream(html, sink, o);
    });
    QVERIFY(changed16);
    QVERIFY2(text16.endsWith(u"word\n\nLast"_s), qPrintable(text16.right(20)));
    QByteArray utf8 = page.toUtf8();
    // The offset is found in the UTF-8 bytes, where it differs from the UTF-16 index.
    const auto [changed8, text8] = run(utf8, utf8.lastIndexOf("last"), [](const QByteArray &html, const HtmlTextSink &sink,
                                                                           const HtmlStreamOptions &o) {
        HtmlToTextStreamUtf8(std::string_view(html.constData(), size_t(html.size())), sink, o);
    });
    QVERIFY(changed8);
    QVERIFY2(text8.endsWith(u"word\n\nLast"_s), qPrintable(text8.right(20)));
}

// Hostile input must finish (no timing is asserted) and give a sensible text.
void TestHtmlText::hostile_data()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<QString>("contains");
    // Each row checks only that the text contains a marker, because nesting limits may flatten the
    // structure.
    QTest::newRow("100,000 nested divs") << u"<div>"_s.repeated(100000) + u"deep"_s + u"</div>"_s.repeated(100000)
                                         << u"deep"_s;
    QTest::newRow("100,000 nested inline") << u"<span><b>"_s.repeated(50000) + u"deep"_s << u"deep"_s;
    QTest::newRow("a million unclosed tags") << u"<div>x"_s.repeated(1000000) << u"xxxx"_s;
    QTest::newRow("unclosed p and i") << u"<p><i>x"_s.repeated(200000) << u"x\n\nx"_s;
    QTest::newRow("a million unclosed formatting") << u"<b>"_s.repeated(1000000) + u"end"_s << u"end"_s;
    QTest::newRow("nested tables") << u"<table><tr><td>"_s.repeated(50000) + u"cell"_s << u"cell"_s;
    QTest::newRow("1 MB of NUL") << QString(1 << 20, QChar(0)) + u"after"_s << u"after"_s;
    QTest::newRow("huge attribute") << u"<div title=\""_s + QString(1 << 20, u'a') + u"\">text</div>"_s << u"text"_s;
    // A comment that is never closed swallows everything after it, so the text must be empty.
    QTest::newRow("open comment") << u"<!--"_s + QString(1 << 20, u'-') << u"<no text>"_s;
    // Each "&amp" without a semicolon still decodes to "&".
    QTest::newRow("many references") << u"&amp"_s.repeated(200000) << u"&&&"_s;
}

void TestHtmlText::hostile()
{
    QFETCH(QString, html);
    QFETCH(QString, contains);
    QElapsedTimer timer;
    timer.start();
    const QString text = HtmlToText(html);
    // The time is only logged, never compared.
    qInfo("%lld ms for %lld characters", qint64(timer.elapsed()), qint64(html.size()));
    if (contains == u"<no text>"_s)
        QCOMPARE(text, QString());
    else
        QVERIFY2(text.contains(contains), qPrintable(text.left(200)));
}

// A walk that nobody needs any more stops at the next slice, whatever thread sets the flag.
void TestHtmlText::cancelledWalkStops()
{
    const int paragraphs = 200000;
    const QString page = u"<p>word</p>"_s.repeated(paragraphs); // long enough to be walked while parsed
    // 200,000 words of 4 characters plus 199,999 blank-line separators of 2 is 1,199,998
    // characters.
    const qsizetype fullSize = paragraphs * 4 + (paragraphs - 1) * 2; // "word", blank lines between
    std::atomic<bool> cancelled = false;
    QByteArray text;
    HtmlStreamOptions options;
    options.cancelled = &cancelled;
    const auto sink = [&](std::string_view piece) {
        text.append(piece.data(), qsizetype(piece.size()));
        cancelled = true; // after the first text, as a Stop would
    };
    HtmlToTextStream(page, sink, options);
    QVERIFY(text.startsWith("word\n\nword"));
    // The walk stops at the next slice, so well under a quarter of the text arrives.
    QVERIFY2(text.size() < fullSize / 4, qPrintable(QString::number(text.size())));

    text.clear();
    // The flag is still set from the first walk.
    HtmlToTextStream(page, sink, options); // cancelled before it began
    QCOMPARE(text, QByteArray());

    cancelled = false;
    // A flag that stays false gives the full text.
    QCOMPARE(HtmlToText(page, &cancelled).size(), fullSize); // a flag never set changes nothing
}

// Random tag soup, walked whole and walked while parsed with tiny windows: both must finish
// (the sanitizer build checks that the freed parts of the tree are not touched again), and
// without tables, whose misplaced content a streamed walk may give in another order, both
// texts must be the same.
void TestHtmlText::randomMarkup()
{
    static const char *const pieces[] = {
        "<div>", "</div>", "<p>", "</p>", "<b>", "</b>", "<i>", "</i>", "<a href=x>", "</a>", "<span class=h>",
        "</span>", "<br>", "<ul><li>", "<li>", "</ul>", "<pre>", "</pre>", "<font color=red>", "</font>",
        "<em>", "</em>", "<strong>", "</strong>", "<script>x<y</script>", "<style>.h{display:none}</style>",
        "<!-- c -->", "<title>t</title>", "<textarea>ta</textarea>", "<select><option>o1<option>o2</select>",
        "<form>", "</form>", "<button>bt</button>", "<h1>", "</h1>", "<nobr>", "</nobr>", "<svg><text>s</text>",
        "</svg>", "<math><mi>m</mi></math>", "<template>tp</template>", "<noscript>ns</noscript>", "<hr>",
        "<div hidden>", "<details><summary>sm</summary>", "</details>", "&amp;", "&copy", "&#20013;", " ",
        "\n", "  ", "word", "价格", "文字", "x", "<table>", "<tr>", "<td>", "</td>", "</tr>", "</table>",
        "<caption>cp</caption>", "<tbody>", "<th>h",
    };
    const int count = int(sizeof(pieces) / sizeof(pieces[0]));
    QRandomGenerator random(20240520);
    int compared = 0;
    for (int round = 0; round < 400; ++round) {
        QString html;
        const int length = int(random.bounded(5, 120));
        // Odd rounds keep table pieces; even ones drop them.
        const bool withTables = round % 2;
        for (int k = 0; k < length; ++k) {
            const QString piece = QString::fromUtf8(pieces[random.bounded(count)]);
            // The prefix test also drops the title, textarea and template pieces in even rounds.
            if (withTables || !(piece.startsWith(u"<t"_s) || piece.startsWith(u"</t"_s) || piece.startsWith(u"<caption"_s)))
                html += piece;
        }
        const QString whole = HtmlToText(html);
        QString inPieces;
        // A random window of 1 to 39 and a slice of 2 to 29, for both encodings.
        CHECKED(streamed(inPieces, html, qsizetype(random.bounded(1, 40)), qsizetype(random.bounded(2, 30))));
        QString inUtf8Pieces;
        CHECKED(streamedUtf8(inUtf8Pieces, html, qsizetype(random.bounded(1, 40)), qsizetype(random.bounded(2, 30))));
        // Without waiting for elements the parser may still move: the text may differ, but the
        // walk must stay within the tree.
        QString unsettled;
        // With no wait for elements the parser may move, only finishing within the tree is
        // checked; the text is not compared.
        CHECKED(streamed(unsettled, html, 3, 5, 0));
        CHECKED(streamedUtf8(unsettled, html, 3, 5, 0));
        // Checked on the built page, since an odd round may contain no table piece at all.
        bool tables = false;
        for (const QString &tag : {u"<table"_s, u"<tr"_s, u"<td"_s, u"<th"_s, u"<tbody"_s, u"<caption"_s})
            tables = tables || html.contains(tag);
        if (!tables) {
            ++compared;
            if (whole != inPieces)
                QFAIL(qPrintable(u"differs for %1\nwhole:    \"%2\"\nstreamed: \"%3\""_s.arg(html, whole, inPieces)));
            if (whole != inUtf8Pieces)
                QFAIL(qPrintable(u"differs for %1\nwhole:    \"%2\"\nstreamed UTF-8: \"%3\""_s.arg(html, whole, inUtf8Pieces)));
        }
    }
    // Makes sure enough table-free rounds were really compared.
    QVERIFY(compared > 20);
}

// A text with unpaired surrogates (from a bad decoder) and replacement characters stays whole.
void TestHtmlText::invalidText()
{
    QString html = u"<p>a"_s;
    html.append(QChar(0xD800));
    html.append(u"b\ufffdc</p>"_s);
    const QString text = HtmlToText(html);
    QVERIFY(text.startsWith(u'a'));
    QVERIFY(text.endsWith(u"b\ufffdc"_s));
    // a, the surrogate as a single unit, b, U+FFFD and c: five units in all.
    QCOMPARE(text.size(), 5);
    // Bytes that are not valid UTF-8 become replacement characters while the page is decoded, and
    // pass through the conversion unchanged.
    QCOMPARE(HtmlToText(QString::fromUtf8("<p>\xff\xfe x \xc3</p>")), u"\ufffd\ufffd x \ufffd"_s);
}

void TestHtmlText::keywordAcrossTags()
{
    // "价" in bold and "格" after it join into "价格", while the same word inside the script and the
    // comment must not appear.
    const QString text = HtmlToText(u"<p>今日<b>价</b>格上调<script>var k='降价';</script><!--降价--></p>"_s);
    QVERIFY(text.contains(u"价格"_s));
    QVERIFY(!text.contains(u"降价"_s));
}

QTEST_GUILESS_MAIN(TestHtmlText)
#include "tst_html_text.moc"
