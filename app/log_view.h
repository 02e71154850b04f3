#pragma once

#include <QPlainTextEdit>

class LogStore;

// The log panel: shows the LogStore, newest entry on top. The store holds the log; the panel
// only shows it, so the user cannot change what is saved by typing into it.
class LogView : public QPlainTextEdit
{
    Q_OBJECT
public:
    explicit LogView(QWidget *parent = nullptr);

    void setLogStore(LogStore *store);

    // The text as shown, line ends as the document keeps them ("\n").
    static QString shownText(const QString &storeText);

private:
    void showWhole();
    void putOnTop(const QString &entry);

    LogStore *m_store = nullptr;
};
