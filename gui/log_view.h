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

    // A document of millions of lines takes seconds to build, so a log loaded or reset as a whole
    // is shown up to about this many characters (the newest part). The rest stays in the log and
    // is saved with it; entries added later always show on top.
    static constexpr qsizetype ShownLimit = 2'000'000;

    void setLogStore(LogStore *store);

    // The text as shown: line ends as the document keeps them ("\n"), and beyond `limit`
    // characters a note on how many older lines are left out.
    static QString shownText(QStringView storeText, qsizetype limit = ShownLimit);

private:
    void showWhole();
    void putOnTop(const QString &entry);

    LogStore *m_store = nullptr;
};
