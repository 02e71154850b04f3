/*
 * Checks the page decoding functions. DecodePage turns a fetched body and its Content-Type into
 * text, and DetectPageEncoding names the encoding it chose; DecodeBody reads a body as UTF-8
 * alone, and DecodeGbk reads GBK as browsers do and flags invalid bytes. Large bodies show that
 * decoding in pieces, and DecodePageReleasing, which frees the body's memory as it goes, give the
 * same text as one whole decode. ConsumedTextReleaser is checked down to memory pages: the pages
 * it drops read back as zeros, and a shared text is refused.
 */
#include "engine/page_decode.h"
#include "engine/release_memory.h"

#include <QStringEncoder>
#include <QTest>

#include <unistd.h>

#include <cstdint>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// GB18030 is a superset of GBK; the tests expect that name for gbk, gb2312 and gb18030 labels
// alike.
QByteArray gbk(const QString &text)
{
    QStringEncoder encoder("GB18030");
    return encoder.encode(text);
}

} // namespace

class TestPageDecode : public QObject
{
    Q_OBJECT
private slots:
    void decode_data();
    void decode();
    void bodyIsUtf8();
    void gbkAsBrowsersReadIt_data();
    void gbkAsBrowsersReadIt();
    void largePages_data();
    void largePages();
    void largeGbkPageWithEuros();
    void droppedPagesReadAsZeros();
};

void TestPageDecode::decode_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QByteArray>("encoding");

    const QString chinese = u"价格下调"_s;
    // With no BOM, header or meta tag, the bytes alone decide between GB18030 and UTF-8.
    QTest::newRow("undeclared GBK") << gbk(u"<p>"_s + chinese) << QByteArray() << u"<p>"_s + chinese << QByteArray("GB18030");
    QTest::newRow("undeclared UTF-8") << (u"<p>"_s + chinese).toUtf8() << QByteArray() << u"<p>"_s + chinese << QByteArray("UTF-8");
    QTest::newRow("meta UTF-8 in capitals")
        << (u"<meta charset=\"UTF-8\"><p>"_s + chinese).toUtf8() << QByteArray()
        << u"<meta charset=\"UTF-8\"><p>"_s + chinese << QByteArray("UTF-8");
    QTest::newRow("meta http-equiv gb2312")
        << gbk(u"<meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\">"_s + chinese) << QByteArray()
        << u"<meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\">"_s + chinese << QByteArray("GB18030");
    // These rows fix the precedence: a BOM beats the header charset, the header beats a meta tag,
    // a meta tag beats the bytes, and an unknown label is ignored.
    QTest::newRow("header beats meta")
        << gbk(u"<meta charset=utf-8>"_s + chinese) << QByteArray("text/html; charset=GBK")
        << u"<meta charset=utf-8>"_s + chinese << QByteArray("GB18030");
    QTest::newRow("quoted header charset")
        << (chinese).toUtf8() << QByteArray("text/html;charset=\"utf-8\"") << chinese << QByteArray("UTF-8");
    QTest::newRow("BOM beats header")
        << QByteArray("\xEF\xBB\xBF") + chinese.toUtf8() << QByteArray("text/html; charset=gbk") << chinese << QByteArray("UTF-8");
    QTest::newRow("unknown label falls through")
        << chinese.toUtf8() << QByteArray("text/html; charset=bogus-x") << chinese << QByteArray("UTF-8");
    // As in the HTML standard, a meta tag naming UTF-16 is read as UTF-8.
    QTest::newRow("meta utf-16 means UTF-8")
        << (u"<meta charset=utf-16>"_s + chinese).toUtf8() << QByteArray() << u"<meta charset=utf-16>"_s + chinese << QByteArray("UTF-8");
    // Latin-1 labels map to windows-1252, where 0xE9 is é and 0x80 is the euro sign.
    QTest::newRow("latin1 label is windows-1252")
        << QByteArray("caf\xe9 \x80") << QByteArray("text/html; charset=iso-8859-1") << u"café €"_s << QByteArray("windows-1252");
    QTest::newRow("characters beyond GBK survive")
        << gbk(u"𠀀😀"_s) << QByteArray("text/html; charset=gb18030") << u"𠀀😀"_s << QByteArray("GB18030");
    // One invalid byte becomes one U+FFFD, and the bytes around it are kept.
    QTest::newRow("invalid UTF-8 in a UTF-8 page")
        << QByteArray("a\xff" "b") << QByteArray("text/html; charset=utf-8") << u"a\uFFFDb"_s << QByteArray("UTF-8");
    // An empty body gives an empty string and counts as UTF-8.
    QTest::newRow("empty") << QByteArray() << QByteArray() << QString() << QByteArray("UTF-8");
}

