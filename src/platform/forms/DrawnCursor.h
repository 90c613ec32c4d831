#pragma once

#include <QCursor>
#include <QPainter>
#include <functional>

namespace forms {

// A 32 × 32 mouse pointer drawn by `draw` on a transparent, antialiased
// picture, with its hot spot at (hotX, hotY).
QCursor drawnCursor(const std::function<void(QPainter &)> &draw, int hotX, int hotY);

} // namespace forms
