#include "gui/watch_list_view.h"

#include "engine/watch_list.h"

#include <QColor>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>

using namespace Qt::StringLiterals;

QString WatchListColours::HitMarkText()
{
    return u"发现关键词"_s;
}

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
    // A screen reader cannot see the red: a marked row says it in words.
    if (role == Qt::AccessibleDescriptionRole)
        return QIdentityProxyModel::data(index, WatchList::ColourRole).toInt() != 0 ? HitMarkText() : QString();
    // The cells have no tooltips of their own, so the list's own one shows over every row.
    if (role == Qt::ToolTipRole)
        return {};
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
