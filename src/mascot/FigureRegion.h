#pragma once

#include <QImage>
#include <QRegion>

namespace mascot {

// The figure of a picture: every pixel whose colour differs from that of
// pixel (0,0), compared exactly. Empty when the picture is null or holds
// nothing but the key colour. Coordinates are the picture's pixels.
QRegion figureRegion(const QImage &picture);

} // namespace mascot
