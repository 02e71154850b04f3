/*
 * Builds the program's single reminder window and fills it with each hit. ShowReminder makes the
 * window on first use and hands every hit to showHit, which stores the page address, sets the
 * found keywords and the row number, and brings the window to the front. The file-level `reminder`
 * pointer is the shared state: the window is deleted when closed, the pointer then reads null, and
 * the next ShowReminder builds a fresh window. fitTexts runs in the constructor and again after
 * each showHit, so a text longer than its place widens the window instead of being cut off.
 */
#include "gui/reminder_window.h"

#include "app/user_texts_window.h"
#include "gui/desktop_open.h"

#include <QFont>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScreen>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// A QPointer turns null when WA_DeleteOnClose deletes the window, which is what lets ShowReminder
// and CurrentReminder tell whether a window exists.
QPointer<ReminderWindow> reminder;

// SimSun where it is installed; otherwise the CJK font the set-up installs.
QFont songFont(qreal points)
{
    QFont font;
    // Families are tried in this order, so the last one is used only when neither name of SimSun
    // is installed.
    font.setFamilies({u"SimSun"_s, u"宋体"_s, u"WenQuanYi Micro Hei"_s});
    font.setPointSizeF(points);
    return font;
}

QLabel *label(const QString &text, QRect geometry, qreal points, QWidget *parent)
{
    auto *made = new QLabel(text, parent);
    made->setGeometry(geometry);
    made->setFont(songFont(points));
    return made;
}

QPushButton *button(const QString &text, QRect geometry, QWidget *parent)
{
    auto *made = new QPushButton(text, parent);
    made->setGeometry(geometry);
    made->setFont(songFont(10.5));
    return made;
}

} // namespace

ReminderWindow::ReminderWindow(QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    // Every way of closing (OK, open-page, close box, Escape) deletes the window and clears
    // `reminder`.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(ReminderTitle());
    // The height never changes after this; only fitTexts may later widen the window.
    setFixedSize(364, 156);

    m_heading = label(ReminderHeading(), {120, 0, 129, 57}, 36, this);
    m_sentence = label(ReminderSentence(), {80, 64, 225, 25}, 12, this);
    m_keywords = label(ReminderKeywords(), {112, 88, 145, 17}, 12, this);
    m_keywords->setAlignment(Qt::AlignCenter);
    m_keywords->setWordWrap(false);
    m_ok = button(OkButtonText(), {88, 112, 89, 33}, this);
    m_openPage = button(OpenPageActionText(), {192, 112, 89, 33}, this);
    m_ok->setDefault(true);
    // As in a dialog: Enter presses the focused button, Escape closes (keyPressEvent).
    m_openPage->setAutoDefault(true);
    // Each label speaks what it shows; the sentence and the keywords together are also read out
    // with the window and with the buttons (showHit).
    setTabOrder(m_ok, m_openPage);
    m_heading->setFocusPolicy(Qt::NoFocus);

    fitTexts();

    connect(m_ok, &QPushButton::clicked, this, &QWidget::close);
    connect(m_openPage, &QPushButton::clicked, this, &ReminderWindow::openPage);

    // Centred on the owner's screen, or on the primary screen when there is no owner; when no
    // screen is found, the window keeps Qt's default place.
    if (QScreen *screen = (parent ? parent->screen() : QGuiApplication::primaryScreen())) {
        QRect frame(QPoint(), size());
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
}

void ReminderWindow::showHit(const QString &pageAddress, const QString &found, int position)
{
    m_address = pageAddress;
    m_keywords->setText(found);
    // The row number follows the action text directly; for position 3 the button reads the action
    // text followed by 3.
    m_openPage->setText(OpenPageActionText() + QString::number(position));
    // Runs again because the button text has just grown and may no longer fit.
    fitTexts();
    // Given to both the window and OK, so a screen reader says it when the window appears and
    // again when focus lands on OK.
    const QString spoken = m_sentence->text() + found;
    setAccessibleDescription(spoken);
    m_ok->setAccessibleDescription(spoken);
    show();
    raise();
    activateWindow();
    m_ok->setFocus();
}

void ReminderWindow::fitTexts()
{
    constexpr int margin = 8;
    // The keywords label is not in this list, so it keeps its place, centred and unwrapped.
    const QList<QWidget *> texts{m_heading, m_sentence, m_ok, m_openPage};
    int left = margin;
    // Starting at the margins means left and right only move outward, when a widened text crosses
    // them.
    int right = width() - margin;
    for (QWidget *text : texts) {
        const int needed = text->sizeHint().width();
        if (needed <= text->width())
            continue;
        QRect place = text->geometry();
        const int centre = place.center().x();
        place.setWidth(needed);
        place.moveCenter(QPoint(centre, place.center().y()));
        text->setGeometry(place);
        left = std::min(left, place.left());
        right = std::max(right, place.right());
    }
    // When no widened text crosses a margin, both the window and the children stay where they are.
    if (left >= margin && right <= width() - margin)
        return;
    // Every direct child moves by the same amount, so texts that were not widened keep their
    // places relative to the widened one.
    const int shift = margin - left;
    for (QWidget *child : findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        child->move(child->x() + shift, child->y());
    // For example, a heading at 120..248 (centre 184) that needs 400 pixels becomes -15..384; the
    // shift is 23, and the width is 384+15+1+16=416.
    setFixedSize(right - left + 1 + 2 * margin, height());
}

void ReminderWindow::keyPressEvent(QKeyEvent *event)
{
    // Cancel is Escape on the desktop; it closes the window like the close box does.
    if (event->matches(QKeySequence::Cancel)) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void ReminderWindow::openPage()
{
    // Only web addresses go to the browser; the answer is not examined.
    OpenWebAddress(m_address);
    // Closing also deletes the window, so the stored address goes with it.
    close();
}

ReminderWindow *ShowReminder(QWidget *owner, const QString &pageAddress, const QString &found, int position)
{
    // The owner only counts when the window is made; while a window exists, a later owner is
    // ignored.
    if (!reminder)
        reminder = new ReminderWindow(owner);
    reminder->showHit(pageAddress, found, position);
    return reminder;
}

ReminderWindow *CurrentReminder()
{
    return reminder;
}
