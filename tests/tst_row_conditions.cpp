// A row's conditions: the first number of a text, comparisons, letter case, and the rule of
// when a read is a hit ("每次发现", "新出现时", "消失时") over a row's successive reads.
#include "engine/row_conditions.h"

#include <QTest>

using namespace Qt::StringLiterals;

// Registers NumberCondition with Qt's meta-type system so values of it can be held in a QVariant.
Q_DECLARE_METATYPE(NumberCondition)

class TestRowConditions : public QObject
{
    Q_OBJECT
private slots:
    void firstNumber_data();
    void firstNumber();
    void numberInPieces();
    void comparison_data();
    void comparison();
    void badComparison_data();
    void badComparison();
    void foldCase_data();
    void foldCase();
    void storedForm();
    void sequence_data();
    void sequence();
};

// Each row gives a text, whether a number is found, its value, and the exact span it was read
// from. Traced cases: in "1,29 件" the comma is not followed by three digits, so the scan stops at
// 1. In "model X-15" the hyphen follows a letter, so it is no sign and the span is "15". A
// currency sign directly before the digits, or after a sign, joins the span ("¥12.50", "-¥20"),
// but "￥ 88" gives only "88". 万 multiplies by 10,000 (1.2万 → 12000) and 亿 by 100,000,000.
void TestRowConditions::firstNumber_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("found");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("written");

    QTest::newRow("plain") << u"价格 1299 元"_s << true << 1299.0 << u"1299"_s;
    QTest::newRow("thousands separators") << u"现价：1,299,000元"_s << true << 1299000.0 << u"1,299,000"_s;
    QTest::newRow("a comma that is no separator") << u"1,29 件"_s << true << 1.0 << u"1"_s;
    QTest::newRow("decimal point") << u"¥12.50"_s << true << 12.5 << u"¥12.50"_s;
    QTest::newRow("separators and decimals") << u"$1,234.5"_s << true << 1234.5 << u"$1,234.5"_s;
    QTest::newRow("full-width digits") << u"库存：１２３件"_s << true << 123.0 << u"１２３"_s;
    QTest::newRow("full-width point") << u"３．５折"_s << true << 3.5 << u"３．５"_s;
    QTest::newRow("negative") << u"涨跌 -3.2%"_s << true << -3.2 << u"-3.2"_s;
    QTest::newRow("minus sign") << u"温度 −5℃"_s << true << -5.0 << u"−5"_s;
    QTest::newRow("sign before currency") << u"退款 -¥20"_s << true << -20.0 << u"-¥20"_s;
    QTest::newRow("hyphen in a word is no sign") << u"model X-15"_s << true << 15.0 << u"15"_s;
    QTest::newRow("wan") << u"销量 1.2万 件"_s << true << 12000.0 << u"1.2万"_s;
    QTest::newRow("yi") << u"市值3亿"_s << true << 300000000.0 << u"3亿"_s;
    QTest::newRow("currency sign") << u"￥ 88"_s << true << 88.0 << u"88"_s;
    QTest::newRow("two numbers: the first") << u"原价 1,599 现价 1,299"_s << true << 1599.0 << u"1,599"_s;
    QTest::newRow("none") << u"暂无报价"_s << false << 0.0 << QString();
    QTest::newRow("empty") << QString() << false << 0.0 << QString();
}

// The found flag is compared first; value and span are checked only when a number exists, so the
// 0.0 and empty placeholders in the rows without a number are never compared.
void TestRowConditions::firstNumber()
{
    QFETCH(QString, text);
    QFETCH(bool, found);
    QFETCH(double, value);
    QFETCH(QString, written);
    const std::optional<FoundNumber> number = FirstNumber(text);
    QCOMPARE(bool(number), found);
    if (number) {
        QCOMPARE(number->value, value);
        QCOMPARE(number->text, written);
    }
}

