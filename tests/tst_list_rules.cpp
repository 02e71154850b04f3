/*
 * Tests the editing rules of the watch list. They cover how editor text becomes the keyword and
 * address cells, and how an entry is built, refused, appended, rewritten or deleted in a
 * WatchList. They also check which commands the list allows in a given state, and that edited rows
 * survive being written as entry lines and loaded back. The helpers build lists from entry lines
 * of eight space-separated cells and compare whole rows as lists of all WatchCellCount cells. Row
 * positions are 1-based throughout, and the red or black colour is checked to travel with its row.
 */
#include "editing/entry_text.h"
#include "editing/list_rules.h"
#include "engine/watch_list.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// The Unicode line separator and paragraph separator, which CutLines treats as line breaks like CR
// and LF.
const QString Lsep = QString(QChar(0x2028));
const QString Psep = QString(QChar(0x2029));

// Every cell of the 1-based row, in column order, so a whole row compares at once.
QStringList row(const WatchList &list, int position)
{
    QStringList cells;
    for (int c = 0; c < WatchCellCount; ++c)
        cells.append(list.cell(position, c));
    return cells;
}

// Expected rows are written as one string with | between cells.
QStringList line(const QString &text)
{
    return text.split(u'|');
}

// Loads rows numbered 1 to rows, each with monitoring 是, status 停止, its own address, keyword kN
// and three flags 否; rows of 0 gives an empty list.
void fill(WatchList &list, int rows)
{
    QStringList lines;
    for (int i = 1; i <= rows; ++i)
        lines.append(u"%1 是 停止 http://h/%1 k%1 否 否 否"_s.arg(i));
    list.LoadWatchEntries(lines);
}

} // namespace

class TestListRules : public QObject
{
    Q_OBJECT
private slots:
    void cutLines_data();
    void cutLines();
    void keywordCell_data();
    void keywordCell();
    void urlCell_data();
    void urlCell();
    void emptyInputIsRefused_data();
    void emptyInputIsRefused();
    void entryCellsAndFlags();
    void fillFromRow_data();
    void fillFromRow();
    void rewriteKeepsIdAndColour();
    void appendNumbersAndIsBlack_data();
    void appendNumbersAndIsBlack();
    void verdicts_data();
    void verdicts();
    void deleteRenumbersAndPicksCurrent_data();
    void deleteRenumbersAndPicksCurrent();
    void clearRedOfferedForRedRows();
    void editedRowSurvivesTheEntryLine_data();
    void editedRowSurvivesTheEntryLine();
};

void TestListRules::cutLines_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("lines");

    QTest::newRow("no break") << u"a b"_s << QStringList{u"a b"_s};
    // An empty text is one empty line, not zero lines.
    QTest::newRow("empty") << QString() << QStringList{QString()};
    QTest::newRow("CR LF") << u"a\r\nb"_s << QStringList{u"a"_s, u"b"_s};
    QTest::newRow("LF") << u"a\nb"_s << QStringList{u"a"_s, u"b"_s};
    QTest::newRow("CR") << u"a\rb"_s << QStringList{u"a"_s, u"b"_s};
    QTest::newRow("line separator") << (u"a"_s + Lsep + u"b"_s) << QStringList{u"a"_s, u"b"_s};
    QTest::newRow("paragraph separator") << (u"a"_s + Psep + u"b"_s) << QStringList{u"a"_s, u"b"_s};
    // Only CR LF counts as a pair; LF then CR is two breaks with an empty line between.
    QTest::newRow("LF CR is two breaks") << u"a\n\rb"_s << QStringList{u"a"_s, u""_s, u"b"_s};
    // A break at the end leaves a final empty line.
    QTest::newRow("trailing break") << u"a\r\n"_s << QStringList{u"a"_s, u""_s};
}

void TestListRules::cutLines()
{
    QFETCH(QString, text);
    QFETCH(QStringList, lines);
    QCOMPARE(CutLines(text), lines);
}

