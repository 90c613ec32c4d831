/*
 * Turns a caller's drawing into a mouse pointer.
 */
#include "DrawnCursor.h"

#include <QPixmap>

namespace forms {

QCursor drawnCursor(const std::function<void(QPainter &)> &draw, int hotX, int hotY)
{
    QPixmap picture(32, 32);
    picture.fill(Qt::transparent);
    {
        // Scoped so that painting has ended before the cursor takes the picture.
        QPainter p(&picture);
        p.setRenderHint(QPainter::Antialiasing);
        draw(p);
    }
    return QCursor(picture, hotX, hotY);
}

} // namespace forms
