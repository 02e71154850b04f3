/*
 * Moves the lit star one label along the row of LabelCount labels, darkening the label it just
 * left, and reverses direction whenever the position reaches either end.
 */
#include "app/activity_indicator.h"

void ActivityIndicator::step()
{
    constexpr int last = LabelCount - 1;
    if (m_direction == 0) {
        if (m_position != 0)
            m_visible[m_position - 1] = false;
        m_visible[m_position] = true;
        if (m_position != last)
            ++m_position;
    } else {
        if (m_position != last)
            m_visible[m_position + 1] = false;
        m_visible[m_position] = true;
        if (m_position != 0)
            --m_position;
    }
    // The turn is checked after the move: at position 10 the next step lights 10 again without
    // moving, so labels 9 and 10 both show for one step.
    if (m_position == last)
        m_direction = 1;
    if (m_position == 0)
        m_direction = 0;
}
