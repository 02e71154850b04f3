#pragma once

#include <QFrame>
#include <QList>

class ActivityIndicator;
class QLabel;

// Eleven "*" labels side by side in a frame, drawn from the ActivityIndicator's state.
class IndicatorWidget : public QFrame
{
    Q_OBJECT
public:
    explicit IndicatorWidget(QWidget *parent = nullptr);

    void reflect(const ActivityIndicator &state);
    QLabel *label(int index) const { return m_labels.at(index); }
    bool frameLinesShown() const { return frameShape() != QFrame::NoFrame; }

private:
    QList<QLabel *> m_labels;
};
