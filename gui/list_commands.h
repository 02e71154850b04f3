#pragma once

#include "editing/list_rules.h"
#include "engine/row_conditions.h"

#include <QObject>

#include <functional>
#include <QPointer>

class EntryEditor;
class MonitorControl;
class QMenu;
class QPoint;
class WatchList;
class WatchListView;

// The commands of the watch list: add, modify and delete a row, open a row's page, and clear
// its red marking, with the editor they open and the current row they act on.
class ListCommands : public QObject
{
    Q_OBJECT
public:
    // `mode` is the editor mode the main window holds.
    ListCommands(QWidget *window, WatchListView *view, MonitorControl *monitor, EditorMode *mode);

    void add();
    void modify();
    void remove();
    // A double click on the list (or Enter on it): the current row's page, then ClearRed.
    void openPage();
    // A right-button press over the list (or the menu key): ListRightDown for a red row.
    void showPopup(const QPoint &globalPos);
    // NoRed, "取消标红".
    void clearRed();

    // The row the commands act on, 1-based; 0 when the list is empty.
    int currentRow() const;
    void setCurrentRow(int position);

    EntryEditor *editor() const;

    // Which pages are read through the browser, by address: the editor shows and sets the mark,
    // and a deleted row's address loses it.
    struct BrowserMarks
    {
        std::function<bool(const QString &url)> reads;
        std::function<QString(const QString &url, bool browser, const QString &formerUrl)> set;
        std::function<QString()> forgetUnused;
        // The conditions follow the address in the same way.
        std::function<RowConditions(const QString &url)> conditions;
        std::function<QString(const QString &url, const RowConditions &conditions, const QString &formerUrl)> setConditions;
        // The editor's login button.
        std::function<void(const QString &url)> logIn = {};
    };
    void setBrowserMarks(BrowserMarks marks) { m_marks = std::move(marks); }
    QMenu *popup() const { return m_popup; }

private:
    void openEditor();

    QWidget *m_window;
    WatchListView *m_view;
    WatchList *m_list;
    MonitorControl *m_monitor;
    EditorMode *m_mode;
    QPointer<EntryEditor> m_editor;
    QMenu *m_popup;
    bool m_deleteAsked = false; // the delete question is open
    BrowserMarks m_marks;
};
