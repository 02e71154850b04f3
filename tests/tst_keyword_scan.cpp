#include "engine/keyword_scan.h"

#include <QTest>

using namespace Qt::StringLiterals;

class TestKeywordScan : public QObject
{
    Q_OBJECT
private slots:
    void scan_data();
    void scan();
};

void TestKeywordScan::scan_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("keywords");
    QTest::addColumn<QString>("expected");

    QTest::newRow("found in list order") << u"今日价格上调"_s << QStringList{u"上调"_s, u"下调"_s, u"价格"_s}
                                         << u"上调 价格 "_s;
    QTest::newRow("none") << u"今日平稳"_s << QStringList{u"价格"_s} << QString();
    QTest::newRow("no keywords") << u"text"_s << QStringList{} << QString();
    QTest::newRow("empty keyword: any text holds it") << u"x"_s << QStringList{QString()} << u" "_s;
    QTest::newRow("listed twice, reported twice") << u"abc"_s << QStringList{u"b"_s, u"b"_s} << u"b b "_s;
    QTest::newRow("a and ab each by itself") << u"xaby"_s << QStringList{u"a"_s, u"ab"_s} << u"a ab "_s;
    QTest::newRow("case counts") << u"Price"_s << QStringList{u"price"_s, u"Price"_s} << u"Price "_s;
    QTest::newRow("at the very end") << u"the end is 上调"_s << QStringList{u"上调"_s} << u"上调 "_s;
    QTest::newRow("longer than the text") << u"ab"_s << QStringList{u"abc"_s} << QString();
    QTest::newRow("supplementary character") << u"a😀b"_s << QStringList{u"😀b"_s} << u"😀b "_s;
}

// The same answer whether the text comes whole, cut in two at any byte, or byte by byte.
void TestKeywordScan::scan()
{
    QFETCH(QString, text);
    QFETCH(QStringList, keywords);
    QFETCH(QString, expected);
    const QByteArray utf8 = text.toUtf8();
    const std::string_view all(utf8.constData(), size_t(utf8.size()));

    KeywordScan whole(keywords);
    whole.feed(all);
    QCOMPARE(whole.result(), expected);
    QCOMPARE(whole.sawText(), !text.isEmpty());

    for (size_t cut = 0; cut <= all.size(); ++cut) {
        KeywordScan two(keywords);
        two.feed(all.substr(0, cut));
        two.feed(all.substr(cut));
        QVERIFY2(two.result() == expected, qPrintable(u"cut at byte %1: '%2'"_s.arg(cut).arg(two.result())));
    }
    KeywordScan bytes(keywords);
    for (size_t i = 0; i < all.size(); ++i)
        bytes.feed(all.substr(i, 1));
    QCOMPARE(bytes.result(), expected);
}

QTEST_GUILESS_MAIN(TestKeywordScan)
#include "tst_keyword_scan.moc"
