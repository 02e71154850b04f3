#pragma once

#include "editing/list_rules.h"
#include "engine/row_conditions.h"

#include <QDialog>

#include <functional>
#include <optional>

class QCheckBox;
class QComboBox;
class QGroupBox;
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
        // The conditions of a page, by address, and setting them (as the mark above).
        std::function<RowConditions(const QString &url)> conditions;
        std::function<QString(const QString &url, const RowConditions &conditions, const QString &formerUrl)> setConditions;
        // Opens the login window on an address; without it the editor has no login button.
        std::function<void(const QString &url)> logIn = {};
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
    QPushButton *loginButton() const { return m_login; }
    QGroupBox *conditionsGroup() const { return m_conditions; }
    QLineEdit *regionBox() const { return m_region; }
    QComboBox *numberOpBox() const { return m_numberOp; }
    QLineEdit *numberValueBox() const { return m_numberValue; }
    QComboBox *timingBox() const { return m_timing; }
    QCheckBox *ignoreCaseBox() const { return m_ignoreCase; }

    // The conditions as the group holds them; none, and `problem` set, when they cannot be used.
    std::optional<RowConditions> conditionsInput(QString *problem) const;
    void showConditions(const RowConditions &conditions);

    void done(int result) override;

signals:
    // A row was appended or rewritten at this position.
    void rowWritten(int position);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void build();
    void buildConditions(class QGridLayout *grid, int row);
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
    QPushButton *m_login;
    QGroupBox *m_conditions;
    QLineEdit *m_region;
    QComboBox *m_numberOp;
    QLineEdit *m_numberValue;
    QComboBox *m_timing;
    QCheckBox *m_ignoreCase;
};
