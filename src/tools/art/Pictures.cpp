/*
 * Draws the program's pictures in code: the splash, the folder icon, the tree's node pictures and
 * the blank portrait. Each public function gets an image from blank, paints it with an antialiased
 * painter and returns it, sharing the card and person shapes. Most measures scale with the
 * requested size; the icon and node pictures are laid out on a grid of 16 units, with u as one
 * unit in pixels. Later shapes cover earlier ones, so the drawing order matters.
 */
#include "Pictures.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <cmath>

namespace art {
namespace {

// A new QImage holds uninitialised pixels, so the fill is needed. The callers that ask for RGB32,
// which has no alpha, cover the whole image themselves.
QImage blank(int width, int height, QImage::Format format = QImage::Format_ARGB32_Premultiplied)
{
    QImage image(width, height, format);
    image.fill(Qt::transparent);
    return image;
}

// Border and corner radius follow the width: a card 14 units wide gets a 0.7 unit pen and 1.4 unit
// corners.
void card(QPainter &p, const QRectF &r, const QColor &paper, const QColor &ink)
{
    p.setPen(QPen(ink, r.width() / 20.0));
    p.setBrush(paper);
    p.drawRoundedRect(r, r.width() / 10.0, r.width() / 10.0);
}

// The head spans 0.57 to 0.13 of scale above centre and the shoulders end 0.45 below it, so the
// figure is 1.02 of scale high. Callers need this to place it.
void person(QPainter &p, const QPointF &centre, qreal scale, const QColor &colour)
{
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawEllipse(centre + QPointF(0, -0.35 * scale), 0.22 * scale, 0.22 * scale);
    QPainterPath body;
    body.moveTo(centre + QPointF(-0.42 * scale, 0.45 * scale));
    body.cubicTo(centre + QPointF(-0.42 * scale, -0.05 * scale), centre + QPointF(0.42 * scale, -0.05 * scale),
                 centre + QPointF(0.42 * scale, 0.45 * scale));
    body.closeSubpath();
    p.drawPath(body);
}

} // namespace

QImage splashBackground(int width, int height)
{
    QImage image = blank(width, height, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, height);
    sky.setColorAt(0.0, QColor(18, 24, 74));
    sky.setColorAt(0.55, QColor(72, 52, 128));
    sky.setColorAt(1.0, QColor(232, 128, 92));
    p.fillRect(image.rect(), sky);

    // Stars, placed by a fixed recurrence so every build draws the same sky.
    p.setPen(Qt::NoPen);
    // Unsigned arithmetic wraps by definition, so the sequence is the same on each run. Changing
    // the seed or the number of draws per star moves the stars.
    unsigned seed = 20240607u;
    for (int i = 0; i < 90; ++i) {
        seed = seed * 1103515245u + 12345u;
        // The lowest bits of such a recurrence repeat quickly, so positions use the bits from 8
        // up. The remainders need a width of at least 1 and a height of at least 2.
        const int x = static_cast<int>((seed >> 8) % static_cast<unsigned>(width));
        seed = seed * 1103515245u + 12345u;
        const int y = static_cast<int>((seed >> 8) % static_cast<unsigned>(height / 2));
        // The alpha runs from 120 to 239, so stars differ in brightness.
        p.setBrush(QColor(255, 255, 230, 120 + static_cast<int>(seed % 120)));
        // Gives a radius of 0.6, 1.1 or 1.6 pixels.
        const qreal r = 0.6 + (seed % 3) * 0.5;
        p.drawEllipse(QPointF(x, y), r, r);
    }

    QRadialGradient moon(width * 0.82, height * 0.22, height * 0.12);
    moon.setColorAt(0.0, QColor(255, 250, 220));
    // Alpha 0 at the rim, where gradient and ellipse share one radius, lets the moon fade into the
    // sky without an edge.
    moon.setColorAt(1.0, QColor(255, 240, 180, 0));
    p.setBrush(moon);
    p.drawEllipse(QPointF(width * 0.82, height * 0.22), height * 0.12, height * 0.12);

    const QColor hills[] = {QColor(60, 40, 90), QColor(40, 30, 70), QColor(24, 20, 48)};
    for (int layer = 0; layer < 3; ++layer) {
        QPainterPath path;
        // The base lines lie at 0.72, 0.81 and 0.90 of the height; the layers go from back to
        // front, so the darker, nearer hills cover the others.
        const qreal base = height * (0.72 + 0.09 * layer);
        path.moveTo(0, height);
        // Steps of 4 may stop short of the right edge; the line to the bottom corner then closes
        // the gap. At width 501 the last point is at 500.
        for (int x = 0; x <= width; x += 4) {
            const qreal y = base - height * 0.06 * std::sin(x * (0.012 + 0.004 * layer) + layer * 1.7)
                            - height * 0.03 * std::sin(x * 0.031 + layer);
            path.lineTo(x, y);
        }
        path.lineTo(width, height);
        path.closeSubpath();
        p.setBrush(hills[layer]);
        p.drawPath(path);
    }
    return image;
}

QImage splashFigure(int width, int height)
{
    QImage image = blank(width, height);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // The smaller limit decides: at 120 by 161 this is min(120, 120.75) = 120, so the figure's
    // scale is 108.
    const qreal s = std::min<qreal>(width, height * 0.75);
    person(p, QPointF(width / 2.0, height * 0.42), s * 0.9, QColor(250, 220, 170));
    // The record card held in front of the figure.
    const QRectF cardRect(width * 0.18, height * 0.58, width * 0.64, height * 0.34);
    card(p, cardRect, QColor(255, 255, 245), QColor(200, 60, 40));
    p.setPen(QPen(QColor(90, 90, 140), std::max(1.0, width / 60.0)));
    // The lines sit at 0.3, 0.5 and 0.7 of the card's height and start at 42% of its width,
    // leaving the left side to the small portrait.
    for (int line = 0; line < 3; ++line) {
        const qreal y = cardRect.top() + cardRect.height() * (0.3 + 0.2 * line);
        p.drawLine(QPointF(cardRect.left() + cardRect.width() * 0.42, y),
                   QPointF(cardRect.right() - cardRect.width() * 0.1, y));
    }
    person(p, QPointF(cardRect.left() + cardRect.width() * 0.22, cardRect.center().y() + cardRect.height() * 0.05),
           cardRect.height() * 0.55, QColor(70, 120, 200));
    return image;
}

QImage windowIcon(int size)
{
    QImage image = blank(size, size);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal u = size / 16.0;
    p.setPen(QPen(QColor(120, 70, 10), u * 0.6));
    p.setBrush(QColor(240, 180, 60));
    p.drawRoundedRect(QRectF(u, 3 * u, 14 * u, 11 * u), u, u);
    p.setBrush(QColor(255, 210, 100));
    // The front starts two units below the back, whose top stays visible as a strip.
    p.drawRoundedRect(QRectF(u, 5 * u, 14 * u, 9 * u), u, u);
    person(p, QPointF(8 * u, 10 * u), 6 * u, QColor(200, 40, 40));
    return image;
}

QImage nodePicture(int number, int size)
{
    QImage image = blank(size, size);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal u = size / 16.0;
    const QPen ink(QColor(40, 40, 60), u * 0.8);
    switch (number) {
    case 1: { // the system: a building
        p.setPen(ink);
        p.setBrush(QColor(90, 140, 220));
        p.drawRect(QRectF(3 * u, 5 * u, 10 * u, 9 * u));
        QPainterPath roof;
        roof.moveTo(2 * u, 5.5 * u);
        roof.lineTo(8 * u, 1.5 * u);
        roof.lineTo(14 * u, 5.5 * u);
        roof.closeSubpath();
        p.setBrush(QColor(200, 60, 50));
        p.drawPath(roof);
        p.setBrush(QColor(255, 240, 160));
        // Windows start at 4, 7 and 10 units, each 2 wide, inside walls that run from 3 to 13.
        for (int i = 0; i < 3; ++i)
            p.drawRect(QRectF((4 + 3 * i) * u, 8 * u, 2 * u, 3 * u));
        break;
    }
    case 2: // employee: an identity card
        card(p, QRectF(1 * u, 3 * u, 14 * u, 10 * u), QColor(235, 245, 255), QColor(40, 80, 160));
        person(p, QPointF(5 * u, 8.5 * u), 5 * u, QColor(70, 120, 200));
        p.setPen(ink);
        p.drawLine(QPointF(9 * u, 6.5 * u), QPointF(13 * u, 6.5 * u));
        p.drawLine(QPointF(9 * u, 9.5 * u), QPointF(13 * u, 9.5 * u));
        break;
    case 3: // attendance: a calendar page
        card(p, QRectF(2 * u, 2.5 * u, 12 * u, 12 * u), Qt::white, QColor(60, 60, 60));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(210, 50, 50));
        p.drawRect(QRectF(2.5 * u, 3 * u, 11 * u, 3 * u));
        p.setBrush(QColor(60, 60, 60));
        for (int row = 0; row < 3; ++row)
            for (int col = 0; col < 4; ++col)
                p.drawRect(QRectF((3.5 + 2.5 * col) * u, (7.5 + 2.2 * row) * u, 1.4 * u, 1.4 * u));
        break;
    case 4: { // evaluation: a star
        QPainterPath star;
        // Ten corners 36 degrees apart alternate between radius 7 and 3, giving five points. The
        // first is at -90 degrees, which is straight up because y grows downwards.
        for (int i = 0; i < 10; ++i) {
            const qreal r = (i % 2 ? 3.0 : 7.0) * u;
            const qreal a = -M_PI / 2 + i * M_PI / 5;
            const QPointF pt(8 * u + r * std::cos(a), 8.5 * u + r * std::sin(a));
            i ? star.lineTo(pt) : star.moveTo(pt);
        }
        star.closeSubpath();
        p.setPen(QPen(QColor(160, 100, 0), u * 0.6));
        p.setBrush(QColor(255, 200, 40));
        p.drawPath(star);
        break;
    }
    case 5: // salary: a stack of coins
        p.setPen(QPen(QColor(140, 90, 0), u * 0.6));
        // Drawn from the bottom up at 9.5, 6.5 and 3.5 units; each coin is 4.5 high, so it
        // overlaps the one below by 1.5.
        for (int i = 0; i < 3; ++i) {
            p.setBrush(QColor(250, 200 - 15 * i, 60));
            p.drawEllipse(QRectF(3 * u, (9.5 - 3 * i) * u, 10 * u, 4.5 * u));
        }
        break;
    case 6: // password: a key
        p.setPen(QPen(QColor(120, 90, 20), 1.6 * u, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QRectF(1.5 * u, 4 * u, 6 * u, 6 * u));
        p.drawLine(QPointF(7.5 * u, 7 * u), QPointF(14.5 * u, 7 * u));
        p.drawLine(QPointF(12 * u, 7 * u), QPointF(12 * u, 10 * u));
        p.drawLine(QPointF(14 * u, 7 * u), QPointF(14 * u, 9.5 * u));
        break;
    // Also drawn for any number outside 1 to 6.
    default: { // help: a life buoy
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(220, 40, 40));
        p.drawEllipse(QPointF(8 * u, 8 * u), 7 * u, 7 * u);
        p.setBrush(Qt::white);
        for (int i = 0; i < 4; ++i) {
            // drawPie takes sixteenths of a degree. The white wedges start at 22, 112, 202 and 292
            // degrees and span 45 each, leaving equal red ones between them.
            p.drawPie(QRectF(u, u, 14 * u, 14 * u), (i * 90 + 22) * 16, 45 * 16);
        }
        // Clear mode erases to transparent instead of painting, so the hole shows whatever lies
        // behind the icon; this needs the image's alpha channel.
        p.setCompositionMode(QPainter::CompositionMode_Clear);
        p.drawEllipse(QPointF(8 * u, 8 * u), 3.5 * u, 3.5 * u);
        break;
    }
    }
    return image;
}

// The shoulders end at 0.62 + 0.45 * 0.86 = 1.007 of the size, just past the bottom edge, so no
// gap shows beneath them.
QImage blankPortrait(int size)
{
    QImage image = blank(size, size, QImage::Format_RGB32);
    image.fill(QColor(236, 237, 238));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // The figure stands on the bottom edge, as in a passport photo.
    person(p, QPointF(size / 2.0, size * 0.62), size * 0.86, QColor(178, 182, 188));
    p.setPen(QPen(QColor(160, 162, 168), 1));
    p.setBrush(Qt::NoBrush);
    // The half-pixel offset centres the one-pixel pen on the outermost pixels; at size 81 the
    // frame runs from 0.5 to 80.5 and stays sharp.
    p.drawRect(QRectF(0.5, 0.5, size - 1, size - 1));
    return image;
}

} // namespace art
