#pragma once

#include <QImage>
#include <QPoint>
#include <QRegion>
#include <QStringList>

namespace mascottest {

// Expects region to hold exactly the pixels of picture (placed at offset)
// whose colour differs from that of the picture's pixel (0,0), inside area.
void expectFigure(const QRegion &region, const QImage &picture, QPoint offset, const QRect &area);

// A small picture from rows of characters: '.' magenta, '~' one step off
// magenta, '#' brown, 'o' black, 'g' green.
QImage pictureFromRows(const QStringList &rows, QImage::Format format = QImage::Format_RGB32);

} // namespace mascottest
