/*
 * Paints a simple portrait from fixed coordinates on a 150 by 200 canvas and encodes it as JPEG in
 * memory. Shapes are painted from back to front, so the order of the drawing calls decides what
 * covers what. The result depends on the arguments alone: the same seed and hair style give the
 * same drawing.
 */
#include "PortraitPainter.h"

#include "SetupError.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

namespace setup {

namespace {

const QColor backgrounds[] = {QColor(196, 216, 236), QColor(222, 230, 214), QColor(236, 224, 206),
                              QColor(214, 214, 228), QColor(240, 240, 240)};
const QColor skins[] = {QColor(250, 220, 190), QColor(240, 205, 170), QColor(226, 188, 152)};
const QColor hairs[] = {QColor(30, 26, 24), QColor(58, 42, 30), QColor(20, 20, 28)};
const QColor clothes[] = {QColor(40, 58, 96), QColor(60, 60, 66), QColor(120, 30, 40),
                          QColor(30, 90, 80), QColor(90, 70, 110), QColor(200, 200, 205)};

// The seed must not be negative, or the remainder would index before the list. Seed 4 picks
// background 4 % 5 = 4, the last one.
template <typename T, int N>
const T &pick(const T (&list)[N], int seed) { return list[seed % N]; }

} // namespace

QByteArray PortraitPainter::jpeg(int seed, bool female)
{
    // Photo proportions of an ID picture (3:4).
    QImage image(150, 200, QImage::Format_RGB32);
    image.fill(pick(backgrounds, seed));
    {
        // The inner block ends the painter before the image is saved.
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);

        // Shoulders and collar.
        const QColor cloth = pick(clothes, seed * 7 + 3);
        p.setBrush(cloth);
        // The shape runs down to y = 240, past the canvas edge at 200, so its lower rounded
        // corners are cut off.
        p.drawRoundedRect(QRectF(12, 150, 126, 90), 40, 40);
        p.setBrush(Qt::white);
        QPainterPath collar;
        collar.moveTo(58, 150);
        collar.lineTo(75, 178);
        collar.lineTo(92, 150);
        collar.closeSubpath();
        p.drawPath(collar);

        const QColor skin = pick(skins, seed);
        p.setBrush(skin);
        p.drawRect(QRectF(64, 126, 22, 28)); // neck

        const QColor hair = pick(hairs, seed * 3 + 1);
        if (female) {
            p.setBrush(hair);
            p.drawRoundedRect(QRectF(36, 36, 78, 118), 36, 36); // long hair behind the face
        }
        p.setBrush(skin);
        p.drawEllipse(QRectF(45, 50, 60, 80));

        p.setBrush(hair);
        QPainterPath top;
        top.moveTo(43, 84);
        // This curve peaks at about y = 46, just above the face's top at 50, so the crown is
        // covered.
        top.cubicTo(40, 34, 110, 34, 107, 84);
        // The seed lowers one control point by 0 to 7, which shifts the fringe slightly.
        top.cubicTo(100, 62 + seed % 8, 60, 58, 43, 84);
        p.drawPath(top);

        // Eyes, brows and mouth.
        p.setBrush(QColor(40, 30, 30));
        p.drawEllipse(QPointF(63, 90), 3.5, 2.5);
        p.drawEllipse(QPointF(87, 90), 3.5, 2.5);
        p.setPen(QPen(hair, 2.2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(57, 82), QPointF(69, 81));
        p.drawLine(QPointF(81, 81), QPointF(93, 82));
        p.setPen(QPen(QColor(170, 80, 80), 2.2, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        // Angles are in sixteenths of a degree: from 200 degrees, 140 counterclockwise through the
        // bottom, which makes a smile.
        p.drawArc(QRectF(66, 104, 18, 10), 200 * 16, 140 * 16);
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "JPEG", 88))
        throw SetupError(Failed, QStringLiteral("无法生成示例照片 (缺少 Qt 的 JPEG 插件)"));
    return bytes;
}

} // namespace setup
