#pragma once

#include <QDialog>

class LoginControl;
class QLabel;
class QPushButton;
class QTreeWidget;

// "Tervane-登录信息": the sites the program holds a login for, each with the expiry of its login
// (never a value), and the forgetting of one or all of them. Modeless, at most one at a time (the
// menu item "登录信息" brings it to the front); it follows the store as it changes.
class LoginInfoDialog : public QDialog
{
    Q_OBJECT
public:
    explicit LoginInfoDialog(LoginControl *logins, QWidget *parent = nullptr);

    QTreeWidget *siteList() const { return m_sites; }
    QLabel *stateLabel() const { return m_state; }
    QPushButton *forgetButton() const { return m_forget; }
    QPushButton *forgetAllButton() const { return m_forgetAll; }
    QPushButton *closeButton() const { return m_close; }

    // "忘记所选网站" and "全部忘记" (the latter after the user said yes).
    void forgetSelected();
    void forgetAll();

private:
    void refresh();
    void updateButtons();

    LoginControl *m_logins;
    QLabel *m_state;
    QTreeWidget *m_sites;
    QPushButton *m_forget;
    QPushButton *m_forgetAll;
    QPushButton *m_close;
};
