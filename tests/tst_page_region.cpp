// The region of a page: the text of the elements a selector list picks, as a browser shows it.
#include "engine/page_text/html_region.h"
#include "engine/page_text/html_stream.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// What one walk produced: the emitted text, and whether any element matched. found can be true
// while text is empty, as the hidden-match row shows.
struct RegionText
{
    QString text;
    bool found = false;
};

// Walked whole, or (streamed) while it is parsed in small windows.
RegionText regionText(const QString &html, const QString &selectors, bool streamed)
{
    // Parse returns null for a selector list it rejects.
    const std::shared_ptr<const PageRegion> region = PageRegion::Parse(selectors.toStdString());
    // The marker text matches no expected text in selectors_data, so an unparsable row fails
    // visibly instead of comparing empty text.
    if (!region)
        return {u"<unparsable>"_s, false};
    RegionText out;
    HtmlStreamOptions options;
    options.region = region.get();
    // The walk sets the flag through this pointer, into the result being built.
    options.regionFound = &out.found;
    if (streamed) {
        // Zero wholeUpToChars with 16-character windows and slices forces even this short page
        // down the streamed path that large pages take. Each row is then checked on both paths.
        options.wholeUpToChars = 0;
        options.windowChars = 16;
        options.sliceChars = 16;
    }
    // The callback may run many times, and each UTF-8 piece is appended in the order it arrives.
    HtmlToTextStream(html, [&out](std::string_view utf8) { out.text += QString::fromUtf8(utf8.data(), qsizetype(utf8.size())); },
                     options);
    return out;
}

// One page for all rows. It holds a price hidden by the hidden attribute, a paragraph hidden by
// the page's own style rule, a .box nested in a .box, paragraphs inside a card, and a two-row
// table.
const QString Shop = uR"(<nav>首页 到货 价格</nav>
<ul class="items">
  <li class="item"><span class="name">手机</span> <span class="price">¥1,299</span></li>
  <li class="item" id="second"><span class="name">平板</span> <span class="price" data-role="sale">¥2,499</span></li>
  <li class="item"><b>耳机</b> <span class="price" hidden>¥99</span></li>
</ul>
<div class="box">外<div class="box">内</div>尾</div>
<div class="card"><p>one</p><p>two</p></div>
<style>.gone { display: none }</style><p class="gone note">不显示</p><p class="note">显示</p>
<table><tr><td>a</td><td>1</td></tr><tr><td>b</td><td>2</td></tr></table>)"_s;

} // namespace

class TestPageRegion : public QObject
{
    Q_OBJECT
private slots:
    void selectors_data();
    void selectors();
    void unparsable_data();
    void unparsable();
    void wholePageOnlyForSiblings_data();
    void wholePageOnlyForSiblings();
};

void TestPageRegion::selectors_data()
{
    QTest::addColumn<QString>("selectors");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("found");

    // Matches are joined with a line break in document order.
    QTest::newRow("class, in document order, one line each") << u".price"_s << u"¥1,299\n¥2,499"_s << true;
    QTest::newRow("id") << u"#second .name"_s << u"平板"_s << true;
    QTest::newRow("attribute") << u"[data-role=sale]"_s << u"¥2,499"_s << true;
    QTest::newRow("attribute prefix") << u"span[data-role^=sa]"_s << u"¥2,499"_s << true;
    QTest::newRow("descendant") << u"ul .name"_s << u"手机\n平板"_s << true;
    QTest::newRow("child") << u"li > b"_s << u"耳机"_s << true;
    QTest::newRow("nth-child") << u"li:nth-child(2) .price"_s << u"¥2,499"_s << true;
    // :not(:nth-child(-n+2)) excludes the first two li, leaving the third, whose visible text is
    // only its name. Joined with the first li's name in document order, this gives two lines.
    QTest::newRow("first-child, and not") << u"li:first-child .name, li:not(:nth-child(-n+2))"_s << u"手机\n耳机"_s << true;
    QTest::newRow("last-child") << u"li:last-child"_s << u"耳机"_s << true;
    // Only the first two li have a .name directly before their .price. The third has a <b> there.
    QTest::newRow("sibling") << u".name + .price"_s << u"¥1,299\n¥2,499"_s << true;
    // The second cell of each row, one line per match.
    QTest::newRow("table cells") << u"td:nth-child(2)"_s << u"1\n2"_s << true;
    // The only match is the span with hidden, so found is true with no text.
    QTest::newRow("a hidden match adds nothing") << u"li:last-child .price"_s << u""_s << true;
    // The page's style rule hides .gone, so only the visible .note contributes.
    QTest::newRow("hidden by the page's rule") << u".note"_s << u"显示"_s << true;
    // The outer .box also contains the inner one, whose text appears once, not once per match.
    QTest::newRow("nested matches once") << u".box"_s << u"外\n内\n尾"_s << true;
    // Block children of a match keep the blank line between them.
    QTest::newRow("blocks inside keep their breaks") << u".card"_s << u"one\n\ntwo"_s << true;
    // .card p lie inside .card and add nothing twice. nav comes first because output follows
    // document order, not list order.
    QTest::newRow("a list, each element once") << u".card, .card p, nav"_s << u"首页 到货 价格\none\n\ntwo"_s << true;
    // No element matches, so found stays false and text is empty.
    QTest::newRow("none") << u".missing"_s << u""_s << false;
    // The whole body: blocks on separate lines, table cells joined by tabs, and table rows by line
    // breaks.
    QTest::newRow("the body is the page") << u"body"_s
        << u"首页 到货 价格\n手机 ¥1,299\n平板 ¥2,499\n耳机\n外\n内\n尾\n\none\n\ntwo\n\n显示\n\na\t1\nb\t2"_s << true;
}

