/*
 * Compares a region with a picture pixel by pixel, and draws the small pictures the tests feed in.
 * The expected answer is read straight from the pixels, so it shares no code with the region it
 * judges.
 */
#include "FigureCheck.h"

#include <gtest/gtest.h>

namespace mascottest {

void expectFigure(const QRegion &region, const QImage &picture, QPoint offset, const QRect &area)
{
    // The picture must have a pixel (0,0), so a null image is not for this function.
    const QRgb key = picture.pixel(0, 0);
    int wrong = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            // Moves a window pixel back into the picture: with offset (2,1), pixel (5,4) reads
            // picture pixel (3,3). Places off the picture count as not figure.
            const QPoint at = QPoint(x, y) - offset;
            const bool figure = picture.rect().contains(at) && picture.pixel(at) != key;
            // Every wrong pixel is counted, but only the first five are printed, so a badly shaped
            // region does not flood the log.
            if (region.contains(QPoint(x, y)) != figure && ++wrong <= 5)
                ADD_FAILURE() << "pixel " << x << "," << y << (figure ? " of the figure is cut out"
                                                                       : " of the key colour shows");
        }
    }
    EXPECT_EQ(wrong, 0);
    // The loops look only inside area, so any excess beyond it needs this check of its own.
    EXPECT_TRUE(region.subtracted(QRegion(area)).isEmpty()) << "the region reaches outside";
}

QImage pictureFromRows(const QStringList &rows, QImage::Format format)
{
    // The first row sets the width, so there must be at least one row and no later row may be
    // shorter.
    QImage img(int(rows.first().size()), int(rows.size()), QImage::Format_RGB32);
    for (int y = 0; y < img.height(); ++y) {
        for (int x = 0; x < img.width(); ++x) {
            QRgb c = qRgb(255, 0, 255);
            switch (rows.at(y).at(x).toLatin1()) {
            case '~': c = qRgb(255, 0, 254); break;
            case '#': c = qRgb(160, 100, 50); break;
            case 'o': c = qRgb(0, 0, 0); break;
            case 'g': c = qRgb(0, 255, 0); break;
            default: break;
            }
            img.setPixel(x, y, c);
        }
    }
    // Converted last because setPixel on an indexed image takes a colour table index, not a
    // colour.
    return img.convertToFormat(format);
}

} // namespace mascottest
