/*
 * Checks WatchList, a table model of watch entries that is loaded from and written back to
 * blank-separated text lines of eight cells each. The id cell comes from the row's position, not
 * from the text: it is set on load and kept in step on append and remove. A red colour can be set
 * on a row through positions counted from 1, but it is never written to the lines. Keyword cells
 * split at each '+', and QAbstractItemModelTester follows the change signals of a run of edits.
 */
#include "engine/watch_list.h"

#include <QAbstractItemModelTester>
#include <QTest>

using namespace Qt::StringLiterals;

class TestWatchList : public QObject
{
    Q_OBJECT
private slots:
    void load_data();
    void load();
    void writeBackRenumbers();
    void redMarks();
    void removeRenumbers();
    void keywordSplitting_data();
    void keywordSplitting();
    void modelIsConsistent();
};

using Rows = QList<QStringList>;

void TestWatchList::load_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<Rows>("expected"); // cells 0..7 of each row

    // Per the expected rows, the first four cells and the last three are split off at single
    // blanks, and whatever lies between them is the keyword cell, so "new york+big city" stays
    // whole. Two blanks in a row give an empty cell.
    QTest::newRow("stored positions are ignored")
        << QStringList{u"5 是 停止 http://a 价格 是 否 否"_s, u"9 否 停止 http://b x 否 否 是"_s, u"2 是 监控中 http://c y 否 是 否"_s}
        << Rows{{u"1"_s, u"是"_s, u"停止"_s, u"http://a"_s, u"价格"_s, u"是"_s, u"否"_s, u"否"_s},
                {u"2"_s, u"否"_s, u"停止"_s, u"http://b"_s, u"x"_s, u"否"_s, u"否"_s, u"是"_s},
                {u"3"_s, u"是"_s, u"监控中"_s, u"http://c"_s, u"y"_s, u"否"_s, u"是"_s, u"否"_s}};
    // Loading stops at the first empty line, and every line after it is dropped.
    QTest::newRow("an empty line ends the entries")
        << QStringList{u"1 是 停止 http://a k 是 是 是"_s, u""_s, u"2 是 停止 http://b k 是 是 是"_s}
        << Rows{{u"1"_s, u"是"_s, u"停止"_s, u"http://a"_s, u"k"_s, u"是"_s, u"是"_s, u"是"_s}};
    QTest::newRow("missing cells stay empty")
        << QStringList{u"1 是 停止 http://a"_s}
        << Rows{{u"1"_s, u"是"_s, u"停止"_s, u"http://a"_s, u""_s, u""_s, u""_s, u""_s}};
    QTest::newRow("two blanks give an empty cell, commas and quotes stay")
        << QStringList{u"1 是  http://a/?x=1,2 \"k\"+a 是 否 否"_s}
        << Rows{{u"1"_s, u"是"_s, u""_s, u"http://a/?x=1,2"_s, u"\"k\"+a"_s, u"是"_s, u"否"_s, u"否"_s}};
    QTest::newRow("blanks inside keywords are kept")
        << QStringList{u"1 是 停止 http://a new york+big city 是 否 是"_s}
        << Rows{{u"1"_s, u"是"_s, u"停止"_s, u"http://a"_s, u"new york+big city"_s, u"是"_s, u"否"_s, u"是"_s}};
    // Flag cells are kept as given text; no value is checked or normalised.
    QTest::newRow("odd flag texts load unchanged")
        << QStringList{u"1 yes 停止 http://a k Y 1 是是"_s}
        << Rows{{u"1"_s, u"yes"_s, u"停止"_s, u"http://a"_s, u"k"_s, u"Y"_s, u"1"_s, u"是是"_s}};
    QTest::newRow("no entry lines") << QStringList{} << Rows{};
    QStringList fourteen;
    for (int i = 0; i < 14; ++i)
        fourteen.append(u"1 是 停止 http://x k 否 否 否"_s);
    Rows fourteenRows;
    for (int i = 1; i <= 14; ++i)
        fourteenRows.append({QString::number(i), u"是"_s, u"停止"_s, u"http://x"_s, u"k"_s, u"否"_s, u"否"_s, u"否"_s});
    // Fourteen rows load, so there is no limit at twelve.
    QTest::newRow("more than twelve rows load") << fourteen << fourteenRows;
}

void TestWatchList::load()
{
    QFETCH(QStringList, lines);
    QFETCH(Rows, expected);
    WatchList list;
    // This entry must be gone after loading, or the count would differ from the expected rows.
    list.appendEntry({}); // loading replaces what was there
    list.LoadWatchEntries(lines);
    QCOMPARE(list.count(), expected.size());
    // cell() takes positions from 1 and cell indexes from 0.
    for (int p = 1; p <= list.count(); ++p) {
        QStringList cells;
        for (int c = 0; c < WatchCellCount; ++c)
            cells.append(list.cell(p, c));
        QCOMPARE(cells, expected.at(p - 1));
    }
}

