/*
 * Draws the program's pictures into pixmaps at run time with QPainter. Both icons scale the
 * painter by size/32, so every coordinate is given in a 32-unit design square; for example, size
 * 16 halves each one. Both icons also share DrawPatchMotif, and the document icon shifts it down 3
 * units. The exclamation icon is drawn at a fixed 32 pixels without antialiasing, and the splash
 * is a fixed 500 x 220 picture on white. Blank supplies a transparent square, so any part of an
 * icon left unpainted stays see-through.
 */
#include "forms/artwork.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <cmath>
#include <numbers>

namespace {

// Two patcher nodes joined by a wire, in a 32-unit square.
void DrawPatchMotif(QPainter& p)
{
    p.setPen(QPen(QColor(0x0b, 0x1d, 0x30), 1.0));
    p.setBrush(QColor(0xe8, 0xec, 0xf0));
    // Half-unit offsets put the 1-unit pen on pixel centres at the design size. The first node
    // spans x 5.5 to 14.5 and y 7.5 to 14.5.
    p.drawRect(QRectF(5.5, 7.5, 9, 7));
    p.drawRect(QRectF(17.5, 17.5, 9, 7));

    // Runs from the first node's right edge (5.5 + 9 = 14.5) at its middle (7.5 + 3.5 = 11) to the
    // second node's left edge 17.5 at its middle (17.5 + 3.5 = 21).
    QPainterPath wire(QPointF(14.5, 11));
    wire.cubicTo(QPointF(19, 11), QPointF(13, 21), QPointF(17.5, 21));
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(0xf5, 0xa6, 0x23), 2.0, Qt::SolidLine, Qt::RoundCap));
    p.drawPath(wire);

    // One period of a sine across each node's face.
    p.setPen(QPen(QColor(0x1f, 0x6f, 0xb5), 1.0));
    // Each wave starts one unit inside a node's left edge (6.5 against 5.5) and ends at 13.5, one
    // unit short of the right edge 14.5.
    for (const QPointF origin : {QPointF(6.5, 11), QPointF(18.5, 21)}) {
        QPainterPath wave(origin);
        for (int i = 1; i <= 14; ++i) {
            // Fourteen steps of 0.5 give x from 0.5 to 7. The sine's argument therefore runs up to
            // 2π, one full period, swinging 2.2 units either side of the origin's y (negative y is
            // up).
            const double x = i * 7.0 / 14.0;
            wave.lineTo(origin + QPointF(x, -2.2 * std::sin(2.0 * std::numbers::pi * x / 7.0)));
        }
        p.drawPath(wave);
    }
}

QPixmap Blank(int size)
{
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    return pixmap;
}

}  // namespace

QPixmap PLProgramIcon(int size)
{
    QPixmap pixmap = Blank(size);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // For example, at size 64 the scale is 2, so the 1-unit pens become 2 pixels wide.
    p.scale(size / 32.0, size / 32.0);
    QLinearGradient face(0, 1, 0, 31);
    face.setColorAt(0.0, QColor(0x2e, 0x5a, 0x8a));
    face.setColorAt(1.0, QColor(0x10, 0x2a, 0x43));
    p.setPen(QPen(QColor(0x0b, 0x1d, 0x30), 1.0));
    p.setBrush(face);
    p.drawRoundedRect(QRectF(1.5, 1.5, 29, 29), 5, 5);
    DrawPatchMotif(p);
    return pixmap;
}

QPixmap PLDocumentIcon(int size)
{
    QPixmap pixmap = Blank(size);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 32.0, size / 32.0);
    // The top-right corner is cut from (22.5, 1.5) to (29.5, 8.5), and the triangle drawn next
    // fills that cut as the folded corner.
    const QPolygonF page(
        {QPointF(3.5, 1.5), QPointF(22.5, 1.5), QPointF(29.5, 8.5), QPointF(29.5, 30.5), QPointF(3.5, 30.5)});
    p.setPen(QPen(QColor(0x60, 0x60, 0x60), 1.0));
    p.setBrush(Qt::white);
    p.drawPolygon(page);
    p.setBrush(QColor(0xd8, 0xd8, 0xd8));
    p.drawPolygon(QPolygonF({QPointF(22.5, 1.5), QPointF(22.5, 8.5), QPointF(29.5, 8.5)}));
    // After the shift, the second node spans y 20.5 to 27.5, still inside the page's bottom edge
    // at 30.5.
    p.translate(0, 3);
    DrawPatchMotif(p);
    return pixmap;
}

