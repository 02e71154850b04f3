#include "gui/notes_box.h"

#include <QGroupBox>
#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

QGroupBox *NotesBox(const QStringList &notes, int spacing, QWidget *parent)
{
    auto *box = new QGroupBox(u"说明"_s, parent);
    auto *layout = new QVBoxLayout(box);
    layout->setSpacing(spacing);
    for (const QString &text : notes) {
        auto *label = new QLabel(text, box);
        label->setWordWrap(true);
        layout->addWidget(label);
    }
    return box;
}
