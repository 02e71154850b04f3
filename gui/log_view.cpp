#include "gui/log_view.h"

#include "app/log_store.h"
#include "app/user_texts_window.h"

#include <QTextCursor>

LogView::LogView(QWidget *parent)
    : QPlainTextEdit(parent)
{
    setReadOnly(true);
    // The keyboard moves a caret through the log, so it can be read and copied without a mouse.
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setTabChangesFocus(true);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // Undo steps would keep a copy of every entry a second time.
    setUndoRedoEnabled(false);
}

QString LogView::shownText(QStringView storeText, qsizetype limit)
{
    QStringView shown = storeText;
    if (shown.size() > limit) {
        // Cut after a whole line.
        const qsizetype cut = storeText.left(limit).lastIndexOf(u'\n');
        shown = storeText.left(cut >= 0 ? cut + 1 : limit);
    }
    // The document starts a new line at a lone CR as well as at LF, so CR LF would show as two.
    QString text;
    text.reserve(shown.size() + 100);
    for (qsizetype i = 0; i < shown.size(); ++i) {
        const QChar c = shown.at(i);
        if (c == u'\r') {
            text += u'\n';
            if (i + 1 < shown.size() && shown.at(i + 1) == u'\n')
                ++i;
        } else {
            text += c;
        }
    }
    if (shown.size() < storeText.size()) {
        const QStringView rest = storeText.mid(shown.size());
        const qsizetype lines = rest.count(u'\n') + (rest.endsWith(u'\n') ? 0 : 1);
        text += EarlierLogLinesText(lines);
    }
    return text;
}

void LogView::setLogStore(LogStore *store)
{
    if (m_store)
        disconnect(m_store, nullptr, this, nullptr);
    m_store = store;
    connect(store, &LogStore::textReset, this, &LogView::showWhole);
    connect(store, &LogStore::entryAdded, this, &LogView::putOnTop);
    showWhole();
}

void LogView::showWhole()
{
    setPlainText(shownText(m_store->text()));
}

void LogView::putOnTop(const QString &entry)
{
    // Only the entry is inserted: the rest of the document stays as it is, however long.
    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::Start);
    cursor.insertText(shownText(entry));
}