void TestWatchList::writeBackRenumbers()
{
    WatchList list;
    list.LoadWatchEntries({u"5 是 停止 http://a k 是 否 否"_s, u"9 否 停止 http://b new york 否 否 是"_s});
    // The ids 5 and 9 are written back as 1 and 2, and the blank inside the keyword survives the
    // round trip.
    QCOMPARE(list.WatchEntryLines(),
             (QStringList{u"1 是 停止 http://a k 是 否 否"_s, u"2 否 停止 http://b new york 否 否 是"_s}));
}

void TestWatchList::redMarks()
{
    WatchList list;
    list.LoadWatchEntries({u"1 是 停止 a k 是 否 否"_s, u"2 是 停止 b k 是 否 否"_s});
    list.MarkRed(2);
    // With two rows, positions 3 and 0 both lie outside 1..count and change nothing.
    list.MarkRed(3); // beyond the table: nothing happens
    list.MarkRed(0);
    QCOMPARE(list.colour(1), RowBlack);
    QCOMPARE(list.colour(2), RowRed);
    for (int c = 0; c < WatchCellCount; ++c)
        QCOMPARE(list.data(list.index(1, c), WatchList::ColourRole).toInt(), 255);
    list.ClearRed(2);
    QCOMPARE(list.colour(2), RowBlack);
    // Colour is not stored: a reload comes back black.
    list.MarkRed(1);
    list.LoadWatchEntries(list.WatchEntryLines());
    QCOMPARE(list.colour(1), RowBlack);
}

void TestWatchList::removeRenumbers()
{
    WatchList list;
    list.LoadWatchEntries({u"1 是 停止 a k 是 否 否"_s, u"2 是 停止 b k 是 否 否"_s, u"3 是 停止 c k 是 否 否"_s});
    // Removing position 1 moves the other rows up and renumbers their ids.
    list.removeEntry(1);
    QCOMPARE(list.WatchEntryLines(), (QStringList{u"1 是 停止 b k 是 否 否"_s, u"2 是 停止 c k 是 否 否"_s}));
    QCOMPARE(list.cell(2, CellId), u"2"_s);
    WatchEntry added;
    added.cells[CellUrl] = u"d"_s;
    // The added entry's id cell was left empty, yet it gets 3 from its position.
    list.appendEntry(added);
    QCOMPARE(list.cell(3, CellId), u"3"_s);
}

void TestWatchList::keywordSplitting_data()
{
    QTest::addColumn<QString>("cell");
    QTest::addColumn<QStringList>("keywords");
    // An empty cell gives no keyword at all, but otherwise every '+' splits and empty parts are
    // kept: "+" gives two empty keywords.
    QTest::newRow("empty cell, no keyword") << u""_s << QStringList{};
    QTest::newRow("one") << u"价格"_s << QStringList{u"价格"_s};
    QTest::newRow("two") << u"a+b"_s << QStringList{u"a"_s, u"b"_s};
    QTest::newRow("trailing plus") << u"a+"_s << QStringList{u"a"_s, u""_s};
    QTest::newRow("double plus") << u"a++b"_s << QStringList{u"a"_s, u""_s, u"b"_s};
    QTest::newRow("lone plus") << u"+"_s << QStringList{u""_s, u""_s};
}

void TestWatchList::keywordSplitting()
{
    QFETCH(QString, cell);
    QFETCH(QStringList, keywords);
    QCOMPARE(SplitKeywords(cell), keywords);
}

void TestWatchList::modelIsConsistent()
{
    WatchList list;
    // The tester reports through QtTest any change signal that does not match the model's
    // contents, across every edit below.
    QAbstractItemModelTester tester(&list, QAbstractItemModelTester::FailureReportingMode::QtTest);
    list.LoadWatchEntries({u"1 是 停止 a k 是 否 否"_s, u"2 是 停止 b k 是 否 否"_s});
    list.setCell(1, CellStatus, u"监控中"_s);
    list.MarkRed(1);
    list.removeEntry(1);
    list.appendEntry({});
    // SetUpWatchList leaves the table with no rows.
    list.SetUpWatchList();
    QCOMPARE(list.count(), 0);
    QCOMPARE(list.headerData(4, Qt::Horizontal).toString(), u"关键词"_s);
    // Column 3 is 2375 twips wide.
    QCOMPARE(WatchList::columnWidthTwips(3), 2375);
}

QTEST_GUILESS_MAIN(TestWatchList)
#include "tst_watch_list.moc"
