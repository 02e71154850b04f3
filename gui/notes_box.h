#pragma once

#include <QStringList>

class QGroupBox;
class QWidget;

// The "说明" group of the about box and the feedback form: one word-wrapped label per note, in
// order, in a vertical layout with the given spacing.
QGroupBox *NotesBox(const QStringList &notes, int spacing, QWidget *parent);
