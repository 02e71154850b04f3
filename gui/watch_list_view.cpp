#include "gui/watch_list_view.h"

#include "app/user_texts.h"
#include "engine/watch_list.h"

#include <QApplication>
#include <QStyle>
#include <QFont>

#include <QColor>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>

using namespace Qt::StringLiterals;

QVariant WatchListColours::data(const QModelIndex &index, int role) const
{
    if (role == Qt::ForegroundRole) {
        const int colour = QIdentityProxyModel::data(index, WatchList::ColourRole).toInt();
        // 0 is the ordinary colour: the desktop's text colour, light on a dark theme. Any other
        // value is an RGB number with red in the low byte (255, the hit marking, is pure red).
        if (colour == 0)
            return {};
        return QColor(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
    }
    // The flags and states stay Chinese in set.ini; the list shows them in the program's language.
    if (role == Qt::DisplayRole && index.column() != CellId && index.column() != CellUrl
        && index.column() != CellKeywords)
        return StoredWordText(QIdentityProxyModel::data(index, role).toString());
    const auto *list = qobject_cast<const WatchList *>(sourceModel());
    const QModelIndex source = mapToSource(index);
    const bool reported = list && list->isValidPosition(source.row() + 1);
    const RowReport noReport;
    const RowReport &report = reported ? list->report(source.row() + 1) : noReport;
    const bool browser = reported && m_readsInBrowser && m_readsInBrowser(list->cell(source.row() + 1, CellUrl));
    const bool login = reported && m_readsWithLogin && m_readsWithLogin(list->cell(source.row() + 1, CellUrl));
    // A screen reader cannot see the red nor the italics: a row says them in words.
    if (role == Qt::AccessibleDescriptionRole) {
        QStringList parts;
        if (browser)
            parts.append(BrowserRowText());
        if (login)
            parts.append(LoginRowText());
        if (QIdentityProxyModel::data(index, WatchList::ColourRole).toInt() != 0)
            parts.append(HitRowMarkText());
        if (report.isRead())
            parts.append(RowReportText(report).replace(u'\n', RowDescriptionSeparator()));
        return parts.join(RowDescriptionSeparator());
    }
    // Below the list's own line, what came of the row's last read; a row not read yet shows the
    // list's own tooltip.
    if (role == Qt::ToolTipRole) {
        if (!report.isRead() && !browser && !login)
            return {};
        QString tip = WatchListTipText();
        if (browser)
            tip += u'\n' + BrowserRowText();
        if (login)
            tip += u'\n' + LoginRowText();
        if (report.isRead())
            tip += u'\n' + RowReportText(report);
        return tip;
    }
    // A row that could not be read at the last pass: italics, and a warning sign by its status.
    if (report.failed()) {
        if (role == Qt::FontRole) {
            QFont font;
            font.setItalic(true);
            return font;
        }
        if (role == Qt::DecorationRole && index.column() == CellStatus)
            return QApplication::style()->standardIcon(QStyle::SP_MessageBoxWarning);
    }
    return QIdentityProxyModel::data(index, role);
}

WatchListView::WatchListView(QWidget *parent)
    : QTreeView(parent)
    , m_colours(new WatchListColours(this))
{
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    header()->setStretchLastSection(false);
    header()->setSectionsMovable(false);
    setModel(m_colours);
}

void WatchListView::setWatchList(WatchList *list)
{
    m_list = list;
    m_colours->setSourceModel(list);
    for (int column = 0; column < WatchCellCount; ++column)
        setColumnWidth(column, twipsToPixels(WatchList::columnWidthTwips(column)));
}

void WatchListView::mousePressEvent(QMouseEvent *event)
{
    // The list's own handling first: it may make the row under the pointer current.
    QTreeView::mousePressEvent(event);
    if (event->button() == Qt::RightButton)
        emit popupRequested(event->globalPosition().toPoint());
}

void WatchListView::mouseDoubleClickEvent(QMouseEvent *event)
{
    QTreeView::mouseDoubleClickEvent(event);
    if (event->button() == Qt::LeftButton)
        emit openRequested();
}

void WatchListView::keyPressEvent(QKeyEvent *event)
{
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && modifiers == Qt::NoModifier) {
        emit openRequested();
        return;
    }
    // Shift+F10 is the menu key's other form on the desktop.
    if (event->key() == Qt::Key_F10 && modifiers == Qt::ShiftModifier) {
        QContextMenuEvent menuKey(QContextMenuEvent::Keyboard, QPoint(), QPoint());
        contextMenuEvent(&menuKey);
        return;
    }
    QTreeView::keyPressEvent(event);
}

void WatchListView::contextMenuEvent(QContextMenuEvent *event)
{
    // The mouse's right button is handled as it is pressed; this is the keyboard's way.
    if (event->reason() != QContextMenuEvent::Mouse) {
        const QRect row = visualRect(currentIndex());
        const QPoint at = row.isValid() ? row.center() : QPoint(0, 0);
        emit popupRequested(viewport()->mapToGlobal(at));
    }
    event->accept();
}
