#include "gui/message_box.h"

#include <QHash>
#include <QAbstractButton>
#include <QMessageBox>
#include <QPointer>

namespace {

MessageInterceptor &interceptor()
{
    static MessageInterceptor hook;
    return hook;
}

// The boxes on screen, by text: pressing a command five times over shows its refusal once.
QHash<QString, QPointer<QObject>> &openBoxes()
{
    static QHash<QString, QPointer<QObject>> boxes;
    return boxes;
}

} // namespace

void SetMessageInterceptor(MessageInterceptor hook)
{
    interceptor() = std::move(hook);
}

void ShowMessage(QWidget *parent, const QString &text, const QString &title, std::function<void()> closed)
{
    const QString shownTitle = title.isEmpty() ? ApplicationTitle() : title;
    if (interceptor()) {
        interceptor()(ShownMessage{text, shownTitle, std::move(closed), {}, false});
        return;
    }
    if (auto *open = qobject_cast<QMessageBox *>(openBoxes().value(text)); open && open->isVisible()) {
        // The same text is already waiting for its OK: that box answers for this call too.
        if (closed)
            QObject::connect(open, &QMessageBox::finished, open, [closed = std::move(closed)](int) { closed(); });
        open->raise();
        open->activateWindow();
        return;
    }
    auto *box = new QMessageBox(QMessageBox::NoIcon, shownTitle, text, QMessageBox::Ok, parent);
    box->button(QMessageBox::Ok)->setText(OkButtonText()); // as on a Chinese desktop, like 是(Y)/否(N)
    box->setAttribute(Qt::WA_DeleteOnClose);
    openBoxes().insert(text, box);
    // Closed, or destroyed with its parent: the text may show again.
    QObject::connect(box, &QMessageBox::finished, box, [text] { openBoxes().remove(text); });
    QObject *boxObject = box;
    QObject::connect(box, &QObject::destroyed, [text, boxObject] {
        const QPointer<QObject> open = openBoxes().value(text);
        if (open.isNull() || open.data() == boxObject)
            openBoxes().remove(text);
    });
    if (closed)
        QObject::connect(box, &QMessageBox::finished, box, [closed = std::move(closed)](int) { closed(); });
    // A box without parent stands alone; one with a parent waits on top of it without blocking it.
    box->setWindowModality(Qt::NonModal);
    box->show();
}

void AskYesNo(QWidget *parent, const QString &text, const QString &title, bool defaultYes,
              std::function<void(bool yes)> answered, bool blocksWindow)
{
    const QString shownTitle = title.isEmpty() ? ApplicationTitle() : title;
    if (!answered)
        answered = [](bool) {};
    if (interceptor()) {
        interceptor()(ShownMessage{text, shownTitle, {}, std::move(answered), defaultYes, blocksWindow});
        return;
    }
    auto *box = new QMessageBox(QMessageBox::NoIcon, shownTitle, text, QMessageBox::Yes | QMessageBox::No, parent);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // Captioned as on a Chinese desktop, with Y and N as their keys.
    box->button(QMessageBox::Yes)->setText(YesButtonText());
    box->button(QMessageBox::No)->setText(NoButtonText());
    box->setDefaultButton(defaultYes ? QMessageBox::Yes : QMessageBox::No);
    box->setEscapeButton(QMessageBox::No);
    QObject::connect(box, &QMessageBox::finished, box, [box, answered = std::move(answered)](int) {
        answered(box->clickedButton() == box->button(QMessageBox::Yes));
    });
    if (blocksWindow && parent) {
        box->open(); // window-modal, without an event loop of its own
        return;
    }
    if (blocksWindow && parent) {
        box->open(); // window-modal, without an event loop of its own
        return;
    }
    box->setWindowModality(Qt::NonModal);
    box->show();
}
