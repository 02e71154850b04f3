#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

// "Tervane-关于": who made the program, its home page and mail address, three notes and two
// pictures. Modeless, without buttons of its own; the close box or Escape closes it.
class AboutBox : public QDialog
{
    Q_OBJECT
public:
    AboutBox(const QString &homePage, const QString &makerMail, QWidget *parent = nullptr);

    QPushButton *homePageLine() const { return m_homePage; }
    QLabel *mailLine() const { return m_mail; }

signals:
    // The home-page line was clicked.
    void homePageRequested();

private:
    QPushButton *m_homePage;
    QLabel *m_mail;
};
