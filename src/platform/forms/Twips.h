#pragma once

#include <QRect>
#include <cmath>

namespace forms {

// Layouts are given in twips; 15 twips are one pixel at 96 dots per inch.
constexpr int TwipsPerPixel = 15;

constexpr int twipsToPixels(int twips)
{
    return static_cast<int>(twips >= 0 ? (twips + TwipsPerPixel / 2) / TwipsPerPixel
                                       : -((-twips + TwipsPerPixel / 2) / TwipsPerPixel));
}
constexpr int pixelsToTwips(int pixels) { return pixels * TwipsPerPixel; }

inline QRect twipsRect(int left, int top, int width, int height)
{
    return QRect(twipsToPixels(left), twipsToPixels(top), twipsToPixels(width), twipsToPixels(height));
}

} // namespace forms