void TestListRules::keywordCell_data()
{
    QTest::addColumn<QString>("boxText");
    QTest::addColumn<QString>("cell");

    QTest::newRow("single line unchanged") << u"大豆"_s << u"大豆"_s;
    // Empty lines are dropped and the rest are joined with +.
    QTest::newRow("empty middle line") << u"大豆\n\n玉米"_s << u"大豆+玉米"_s;
    QTest::newRow("trailing break adds nothing") << u"大豆\n玉米\n"_s << u"大豆+玉米"_s;
    QTest::newRow("CR LF lines") << u"大豆\r\n玉米"_s << u"大豆+玉米"_s;
    QTest::newRow("old Mac breaks") << u"大豆\r玉米"_s << u"大豆+玉米"_s;
    QTest::newRow("Unicode separators") << (u"大豆"_s + Lsep + u"玉米"_s + Psep + u"小麦"_s) << u"大豆+玉米+小麦"_s;
    // A + inside a line is kept as typed, beside the joining +.
    QTest::newRow("plus inside a line") << u"a+b\nc"_s << u"a+b+c"_s;
    QTest::newRow("only line breaks") << u"\n\r\n\r"_s << u""_s;
    // Blanks are never trimmed; only the breaks go.
    QTest::newRow("blanks kept inside and around") << u" 大豆 价格 \n玉米  期货"_s << u" 大豆 价格 +玉米  期货"_s;
    // A line of blanks is not empty, so it stays a keyword.
    QTest::newRow("blank line is a keyword") << u"  \na"_s << u"  +a"_s;
}

void TestListRules::keywordCell()
{
    QFETCH(QString, boxText);
    QFETCH(QString, cell);
    const QString made = KeywordCellFromText(boxText);
    QCOMPARE(made, cell);
    // Whatever the input, the cell holds no CR or LF, since each row is later written as one entry
    // line.
    QVERIFY(!made.contains(u'\r') && !made.contains(u'\n'));
}

void TestListRules::urlCell_data()
{
    QTest::addColumn<QString>("boxText");
    QTest::addColumn<QString>("cell");

    QTest::newRow("no scheme") << u"www.example.com/a"_s << u"http://www.example.com/a"_s;
    QTest::newRow("http kept") << u"http://example.com"_s << u"http://example.com"_s;
    QTest::newRow("capital HTTP kept") << u"HTTP://Example.com"_s << u"HTTP://Example.com"_s;
    QTest::newRow("https kept") << u"https://example.com/"_s << u"https://example.com/"_s;
    QTest::newRow("mixed case https kept") << u"HtTpS://example.com/"_s << u"HtTpS://example.com/"_s;
    // Any other scheme counts as none, so the prefix goes in front of it.
    QTest::newRow("other scheme gets http") << u"ftp://example.com"_s << u"http://ftp://example.com"_s;
    // The scheme check needs the two slashes too.
    QTest::newRow("http without slashes") << u"http:example.com"_s << u"http://http:example.com"_s;
    QTest::newRow("blanks around trimmed") << u"  http://example.com \t"_s << u"http://example.com"_s;
    // Each inner space becomes its own %20, so two spaces give two.
    QTest::newRow("inner blanks as %20") << u"example.com/a b  c"_s << u"http://example.com/a%20b%20%20c"_s;
    // Inner breaks and tabs are removed outright, not encoded.
    QTest::newRow("inner breaks and tabs dropped") << u"http://exam\nple.com/a\tb\r"_s << u"http://example.com/ab"_s;
    QTest::newRow("comma kept") << u"http://a/?x=1,2"_s << u"http://a/?x=1,2"_s;
    // Blank or empty text gives an empty cell with no prefix.
    QTest::newRow("blanks alone") << u"   "_s << QString();
    QTest::newRow("empty") << QString() << QString();
}

