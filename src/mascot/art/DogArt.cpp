/*
 * Paints the dog from simple shapes at fixed coordinates, so changing Width or Height would crop
 * or pad the picture rather than scale it. A pose number selects a row of settings, and the parts
 * are then painted back to front through one shared painter. The leg and tail helpers leave their
 * pen and brush set, while head restores the painter's state. The pointer is drawn separately,
 * with alpha instead of a key colour.
 */
#include "DogArt.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygon>
#include <QTransform>
#include <array>
#include <cmath>

namespace mascot {
namespace {

struct Pose {
    double tailDegrees;  // tail lean from upright towards the back
    double headDegrees;  // head tilt around the neck, positive = chin down
    bool pawLifted;      // near front paw raised
    bool tongue;
};

// Indexed by pose number. Raising PoseCount without adding a row would leave a zeroed pose at the
// end.
constexpr std::array<Pose, DogArt::PoseCount> poses{{
    {40, 0, false, false},
    {20, 0, false, false},
    {60, -12, false, true},
    {25, 0, true, false},
    {55, 10, false, true},
}};

const QColor outline(70, 40, 20);
const QColor coat(205, 145, 80);
const QColor coatShade(165, 110, 58);
const QColor belly(235, 200, 150);
const QColor ear(115, 68, 32);
const QColor collar(200, 30, 40);
const QColor tag(240, 200, 40);
const QColor tongueColour(235, 110, 130);
const QColor black(20, 15, 10);
const QColor white(250, 250, 250);

void leg(QPainter &p, int x, int top, const QColor &fill)
{
    // The pen is set here because pose has switched it off before the near front leg is drawn.
    p.setPen(outline);
    p.setBrush(fill);
    p.drawRect(x, top, 7, 84 - top);
    p.drawEllipse(QRect(x - 1, 82, 10, 6));
}

void tail(QPainter &p, double degrees)
{
    const QPointF base(33, 47);
    const double r = degrees * M_PI / 180.0;
    // y grows downwards, so both offsets are subtracted: 40 degrees puts the tip near (16.9,
    // 27.8).
    const QPointF tip(base.x() - 25 * std::sin(r), base.y() - 25 * std::cos(r));
    const QPointF bend(base.x() - 4, (base.y() + tip.y()) / 2);
    QPainterPath path(base);
    path.quadTo(bend, tip);
    p.setBrush(Qt::NoBrush);
    // The wide stroke under a narrower one leaves a one-pixel rim of outline on each side.
    p.setPen(QPen(outline, 7, Qt::SolidLine, Qt::RoundCap));
    p.drawPath(path);
    p.setPen(QPen(coat, 5, Qt::SolidLine, Qt::RoundCap));
    p.drawPath(path);
}

void head(QPainter &p, const Pose &pose)
{
    p.save();
    const QPointF neck(84, 40);
    // Move, turn, move back: the rotation pivots on the neck instead of the picture's corner.
    p.translate(neck);
    p.rotate(pose.headDegrees);
    p.translate(-neck);

    p.setPen(outline);
    p.setBrush(coat);
    p.drawEllipse(QRect(78, 16, 28, 27));            // skull
    p.setBrush(belly);
    p.drawEllipse(QRect(96, 29, 20, 14));            // snout
    p.setBrush(black);
    p.drawEllipse(QRect(111, 29, 6, 6));             // nose
    p.drawLine(105, 40, 112, 39);                    // mouth
    if (pose.tongue) {
        p.setBrush(tongueColour);
        p.drawEllipse(QRect(104, 40, 7, 9));
    }
    p.setBrush(black);
    p.drawEllipse(QRect(93, 22, 5, 5));              // eye
    p.setPen(white);
    p.drawPoint(94, 23);
    p.setPen(outline);
    p.setBrush(ear);                                  // floppy ear
    p.drawPolygon(QPolygon({QPoint(82, 18), QPoint(90, 17), QPoint(88, 33),
                            QPoint(82, 38), QPoint(78, 32)}));
    p.restore();
}

} // namespace

QColor DogArt::keyColour() { return QColor(255, 0, 255); }

QImage DogArt::pose(int number)
{
    // at throws std::out_of_range for a bad number; a negative one becomes huge in the cast.
    const Pose &pose = poses.at(static_cast<std::size_t>(number));
    QImage img(Width, Height, QImage::Format_RGB32);
    // figureRegion takes its key from pixel (0,0), so no shape may reach that corner.
    img.fill(keyColour());
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, false);

    // Tail and legs come first so the body hides where they join it.
    tail(p, pose.tailDegrees);
    leg(p, 40, 60, coatShade);                       // far legs first
    leg(p, 72, 60, coatShade);
    leg(p, 48, 60, coat);

    p.setPen(outline);
    p.setBrush(coat);
    p.drawEllipse(QRect(30, 38, 56, 28));            // body
    p.drawPolygon(QPolygon({QPoint(74, 42), QPoint(84, 30), QPoint(92, 38), QPoint(86, 56)}));
    p.setPen(Qt::NoPen);
    p.setBrush(belly);
    p.drawEllipse(QRect(42, 56, 36, 9));
    p.setBrush(coatShade);
    p.drawEllipse(QRect(48, 42, 14, 10));            // patch

    if (pose.pawLifted) {
        p.save();
        p.translate(83, 57);
        // Swings the leg forward: its end, 18 below the joint, lands about 18 right and 3 down.
        p.rotate(-80);
        p.setPen(outline);
        p.setBrush(coat);
        p.drawRect(-3, 0, 7, 18);
        p.drawEllipse(QRect(-4, 16, 10, 6));
        p.restore();
    } else {
        leg(p, 80, 58, coat);
    }

    p.setPen(outline);                               // collar with its tag
    p.setBrush(collar);
    p.drawPolygon(QPolygon({QPoint(75, 41), QPoint(80, 35), QPoint(88, 45), QPoint(83, 50)}));
    p.setBrush(tag);
    p.drawEllipse(QRect(82, 49, 5, 5));

    head(p, pose);
    p.end();
    return img.convertToFormat(QImage::Format_RGB888);
}

QImage DogArt::pointer()
{
    QImage img(PointerSize, PointerSize, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    // Soft edges work here because they fade through alpha, not into a key colour.
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(QPen(QColor(255, 255, 255), 1.5));
    p.setBrush(QColor(110, 60, 25));
    p.drawEllipse(QRectF(9, 14, 14, 12));            // pad
    p.drawEllipse(QRectF(5, 8, 6, 7));               // toes
    p.drawEllipse(QRectF(11, 3, 6, 8));
    p.drawEllipse(QRectF(18, 4, 6, 8));
    p.drawEllipse(QRectF(23, 10, 6, 7));
    p.end();
    return img;
}

} // namespace mascot
