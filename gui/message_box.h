#pragma once

#include "app/user_texts_window.h" // ApplicationTitle(), the title of boxes that have none of their own

#include <QString>

#include <functional>

class QWidget;

// Every message and Yes/No question the program shows goes through here. Boxes are modeless:
// the call returns at once; `closed` runs when the user has pressed OK, `answered` when the user
// has answered a question.
struct ShownMessage
{
    QString text;
    QString title;
    std::function<void()> closed;
    // Set for Yes/No questions only: call with true for Yes, false for No.
    std::function<void(bool yes)> answered;
    bool defaultYes = false;
    // The question blocks its window until it is answered.
    bool blocksWindow = false;

    bool isQuestion() const { return bool(answered); }
};

// An OK-only box without icon. An empty title shows the application title. While a box with the
// same text is open, no second one opens: that box comes to the front and `closed` runs when it
// closes.
void ShowMessage(QWidget *parent, const QString &text, const QString &title = {},
                 std::function<void()> closed = {});

// A Yes/No box without icon. Enter answers the default button, Escape and the close control No.
// `answered` runs once, when the user answers. An empty title shows the application title.
// With `blocksWindow` the box is window-modal: nothing else in `parent`'s window takes input
// until it is answered (the call still returns at once).
void AskYesNo(QWidget *parent, const QString &text, const QString &title, bool defaultYes,
              std::function<void(bool yes)> answered, bool blocksWindow = false);

// Tests take the messages instead of the screen; they may call `closed` to answer OK, or
// `answered` to answer a question.
using MessageInterceptor = std::function<void(const ShownMessage &message)>;
void SetMessageInterceptor(MessageInterceptor interceptor);
