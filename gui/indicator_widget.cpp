/*
 * Shows an ActivityIndicator as eleven bold star labels in a frame. reflect copies everything
 * across on each call: the box frame, the accessible name and, per star, visibility and enabled
 * state. The widget keeps no state besides its labels, whose indexes 0 to 10 match the indicator's
 * labelVisible indexes.
 */
#include "gui/indicator_widget.h"

#include "app/activity_indicator.h"
#include "app/user_texts_window.h"

#include <QHBoxLayout>
#include <QLabel>

using namespace Qt::StringLiterals;

IndicatorWidget::IndicatorWidget(QWidget *parent)
    : QFrame(parent)
{
    setFrameShape(QFrame::NoFrame);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(6, 2, 6, 2);
    layout->setSpacing(0);
    // Every star starts hidden with the same stretch, so all eleven slots are equally wide before
    // the first reflect.
    for (int i = 0; i < 11; ++i) {
        auto *star = new QLabel(u"*"_s, this);
        star->setAlignment(Qt::AlignCenter);
        QFont font = star->font();
        font.setBold(true);
        star->setFont(font);
        // Hidden stars keep their place, so the visible one runs at equal steps.
        QSizePolicy policy = star->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        star->setSizePolicy(policy);
        star->hide();
        layout->addWidget(star, 1);
        m_labels.append(star);
    }
}

void IndicatorWidget::reflect(const ActivityIndicator &state)
{
    // The box frame is drawn exactly while the indicator reports its frame as shown.
    setFrameShape(state.frameShown() ? QFrame::Box : QFrame::NoFrame);
    // Screen readers get in words what the moving star shows.
    setAccessibleName(state.frameShown() ? IndicatorRunningName() : IndicatorStoppedName());
    // Every index from 0 to 10 is asked of the indicator.
    for (int i = 0; i < m_labels.size(); ++i) {
        m_labels.at(i)->setVisible(state.labelVisible(i));
        m_labels.at(i)->setEnabled(state.labelsEnabled());
    }
}