void TestPageDecode::decode()
{
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, contentType);
    QFETCH(QString, expected);
    QFETCH(QByteArray, encoding);
    QCOMPARE(DecodePage(body, contentType), expected);
    QCOMPARE(DetectPageEncoding(body, contentType), encoding);
}

void TestPageDecode::bodyIsUtf8()
{
    // DecodeBody drops a UTF-8 BOM and reads everything else as UTF-8. The GBK bytes C4 E3 give
    // two U+FFFD: C4 needs a continuation byte, and E3 starts a three-byte sequence that ends
    // right there.
    QCOMPARE(DecodeBody(QByteArray("\xEF\xBB\xBF") + u"价"_s.toUtf8()), u"价"_s);
    QCOMPARE(DecodeBody(QByteArray("\xc4\xe3")), u"\uFFFD\uFFFD"_s);
}

void TestPageDecode::gbkAsBrowsersReadIt_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("invalid");
    QTest::newRow("plain") << QByteArray("a\xC4\xE3" "b") << u"a你b"_s << false;
    // A 0x80 byte on its own gives €, while after the lead byte 0x81 it is a trail byte, and the
    // pair forms one character.
    QTest::newRow("lone 0x80 is the euro sign") << QByteArray("\x80" "5\xC4\xE3\x80") << u"€5你€"_s << false;
    QTest::newRow("0x80 as a trail byte stays part of its character")
        << QByteArray("\x81\x80") << u"亐"_s << false;
    // The first four-byte GB18030 sequence maps to U+0080.
    QTest::newRow("four-byte sequence") << QByteArray("\x81\x30\x81\x30") << u"\u0080"_s << false;
    // An incomplete sequence at the end gives one U+FFFD and sets the invalid flag.
    QTest::newRow("cut off after a lead byte") << QByteArray("a\xC4") << u"a\uFFFD"_s << true;
    QTest::newRow("cut off inside four bytes") << QByteArray("a\x81\x30\x81") << u"a\uFFFD"_s << true;
    QTest::newRow("0xFF is invalid") << QByteArray("a\xFF" "b") << u"a\uFFFDb"_s << true;
}

void TestPageDecode::gbkAsBrowsersReadIt()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QFETCH(bool, invalid);
    // Starts as the opposite of the expected flag, so the check shows DecodeGbk sets it either
    // way.
    bool hadInvalid = !invalid;
    QCOMPARE(DecodeGbk(bytes, &hadInvalid), text);
    QCOMPARE(hadInvalid, invalid);
    // DecodePage with a gbk header must give the same text.
    QCOMPARE(DecodePage(bytes, "text/html; charset=gbk"), text);
}

void TestPageDecode::largePages_data()
{
    QTest::addColumn<QByteArray>("encoding");
    QTest::addColumn<QString>("unit");   // repeated to fill the page
    QTest::addColumn<QByteArray>("tail"); // raw bytes after it
    QTest::addColumn<QByteArray>("contentType");

    const QString mixed = u"<p>价格上调 😀 𠀀 plain text\n"_s;
    // A lone GBK lead byte after the last unit leaves the page cut off mid-character.
    QTest::newRow("GBK undeclared, cut off") << QByteArray("GB18030") << mixed << QByteArray("\xC4") << QByteArray();
    QTest::newRow("GBK declared") << QByteArray("GB18030") << mixed << QByteArray() << QByteArray("text/html; charset=gbk");
    QTest::newRow("UTF-8 undeclared") << QByteArray("UTF-8") << mixed << QByteArray() << QByteArray();
    // E4 BB begins a three-byte UTF-8 character whose last byte is missing.
    QTest::newRow("UTF-8 with bad bytes") << QByteArray("UTF-8") << mixed << QByteArray("\xE4\xBB") << QByteArray("text/html; charset=utf-8");
    // A unit with no newline, so the whole body is one single line.
    QTest::newRow("one long line") << QByteArray("UTF-8") << u"价格上调"_s << QByteArray() << QByteArray();
}