// The UTF-8 bytes of one text are fed to NumberScan in pieces of every size from one byte up to
// the whole text, and each time the result must match. Expected value: -1234.56 × 10,000 =
// -12,345,600. The later "7" is ignored because the first number wins, so the scan has to keep its
// state across feed calls, for example when "1,2" and "34.56" arrive apart.
void TestRowConditions::numberInPieces()
{
    // However the text is cut, the scan finds what FirstNumber finds in the whole.
    const QString text = u"店铺公告：满减活动进行中 …… 到手价 -¥1,234.56万 起，另有 7 件赠品"_s;
    const QByteArray utf8 = text.toUtf8();
    for (qsizetype size = 1; size <= utf8.size(); ++size) {
        NumberScan scan;
        qsizetype at = 0;
        while (at < utf8.size()) {
            // Pieces end on whole characters, as the page's text arrives.
            qsizetype end = std::min(at + size, utf8.size());
            // Continuation bytes have the form 10xxxxxx (masked with 0xC0 they equal 0x80). Moving
            // the end past them means a multi-byte character is never split, so a piece can be
            // longer than size. With size 1, each piece is exactly one whole character.
            while (end < utf8.size() && (quint8(utf8.at(end)) & 0xC0) == 0x80)
                ++end;
            // The string_view points into utf8 without copying the bytes, and utf8 outlives the
            // whole loop.
            scan.feed(std::string_view(utf8.constData() + at, size_t(end - at)));
            at = end;
        }
        const std::optional<FoundNumber> number = scan.result();
        // The failure message names the piece size that went wrong.
        QVERIFY2(number, qPrintable(QString::number(size)));
        QCOMPARE(number->value, -12345600.0);
        QCOMPARE(number->text, u"-¥1,234.56万"_s);
    }
}

// Each operator is tried just below, exactly at, and just above 1300, and the table row holds the
// three expected results. The ASCII forms and the symbols ≤, ≥ and ≠ must behave alike. The last
// four rows show that the value may carry a blank after the operator, thousands separators, 万 or a
// minus sign. In "=0.1" the parsed value must equal the double 0.1 exactly.
void TestRowConditions::comparison_data()
{
    QTest::addColumn<QString>("expression");
    QTest::addColumn<double>("number");
    QTest::addColumn<bool>("holds");

    const struct
    {
        const char16_t *expression;
        bool below, at, above;
    } table[] = {
        {u"<1300", true, false, false},  {u"<=1300", true, true, false}, {u"≤1300", true, true, false},
        {u">1300", false, false, true},  {u">=1300", false, true, true}, {u"≥1300", false, true, true},
        {u"=1300", false, true, false},  {u"!=1300", true, false, true}, {u"≠1300", true, false, true},
    };
    for (const auto &row : table) {
        const QString e = QString::fromUtf16(row.expression);
        // Row names come out like "<=1300 at"; qPrintable yields bytes that live only for this
        // statement, which is enough for addRow.
        QTest::addRow("%s below", qPrintable(e)) << e << 1299.99 << row.below;
        QTest::addRow("%s at", qPrintable(e)) << e << 1300.0 << row.at;
        QTest::addRow("%s above", qPrintable(e)) << e << 1300.01 << row.above;
    }
    QTest::newRow("value with separators") << u"< 1,300"_s << 1299.0 << true;
    QTest::newRow("value in 万") << u">=1.2万"_s << 12000.0 << true;
    QTest::newRow("negative value") << u">-5"_s << -4.0 << true;
    QTest::newRow("decimal at its value") << u"=0.1"_s << 0.1 << true;
}

void TestRowConditions::comparison()
{
    QFETCH(QString, expression);
    QFETCH(double, number);
    QFETCH(bool, holds);
    // Every expression in the data must parse. The round trip compares the whole optional, so
    // NumberConditionText may write a symbol differently, as long as the text parses back to an
    // equal condition.
    const std::optional<NumberCondition> condition = ParseNumberCondition(expression);
    QVERIFY(condition);
    QCOMPARE(NumberHolds(*condition, number), holds);
    // Its written form reads back as itself.
    QCOMPARE(ParseNumberCondition(NumberConditionText(*condition)), condition);
}

