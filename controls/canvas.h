// Drawing helpers shared by the controls: system colours taken from the
// widget palette, and a canvas with the line, fill and text rules the
// controls' drawing code is written against.
#pragma once

#include <QColor>
#include <QFont>
#include <QPainter>
#include <QPalette>
#include <QSize>
#include <QString>

#include <cstdint>

// The system colours the controls draw with.
enum class KVSysColor {
    BtnFace,              // face of buttons and panels
    BtnShadow,            // shaded edge of a 3-D element
    BtnHighlight,         // lit edge of a 3-D element
    DkShadow3D,           // darkest edge of a 3-D element
    Light3D,              // light edge next to the lit edge
    BtnText,              // text on buttons
    Window,               // background of edit fields and views
    WindowText,           // text in windows
    WindowFrame,          // window frames and wires
    ActiveCaption,        // selected items, as the active title bar
    CaptionText,          // text on ActiveCaption
    InactiveCaption,      // the title bar of an inactive window
    InactiveCaptionText,  // text on InactiveCaption
    GrayText,             // disabled text
};

// The colour of c in the palette's active group (GrayText: the disabled text).
QColor KVSystemColor(const QPalette& palette, KVSysColor c);

// One ring of a 3-D edge within (l, t) to (r, b), right column and bottom
// row included in the ring: the top and left lines in topLeft, the bottom
// and right lines in bottomRight (which take the top-right and bottom-left
// corners). Nothing for an empty rectangle.
void KVEdgeRing(QPainter& painter, int l, int t, int r, int b, const QColor& topLeft, const QColor& bottomRight);

// A colour written as 0xBBGGRR (blue in the high byte, red in the low one).
QColor KVColorFromBGR(std::uint32_t bgr);

// A painter with a current position, pen and brush, drawing by these rules:
// a line from a point to another leaves out its end point (so a chain of
// LineTo calls draws every point once but the last); a filled rectangle
// given by corners leaves out its right column and bottom row; text is
// placed by the top left corner of its cell. Antialiasing is off.
//
// Any int coordinates are taken: what lies outside the device is cut off
// before it is drawn, in arithmetic that does not overflow, so a line or
// an outline costs time and memory by the pixels it shows, however far
// its ends lie.
class KVCanvas {
public:
    KVCanvas(QPaintDevice* device, const QPalette& palette, const QFont& font);

    QPainter& Painter() { return painter; }
    const QPalette& Palette() const { return palette; }
    QColor Sys(KVSysColor c) const { return KVSystemColor(palette, c); }

    void SetPenColor(const QColor& c) { penColor = c; }
    void SetPenColor(KVSysColor c) { penColor = Sys(c); }
    QColor PenColor() const { return penColor; }
    // Pen width in pixels, 1 or more.
    void SetPenWidth(int w) { penWidth = w < 1 ? 1 : w; }
    int PenWidth() const { return penWidth; }
    void SetBrushColor(const QColor& c) { brushColor = c; }
    void SetBrushColor(KVSysColor c) { brushColor = Sys(c); }
    QColor BrushColor() const { return brushColor; }
    // Exclusive-or drawing of lines, points and outlines (pen mode XOR).
    void SetXorMode(bool on) { xorMode = on; }

    void MoveTo(int x, int y)
    {
        curX = x;
        curY = y;
    }
    // A line from the current position to (x, y) without its end point, in
    // the current pen; (x, y) becomes the current position.
    void LineTo(int x, int y);
    void Line(int x0, int y0, int x1, int y1)
    {
        MoveTo(x0, y0);
        LineTo(x1, y1);
    }
    void SetPixel(int x, int y, const QColor& c);
    // Fills (l, t) to (r, b), right column and bottom row left out.
    void FillRect(int l, int t, int r, int b, const QColor& c);
    void FillRect(int l, int t, int r, int b) { FillRect(l, t, r, b, brushColor); }
    // The outline of (l, t) to (r, b) in the current pen, each pixel once:
    // columns l and r - 1, rows t and b - 1. Nothing for an empty rectangle.
    void FrameRect(int l, int t, int r, int b);
    // A filled polygon in the brush colour, without outline.
    void FillPolygon(const QPoint* points, int count);

    QSize TextExtent(const QString& text) const;
    // Text with its cell's top left corner at (x, y), in colour; with opaque
    // the cell is first filled with the brush colour.
    void TextOut(int x, int y, const QString& text, const QColor& colour, bool opaque = false);

private:
    // The rectangle of drawing coordinates that can reach the device,
    // right and bottom exclusive.
    struct Bounds {
        std::int64_t left, top, right, bottom;
    };
    Bounds DeviceBounds() const;
    void Plot(const QPoint* points, int count, const QColor& c);

    QPainter painter;
    QPalette palette;
    QFont font;
    QColor penColor{Qt::black};
    QColor brushColor{Qt::white};
    int penWidth = 1;
    bool xorMode = false;
    int curX = 0;
    int curY = 0;
};
