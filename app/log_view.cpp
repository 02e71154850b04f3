#include "app/log_view.h"

#include "app/log_store.h"

#include <QTextCursor>

using namespace Qt::StringLiterals;

LogView::LogView(QWidget *parent)
    : QPlainTextEdit(parent)
{
    setReadOnly(true);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // Undo steps would keep a copy of every entry a second time.
    setUndoRedoEnabled(false);
}

QString LogView::shownText(const QString &storeText)
{
    // The document starts a new line at a lone CR as well as at LF, so CR LF would show as two.
    QString text = storeText;
    text.replace(u"\r\n"_s, u"\n"_s);
    text.replace(u'\r', u'\n');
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
