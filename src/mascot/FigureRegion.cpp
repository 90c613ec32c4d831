#include "FigureRegion.h"

#include <QRect>
#include <vector>

namespace mascot {
namespace {

// Reads 32 bits a pixel; the alpha byte counts only where the format has one.
QImage as32Bit(const QImage &picture, quint32 &significant)
{
    switch (picture.format()) {
    case QImage::Format_RGB32:
        significant = 0x00ffffffu;
        return picture;
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied:
        significant = 0xffffffffu;
        return picture;
    default:
        if (picture.hasAlphaChannel()) {
            significant = 0xffffffffu;
            return picture.convertToFormat(QImage::Format_ARGB32);
        }
        significant = 0x00ffffffu;
        return picture.convertToFormat(QImage::Format_RGB32);
    }
}

// Rows whose runs repeat those of the band above widen the band instead of
// adding rectangles, as a region keeps its bands; the rectangles stay Y-X
// banded, one height per band, never touching within a band.
bool sameSpans(const std::vector<QRect> &rects, qsizetype band, qsizetype row)
{
    const qsizetype count = row - band;
    if (qsizetype(rects.size()) - row != count)
        return false;
    for (qsizetype i = 0; i < count; ++i) {
        const QRect &a = rects[std::size_t(band + i)], &b = rects[std::size_t(row + i)];
        if (a.left() != b.left() || a.right() != b.right())
            return false;
    }
    return true;
}

} // namespace

QRegion figureRegion(const QImage &picture)
{
    if (picture.isNull())
        return {};
    quint32 significant = 0;
    const QImage image = as32Bit(picture, significant);
    const int width = image.width(), height = image.height();
    const quint32 key = reinterpret_cast<const quint32 *>(image.constScanLine(0))[0] & significant;

    std::vector<QRect> rects;
    qsizetype band = 0;  // first rectangle of the last band
    for (int y = 0; y < height; ++y) {
        const quint32 *line = reinterpret_cast<const quint32 *>(image.constScanLine(y));
        const qsizetype row = qsizetype(rects.size());
        int x = 0;
        while (x < width) {
            while (x < width && (line[x] & significant) == key)
                ++x;
            if (x == width)
                break;
            const int start = x;
            while (x < width && (line[x] & significant) != key)
                ++x;
            // A run still open at the row's end reaches the last column.
            rects.emplace_back(QPoint(start, y), QPoint(x - 1, y));
        }
        if (qsizetype(rects.size()) == row)
            continue;
        if (row > band && rects[std::size_t(band)].bottom() == y - 1 && sameSpans(rects, band, row)) {
            for (qsizetype i = band; i < row; ++i)
                rects[std::size_t(i)].setBottom(y);
            rects.resize(std::size_t(row));
        } else {
            band = row;
        }
    }
    QRegion region;
    region.setRects(rects.data(), int(rects.size()));
    return region;
}

} // namespace mascot