void TestListRules::urlCell()
{
    QFETCH(QString, boxText);
    QFETCH(QString, cell);
    QCOMPARE(UrlCellFromText(boxText), cell);
}

void TestListRules::emptyInputIsRefused_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("keywords");
    QTest::addColumn<bool>("accepted");

    QTest::newRow("both given") << u"a.com"_s << u"k"_s << true;
    QTest::newRow("empty address") << QString() << u"k"_s << false;
    QTest::newRow("blank address") << u" \t "_s << u"k"_s << false;
    QTest::newRow("empty keywords") << u"a.com"_s << QString() << false;
    // The keyword box counts as filled when its raw text is non-empty, even if it holds only
    // breaks or blanks; the address is judged after trimming.
    QTest::newRow("keywords of line breaks pass") << u"a.com"_s << u"\n\n"_s << true;
    QTest::newRow("keywords of blanks pass") << u"a.com"_s << u"  "_s << true;
}

void TestListRules::emptyInputIsRefused()
{
    QFETCH(QString, address);
    QFETCH(QString, keywords);
    QFETCH(bool, accepted);

    QString problem;
    // The brace list is monitor, popup, sound, sms, then the address and keyword texts; problem
    // receives the refusal message, or stays empty when the entry is accepted.
    const std::optional<WatchEntry> entry = EntryFromInput({true, true, true, true, address, keywords}, &problem);
    QCOMPARE(entry.has_value(), accepted);
    QCOMPARE(problem, accepted ? QString() : u"网址和关键词不能为空！"_s);
}

void TestListRules::entryCellsAndFlags()
{
    QString problem;
    const std::optional<WatchEntry> entry =
        EntryFromInput({true, false, true, false, u"a.com"_s, u"x\ny"_s}, &problem);
    QVERIFY(entry);
    // The Id cell is left out of the comparison. The rest are monitor, status 停止, the prefixed
    // address, the keywords joined by +, then popup, sound and sms.
    QCOMPARE(QStringList(entry->cells.begin() + 1, entry->cells.end()),
             (QStringList{u"是"_s, u"停止"_s, u"http://a.com"_s, u"x+y"_s, u"否"_s, u"是"_s, u"否"_s}));
}

void TestListRules::fillFromRow_data()
{
    QTest::addColumn<QString>("entryLine");
    QTest::addColumn<QList<bool>>("flags"); // monitor, popup, sound, sms
    QTest::addColumn<QString>("address");
    QTest::addColumn<QStringList>("keywordLines");

    // FillFromRow turns a stored row back into editor state, reading flags from their cells and
    // splitting the keyword cell on +.
    QTest::newRow("all set") << u"1 是 停止 http://a x+y 是 是 是"_s << QList<bool>{true, true, true, true}
                             << u"http://a"_s << QStringList{u"x"_s, u"y"_s};
    // Only a cell that is exactly 是 reads as on; 是是 and yes both read as off.
    QTest::newRow("only exact 是 counts") << u"1 是是 停止 http://a x 否 yes 是"_s << QList<bool>{false, false, false, true}
                                         << u"http://a"_s << QStringList{u"x"_s};
    // The double space leaves the keyword cell empty, which gives no lines rather than one empty
    // line.
    QTest::newRow("empty keywords give no line") << u"1 否 停止 http://a  否 否 否"_s << QList<bool>{false, false, false, false}
                                                << u"http://a"_s << QStringList{};
    // +x+ splits into an empty piece at each end, and both are kept.
    QTest::newRow("empty pieces kept") << u"1 否 停止 http://a +x+ 否 否 否"_s << QList<bool>{false, false, false, false}
                                      << u"http://a"_s << QStringList{u""_s, u"x"_s, u""_s};
}

