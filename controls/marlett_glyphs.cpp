/*
 * Draws a few symbol-font glyphs with a painter when the font is missing: KVNeedsMarlettGlyphs
 * reports that a font asks for "Marlett" by name but resolves to another family, and
 * KVDrawMarlettGlyph then draws a cross, a question mark or an arrow, sized from the font's pixel
 * size. The painter's state is saved and restored around the drawing, so the caller's pen, brush
 * and font survive.
 */
#include "controls/marlett_glyphs.h"

#include <QFontInfo>
#include <QPoint>

#include <algorithm>

bool KVNeedsMarlettGlyphs(const QFont& font)
{
    // The match on the requested name ignores case; QFontInfo reports the family actually used.
    return font.family().compare(QLatin1String("Marlett"), Qt::CaseInsensitive) == 0 &&
        QFontInfo(font).family() != font.family();
}

bool KVDrawMarlettGlyph(QPainter& painter, const QRect& box, QChar ch, const QFont& font, const QColor& colour)
{
    // The glyph cell is one em square; the marks take about 3/4 of it.
    const int em = std::max(QFontInfo(font).pixelSize(), 5);
    // With an 11-pixel em, a = 33 / 8 = 4, so a mark spans about 8 pixels.
    const int a = std::max(em * 3 / 8, 2);  // half the size of a mark
    const int cx = box.left() + box.width() / 2, cy = box.top() + box.height() / 2;
    painter.save();
    // Antialiasing is off so the one-pixel lines stay crisp.
    painter.setRenderHint(QPainter::Antialiasing, false);
    bool drawn = true;
    switch (ch.unicode()) {
    case 'r':  // two pixels wide diagonals
        painter.setPen(QPen(colour, 1));
        for (int dx = 0; dx < 2; ++dx) {
            // Each pass draws both diagonals, shifted by dx. With a = 4 and cx = 10, the lines run
            // from x 5 to 13, then from x 6 to 14.
            painter.drawLine(cx - a + dx - 1, cy - a, cx + a + dx - 1, cy + a);
            painter.drawLine(cx + a + dx - 1, cy - a, cx - a + dx - 1, cy + a);
        }
        break;
    case 's': {
        QFont f(QStringLiteral("Sans Serif"));
        f.setPixelSize(em + 2);
        f.setBold(true);
        painter.setFont(f);
        painter.setPen(colour);
        painter.drawText(box, Qt::AlignCenter | Qt::TextSingleLine, QStringLiteral("?"));
        break;
    }
    case '3':
    case '4': {
        const int d = ch == QLatin1Char('3') ? -1 : 1;  // the direction the arrow points
        const int h = std::max(a, 2);
        // The tip lies h/2 + 1 past the centre and the base h/2 behind it, 2h tall. With h = 4 and
        // d = 1, the tip is at cx + 3 and the base at cx - 2, from cy - 4 to cy + 4.
        const QPoint tri[3] = {{cx + d * (h / 2 + 1), cy}, {cx - d * (h / 2), cy - h}, {cx - d * (h / 2), cy + h}};
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour);
        painter.drawPolygon(tri, 3);
        break;
    }
    // Any other character draws nothing.
    default: drawn = false;
    }
    painter.restore();
    return drawn;
}
