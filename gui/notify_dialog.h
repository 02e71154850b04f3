#pragma once

#include "app/own_settings.h"

#include <QDialog>
#include <QList>

class ProgramSession;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// "Tervane-通知": the desktop-notification switch and one group per push channel with its fields,
// its "测试" button and what the service answered to the test. Secrets stand masked. "确定" writes
// tervane.ini and puts the settings in force; "取消", the close box or Escape drop the changes.
// Modeless, at most one at a time (the menu item "通知" brings it to the front).
//
// Each field is named after its key in tervane.ini ("ntfy/topic"), each test button and answer
// after its section ("ntfy/test", "ntfy/answer").
class NotifyDialog : public QDialog
{
    Q_OBJECT
public:
    NotifyDialog(ProgramSession *session, QWidget *parent = nullptr);

    QCheckBox *desktopSwitch() const { return m_desktop; }
    QCheckBox *failingRowsSwitch() const { return m_failingRows; }
    QCheckBox *revealSwitch() const { return m_reveal; }
    QPushButton *okButton() const { return m_ok; }
    QPushButton *cancelButton() const { return m_cancel; }

    // The settings as the fields show them.
    NotifySettings settings() const;
    // "测试" of one channel: a test message with the fields as they stand.
    void test(PushChannel channel);
    // "确定".
    void save();

private:
    struct Field
    {
        PushChannel channel;
        QString key;
        QString PushSettings::*member;
        bool secret;
        QLineEdit *line = nullptr;
        QPlainTextEdit *text = nullptr;
    };

    ProgramSession *m_session;
    NotifySettings m_shown; // what the dialog started from: settings it has no field for stay as they were
    QList<Field> m_fields;
    QCheckBox *m_desktop;
    QCheckBox *m_failingRows;
    QCheckBox *m_reveal;
    QPushButton *m_ok;
    QPushButton *m_cancel;
};
