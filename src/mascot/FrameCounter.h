#pragma once

#include <QString>

namespace mascot {

// Counts the mascot's timer ticks: 1 to 4 name the frames sz3.bmp to sz6.bmp,
// the fifth tick names none and sets the counter back to 0.
class FrameCounter {
public:
    static constexpr int Cycle = 5;

    int value() const { return m_value; }
    void reset() { m_value = 0; }
    // Steps the counter; returns the frame file to load, empty on the fifth tick.
    QString step();

private:
    int m_value = 0;
};

} // namespace mascot
