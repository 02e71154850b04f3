#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>

class MailOutbox;
class PushOutbox;
class QWidget;

// Decides when the program is over. Closing the main window writes the files but closes no other
// window: the reminder, the entry editor, the about box and the feedback form stay until the user
// closes them, and the program ends when its last window has closed. Mails and pushes on their way
// (pushes waiting for their service's interval go at once) are then waited for, up to a mail's own
// time limit, before `ended` is emitted.
class ProgramEnd : public QObject
{
    Q_OBJECT
public:
    ProgramEnd(QWidget *mainWindow, MailOutbox *outbox, PushOutbox *pushes = nullptr, QObject *parent = nullptr);

    // How long the end waits for mails at the most (a mail's own limit, 30 s).
    void setMailWait(int ms) { m_mailWait.setInterval(ms); }

    // The main window has closed for good (its files are written).
    void mainWindowClosed();
    // End as soon as the mails are out, whatever windows are open (a signal asked the program to end).
    void endNow();

    bool isWaitingForMail() const { return m_waitingForMail; }

signals:
    // The main window has closed for good, or the program was asked to end: the session is over
    // and its window never comes back, though the end may wait for other windows and the outbox.
    void begun();
    // Nothing is left: the program may leave its event loop.
    void ended();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void begin();
    void check();
    bool otherWindowOpen() const;
    void waitForMail();
    void finish();

    QPointer<QWidget> m_main;
    bool sending() const;

    MailOutbox *m_outbox;
    PushOutbox *m_pushes;
    QTimer m_mailWait;
    bool m_mainClosed = false;
    bool m_checkQueued = false;
    bool m_waitingForMail = false;
    bool m_ended = false;
};
