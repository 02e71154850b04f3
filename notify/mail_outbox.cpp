#include "notify/mail_outbox.h"

MailOutbox::MailOutbox(QObject *parent)
    : QObject(parent)
{
}

PendingMail *MailOutbox::send(const MailMessage &message, const MailOptions &options)
{
    PendingMail *mail = SendMail(message, this, options);
    ++m_pending;
    // A mail deletes itself once it has finished, also when it is dropped with the outbox.
    connect(mail, &QObject::destroyed, this, [this] {
        if (--m_pending == 0)
            emit idle();
    });
    return mail;
}
