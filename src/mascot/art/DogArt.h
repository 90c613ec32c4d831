#pragma once

#include <QColor>
#include <QImage>

namespace mascot {

// Draws the mascot's pictures. The dog stands on a flat key colour that the
// window cuts out, so the figure is drawn without anti-aliasing (no fringe of
// near-key pixels) and the key colour is never used inside it.
class DogArt {
public:
    // Pose 0 is the picture stored in the program, poses 1 to 4 the frames
    // sz3.bmp to sz6.bmp.
    static constexpr int PoseCount = 5;
    static constexpr int Width = 121;
    static constexpr int Height = 94;

    static QColor keyColour();
    // 24-bit picture of the given pose (0 .. PoseCount - 1).
    static QImage pose(int number);
    // The mouse pointer shown over the figure: a paw print with alpha.
    static QImage pointer();
    static constexpr int PointerSize = 32;
};

} // namespace mascot
