/*
 * Checks KeywordScan, which is fed UTF-8 bytes in pieces, against fixed answers of two kinds: the
 * keywords it found, each followed by a space, and for each found keyword a line of the words
 * around it. Every case runs three ways: the text fed whole, split in two at every byte offset,
 * and fed one byte at a time. A keyword or a multi-byte character that straddles a feed boundary
 * must therefore still be recognised. The contexts cases also compare the streamed result with
 * FindKeywordContexts on the whole QString, so the two paths must agree.
 */
#include "engine/keyword_scan.h"

#include <QTest>

using namespace Qt::StringLiterals;

// Data-driven Qt test: each *_data slot adds rows that QFETCH reads in the slot of the same name.
class TestKeywordScan : public QObject
{
    Q_OBJECT
private slots:
    void scan_data();
    void scan();
    void contexts_data();
    void contexts();
};

void TestKeywordScan::scan_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("keywords");
    // Each found keyword followed by one space, in keyword-list order; empty when nothing is
    // found.
    QTest::addColumn<QString>("expected");

    // Order follows the keyword list, not the text: 价格 comes before 上调 in the text but after it in
    // the list, so the result is "上调 价格 ".
    QTest::newRow("found in list order") << u"今日价格上调"_s << QStringList{u"上调"_s, u"下调"_s, u"价格"_s}
                                         << u"上调 价格 "_s;
    // A missing keyword contributes nothing, not even its space.
    QTest::newRow("none") << u"今日平稳"_s << QStringList{u"价格"_s} << QString();
    QTest::newRow("no keywords") << u"text"_s << QStringList{} << QString();
    // An empty keyword matches any text and is reported as an empty word plus its space, giving a
    // single space.
    QTest::newRow("empty keyword: any text holds it") << u"x"_s << QStringList{QString()} << u" "_s;
    // Duplicates in the list are not merged: each listed copy is reported.
    QTest::newRow("listed twice, reported twice") << u"abc"_s << QStringList{u"b"_s, u"b"_s} << u"b b "_s;
    // Overlapping keywords are matched independently, so a keyword that is a prefix of another
    // hides neither.
    QTest::newRow("a and ab each by itself") << u"xaby"_s << QStringList{u"a"_s, u"ab"_s} << u"a ab "_s;
    // Matching is case-sensitive: only the exact spelling is reported.
    QTest::newRow("case counts") << u"Price"_s << QStringList{u"price"_s, u"Price"_s} << u"Price "_s;
    // A hit in the very last bytes must be reported without waiting for a following byte.
    QTest::newRow("at the very end") << u"the end is 上调"_s << QStringList{u"上调"_s} << u"上调 "_s;
    QTest::newRow("longer than the text") << u"ab"_s << QStringList{u"abc"_s} << QString();
    // The emoji is four UTF-8 bytes and a surrogate pair in QString, so the byte cuts fall inside
    // it three times.
    QTest::newRow("supplementary character") << u"a😀b"_s << QStringList{u"😀b"_s} << u"😀b "_s;
}

// The same answer whether the text comes whole, cut in two at any byte, or byte by byte.
void TestKeywordScan::scan()
{
    QFETCH(QString, text);
    QFETCH(QStringList, keywords);
    QFETCH(QString, expected);
    // The scanner takes bytes, so the test feeds the UTF-8 form; the string_view borrows utf8's
    // buffer, which must outlive it.
    const QByteArray utf8 = text.toUtf8();
    const std::string_view all(utf8.constData(), size_t(utf8.size()));

    KeywordScan whole(keywords);
    whole.feed(all);
    QCOMPARE(whole.result(), expected);
    // sawText is true once non-empty input has been fed, so an empty text leaves it false.
    QCOMPARE(whole.sawText(), !text.isEmpty());

    // cut runs from 0 to size inclusive, so an empty first piece and an empty second piece are
    // both tried.
    for (size_t cut = 0; cut <= all.size(); ++cut) {
        KeywordScan two(keywords);
        two.feed(all.substr(0, cut));
        two.feed(all.substr(cut));
        QVERIFY2(two.result() == expected, qPrintable(u"cut at byte %1: '%2'"_s.arg(cut).arg(two.result())));
    }
    KeywordScan bytes(keywords);
    // Single bytes split every multi-byte character across feeds.
    for (size_t i = 0; i < all.size(); ++i)
        bytes.feed(all.substr(i, 1));
    QCOMPARE(bytes.result(), expected);
}

