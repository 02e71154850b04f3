#pragma once

#include "notify/mail_sender.h"

#include <QObject>

// Holds every mail on its way, whoever sent it (a hit, the test button, the feedback form),
// until it has gone out or failed: stopping monitoring or closing a window never drops one, and
// the program's end waits for the outbox to be idle. Each mail keeps its own time limit.
class MailOutbox : public QObject
{
    Q_OBJECT
public:
    explicit MailOutbox(QObject *parent = nullptr);

    // SendMail, with the mail owned here.
    PendingMail *send(const MailMessage &message, const MailOptions &options = {});

    // Mails on their way.
    int pending() const { return m_pending; }

signals:
    // The last mail on its way has finished (and is gone).
    void idle();

private:
    int m_pending = 0;
};