void TestRowConditions::badComparison_data()
{
    // Each expression must be refused as a whole. "=>" is unknown even though ">=" is accepted,
    // and any text after the value, including a second value, is a refusal.
    QTest::addColumn<QString>("expression");
    QTest::newRow("no operator") << u"1300"_s;
    QTest::newRow("no value") << u"<"_s;
    QTest::newRow("words after") << u"<1300 元"_s;
    QTest::newRow("two values") << u"<1300 1400"_s;
    QTest::newRow("unknown operator") << u"=>1300"_s;
    QTest::newRow("empty") << QString();
}

void TestRowConditions::badComparison()
{
    QFETCH(QString, expression);
    QVERIFY(!ParseNumberCondition(expression));
}

void TestRowConditions::foldCase_data()
{
    // FoldLatinCase lowers ASCII, full-width Latin and accented Latin letters, but leaves Greek
    // and Cyrillic capitals and Chinese text exactly as they are.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("folded");
    QTest::newRow("ASCII") << u"iPhone SE"_s << u"iphone se"_s;
    QTest::newRow("full-width") << u"ＳＯＬＤ ｏｕｔ"_s << u"ｓｏｌｄ ｏｕｔ"_s;
    QTest::newRow("Latin with accents") << u"ÉCLAIR"_s << u"éclair"_s;
    QTest::newRow("other scripts stay") << u"ΑΒΓ 到货 ДА"_s << u"ΑΒΓ 到货 ДА"_s;
}

void TestRowConditions::foldCase()
{
    QFETCH(QString, text);
    QFETCH(QString, folded);
    QCOMPARE(FoldLatinCase(text), folded);
}

void TestRowConditions::storedForm()
{
    // Default conditions write as an empty text.
    RowConditions c;
    QCOMPARE(ConditionsText(c), QString());
    // The region holds quotes, &, =, a comma and spaces, yet the written form must contain no
    // space at all and still read back to equal conditions.
    c.region = u"div[title=\"a&b=c\"] > .price, #x"_s;
    c.number = {NumberOp::LessOrEqual, 1299.5};
    c.when = AlertTiming::Disappears;
    c.ignoreCase = true;
    const QString text = ConditionsText(c);
    QVERIFY(!text.contains(u' '));
    QCOMPARE(ConditionsFromText(text), c);

    // The found list includes a text with a comma and a space, and an empty text; both must
    // survive the round trip, as must an empty list. Unreadable text gives a memory whose known
    // flag is false.
    RowMemory m{true, {u"到货"_s, u"a,b c"_s, u""_s}, true};
    QCOMPARE(RowMemoryFromText(RowMemoryText(m)), m);
    RowMemory none{true, {}, false};
    QCOMPARE(RowMemoryFromText(RowMemoryText(none)), none);
    QVERIFY(!RowMemoryFromText(u"garbage"_s).known);

    // A change of address, keywords or conditions is another row.
    const QString key = RowMemoryKey(u"http://a/"_s, u"x+y"_s, c);
    // The key is the same for the same inputs and changes when the address, the keyword text, or
    // any condition changes, even ignoreCase alone, so one row's memory is never applied to
    // another.
    QCOMPARE(RowMemoryKey(u"http://a/"_s, u"x+y"_s, c), key);
    QVERIFY(RowMemoryKey(u"http://b/"_s, u"x+y"_s, c) != key);
    QVERIFY(RowMemoryKey(u"http://a/"_s, u"x"_s, c) != key);
    RowConditions other = c;
    other.ignoreCase = false;
    QVERIFY(RowMemoryKey(u"http://a/"_s, u"x+y"_s, other) != key);
}

