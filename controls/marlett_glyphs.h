// The glyphs of the "Marlett" symbol font that the program's captions use,
// drawn by the program where the font is not installed.
#pragma once

#include <QChar>
#include <QColor>
#include <QFont>
#include <QPainter>
#include <QRect>

// Whether font asks for "Marlett" and the system shows another font instead.
bool KVNeedsMarlettGlyphs(const QFont& font);

// Draws the glyph of ch in font's size, centred in box: "r" the close
// cross, "s" the question mark, "3" and "4" the left and right arrows.
// False, drawing nothing, for any other character.
bool KVDrawMarlettGlyph(QPainter& painter, const QRect& box, QChar ch, const QFont& font, const QColor& colour);
