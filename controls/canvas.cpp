#include "controls/canvas.h"

#include <QFontMetrics>
#include <QPoint>

#include <cstdlib>
#include <vector>

QColor KVSystemColor(const QPalette& palette, KVSysColor c)
{
    switch (c) {
    case KVSysColor::BtnFace: return palette.color(QPalette::Active, QPalette::Button);
    case KVSysColor::BtnShadow: return palette.color(QPalette::Active, QPalette::Dark);
    case KVSysColor::BtnHighlight: return palette.color(QPalette::Active, QPalette::Light);
    case KVSysColor::DkShadow3D: return palette.color(QPalette::Active, QPalette::Shadow);
    case KVSysColor::Light3D: return palette.color(QPalette::Active, QPalette::Midlight);
    case KVSysColor::BtnText: return palette.color(QPalette::Active, QPalette::ButtonText);
    case KVSysColor::Window: return palette.color(QPalette::Active, QPalette::Base);
    case KVSysColor::WindowText: return palette.color(QPalette::Active, QPalette::WindowText);
    case KVSysColor::WindowFrame: return palette.color(QPalette::Active, QPalette::WindowText);
    case KVSysColor::ActiveCaption: return palette.color(QPalette::Active, QPalette::Highlight);
    case KVSysColor::CaptionText: return palette.color(QPalette::Active, QPalette::HighlightedText);
    case KVSysColor::InactiveCaption: return palette.color(QPalette::Active, QPalette::Dark);
    case KVSysColor::InactiveCaptionText: return palette.color(QPalette::Active, QPalette::Button);
    case KVSysColor::GrayText: return palette.color(QPalette::Disabled, QPalette::WindowText);
    }
    return Qt::black;
}

void KVEdgeRing(QPainter& p, int l, int t, int r, int b, const QColor& tl, const QColor& br)
{
    if (r - l < 1 || b - t < 1)
        return;
    p.fillRect(QRect(l, t, r - l - 1, 1), tl);
    p.fillRect(QRect(l, t, 1, b - t - 1), tl);
    p.fillRect(QRect(l, b - 1, r - l, 1), br);
    p.fillRect(QRect(r - 1, t, 1, b - t), br);
}

QColor KVColorFromBGR(std::uint32_t bgr)
{
    return QColor(static_cast<int>(bgr & 0xFF), static_cast<int>((bgr >> 8) & 0xFF),
                  static_cast<int>((bgr >> 16) & 0xFF));
}

KVCanvas::KVCanvas(QPaintDevice* device, const QPalette& pal, const QFont& f) : painter(device), palette(pal), font(f)
{
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setFont(font);
}

void KVCanvas::Plot(const QPoint* points, int count, const QColor& c)
{
    if (count <= 0)
        return;
    painter.save();
    if (xorMode)
        painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    painter.setPen(QPen(c, 1));
    painter.drawPoints(points, count);
    painter.restore();
}

void KVCanvas::LineTo(int x1, int y1)
{
    const int x0 = curX;
    const int y0 = curY;
    curX = x1;
    curY = y1;
    if (x0 == x1 && y0 == y1)
        return;
    if (penWidth > 1) {
        painter.save();
        if (xorMode)
            painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
        painter.setPen(QPen(penColor, penWidth, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
        painter.drawLine(QPointF(x0, y0), QPointF(x1, y1));
        painter.restore();
        return;
    }
    // Bresenham from (x0, y0), stopping before (x1, y1).
    std::vector<QPoint> pts;
    const int dx = std::abs(x1 - x0);
    const int dy = -std::abs(y1 - y0);
    const int sx = x0 < x1 ? 1 : -1;
    const int sy = y0 < y1 ? 1 : -1;
    int err = dx + dy;
    int x = x0;
    int y = y0;
    pts.reserve(static_cast<std::size_t>(dx - dy));
    while (x != x1 || y != y1) {
        pts.emplace_back(x, y);
        const int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y += sy;
        }
    }
    Plot(pts.data(), static_cast<int>(pts.size()), penColor);
}

void KVCanvas::SetPixel(int x, int y, const QColor& c)
{
    const QPoint p(x, y);
    Plot(&p, 1, c);
}

void KVCanvas::FillRect(int l, int t, int r, int b, const QColor& c)
{
    if (r <= l || b <= t)
        return;
    painter.fillRect(QRect(l, t, r - l, b - t), c);
}

void KVCanvas::FrameRect(int l, int t, int r, int b)
{
    if (r <= l || b <= t)
        return;
    std::vector<QPoint> pts;
    for (int x = l; x < r; ++x) {
        pts.emplace_back(x, t);
        if (b - 1 != t)
            pts.emplace_back(x, b - 1);
    }
    for (int y = t + 1; y < b - 1; ++y) {
        pts.emplace_back(l, y);
        if (r - 1 != l)
            pts.emplace_back(r - 1, y);
    }
    Plot(pts.data(), static_cast<int>(pts.size()), penColor);
}

void KVCanvas::FillPolygon(const QPoint* points, int count)
{
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(brushColor);
    painter.drawPolygon(points, count);
    painter.restore();
}

QSize KVCanvas::TextExtent(const QString& text) const
{
    const QFontMetrics fm(font);
    return QSize(fm.horizontalAdvance(text), fm.height());
}

void KVCanvas::TextOut(int x, int y, const QString& text, const QColor& colour, bool opaque)
{
    const QFontMetrics fm(font);
    if (opaque)
        painter.fillRect(QRect(x, y, fm.horizontalAdvance(text), fm.height()), brushColor);
    painter.save();
    painter.setPen(colour);
    painter.drawText(QPoint(x, y + fm.ascent()), text);
    painter.restore();
}
