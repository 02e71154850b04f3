/*
 * Moves a watch row between the entry editor and the watch list and rules on the add, modify and
 * delete commands; AppendRow and DeleteRow return the row position to select next.
 */
#include "editing/list_rules.h"

#include "engine/user_text.h"

#include "editing/entry_text.h"

using namespace Qt::StringLiterals;

namespace {

QString flagText(bool set)
{
    return set ? u"是"_s : u"否"_s;
}

} // namespace

EditorFill FillFromRow(const WatchEntry &row)
{
    EditorFill fill;
    fill.monitor = IsFlagSet(row.cells.at(CellMonitor));
    fill.address = row.cells.at(CellUrl);
    fill.popup = IsFlagSet(row.cells.at(CellPopup));
    fill.sound = IsFlagSet(row.cells.at(CellSound));
    fill.sms = IsFlagSet(row.cells.at(CellSms));
    fill.keywordLines = SplitKeywords(row.cells.at(CellKeywords));
    return fill;
}

std::optional<WatchEntry> EntryFromInput(const EditorInput &input, QString *problem)
{
    const QString url = UrlCellFromText(input.address);
    // The raw keywords text is tested, not the converted cell, while the address is tested after
    // conversion, so an address of only blanks is refused.
    if (url.isEmpty() || (input.keywords.isEmpty() && !input.keywordsOptional)) {
        if (problem)
            *problem = UserText::tr("网址和关键词不能为空！");
        return std::nullopt;
    }
    WatchEntry entry;
    entry.cells[CellMonitor] = flagText(input.monitor);
    // A new or edited entry always starts as stopped, whatever state the row had.
    entry.cells[CellStatus] = u"停止"_s;
    entry.cells[CellUrl] = url;
    entry.cells[CellKeywords] = KeywordCellFromText(input.keywords);
    entry.cells[CellPopup] = flagText(input.popup);
    entry.cells[CellSound] = flagText(input.sound);
    entry.cells[CellSms] = flagText(input.sms);
    return entry;
}

void RewriteRow(WatchList &list, int position, const WatchEntry &entry)
{
    // Only these seven cells are written; the row's colour is left as it was.
    for (const WatchCell cell : {CellMonitor, CellStatus, CellUrl, CellKeywords, CellPopup, CellSound, CellSms})
        list.setCell(position, cell, entry.cells.at(cell));
}

int AppendRow(WatchList &list, const WatchEntry &entry)
{
    // Added rows always start black; the colour held in entry is ignored.
    WatchEntry row = entry;
    row.colour = RowBlack;
    list.appendEntry(row);
    // The count after appending is returned as the position of the new last row.
    return list.count();
}

CommandVerdict AddVerdict(int rowCount)
{
    if (rowCount >= WatchList::MaxEntries)
        return CommandVerdict::refused(UserText::tr("朋友,同时监控的网友不可过多,否则影响效果！"));
    return CommandVerdict::go();
}

CommandVerdict ModifyVerdict(int rowCount, const QString &currentStatus)
{
    if (rowCount <= 0)
        return CommandVerdict::nothing();
    if (currentStatus == u"监控中"_s)
        return CommandVerdict::refused(UserText::tr("你选择的项目正在被监控，不能修改！"));
    return CommandVerdict::go();
}

CommandVerdict DeleteVerdict(int rowCount, bool monitoringRuns)
{
    if (rowCount <= 0)
        return CommandVerdict::nothing();
    if (monitoringRuns)
        return CommandVerdict::refused(UserText::tr("监控中不能删除项目，要删除请先停止！"));
    return CommandVerdict::go();
}

CommandVerdict RowCommandVerdict(int rowCount)
{
    return rowCount > 0 ? CommandVerdict::go() : CommandVerdict::nothing();
}

int DeleteRow(WatchList &list, int position)
{
    if (!list.isValidPosition(position))
        return list.count() > 0 ? 1 : 0;
    list.removeEntry(position);
    // The next row moves into the deleted place; deleting row 3 of 3 gives min(3, 2) = 2, and
    // deleting the only row gives 0.
    return std::min(position, list.count());
}

int CurrentRowAfterLoad(int rowCount)
{
    return rowCount > 0 ? 1 : 0;
}

bool OffersClearRed(const WatchList &list, int position)
{
    return list.isValidPosition(position) && list.colour(position) == RowRed;
}

QString DeleteQuestion()
{
    return UserText::tr("是否确定删除这个项目？");
}

QString DeleteQuestionTitle()
{
    return UserText::tr("请确认");
}
