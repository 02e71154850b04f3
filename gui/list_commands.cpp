/*
 * Ties the list view, the watch list, the monitor and a shared editor mode to the user's commands:
 * add, modify, delete, open page, the clear-red popup and the single entry editor. Positions are
 * 1-based and 0 means no current row, while view indexes are position minus one. The mode lives
 * behind a pointer shared with the editor's Owner: modify sets it before opening the editor, and
 * the editor resets it when it closes. Only one editor and one delete question can be open at a
 * time.
 */
#include "gui/list_commands.h"

#include "app/monitor_control.h"
#include "app/user_texts_window.h"
#include "engine/watch_list.h"
#include "gui/entry_editor.h"
#include "gui/message_box.h"
#include "gui/desktop_open.h"
#include "gui/watch_list_view.h"

#include <QAction>
#include <QMenu>

using namespace Qt::StringLiterals;

ListCommands::ListCommands(QWidget *window, WatchListView *view, MonitorControl *monitor, EditorMode *mode)
    : QObject(window)
    , m_window(window)
    , m_view(view)
    , m_list(view->watchList())
    , m_monitor(monitor)
    , m_mode(mode)
    , m_popup(new QMenu(window))
{
    m_popup->setObjectName(u"ListRightDown"_s);
    QAction *noRed = m_popup->addAction(ClearRedActionText());
    noRed->setObjectName(u"NoRed"_s);
    connect(noRed, &QAction::triggered, this, &ListCommands::clearRed);

    // Whenever the list holds rows one of them is current: the first after loading, a new row
    // when there was none.
    connect(m_list, &WatchList::modelReset, this, [this] { setCurrentRow(CurrentRowAfterLoad(m_list->count())); });
    // `first` is 0-based: appending to an empty list gives 0, which makes position 1 current. An
    // existing current row is left alone.
    connect(m_list, &WatchList::rowsInserted, this, [this](const QModelIndex &, int first) {
        if (currentRow() == 0)
            setCurrentRow(first + 1);
    });
    connect(view, &WatchListView::openRequested, this, &ListCommands::openPage);
    connect(view, &WatchListView::popupRequested, this, &ListCommands::showPopup);
    // Applies the after-load rule once to rows the list already holds.
    setCurrentRow(CurrentRowAfterLoad(m_list->count()));
}

int ListCommands::currentRow() const
{
    const QModelIndex current = m_view->currentIndex();
    // A current view row of 2 gives position 3; no current index, or one the list no longer has,
    // gives 0.
    return current.isValid() && m_list->isValidPosition(current.row() + 1) ? current.row() + 1 : 0;
}

EntryEditor *ListCommands::editor() const
{
    return m_editor;
}

void ListCommands::setCurrentRow(int position)
{
    // An invalid position, 0 included, clears the current index.
    if (!m_list->isValidPosition(position)) {
        m_view->setCurrentIndex({});
        return;
    }
    m_view->setCurrentIndex(m_view->model()->index(position - 1, 0));
}

void ListCommands::add()
{
    // Add is judged on the row count alone; when allowed, the editor opens in whatever mode is
    // set.
    const CommandVerdict verdict = AddVerdict(m_list->count());
    if (verdict.kind == CommandVerdict::Refused) {
        ShowMessage(m_window, verdict.message);
        return;
    }
    openEditor();
}

void ListCommands::modify()
{
    const CommandVerdict verdict = ModifyVerdict(m_list->count(), m_list->cell(currentRow(), CellStatus));
    if (verdict.kind == CommandVerdict::Refused)
        ShowMessage(m_window, verdict.message);
    // Verdicts that are neither Refused nor Go end here without a message.
    if (verdict.kind != CommandVerdict::Go || currentRow() == 0)
        return;
    *m_mode = EditorMode::Modify;
    openEditor();
}

