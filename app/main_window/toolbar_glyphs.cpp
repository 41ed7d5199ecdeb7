/*
 * Draws the toolbar pictures at run time. Each one goes into a 16 x 16 RGB32 image that is first
 * filled with PLGlyphBackground. Draw picks the picture for a glyph and builds it from direct
 * painter calls and the helpers Page, Lines, Triangle and CurvedArrow. Every picture uses the
 * fixed colour constants below. Once painting ends, PLToolbarGlyphImage writes the background
 * colour into the bottom left pixel.
 */
#include "app/main_window/toolbar_glyphs.h"

#include <QPainter>
#include <QPolygon>

namespace {

// The 16 system colours the pictures are drawn in.
const QColor Black(0, 0, 0);
const QColor Maroon(128, 0, 0);
const QColor Green(0, 128, 0);
const QColor Olive(128, 128, 0);
const QColor Navy(0, 0, 128);
const QColor Teal(0, 128, 128);
const QColor Grey(128, 128, 128);
const QColor Silver(192, 192, 192);
const QColor Red(255, 0, 0);
const QColor Lime(0, 255, 0);
const QColor Yellow(255, 255, 0);
const QColor Blue(0, 0, 255);
const QColor White(255, 255, 255);

// A white sheet with a black outline whose top right corner is cut off 4 pixels deep, plus the two
// fold lines. New's Page(3, 1, 9, 13) spans x 3 to 12 and y 1 to 14.
void Page(QPainter& p, int x, int y, int w, int h)
{
    p.setPen(Black);
    p.setBrush(White);
    p.drawPolygon(
        QPolygon({QPoint(x, y), QPoint(x + w - 4, y), QPoint(x + w, y + 4), QPoint(x + w, y + h), QPoint(x, y + h)}));
    p.drawLine(x + w - 4, y, x + w - 4, y + 4);
    p.drawLine(x + w - 4, y + 4, x + w, y + 4);
}

// Grey text lines every second row. Lines(3, 5, 4, 2) draws y = 5 and y = 7 from x = 3 to x = 7.
void Lines(QPainter& p, int x, int y, int w, int rows)
{
    p.setPen(Grey);
    for (int k = 0; k < rows; ++k)
        p.drawLine(x, y + 2 * k, x + w, y + 2 * k);
}

// Fills a triangle h pixels tall, pointing right by default or left otherwise. Play's Triangle(5,
// 2, 12) has its base on x = 5 from y 2 to 14 and its tip at (11, 8).
void Triangle(QPainter& p, int x, int y, int h, const QColor& c, bool right = true)
{
    p.setPen(Black);
    p.setBrush(c);
    if (right)
        p.drawPolygon(QPolygon({QPoint(x, y), QPoint(x + h / 2, y + h / 2), QPoint(x, y + h)}));
    else
        p.drawPolygon(QPolygon({QPoint(x + h / 2, y), QPoint(x, y + h / 2), QPoint(x + h / 2, y + h)}));
}

// A two-pixel navy arc with a filled head at its top. Angles are in sixteenths of a degree and
// start at the top (90). Undo's arc sweeps 220 degrees clockwise with the head on the left; Redo's
// sweeps counter-clockwise with the head on the right.
void CurvedArrow(QPainter& p, bool left)
{
    p.setPen(QPen(Navy, 2));
    p.setBrush(Qt::NoBrush);
    const QRect arc(3, 4, 10, 9);
    if (left) {
        p.drawArc(arc, 90 * 16, -220 * 16);
        // The pen is cleared so the arrowhead has no outline.
        p.setPen(Qt::NoPen);
        p.setBrush(Navy);
        p.drawPolygon(QPolygon({QPoint(2, 2), QPoint(8, 2), QPoint(8, 8)}));
    } else {
        p.drawArc(arc, 90 * 16, 220 * 16);
        p.setPen(Qt::NoPen);
        p.setBrush(Navy);
        p.drawPolygon(QPolygon({QPoint(13, 2), QPoint(7, 2), QPoint(7, 8)}));
    }
}

// The switch has no default, so a glyph not listed here leaves only the background.
void Draw(QPainter& p, PLToolbarGlyph glyph)
{
    switch (glyph) {
    case PLToolbarGlyph::New: Page(p, 3, 1, 9, 13); break;
    case PLToolbarGlyph::Open:
        p.setPen(Black);
        p.setBrush(Olive);
        p.drawPolygon(
            QPolygon({QPoint(1, 4), QPoint(5, 4), QPoint(6, 5), QPoint(11, 5), QPoint(11, 13), QPoint(1, 13)}));
        // The yellow front is drawn after the olive back so it covers the back's lower part.
        p.setBrush(Yellow);
        p.drawPolygon(QPolygon({QPoint(3, 8), QPoint(15, 8), QPoint(12, 13), QPoint(1, 13)}));
        p.setPen(Black);
        p.drawLine(10, 2, 13, 2);
        p.drawLine(13, 2, 13, 5);
        p.drawPoint(14, 4);
        p.drawPoint(12, 4);
        break;
    case PLToolbarGlyph::Save:
        p.setPen(Black);
        p.setBrush(Navy);
        p.drawRect(1, 1, 13, 13);
        p.setBrush(White);
        // Shapes are drawn in order over the navy body, each covering part of the one before.
        p.drawRect(3, 1, 9, 6);
        p.setBrush(Silver);
        p.drawRect(4, 9, 7, 5);
        p.setPen(Navy);
        p.drawLine(5, 10, 5, 13);
        break;
    case PLToolbarGlyph::Cut:
        p.setPen(Black);
        p.drawLine(5, 1, 9, 9);
        p.drawLine(10, 1, 6, 9);
        p.setPen(Navy);
        // No brush, so the two rings stay hollow.
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(2, 9, 4, 4);
        p.drawEllipse(9, 9, 4, 4);
        break;
    case PLToolbarGlyph::Copy:
        Page(p, 1, 1, 8, 9);
        Lines(p, 3, 5, 4, 2);
        // The second sheet is drawn after the first and hides part of it.
        Page(p, 6, 5, 8, 9);
        Lines(p, 8, 9, 4, 2);
        break;
    case PLToolbarGlyph::Paste:
        p.setPen(Black);
        p.setBrush(Olive);
        p.drawRect(1, 2, 10, 12);
        p.setBrush(Silver);
        p.drawRect(4, 1, 4, 2);
        Page(p, 6, 5, 8, 9);
        Lines(p, 8, 9, 4, 2);
        break;
    case PLToolbarGlyph::Undo: CurvedArrow(p, true); break;
    case PLToolbarGlyph::Redo: CurvedArrow(p, false); break;
    case PLToolbarGlyph::PlayFromStart:
        // The bar is filled without an outline, and the triangle starts one pixel to its right.
        p.fillRect(3, 3, 2, 10, Black);
        Triangle(p, 6, 3, 10, Lime);
        break;
    case PLToolbarGlyph::Play: Triangle(p, 5, 2, 12, Lime); break;
    case PLToolbarGlyph::Stop: p.fillRect(4, 4, 8, 8, Black); break;
    case PLToolbarGlyph::Record:
        p.setPen(Maroon);
        p.setBrush(Red);
        p.drawEllipse(3, 3, 9, 9);
        break;
    case PLToolbarGlyph::GoToStart:
        p.fillRect(2, 4, 2, 8, Black);
        // Two left-pointing triangles follow the bar; the second starts 5 pixels to the right and
        // overlaps the first.
        Triangle(p, 4, 4, 8, Black, false);
        Triangle(p, 9, 4, 8, Black, false);
        break;
    case PLToolbarGlyph::GoToEnd:
        Triangle(p, 2, 4, 8, Black);
        Triangle(p, 7, 4, 8, Black);
        p.fillRect(12, 4, 2, 8, Black);
        break;
    case PLToolbarGlyph::Loop:
        p.setPen(QPen(Teal, 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(2, 4, 11, 8, 3, 3);
        p.setPen(Qt::NoPen);
        p.setBrush(Teal);
        // The arrowhead is drawn with no outline on top of the rounded loop.
        p.drawPolygon(QPolygon({QPoint(8, 1), QPoint(12, 4), QPoint(8, 7)}));
        break;
    case PLToolbarGlyph::EnableAudio:
        p.setPen(Black);
        p.setBrush(Silver);
        p.drawRect(1, 5, 3, 5);
        p.drawPolygon(QPolygon({QPoint(4, 5), QPoint(8, 1), QPoint(8, 14), QPoint(4, 10)}));
        p.setPen(Navy);
        p.setBrush(Qt::NoBrush);
        // Both arcs run from -60 to +60 degrees, on the right side of the speaker. The second
        // arc's rectangle is larger, so it is the outer one.
        p.drawArc(QRect(6, 4, 5, 7), -60 * 16, 120 * 16);
        p.drawArc(QRect(6, 2, 8, 11), -60 * 16, 120 * 16);
        break;
    case PLToolbarGlyph::EnableMidi:
        // The round five-pin socket of a MIDI cable.
        p.setPen(Black);
        p.setBrush(Silver);
        p.drawEllipse(1, 1, 13, 13);
        p.fillRect(6, 1, 3, 2, Black);
        p.setPen(Qt::NoPen);
        p.setBrush(Black);
        // With no pen, each 1 x 1 rectangle fills exactly one pixel.
        for (const QPoint& pin : {QPoint(3, 7), QPoint(11, 7), QPoint(4, 10), QPoint(10, 10), QPoint(7, 11)})
            p.drawRect(pin.x(), pin.y(), 1, 1);
        break;
    case PLToolbarGlyph::Tempo:
        // A metronome: the case, its pendulum and the weight.
        p.setPen(Black);
        p.setBrush(Maroon);
        p.drawPolygon(QPolygon({QPoint(5, 1), QPoint(10, 1), QPoint(13, 14), QPoint(2, 14)}));
        p.setBrush(Silver);
        p.drawPolygon(QPolygon({QPoint(6, 4), QPoint(9, 4), QPoint(10, 11), QPoint(5, 11)}));
        p.setPen(Black);
        p.drawLine(7, 11, 10, 3);
        p.fillRect(8, 6, 2, 2, Blue);
        // Drawn last, so this bar covers the bottom of the case.
        p.fillRect(2, 12, 12, 2, Green);
        break;
    }
}

}  // namespace

QImage PLToolbarGlyphImage(PLToolbarGlyph glyph)
{
    QImage image(16, 16, QImage::Format_RGB32);
    image.fill(QColor::fromRgb(PLGlyphBackground));
    QPainter p(&image);
    Draw(p, glyph);
    // Painting is ended before the pixel is set directly.
    p.end();
    // The bottom left pixel names the background colour.
    image.setPixel(0, 15, PLGlyphBackground | 0xFF000000u);
    return image;
}
