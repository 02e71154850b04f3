/*
 * Holds the watch list as a flat table model of rows addressed by position 1..N, with eight text
 * cells, a colour and a last-read report per row. LoadWatchEntries parses stored lines and
 * WatchEntryLines writes them back as the same blank-separated fields. Edits go through setCell,
 * setColour, setReport, appendEntry and removeEntry, which each send the matching model signal so
 * attached views follow. Cell 0 is rewritten from the position on load, append and removal rather
 * than taken from stored text.
 */
#include "engine/watch_list.h"

#include "engine/user_text.h"

using namespace Qt::StringLiterals;

bool IsFlagSet(const QString &flag)
{
    // Only an exact match counts, so a flag text with a trailing blank or any other text reads as
    // unset.
    return flag == u"是"_s;
}

QStringList SplitKeywords(const QString &keywordsCell)
{
    if (keywordsCell.isEmpty())
        return {};
    // Empty pieces survive: "a++b" gives "a", "", "b", and a lone "+" gives two empty keywords.
    return keywordsCell.split(u'+', Qt::KeepEmptyParts);
}

WatchList::WatchList(QObject *parent)
    : QAbstractTableModel(parent)
{
}

int WatchList::rowCount(const QModelIndex &parent) const
{
    // The table is flat; any valid parent has no children.
    return parent.isValid() ? 0 : count();
}

int WatchList::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : WatchCellCount;
}

QVariant WatchList::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= count() || index.column() >= WatchCellCount)
        return {};
    const WatchEntry &row = m_rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        return row.cells.at(index.column());
    case ColourRole:
        return row.colour;
    case ReportRole:
        // The value is only the 1-based position, e.g. 3 for the third row; a view that sees this
        // role change reads the report itself.
        return index.row() + 1;
    default:
        return {};
    }
}

QVariant WatchList::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
        return headerText(section);
    return QAbstractTableModel::headerData(section, orientation, role);
}

QString WatchList::headerText(int column)
{
    // QT_TRANSLATE_NOOP only marks the texts for the UserText context; they are translated when
    // headerText runs, so a language installed later still applies.
    static constexpr std::array<const char *, WatchCellCount> headers = {
        QT_TRANSLATE_NOOP("UserText", "ID"), QT_TRANSLATE_NOOP("UserText", "监控"),
        QT_TRANSLATE_NOOP("UserText", "状态"), QT_TRANSLATE_NOOP("UserText", "网址"),
        QT_TRANSLATE_NOOP("UserText", "关键词"), QT_TRANSLATE_NOOP("UserText", "弹窗"),
        QT_TRANSLATE_NOOP("UserText", "声音"), QT_TRANSLATE_NOOP("UserText", "短信")};
    return column >= 0 && column < WatchCellCount ? UserText::tr(headers.at(column)) : QString();
}

int WatchList::columnWidthTwips(int column)
{
    // One width per column, in the order of WatchCell.
    static constexpr std::array<int, WatchCellCount> widths = {400, 600, 900, 2375, 1400, 600, 600, 600};
    return column >= 0 && column < WatchCellCount ? widths.at(column) : 0;
}

void WatchList::SetUpWatchList()
{
    // The columns are fixed by the model; setting up only empties the table.
    beginResetModel();
    m_rows.clear();
    endResetModel();
}