void ListCommands::remove()
{
    const CommandVerdict verdict = DeleteVerdict(m_list->count(), m_monitor->isRunning());
    if (verdict.kind == CommandVerdict::Refused)
        ShowMessage(m_window, verdict.message);
    if (verdict.kind != CommandVerdict::Go)
        return;
    // One question at a time, and it blocks the window: the row it asks about is the row that
    // goes, whatever happens before the answer.
    const int position = currentRow();
    // m_deleteAsked blocks a second question until the callback clears it.
    if (position == 0 || m_deleteAsked)
        return;
    m_deleteAsked = true;
    // A snapshot of the row, compared against the list again once the answer comes.
    const WatchEntry asked = m_list->entry(position);
    QPointer<ListCommands> self(this);
    AskYesNo(
        m_window, DeleteQuestion(), DeleteQuestionTitle(), true,
        [self, position, asked](bool yes) {
            // The commands object may have been destroyed before the answer.
            if (!self)
                return;
            self->m_deleteAsked = false;
            if (!yes)
                return;
            // Monitoring may have started while the question was open, so this is checked again
            // with the same message DeleteVerdict gives for a running monitor.
            if (self->m_monitor->isRunning()) {
                ShowMessage(self->m_window, DeleteVerdict(self->m_list->count(), true).message);
                return;
            }
            // The row must still be the one asked about: the tray may have started and stopped
            // monitoring meanwhile, which changes its status cell and nothing else.
            if (!self->m_list->isValidPosition(position))
                return;
            WatchEntry now = self->m_list->entry(position);
            // Copying the old status over ignores a change to the status cell only; a change to
            // any other cell silently cancels the delete.
            now.cells[CellStatus] = asked.cells[CellStatus];
            if (now.cells != asked.cells)
                return;
            // DeleteRow removes the row and returns the position that becomes current.
            self->setCurrentRow(DeleteRow(*self->m_list, position));
            // forgetUnused is optional; it runs after the delete so that marks no remaining row
            // uses can go.
            if (self->m_marks.forgetUnused) {
                if (const QString problem = self->m_marks.forgetUnused(); !problem.isEmpty())
                    ShowMessage(self->m_window, problem);
            }
        },
        true);
}

void ListCommands::openPage()
{
    if (RowCommandVerdict(m_list->count()).kind != CommandVerdict::Go)
        return;
    const int position = currentRow();
    if (position == 0)
        return;
    // Opening the page also clears that row's red.
    OpenWebAddress(m_list->cell(position, CellUrl));
    m_list->ClearRed(position);
}

void ListCommands::showPopup(const QPoint &globalPos)
{
    if (RowCommandVerdict(m_list->count()).kind != CommandVerdict::Go)
        return;
    if (OffersClearRed(*m_list, currentRow()))
        m_popup->popup(globalPos);
}

void ListCommands::clearRed()
{
    m_list->ClearRed(currentRow());
}

void ListCommands::openEditor()
{
    if (m_editor) {
        // Already open: to the front as it is; a mode set since then counts at its confirm.
        m_editor->raise();
        m_editor->activateWindow();
        return;
    }
    // The mode lambdas share the pointer, so changes made by either side are seen by the other.
    // logIn may be empty, and then the editor has no login button.
    EntryEditor::Owner owner{
        [mode = m_mode] { return *mode; },
        [mode = m_mode](EditorMode value) { *mode = value; },
        [this] { return currentRow(); },
        m_marks.reads,
        m_marks.set,
        m_marks.conditions,
        m_marks.setConditions,
        m_marks.logIn,
    };
    m_editor = new EntryEditor(m_list, std::move(owner), m_window);
    // Closed in any way, it is gone: the next opening starts from the initial states.
    connect(m_editor, &QDialog::finished, this, [this] {
        if (m_editor)
            m_editor->deleteLater();
        // Clearing the QPointer at once lets the next openEditor build a new editor, even before
        // deleteLater has run.
        m_editor.clear();
    });
    // The fields are filled before showing, so they reflect the mode in force at opening.
    m_editor->fill();
    m_editor->show();
    m_editor->raise();
    m_editor->activateWindow();
}
