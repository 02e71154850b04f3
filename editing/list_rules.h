#pragma once

#include "engine/watch_list.h"

#include <QString>
#include <QStringList>

#include <optional>

// The rules of the list commands (add, modify, delete) and of the entry editor, apart from any
// window: what each command may do, the row the editor writes, and which row is current.

// Held by the main window: add after start-up and whenever the editor closes; modify while
// the editor serves the modify command.
enum class EditorMode { Add, Modify };

// What the user typed into the entry editor.
struct EditorInput
{
    bool monitor = false;
    bool popup = false;
    bool sound = false;
    bool sms = false;
    QString address;  // the address box's text
    QString keywords; // the keywords box's text
    // A row that compares a number needs no keywords: an empty box gives an empty keywords cell.
    bool keywordsOptional = false;
};

// What the editor shows when it opens for a row: the check boxes, the address and the keyword
// lines (none when the row has no keywords: the box then keeps its own text).
struct EditorFill
{
    bool monitor = false;
    bool popup = false;
    bool sound = false;
    bool sms = false;
    QString address;
    QStringList keywordLines;
};

EditorFill FillFromRow(const WatchEntry &row);

// The cells 1 to 7 the editor writes, or nothing when the address (blanks aside) or the
// keywords box is empty: then `problem` receives the message for the user.
std::optional<WatchEntry> EntryFromInput(const EditorInput &input, QString *problem);

// Writes cells 1 to 7 of `entry` into the row at `position`, in the order Monitor, Status,
// Url, Keywords, Popup, Sound, Sms. The row keeps its Id and its colour.
void RewriteRow(WatchList &list, int position, const WatchEntry &entry);
// Appends `entry` as a new black row numbered count + 1; returns its position.
int AppendRow(WatchList &list, const WatchEntry &entry);

// The answer of a command: go on, stop quietly, or stop with a message.
struct CommandVerdict
{
    enum Kind { Go, Nothing, Refused } kind = Go;
    QString message; // for Refused

    static CommandVerdict go() { return {Go, {}}; }
    static CommandVerdict nothing() { return {Nothing, {}}; }
    static CommandVerdict refused(const QString &text) { return {Refused, text}; }
};

CommandVerdict AddVerdict(int rowCount);
// currentStatus: the Status cell of the current row.
CommandVerdict ModifyVerdict(int rowCount, const QString &currentStatus);
// Go means: ask the user first.
CommandVerdict DeleteVerdict(int rowCount, bool monitoringRuns);
// Opening a row's page and the red-clearing popup need a row.
CommandVerdict RowCommandVerdict(int rowCount);

// Removes the row at `position`; the rows after it are numbered anew. Returns the row that is
// current afterwards: the one that moved into the position, or the new last row; 0 when the
// list is empty.
int DeleteRow(WatchList &list, int position);

// The current row after the list was loaded: the first one, 0 for an empty list.
int CurrentRowAfterLoad(int rowCount);

// The popup "取消标红" is offered for a red row only: the test looks at the Keywords cell.
bool OffersClearRed(const WatchList &list, int position);

// The confirm question of the delete command.
QString DeleteQuestion(); // "是否确定删除这个项目？"
QString DeleteQuestionTitle(); // "请确认"