void TestPageRegion::selectors()
{
    QFETCH(QString, selectors);
    QFETCH(QString, text);
    QFETCH(bool, found);
    // Each row runs whole and streamed, and the failure message names the path and the text it
    // gave.
    for (const bool streamed : {false, true}) {
        const RegionText region = regionText(Shop, selectors, streamed);
        QVERIFY2(region.text == text, qPrintable(u"%1: \"%2\""_s.arg(streamed ? u"streamed"_s : u"whole"_s, region.text)));
        QCOMPARE(region.found, found);
    }
}

void TestPageRegion::unparsable_data()
{
    QTest::addColumn<QString>("selectors");
    QTest::addColumn<QString>("bad");

    QTest::newRow("open bracket") << u"div[data"_s << u"div[data"_s;
    // An empty part of a list is reported as an empty string.
    QTest::newRow("empty part of a list") << u".a,,.b"_s << u""_s;
    QTest::newRow("trailing comma") << u".a,"_s << u""_s;
    // The bad part is reported exactly as it stands in the list, leading space included.
    QTest::newRow("second of a list") << u".a, p:unknown-thing"_s << u" p:unknown-thing"_s;
    QTest::newRow("pseudo-element") << u"p::first-line"_s << u"p::first-line"_s;
    QTest::newRow("combinator at the end") << u"ul >"_s << u"ul >"_s;
}

void TestPageRegion::unparsable()
{
    QFETCH(QString, selectors);
    QFETCH(QString, bad);
    // Starts non-empty so a reported empty part shows up as a real overwrite.
    std::string part = "untouched";
    QVERIFY(!PageRegion::Parse(selectors.toStdString(), &part));
    // Parse's second argument receives the part of the list it could not read.
    QCOMPARE(QString::fromStdString(part), bad);
}

void TestPageRegion::wholePageOnlyForSiblings_data()
{
    QTest::addColumn<QString>("selectors");
    QTest::addColumn<bool>("whole");
    // A large page is walked while it is parsed, its walked parts freed: a selector that looks
    // at siblings or children needs them all, and the page parsed whole.
    QTest::newRow("class") << u".price"_s << false;
    // :nth-child counted from the first sibling needs only siblings already parsed, so streaming
    // still works.
    QTest::newRow("place from the first") << u"li:nth-child(2n+1) > span"_s << false;
    // Inside :not, first-child still looks only at earlier siblings.
    QTest::newRow("inside :not") << u"p:not(:first-child)"_s << false;
    // last-child depends on siblings that come later, which the streamed walk may not have parsed
    // yet.
    QTest::newRow("last child") << u"li:last-child"_s << true;
    QTest::newRow("only child") << u"li:only-child"_s << true;
    QTest::newRow("of type") << u"p:nth-of-type(2)"_s << true;
    QTest::newRow("sibling") << u"h2 + p"_s << true;
    // :empty needs the element's children, even when nested inside :is.
    QTest::newRow("empty inside :is") << u":is(div:empty)"_s << true;
    QTest::newRow("has") << u"li:has(b)"_s << true;
    // One selector in the list that needs the whole page makes the whole list need it.
    QTest::newRow("one of a list") << u".price, h2 ~ p"_s << true;
}

void TestPageRegion::wholePageOnlyForSiblings()
{
    QFETCH(QString, selectors);
    QFETCH(bool, whole);
    const std::shared_ptr<const PageRegion> region = PageRegion::Parse(selectors.toStdString());
    QVERIFY(region);
    // needsWholePage decides whether a large page is parsed whole before the walk.
    QCOMPARE(region->needsWholePage(), whole);
}

QTEST_GUILESS_MAIN(TestPageRegion)
#include "tst_page_region.moc"
