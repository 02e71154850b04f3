#pragma once

#include <QString>

#include <functional>

class QWidget;

// Every message the program shows goes through here. Boxes are modeless: the call returns at
// once and `closed` runs when the user has pressed OK.
struct ShownMessage
{
    QString text;
    QString title;
    std::function<void()> closed;
};

// Title of boxes that have none of their own.
QString ApplicationTitle(); // "Tervane1.4"

// An OK-only box without icon. An empty title shows the application title.
void ShowMessage(QWidget *parent, const QString &text, const QString &title = {},
                 std::function<void()> closed = {});

// Tests take the messages instead of the screen; they may call `closed` to answer OK.
using MessageInterceptor = std::function<void(const ShownMessage &message)>;
void SetMessageInterceptor(MessageInterceptor interceptor);