void TestRowConditions::sequence_data()
{
    // Reads of one row: "kw" lists the keywords found ("-" none, "!" a failed read, which the
    // caller does not judge); "n" the number. Each read's expected hit: "" none, else the
    // keywords reported ("+" when the hit is of keywords gone).
    QTest::addColumn<int>("when");
    // The when column is cast to AlertTiming in sequence(); 0, 1 and 2 are the timings the row
    // names describe.
    QTest::addColumn<QString>("number");    // the condition, "" none
    QTest::addColumn<QStringList>("reads"); // "a b" found keywords, "!" failed, "#123" a number
    QTest::addColumn<QStringList>("hits");

    const QStringList reads{u"a"_s, u"a"_s, u"a b"_s, u"!"_s, u"a b"_s, u"b"_s, u"-"_s, u"a"_s};
    // Every find: each read reports the keywords it holds, and "-" gives no hit. The "!" entries
    // in every hits list are never compared, because sequence() skips failed reads.
    QTest::newRow("every find") << 0 << QString() << reads
                                << QStringList{u"a"_s, u"a"_s, u"a b"_s, u"!"_s, u"a b"_s, u"b"_s, u""_s, u"a"_s};
    // Traced: the first "a" is new, so it is a hit; the second is already known, so it is not. In
    // "a b" only "b" is new. After the failed read nothing is new, until "a" comes back after "-"
    // made it go.
    QTest::newRow("new: once, again after going") << 1 << QString() << reads
                                << QStringList{u"a"_s, u""_s, u"b"_s, u"!"_s, u""_s, u""_s, u""_s, u"a"_s};
    // "b" after "a b" means "a" has gone, giving "+a"; then "-" means "b" has gone, giving "+b". A
    // keyword that appears is never a hit under this timing.
    QTest::newRow("gone: what disappeared") << 2 << QString() << reads
                                << QStringList{u""_s, u""_s, u""_s, u"!"_s, u""_s, u"+a"_s, u"+b"_s, u""_s};
    // Against "<1300": 1399 fails; 1299, 1250 and 1280 hold; 1300 fails; 1200 holds.
    const QStringList prices{u"#1399"_s, u"#1299"_s, u"#1250"_s, u"!"_s, u"#1280"_s, u"#1300"_s, u"#1200"_s};
    QTest::newRow("number, every read") << 0 << u"<1300"_s << prices
                                << QStringList{u""_s, u"n"_s, u"n"_s, u"!"_s, u"n"_s, u""_s, u"n"_s};
    // Hits come only where the result changes from false to true: 1299 after 1399, and 1200 after
    // 1300. The failed read between 1250 and 1280 does not break the run.
    QTest::newRow("number turns true") << 1 << u"<1300"_s << prices
                                << QStringList{u""_s, u"n"_s, u""_s, u"!"_s, u""_s, u""_s, u"n"_s};
    // The only true-to-false change is 1280 → 1300, reported as a gone hit.
    QTest::newRow("number turns false") << 2 << u"<1300"_s << prices
                                << QStringList{u""_s, u""_s, u""_s, u"!"_s, u""_s, u"+n"_s, u""_s};
}

void TestRowConditions::sequence()
{
    QFETCH(int, when);
    QFETCH(QString, number);
    QFETCH(QStringList, reads);
    QFETCH(QStringList, hits);
    // Default conditions apart from the timing and an optional number condition, starting from a
    // default memory. Each verdict's memory replaces the previous one, so the reads are judged as
    // one row's history.
    RowConditions c;
    c.when = AlertTiming(when);
    if (!number.isEmpty())
        c.number = *ParseNumberCondition(number);
    // Keywords "a" and "b" are watched only when there is no number condition; with one, the
    // keyword list is empty and only the number decides.
    const QStringList keywords = number.isEmpty() ? QStringList{u"a"_s, u"b"_s} : QStringList();
    RowMemory memory;
    for (qsizetype i = 0; i < reads.size(); ++i) {
        const QString &read = reads.at(i);
        if (read == u"!"_s)
            continue; // a failed read is not judged: the memory stays
        QList<bool> found;
        std::optional<FoundNumber> n;
        if (read.startsWith(u'#'))
            n = FoundNumber{read.mid(1).toDouble(), read.mid(1)};
        for (const QString &k : keywords)
            found.append(read.split(u' ').contains(k));
        const RowVerdict v = JudgeRead(c, keywords, found, n, memory);
        memory = v.memory;
        QString got;
        if (v.hit) {
            // The reported text is "+" for a gone hit, then either the trimmed found keywords or
            // "n" for a number hit.
            got = (v.gone ? u"+"_s : QString()) + (number.isEmpty() ? v.found.trimmed() : u"n"_s);
        }
        QVERIFY2(got == hits.at(i), qPrintable(u"read %1: \"%2\""_s.arg(i).arg(got)));
    }
}

QTEST_GUILESS_MAIN(TestRowConditions)
#include "tst_row_conditions.moc"
