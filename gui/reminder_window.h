#pragma once

#include <QString>
#include <QWidget>

class QKeyEvent;
class QLabel;
class QPushButton;

// The reminder window "Tervane-提醒": which keywords a page holds, with a button that opens it.
// Modeless, without minimize and maximize buttons; OK, the open-page button and the close box
// all close it, and a closed window is gone.
class ReminderWindow : public QWidget
{
    Q_OBJECT
public:
    explicit ReminderWindow(QWidget *parent = nullptr);

    // Steps 2 to 5 of ShowReminder: keep the address, show the keywords and the row number,
    // show the window.
    void showHit(const QString &pageAddress, const QString &found, int position);

    QString pageAddress() const { return m_address; }
    QLabel *heading() const { return m_heading; }
    QLabel *sentence() const { return m_sentence; }
    QLabel *keywords() const { return m_keywords; }
    QPushButton *okButton() const { return m_ok; }
    QPushButton *openPageButton() const { return m_openPage; }

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    // A text longer than its place (another language) widens it about its own centre, and the
    // window with it; texts that fit keep the window as it is.
    void fitTexts();
    void openPage();

    QString m_address;
    QLabel *m_heading;
    QLabel *m_sentence;
    QLabel *m_keywords;
    QPushButton *m_ok;
    QPushButton *m_openPage;
};

// ShowReminder: the one reminder window of the program, made when first needed (centred on the
// screen, over `owner`) and given the latest hit. Returns it.
ReminderWindow *ShowReminder(QWidget *owner, const QString &pageAddress, const QString &found, int position);
// The reminder window while it exists, else nullptr.
ReminderWindow *CurrentReminder();
