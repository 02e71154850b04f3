/*
 * Builds a titled group with one word-wrapped label per note, in list order, in a vertical layout
 * of the given spacing; no notes give an empty group.
 */
#include "gui/notes_box.h"

#include "app/user_texts_window.h"

#include <QGroupBox>
#include <QLabel>
#include <QVBoxLayout>

QGroupBox *NotesBox(const QStringList &notes, int spacing, QWidget *parent)
{
    auto *box = new QGroupBox(NotesBoxTitle(), parent);
    auto *layout = new QVBoxLayout(box);
    layout->setSpacing(spacing);
    for (const QString &text : notes) {
        auto *label = new QLabel(text, box);
        label->setWordWrap(true);
        layout->addWidget(label);
    }
    return box;
}