QPixmap PLExclamationIcon()
{
    QPixmap pixmap = Blank(32);
    QPainter p(&pixmap);
    // Without antialiasing, the pen and fills land on whole pixels in solid colours only.
    p.setRenderHint(QPainter::Antialiasing, false);
    const QPolygon triangle({QPoint(16, 2), QPoint(30, 28), QPoint(2, 28)});
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(QColor(0xff, 0xff, 0x00));
    p.drawPolygon(triangle);
    // The bar covers x 15 to 17 and y 10 to 20, and the dot covers y 23 to 25. Both lie inside the
    // triangle, whose base is at y 28.
    p.fillRect(QRect(15, 10, 3, 11), Qt::black);
    p.fillRect(QRect(15, 23, 3, 3), Qt::black);
    return pixmap;
}

QPixmap PLSplashPicture()
{
    constexpr int width = 500;
    constexpr int height = 220;
    QPixmap pixmap(width, height);
    pixmap.fill(Qt::white);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);

    // A small patch: three nodes, two wires, and the sound leaving it.
    const QColor ink(0x10, 0x2a, 0x43);
    const QColor wireColour(0xf5, 0xa6, 0x23);
    const QRectF nodes[] = {QRectF(24, 28, 86, 34), QRectF(24, 92, 86, 34), QRectF(176, 58, 96, 38)};
    const char* captions[] = {"TestGen_1", "TestGen_2", "S2Mixer_1"};
    QFont small(QStringLiteral("Sans Serif"));
    small.setPixelSize(11);
    p.setFont(small);
    p.setPen(QPen(wireColour, 2.5, Qt::SolidLine, Qt::RoundCap));
    for (int i = 0; i < 2; ++i) {
        const QPointF from(nodes[i].right(), nodes[i].center().y());
        // The two wires end 12 and 26 units below the mixer's top (y 70 and 84), inside its span
        // of 58 to 96.
        const QPointF to(nodes[2].left(), nodes[2].top() + 12 + i * 14);
        QPainterPath wire(from);
        // Control points 40 units out along x make each wire leave and enter its node
        // horizontally.
        wire.cubicTo(from + QPointF(40, 0), to - QPointF(40, 0), to);
        p.drawPath(wire);
    }
    // The nodes are drawn after the wires, so they cover the wire ends.
    for (int i = 0; i < 3; ++i) {
        p.setPen(QPen(ink, 1.2));
        p.setBrush(QColor(0xe8, 0xec, 0xf0));
        p.drawRoundedRect(nodes[i], 3, 3);
        p.drawText(nodes[i], Qt::AlignCenter, QString::fromLatin1(captions[i]));
    }
    // Starts at the mixer's right edge (176 + 96 = 272) at its middle (58 + 19 = 77). Its 200
    // steps end at x 472, inside the 500-pixel width.
    QPainterPath wave(QPointF(nodes[2].right(), nodes[2].center().y()));
    for (int x = 1; x <= 200; ++x) {
        const double t = x / 200.0;
        // The amplitude falls linearly from 26 to 0 over the 200 steps, and each period is 22
        // pixels long, so about nine periods fit.
        const double envelope = 26.0 * (1.0 - t);
        wave.lineTo(nodes[2].right() + x,
                    nodes[2].center().y() - envelope * std::sin(2.0 * std::numbers::pi * x / 22.0));
    }
    p.setPen(QPen(QColor(0x1f, 0x6f, 0xb5), 1.6));
    p.setBrush(Qt::NoBrush);
    p.drawPath(wave);

    QFont title(QStringLiteral("Serif"));
    title.setPixelSize(58);
    title.setBold(true);
    p.setFont(title);
    p.setPen(ink);
    // The title band spans y 128 to 194, and the subtitle band below it spans 192 to 214.
    p.drawText(QRectF(0, 128, width, 66), Qt::AlignCenter, QStringLiteral("Ulmatra"));
    QFont subtitle(QStringLiteral("Sans Serif"));
    subtitle.setPixelSize(14);
    subtitle.setItalic(true);
    p.setFont(subtitle);
    p.setPen(QColor(0x40, 0x40, 0x40));
    p.drawText(QRectF(0, 192, width, 22), Qt::AlignCenter, QStringLiteral("real-time modular audio"));
    return pixmap;
}
