#pragma once

#include <array>

// The row of eleven stars that runs to and fro while monitoring runs. Pure state: the monitoring
// control steps it, the window draws it.
class ActivityIndicator
{
public:
    static constexpr int LabelCount = 11;

    // One expiry of the 50 ms timer. The star moves one label on; at each end the turn takes one
    // extra step during which two neighbouring labels show.
    void step();

    bool labelVisible(int label) const { return m_visible.at(label); }
    bool labelsEnabled() const { return m_enabled; }
    bool frameShown() const { return m_frameShown; }
    int position() const { return m_position; }
    bool movingLeft() const { return m_direction == 1; }

    void setFrameShown(bool shown) { m_frameShown = shown; }
    // Stopping greys the labels; nothing makes them black again, as they were at start-up.
    void setLabelsEnabled(bool enabled) { m_enabled = enabled; }

private:
    std::array<bool, LabelCount> m_visible{};
    bool m_enabled = true;
    bool m_frameShown = false;
    int m_position = 0;  // p: never reset, so a new run resumes where the last one stopped
    int m_direction = 0; // d: 0 moving right, 1 moving left
};
