#pragma once

#include <QIdentityProxyModel>
#include <QTreeView>

#include <functional>

class WatchList;

// Shows the watch list's row colour as the text colour of each cell: 255 is red, 0 the palette's
// text colour. Cells carry no tooltips, so the list's own tooltip shows over the rows.
class WatchListColours : public QIdentityProxyModel
{
    Q_OBJECT
public:
    using QIdentityProxyModel::QIdentityProxyModel;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    // Which rows' pages are read through the browser, by address: their tooltip says so.
    void setReadsInBrowser(std::function<bool(const QString &url)> reads) { m_readsInBrowser = std::move(reads); }
    // Whether a page is read with a login: its tooltip says so.
    void setReadsWithLogin(std::function<bool(const QString &url)> reads) { m_readsWithLogin = std::move(reads); }

private:
    std::function<bool(const QString &url)> m_readsInBrowser;
    std::function<bool(const QString &url)> m_readsWithLogin;
};

// The watch list as a report: one line per row, one column per cell, headers above, column
// widths as the list defines them, whole rows selected, nothing editable in place.
class WatchListView : public QTreeView
{
    Q_OBJECT
public:
    explicit WatchListView(QWidget *parent = nullptr);

    void setWatchList(WatchList *list);
    WatchList *watchList() const { return m_list; }
    WatchListColours *colours() const { return m_colours; }

    // Twips are 1/1440 inch: 15 of them make one pixel at 96 dots per inch.
    static int twipsToPixels(int twips) { return twips / 15; }

signals:
    // A double click anywhere on the list, or Enter on it.
    void openRequested();
    // A right-button press over the list, or the keyboard's menu key (or Shift+F10); at this
    // screen point.
    void popupRequested(const QPoint &globalPos);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    WatchList *m_list = nullptr;
    WatchListColours *m_colours;
};
