#include "gui/watch_list_view.h"

#include "engine/watch_list.h"

#include <QColor>
#include <QHeaderView>

QVariant WatchListColours::data(const QModelIndex &index, int role) const
{
    if (role == Qt::ForegroundRole) {
        const int colour = QIdentityProxyModel::data(index, WatchList::ColourRole).toInt();
        // Colours are RGB numbers with red in the low byte.
        return QColor(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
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
