#pragma once

#include "engine/fetch_failure.h"

#include <QAbstractTableModel>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <array>

// Cells of one watch-list row, in column order.
enum WatchCell : int {
    CellId = 0,
    CellMonitor = 1,
    CellStatus = 2,
    CellUrl = 3,
    CellKeywords = 4,
    CellPopup = 5,
    CellSound = 6,
    CellSms = 7,
    WatchCellCount = 8
};

// Row colours, RGB with red in the low byte.
inline constexpr int RowBlack = 0;
inline constexpr int RowRed = 255;

// What came of a row's last read by the monitoring pass: when, and the keywords found, none, or
// why the page could not be read. Kept with the row while the program runs, never stored.
struct RowReport
{
    QDateTime when;             // invalid: not read since the program started
    QString found;              // the found keywords, each followed by a blank
    FetchFailure failure;       // set when the page could not be read
    bool failureLogged = false; // this run of failures has its entry in the log
    int failedReads = 0;        // reads in a row that failed, this one included
    bool outageNoticed = false; // this run of failures was told beyond the log
    QString number;             // the number the read found, as the page writes it

    bool isRead() const { return when.isValid(); }
    bool failed() const { return failure.isFailure(); }
};

struct WatchEntry
{
    std::array<QString, WatchCellCount> cells;
    int colour = RowBlack;
    RowReport report;
};

// Flags are stored as text; only an exact "是" counts as set.
bool IsFlagSet(const QString &flag);

// Splits a Keywords cell at every "+": empty pieces are kept, an empty cell gives no keyword.
QStringList SplitKeywords(const QString &keywordsCell);

// The table of watched pages the main window shows. Rows are addressed by position 1..N;
// cell 0 always holds the position.
class WatchList : public QAbstractTableModel
{
    Q_OBJECT
public:
    static constexpr int MaxEntries = 12;
    // Item-data role carrying the row colour (0 or 255) for every cell.
    static constexpr int ColourRole = Qt::UserRole + 1;
    // Item-data role that changes with a row's report (the value is the row's position; read the
    // report with entry()).
    static constexpr int ReportRole = Qt::UserRole + 2;

    explicit WatchList(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    static QString headerText(int column);
    static int columnWidthTwips(int column);

    void SetUpWatchList();
    void LoadWatchEntries(const QStringList &lines);
    QStringList WatchEntryLines() const;
    void MarkRed(int position);
    void ClearRed(int position);

    int count() const { return int(m_rows.size()); }
    bool isValidPosition(int position) const { return position >= 1 && position <= count(); }
    QString cell(int position, int column) const;
    void setCell(int position, int column, const QString &text);
    int colour(int position) const;
    const WatchEntry &entry(int position) const { return m_rows.at(position - 1); }
    const RowReport &report(int position) const { return m_rows.at(position - 1).report; }
    // A new address starts without a report.
    void setReport(int position, const RowReport &report);

    // Appends a row as position N+1 (cells 1..7 taken from the entry, cell 0 set here).
    void appendEntry(const WatchEntry &entry);
    // Removes the row and renumbers the rows after it.
    void removeEntry(int position);

private:
    void setColour(int position, int colour);

    QList<WatchEntry> m_rows;
};
