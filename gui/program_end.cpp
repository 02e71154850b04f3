/*
 * Runs the program's end as a sequence of steps: begin marks the main window closed and emits
 * begun once; check, queued after any top-level window hides or closes, moves on only when no
 * other real window is visible; waitForMail flushes pushes, then either finishes at once or waits
 * until the outboxes go idle or the timer fires; finish emits ended once and removes the
 * application-wide event filter. m_mainClosed and m_ended only ever turn on, so begun and ended
 * are each emitted once.
 */
#include "gui/program_end.h"

#include "notify/mail_outbox.h"
#include "notify/push_outbox.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

ProgramEnd::ProgramEnd(QWidget *mainWindow, MailOutbox *outbox, PushOutbox *pushes, QObject *parent)
    : QObject(parent)
    , m_main(mainWindow)
    , m_outbox(outbox)
    , m_pushes(pushes)
{
    m_mailWait.setSingleShot(true);
    // 30000 ms unless setMailWait changes it before the wait starts.
    m_mailWait.setInterval(30000);
    connect(&m_mailWait, &QTimer::timeout, this, &ProgramEnd::finish);
    // Shared by both outboxes: the wait ends only when sending() finds neither with anything
    // pending.
    const auto idle = [this] {
        if (m_waitingForMail && !sending())
            finish();
    };
    connect(m_outbox, &MailOutbox::idle, this, idle);
    if (m_pushes)
        connect(m_pushes, &PushOutbox::idle, this, idle);
    // Installed on the application, so Hide and Close of every window pass through eventFilter
    // until finish.
    qApp->installEventFilter(this);
}

void ProgramEnd::begin()
{
    if (m_mainClosed)
        return;
    m_mainClosed = true;
    emit begun();
}

void ProgramEnd::mainWindowClosed()
{
    begin();
    check();
}

void ProgramEnd::endNow()
{
    begin();
    waitForMail();
}

bool ProgramEnd::eventFilter(QObject *watched, QEvent *event)
{
    // A window of ours went away: look again once the event has been handled.
    if (m_mainClosed && !m_checkQueued && (event->type() == QEvent::Hide || event->type() == QEvent::Close)
        && watched->isWidgetType() && static_cast<QWidget *>(watched)->isWindow()) {
        m_checkQueued = true;
        // Queued, because while the Hide or Close event is being handled the window may still
        // count as visible; m_checkQueued folds a burst of such events into one check.
        QMetaObject::invokeMethod(this, &ProgramEnd::check, Qt::QueuedConnection);
    }
    return QObject::eventFilter(watched, event);
}

bool ProgramEnd::otherWindowOpen() const
{
    const QList<QWidget *> windows = QApplication::topLevelWidgets();
    for (QWidget *window : windows) {
        // The main window is skipped even when visible: once closed for good, it never counts.
        if (window == m_main || !window->isVisible())
            continue;
        // Menus, tool tips and the like come and go with something else.
        switch (window->windowType()) {
        case Qt::Popup:
        case Qt::ToolTip:
        case Qt::SplashScreen:
        case Qt::Desktop:
            continue;
        default:
            return true;
        }
    }
    return false;
}

void ProgramEnd::check()
{
    m_checkQueued = false;
    if (!m_mainClosed || m_waitingForMail || m_ended || otherWindowOpen())
        return;
    waitForMail();
}

bool ProgramEnd::sending() const
{
    return m_outbox->pending() > 0 || (m_pushes && m_pushes->pending() > 0);
}

void ProgramEnd::waitForMail()
{
    if (m_ended || m_waitingForMail)
        return;
    // Pushes held for a service's interval are sent now, before sending() is asked.
    if (m_pushes)
        m_pushes->flush();
    if (!sending()) {
        finish();
        return;
    }
    m_waitingForMail = true;
    m_mailWait.start();
}

void ProgramEnd::finish()
{
    if (m_ended)
        return;
    m_ended = true;
    m_waitingForMail = false;
    m_mailWait.stop();
    // Once ended, window events no longer trigger checks.
    qApp->removeEventFilter(this);
    emit ended();
}