void TestListRules::fillFromRow()
{
    QFETCH(QString, entryLine);
    QFETCH(QList<bool>, flags);
    QFETCH(QString, address);
    QFETCH(QStringList, keywordLines);

    WatchList list;
    list.LoadWatchEntries({entryLine});
    // entry(1) is the first row, since positions are 1-based.
    const EditorFill fill = FillFromRow(list.entry(1));
    QCOMPARE((QList<bool>{fill.monitor, fill.popup, fill.sound, fill.sms}), flags);
    QCOMPARE(fill.address, address);
    QCOMPARE(fill.keywordLines, keywordLines);
}

void TestListRules::rewriteKeepsIdAndColour()
{
    WatchList list;
    fill(list, 3);
    // Row 2 is made red and shown as being watched, so the rewrite is seen to keep the colour yet
    // reset the status from the new entry.
    list.MarkRed(2);
    list.setCell(2, CellStatus, u"监控中"_s);
    QList<int> changedColumns;
    // Records the column of each dataChanged. The expected list has one signal per changed cell,
    // so the sound cell (column 6), which stays 否, emits nothing either.
    connect(&list, &WatchList::dataChanged, this,
            [&](const QModelIndex &from, const QModelIndex &) { changedColumns.append(from.column()); });

    // The new entry has monitor off, popup on, sound off and sms on; nullptr means no problem text
    // is wanted.
    RewriteRow(list, 2, *EntryFromInput({false, true, false, true, u"b.com"_s, u"n"_s}, nullptr));
    QCOMPARE(row(list, 2), line(u"2|否|停止|http://b.com|n|是|否|是"_s));
    // The colour stays with the rewritten row, and the rows beside it are untouched.
    QCOMPARE(list.colour(2), RowRed);
    QCOMPARE(row(list, 1), line(u"1|是|停止|http://h/1|k1|否|否|否"_s));
    QCOMPARE(row(list, 3), line(u"3|是|停止|http://h/3|k3|否|否|否"_s));
    // Written in column order; the unchanged Id is not touched.
    QCOMPARE(changedColumns, (QList<int>{1, 2, 3, 4, 5, 7}));
}

void TestListRules::appendNumbersAndIsBlack_data()
{
    QTest::addColumn<int>("before");
    // Appending starts at count + 1, also past the twelve rows that AddVerdict refuses at;
    // AppendRow itself does not check that limit.
    QTest::newRow("empty list gives 1") << 0;
    QTest::newRow("eleven rows give 12") << 11;
    QTest::newRow("after fourteen loaded") << 14;
}

void TestListRules::appendNumbersAndIsBlack()
{
    QFETCH(int, before);
    WatchList list;
    fill(list, before);
    WatchEntry entry = *EntryFromInput({true, false, false, false, u"n.com"_s, u"k"_s}, nullptr);
    // The entry is set red, yet the appended row comes out black, so AppendRow does not take the
    // entry's colour.
    entry.colour = RowRed;
    // AppendRow returns the new row's position, which is also the number written in its Id cell.
    QCOMPARE(AppendRow(list, entry), before + 1);
    QCOMPARE(list.count(), before + 1);
    QCOMPARE(row(list, before + 1), line(QString::number(before + 1) + u"|是|停止|http://n.com|k|否|否|否"_s));
    QCOMPARE(list.colour(before + 1), RowBlack);
}

