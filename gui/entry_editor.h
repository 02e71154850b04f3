#pragma once

#include "editing/list_rules.h"

#include <QDialog>

#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class WatchList;

// "Tervane-增加": the modeless dialog in which the user types one watch entry. It adds a row
// or rewrites the current row of the main window's list, as the editor mode says when the
// confirm button is pressed. Closing it in any way sets the mode back to add.
class EntryEditor : public QDialog
{
    Q_OBJECT
public:
    // What the editor needs of the main window.
    struct Owner
    {
        std::function<EditorMode()> mode;
        std::function<void(EditorMode)> setMode;
        std::function<int()> currentRow; // 1-based; 0 when the list has none
        // Whether a page is read through the browser, and marking it so (with the address the
        // row had before, whose mark goes when no row holds it): a message when that failed.
        std::function<bool(const QString &url)> readsInBrowser;
        std::function<QString(const QString &url, bool browser, const QString &formerUrl)> setReadsInBrowser;
    };

    EntryEditor(WatchList *list, Owner owner, QWidget *parent = nullptr);

    // Fills the fields as a fresh opening does: in modify mode from the current row.
    void fill();

    static QString SampleAddress();
    static QString KeywordsHint(); // "关键词（一行一个）"

    QCheckBox *monitorBox() const { return m_monitor; }
    QCheckBox *popupBox() const { return m_popup; }
    QCheckBox *soundBox() const { return m_sound; }
    QCheckBox *smsBox() const { return m_sms; }
    QCheckBox *scriptBox() const { return m_script; }
    QLineEdit *addressBox() const { return m_address; }
    QPlainTextEdit *keywordsBox() const { return m_keywords; }
    QPushButton *confirmButton() const { return m_confirm; }
    QPushButton *cancelButton() const { return m_cancel; }

    void done(int result) override;

signals:
    // A row was appended or rewritten at this position.
    void rowWritten(int position);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void build();
    void confirm();

    WatchList *m_list;
    Owner m_owner;
    QCheckBox *m_monitor;
    QCheckBox *m_popup;
    QCheckBox *m_sound;
    QCheckBox *m_sms;
    QCheckBox *m_script;
    QLineEdit *m_address;
    QPlainTextEdit *m_keywords;
    QPushButton *m_confirm;
    QPushButton *m_cancel;
};