void WatchList::LoadWatchEntries(const QStringList &lines)
{
    QList<WatchEntry> rows;
    for (const QString &line : lines) {
        if (line.isEmpty())
            break; // an empty line ends the entries; what follows is dropped
        // Fields are split at each single blank with empty parts kept, so two blanks in a row make
        // an empty field.
        const QStringList fields = line.split(u' ', Qt::KeepEmptyParts);
        WatchEntry row;
        // The Id comes from the row's place in the new list, e.g. the third non-empty line gets
        // "3" whatever its field 0 says.
        row.cells[CellId] = QString::number(rows.size() + 1);
        const qsizetype m = fields.size() - 1; // field 0 (the stored position) is ignored
        // With seven or fewer fields after the position, each goes to the cell of its index and
        // any missing later cells stay empty.
        if (m <= 7) {
            for (qsizetype i = 1; i <= m; ++i)
                row.cells[i] = fields.at(i);
        } else {
            // An address never holds a blank, so a line with too many fields has blanks in its
            // keywords: the first two fields are Monitor and Status, the third the address, the
            // last three the flags, and everything between is the keywords joined again.
            row.cells[CellMonitor] = fields.at(1);
            row.cells[CellStatus] = fields.at(2);
            row.cells[CellUrl] = fields.at(3);
            // For "5 M S url a b c P Q R", m is 9: mid(4, 3) rejoins "a b c", and fields 7, 8, 9
            // are the three flags.
            row.cells[CellKeywords] = fields.mid(4, m - 6).join(u' ');
            row.cells[CellPopup] = fields.at(m - 2);
            row.cells[CellSound] = fields.at(m - 1);
            row.cells[CellSms] = fields.at(m);
        }
        rows.append(std::move(row));
    }
    // The new rows replace the old ones inside one reset, so views never see a half-loaded table.
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

QStringList WatchList::WatchEntryLines() const
{
    QStringList lines;
    lines.reserve(count());
    // Each line is the position and cells 1..7 joined by blanks, the layout LoadWatchEntries reads
    // back.
    for (int p = 1; p <= count(); ++p) {
        QStringList fields{QString::number(p)};
        const WatchEntry &row = m_rows.at(p - 1);
        for (int c = 1; c < WatchCellCount; ++c)
            fields.append(row.cells.at(c));
        lines.append(fields.join(u' '));
    }
    return lines;
}

void WatchList::MarkRed(int position)
{
    setColour(position, RowRed);
}

void WatchList::ClearRed(int position)
{
    setColour(position, RowBlack);
}

QString WatchList::cell(int position, int column) const
{
    if (!isValidPosition(position) || column < 0 || column >= WatchCellCount)
        return {};
    return m_rows.at(position - 1).cells.at(column);
}

void WatchList::setCell(int position, int column, const QString &text)
{
    if (!isValidPosition(position) || column < 0 || column >= WatchCellCount)
        return;
    QString &target = m_rows[position - 1].cells[column];
    // An unchanged text emits nothing and leaves the report in place.
    if (target == text)
        return;
    target = text;
    const QModelIndex changed = index(position - 1, column);
    emit dataChanged(changed, changed, {Qt::DisplayRole, Qt::ToolTipRole});
    // What was read from the old address says nothing about the new one.
    if (column == CellUrl && m_rows.at(position - 1).report.isRead())
        setReport(position, {});
}

void WatchList::setReport(int position, const RowReport &report)
{
    if (!isValidPosition(position))
        return;
    m_rows[position - 1].report = report;
    // A report change is announced over every column of the row under ReportRole.
    emit dataChanged(index(position - 1, 0), index(position - 1, WatchCellCount - 1), {ReportRole});
}

int WatchList::colour(int position) const
{
    // A position outside 1..N reads as black.
    return isValidPosition(position) ? m_rows.at(position - 1).colour : RowBlack;
}

void WatchList::setColour(int position, int colour)
{
    if (!isValidPosition(position))
        return;
    m_rows[position - 1].colour = colour;
    emit dataChanged(index(position - 1, 0), index(position - 1, WatchCellCount - 1), {ColourRole});
}

void WatchList::appendEntry(const WatchEntry &entry)
{
    const int position = count() + 1;
    // Model rows are 0-based, one less than the position.
    beginInsertRows({}, position - 1, position - 1);
    WatchEntry row = entry;
    row.cells[CellId] = QString::number(position);
    m_rows.append(std::move(row));
    endInsertRows();
}

void WatchList::removeEntry(int position)
{
    if (!isValidPosition(position))
        return;
    beginRemoveRows({}, position - 1, position - 1);
    m_rows.removeAt(position - 1);
    endRemoveRows();
    // After removal the later rows hold old Ids; removing position 2 of 4 rewrites the former rows
    // 3 and 4 as "2" and "3", each through setCell with its own dataChanged.
    for (int p = position; p <= count(); ++p)
        setCell(p, CellId, QString::number(p));
}
