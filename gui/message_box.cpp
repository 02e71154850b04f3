#include "gui/message_box.h"

#include <QMessageBox>

using namespace Qt::StringLiterals;

namespace {

MessageInterceptor &interceptor()
{
    static MessageInterceptor hook;
    return hook;
}

} // namespace

QString ApplicationTitle()
{
    return u"Tervane1.4"_s;
}

void SetMessageInterceptor(MessageInterceptor hook)
{
    interceptor() = std::move(hook);
}

void ShowMessage(QWidget *parent, const QString &text, const QString &title, std::function<void()> closed)
{
    const QString shownTitle = title.isEmpty() ? ApplicationTitle() : title;
    if (interceptor()) {
        interceptor()(ShownMessage{text, shownTitle, std::move(closed)});
        return;
    }
    auto *box = new QMessageBox(QMessageBox::NoIcon, shownTitle, text, QMessageBox::Ok, parent);
    box->setAttribute(Qt::WA_DeleteOnClose);
    if (closed)
        QObject::connect(box, &QMessageBox::finished, box, [closed = std::move(closed)](int) { closed(); });
    // A box without parent stands alone; one with a parent waits on top of it without blocking it.
    box->setWindowModality(Qt::NonModal);
    box->show();
}