void TestKeywordScan::contexts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("keywords");
    QTest::addColumn<QStringList>("expected"); // "keyword=words" for each found keyword

    // Forty repeated CJK characters, the width of context kept on each side of a hit.
    const QString forty = QString(40, u'甲');
    const QString fortyB = QString(40, u'乙');
    // The context is the line holding the hit, bounded by the breaks around it.
    QTest::newRow("CJK line whole") << u"标题\n今日价格上调，请注意\n页脚"_s << QStringList{u"价格"_s}
                                    << QStringList{u"价格=今日价格上调，请注意"_s};
    // With 42 characters on each side, forty are kept and an ellipsis marks each cut end.
    QTest::newRow("CJK cut at forty on each side")
        << u"丙丙"_s + forty + u"价格"_s + fortyB + u"丁丁"_s << QStringList{u"价格"_s}
        << QStringList{u"价格=…"_s + forty + u"价格"_s + fortyB + u"…"_s};
    // Exactly forty on a side fits, so no ellipsis appears.
    QTest::newRow("exactly forty on each side is not cut")
        << forty + u"价格"_s + fortyB << QStringList{u"价格"_s} << QStringList{u"价格="_s + forty + u"价格"_s + fortyB};
    // Runs of spaces, tabs, no-break spaces and ideographic spaces become one space, and trailing
    // blanks and the break are dropped.
    QTest::newRow("mixed text, blanks collapsed")
        << u"Price 价格  up\t 10%\u00a0\u3000now \n"_s << QStringList{u"up"_s}
        << QStringList{u"up=Price 价格 up 10% now"_s};
    QTest::newRow("at the start of the page") << u"价格上调\n第二行"_s << QStringList{u"价格"_s}
                                              << QStringList{u"价格=价格上调"_s};
    QTest::newRow("at the end of the page") << u"第一行\n最后是价格"_s << QStringList{u"价格"_s}
                                            << QStringList{u"价格=最后是价格"_s};
    // Only a keyword's first occurrence gives its context; entries follow the keyword list, and a
    // keyword not found gives no entry.
    QTest::newRow("first occurrence, two keywords in list order")
        << u"a 新品 b\nc 价格 d\ne 价格 f"_s << QStringList{u"价格"_s, u"缺货"_s, u"新品"_s}
        << QStringList{u"价格=c 价格 d"_s, u"新品=a 新品 b"_s};
    // The forty on each side count the blank as well: 39 letters plus the space next to the
    // keyword.
    QTest::newRow("long Latin line, cut at forty letters")
        << QString(1000, u'x') + u" hit "_s + QString(1000, u'y') << QStringList{u"hit"_s}
        << QStringList{u"hit=…"_s + QString(39, u'x') + u" hit "_s + QString(39, u'y') + u"…"_s};
    // The limit counts whole graphemes: thumb and skin-tone modifier make one, which with 39
    // letters is forty, so the leading x is cut instead of the modifier.
    QTest::newRow("an emoji with its skin tone stays whole")
        << u"x👍🏽"_s + QString(39, u'a') + u"价格"_s << QStringList{u"价格"_s}
        << QStringList{u"价格=…👍🏽"_s + QString(39, u'a') + u"价格"_s};
    // e with a combining acute is one grapheme: 39 b plus it make forty, so only z is cut.
    QTest::newRow("a letter with its accent stays whole")
        << u"价格"_s + QString(39, u'b') + u"e\u0301z"_s << QStringList{u"价格"_s}
        << QStringList{u"价格=价格"_s + QString(39, u'b') + u"e\u0301…"_s};
    // An empty keyword hits at the very start, so its context is the first line, trimmed and
    // collapsed, with nothing before the =.
    QTest::newRow("empty keyword: the first line") << u"  首行  内容 \n次行"_s << QStringList{QString()}
                                                   << QStringList{u"=首行 内容"_s};
    QTest::newRow("not found, no words") << u"今日平稳"_s << QStringList{u"价格"_s} << QStringList{};
}

// The same words whether the text comes whole, cut in two at any byte, or byte by byte.
void TestKeywordScan::contexts()
{
    QFETCH(QString, text);
    QFETCH(QStringList, keywords);
    QFETCH(QStringList, expected);
    // Flattens each KeywordContext to keyword=words so whole results compare with one QCOMPARE.
    const auto asLines = [](const HitContexts &contexts) {
        QStringList lines;
        for (const KeywordContext &context : contexts)
            lines.append(context.keyword + u'=' + context.words);
        return lines;
    };
    // The whole-string function is checked first; the streamed scans below must give the same
    // lines.
    QCOMPARE(asLines(FindKeywordContexts(text, keywords)), expected);

    const QByteArray utf8 = text.toUtf8();
    const std::string_view all(utf8.constData(), size_t(utf8.size()));
    for (size_t cut = 0; cut <= all.size(); ++cut) {
        KeywordScan two(keywords);
        two.feed(all.substr(0, cut));
        two.feed(all.substr(cut));
        const QStringList got = asLines(two.contexts());
        QVERIFY2(got == expected, qPrintable(u"cut at byte %1: %2"_s.arg(cut).arg(got.join(u" | "_s))));
    }
    KeywordScan bytes(keywords);
    for (size_t i = 0; i < all.size(); ++i)
        bytes.feed(all.substr(i, 1));
    QCOMPARE(asLines(bytes.contexts()), expected);
}

// The scanner needs no GUI, so a core application is enough.
QTEST_GUILESS_MAIN(TestKeywordScan)
#include "tst_keyword_scan.moc"