void TestPageDecode::largePages()
{
    // Pages over a megabyte are decoded in pieces: the text must be what one whole decode gives.
    QFETCH(QByteArray, encoding);
    QFETCH(QString, unit);
    QFETCH(QByteArray, tail);
    QFETCH(QByteArray, contentType);
    QStringEncoder encoder(encoding.constData());
    const QByteArray one = encoder.encode(unit);
    QByteArray body;
    // Just over 3 MiB, so the body spans several pieces; the extra 17 keeps its end off a round
    // size.
    while (body.size() < 3 * 1024 * 1024 + 17)
        body += one;
    body += tail;
    // A stateless decode of the whole body serves as the reference text.
    QStringDecoder whole(encoding.constData(), QStringConverter::Flag::Stateless);
    QString expected = whole.decode(body);
    if (encoding == "GB18030" && !tail.isEmpty())
        expected += QChar::ReplacementCharacter; // a cut-off GBK character shows as U+FFFD
    QCOMPARE(DecodePage(body, contentType), expected);

    // A body handed over whole gives its memory back as it is decoded: the text is the same.
    QByteArray own(body.constData(), body.size());
    // own holds the only reference to its bytes, so they may be freed while decoding goes on.
    QCOMPARE(DecodePageReleasing(std::move(own), contentType), expected);
    // A body somebody else still holds keeps every byte.
    const QByteArray original(body.constData(), body.size());
    // body still shares its bytes with this test, so DecodePageReleasing must leave them as they
    // were.
    QCOMPARE(DecodePageReleasing(body, contentType), expected);
    QVERIFY(body == original);
}

void TestPageDecode::largeGbkPageWithEuros()
{
    // Lone 0x80 bytes make the decoder work on a copy of the page: the copy's pages go as well.
    QByteArray body;
    QString expected;
    // Each unit ends in a lone 0x80, read as €, until the body reaches 2 MiB.
    while (body.size() < 2 * 1024 * 1024) {
        body += gbk(u"<p>价格 "_s) + "\x80";
        expected += u"<p>价格 €"_s;
    }
    QCOMPARE(DecodePage(body, "text/html; charset=gbk"), expected);
    // A fresh, unshared copy handed over whole.
    QCOMPARE(DecodePageReleasing(QByteArray(body.constData(), body.size()), "text/html; charset=gbk"), expected);
}

void TestPageDecode::droppedPagesReadAsZeros()
{
    // Only the whole pages inside the units taken go; the text around them stays.
    const qsizetype page = qsizetype(sysconf(_SC_PAGESIZE));
    const qsizetype unitsPerPage = page / qsizetype(sizeof(QChar));
    // Six pages' worth of units; release takes a count of consumed units from the start of the
    // text.
    QString text(6 * unitsPerPage, u'x');
    // A callable that tests false when the text cannot be released, as with the shared one below.
    const auto release = ConsumedTextReleaser(text);
    QVERIFY(release);
    const char *const begin = reinterpret_cast<const char *>(text.constData());
    const qsizetype length = 3 * page;
    release(length / qsizetype(sizeof(QChar)));
    // Bytes from the text's start to the next page boundary, 0 when it starts on one. With
    // 4096-byte pages and a start 16 bytes into a page, this gives 4080, then (12288 - 4080) /
    // 4096 = 2 whole pages.
    const auto firstWhole = qsizetype((page - reinterpret_cast<std::uintptr_t>(begin) % std::uintptr_t(page)) % std::uintptr_t(page));
    const qsizetype wholePages = (length - firstWhole) / page;
    QVERIFY(wholePages == 2 || (firstWhole == 0 && wholePages == 3));
    for (qsizetype i = 0; i < text.size(); ++i) {
        const qsizetype byte = i * qsizetype(sizeof(QChar));
        // Only units inside the whole pages counted above must read as zero; the rest still hold
        // 'x'.
        const bool dropped = byte >= firstWhole && byte < firstWhole + wholePages * page;
        if (text.at(i) != (dropped ? QChar(0) : QChar(u'x')))
            QFAIL(qPrintable(u"unit %1 of the text: %2"_s.arg(i).arg(text.at(i).unicode())));
    }
    release(0);
    release(unitsPerPage / 4); // no whole page: nothing happens
    // The first unit is zero only when the text began on a page boundary, so its first page went
    // in the first release.
    QCOMPARE(text.at(0), firstWhole == 0 ? QChar(0) : QChar(u'x'));

    // A text that shares its buffer is never touched.
    QString shared = QString(4 * unitsPerPage, u'y');
    // other holds a second reference to the same buffer.
    const QString other = shared;
    // ConsumedTextReleaser refuses a text whose buffer is shared.
    QVERIFY(!ConsumedTextReleaser(shared));
    QCOMPARE(other, QString(4 * unitsPerPage, u'y'));
}

QTEST_GUILESS_MAIN(TestPageDecode)
#include "tst_page_decode.moc"