void TestListRules::verdicts_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<int>("rows");
    QTest::addColumn<QString>("status");
    QTest::addColumn<bool>("running");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("message");

    const QString tooMany = u"朋友,同时监控的网友不可过多,否则影响效果！"_s;
    const QString watched = u"你选择的项目正在被监控，不能修改！"_s;
    const QString running = u"监控中不能删除项目，要删除请先停止！"_s;
    // running and status are ignored for add; from twelve rows on an add is refused, while eleven
    // still goes.
    QTest::newRow("add to empty") << u"add"_s << 0 << QString() << false << int(CommandVerdict::Go) << QString();
    QTest::newRow("add to 11") << u"add"_s << 11 << QString() << true << int(CommandVerdict::Go) << QString();
    QTest::newRow("add to 12") << u"add"_s << 12 << QString() << false << int(CommandVerdict::Refused) << tooMany;
    QTest::newRow("add to 14") << u"add"_s << 14 << QString() << false << int(CommandVerdict::Refused) << tooMany;
    // With no rows, modify, delete and row commands give Nothing, with no message.
    QTest::newRow("modify empty") << u"modify"_s << 0 << QString() << false << int(CommandVerdict::Nothing) << QString();
    QTest::newRow("modify stopped row") << u"modify"_s << 3 << u"停止"_s << false << int(CommandVerdict::Go) << QString();
    QTest::newRow("modify unwatched while running") << u"modify"_s << 3 << u"停止"_s << true << int(CommandVerdict::Go) << QString();
    // Modify is refused only for a row whose status is 监控中; a stopped row goes even while
    // monitoring runs.
    QTest::newRow("modify watched row") << u"modify"_s << 3 << u"监控中"_s << true << int(CommandVerdict::Refused) << watched;
    QTest::newRow("delete empty") << u"delete"_s << 0 << QString() << true << int(CommandVerdict::Nothing) << QString();
    QTest::newRow("delete stopped") << u"delete"_s << 2 << u"停止"_s << false << int(CommandVerdict::Go) << QString();
    // While monitoring runs, delete is refused even for a row that is not being watched.
    QTest::newRow("delete unwatched while running") << u"delete"_s << 2 << u"停止"_s << true << int(CommandVerdict::Refused) << running;
    // Row commands need only a non-empty list.
    QTest::newRow("open on empty") << u"row"_s << 0 << QString() << false << int(CommandVerdict::Nothing) << QString();
    QTest::newRow("open on a row") << u"row"_s << 1 << QString() << true << int(CommandVerdict::Go) << QString();
}

void TestListRules::verdicts()
{
    QFETCH(QString, command);
    QFETCH(int, rows);
    QFETCH(QString, status);
    QFETCH(bool, running);
    QFETCH(int, kind);
    QFETCH(QString, message);

    CommandVerdict verdict;
    // Each verdict function gets only the columns it takes: running counts only for delete, status
    // only for modify.
    if (command == u"add"_s)
        verdict = AddVerdict(rows);
    else if (command == u"modify"_s)
        verdict = ModifyVerdict(rows, status);
    else if (command == u"delete"_s)
        verdict = DeleteVerdict(rows, running);
    else
        verdict = RowCommandVerdict(rows);
    QCOMPARE(int(verdict.kind), kind);
    QCOMPARE(verdict.message, message);
}

void TestListRules::deleteRenumbersAndPicksCurrent_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("deleted");
    QTest::addColumn<QStringList>("keywordsLeft");
    QTest::addColumn<int>("current");

    // current is the row to select afterwards: the same position when a row followed, the new last
    // row when the last went, 0 when the list is empty.
    QTest::newRow("first of three") << 3 << 1 << QStringList{u"k2"_s, u"k3"_s} << 1;
    QTest::newRow("middle of three") << 3 << 2 << QStringList{u"k1"_s, u"k3"_s} << 2;
    QTest::newRow("last of three") << 3 << 3 << QStringList{u"k1"_s, u"k2"_s} << 2;
    QTest::newRow("only row") << 1 << 1 << QStringList{} << 0;
}

void TestListRules::deleteRenumbersAndPicksCurrent()
{
    QFETCH(int, rows);
    QFETCH(int, deleted);
    QFETCH(QStringList, keywordsLeft);
    QFETCH(int, current);

    WatchList list;
    fill(list, rows);
    list.MarkRed(rows); // colours move with their rows
    QCOMPARE(DeleteRow(list, deleted), current);
    QCOMPARE(list.count(), int(keywordsLeft.size()));
    // The rows left are renumbered 1 to count, and the red mark stays on the row holding the last
    // keyword.
    for (int p = 1; p <= list.count(); ++p) {
        QCOMPARE(list.cell(p, CellId), QString::number(p));
        QCOMPARE(list.cell(p, CellKeywords), keywordsLeft.at(p - 1));
        QCOMPARE(list.colour(p), keywordsLeft.at(p - 1) == u"k%1"_s.arg(rows) ? RowRed : RowBlack);
    }
    // After a load the current row is 1 when there are rows and 0 when there are none.
    QCOMPARE(CurrentRowAfterLoad(list.count()), list.count() > 0 ? 1 : 0);
}

void TestListRules::clearRedOfferedForRedRows()
{
    WatchList list;
    fill(list, 2);
    list.MarkRed(2);
    // Offered only for a red row; a position past the end, 3 of 2, gives false.
    QVERIFY(!OffersClearRed(list, 1));
    QVERIFY(OffersClearRed(list, 2));
    // Clearing the red removes the offer.
    QVERIFY(!OffersClearRed(list, 3));
    list.ClearRed(2);
    QVERIFY(!OffersClearRed(list, 2));
}

void TestListRules::editedRowSurvivesTheEntryLine_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("keywords");
    QTest::addColumn<QString>("cellUrl");
    QTest::addColumn<QString>("cellKeywords");

    QTest::newRow("blank inside a keyword") << u"a.com"_s << u"大豆 价格"_s << u"http://a.com"_s << u"大豆 价格"_s;
    QTest::newRow("leading and trailing blanks") << u"a.com"_s << u" 大豆\n价格 "_s << u"http://a.com"_s << u" 大豆+价格 "_s;
    QTest::newRow("double blanks") << u"a.com"_s << u"大豆  价格\nx"_s << u"http://a.com"_s << u"大豆  价格+x"_s;
    // A keyword of blanks alone, and blanks around or inside keywords, must come back cell for
    // cell after writing and reloading.
    QTest::newRow("blank-only keyword") << u"a.com"_s << u"   "_s << u"http://a.com"_s << u"   "_s;
    QTest::newRow("blanks in the address") << u" a.com/x y "_s << u"k"_s << u"http://a.com/x%20y"_s << u"k"_s;
    // Breaks alone give an empty keyword cell, which must still read back as empty.
    QTest::newRow("only line breaks") << u"a.com"_s << u"\r\n\n"_s << u"http://a.com"_s << u""_s;
}

void TestListRules::editedRowSurvivesTheEntryLine()
{
    QFETCH(QString, address);
    QFETCH(QString, keywords);
    QFETCH(QString, cellUrl);
    QFETCH(QString, cellKeywords);

    WatchList list;
    fill(list, 1);
    // Row 2 is appended with monitor and sound on; row 1 is then rewritten with popup and sms on,
    // so the two rows differ only in flags and Id.
    AppendRow(list, *EntryFromInput({true, false, true, false, address, keywords}, nullptr));
    RewriteRow(list, 1, *EntryFromInput({false, true, false, true, address, keywords}, nullptr));
    const QStringList lines = list.WatchEntryLines();
    for (const QString &written : lines)
        QVERIFY(!written.contains(u'\r') && !written.contains(u'\n'));

    WatchList reloaded;
    // A fresh list loads the written lines, so nothing carries over from the first one.
    reloaded.LoadWatchEntries(lines);
    QCOMPARE(row(reloaded, 1), (QStringList{u"1"_s, u"否"_s, u"停止"_s, cellUrl, cellKeywords, u"是"_s, u"否"_s, u"是"_s}));
    QCOMPARE(row(reloaded, 2), (QStringList{u"2"_s, u"是"_s, u"停止"_s, cellUrl, cellKeywords, u"否"_s, u"是"_s, u"否"_s}));
}

// These rules need no application object.
QTEST_APPLESS_MAIN(TestListRules)
#include "tst_list_rules.moc"
