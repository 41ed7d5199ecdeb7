#include "controls/canvas.h"

#include <QFontMetrics>
#include <QPoint>
#include <QTransform>

#include <algorithm>
#include <array>
#include <cstdint>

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

namespace {

// Products of two coordinate differences (up to 2^65) need more than 64 bits.
__extension__ using Wide = __int128;

// Points handed on in batches, so that drawing needs no more memory than one.
template <typename Flush>
class PointBatch {
public:
    explicit PointBatch(Flush f) : flush(f) {}
    ~PointBatch() { Done(); }
    void Add(std::int64_t x, std::int64_t y)
    {
        points[count++] = QPoint(static_cast<int>(x), static_cast<int>(y));
        if (count == points.size())
            Done();
    }
    void Done()
    {
        if (count > 0)
            flush(points.data(), static_cast<int>(count));
        count = 0;
    }

private:
    Flush flush;
    std::array<QPoint, 512> points;
    std::size_t count = 0;
};

// The steps k of 0, 1, ... at which origin + step * k (step 1 or -1) lies in
// [lo, hi): the first and the last, inclusive.
void StepsWithin(std::int64_t origin, int step, std::int64_t lo, std::int64_t hi, std::int64_t& first,
                 std::int64_t& last)
{
    if (step > 0) {
        first = lo - origin;
        last = hi - 1 - origin;
    } else {
        first = origin - (hi - 1);
        last = origin - lo;
    }
}

// Visits the pixels of the line from (x0, y0) to (x1, y1), its end point left
// out, that lie in [l, r) x [t, b), in order along the line: visit(x, y).
//
// They are the pixels of this walk: with dx = |x1 - x0| and dy = |y1 - y0|,
// err = dx - dy; at each step, e2 = 2 err; if e2 >= -dy, x moves one pixel
// towards x1 (err -= dy); if e2 <= dx, y moves towards y1 (err += dx); until
// the end point. Along the major axis (x when dx >= dy, else y) every step
// moves; after k steps the minor axis has moved
// floor((2 minor k + major) / (2 major)) pixels. So the steps whose pixel is
// inside are one run, found without walking the line outside.
template <typename Visit>
void VisitLine(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1, std::int64_t l, std::int64_t t,
               std::int64_t r, std::int64_t b, Visit&& visit)
{
    const std::int64_t dx = x1 > x0 ? x1 - x0 : x0 - x1;
    const std::int64_t dy = y1 > y0 ? y1 - y0 : y0 - y1;
    const bool xMajor = dx >= dy;
    const std::int64_t major = xMajor ? dx : dy;
    const std::int64_t minor = xMajor ? dy : dx;
    if (major == 0 || l >= r || t >= b)
        return;
    const int sx = x0 < x1 ? 1 : -1;
    const int sy = y0 < y1 ? 1 : -1;
    const std::int64_t u0 = xMajor ? x0 : y0;
    const std::int64_t v0 = xMajor ? y0 : x0;
    const int su = xMajor ? sx : sy;
    const int sv = xMajor ? sy : sx;

    // Steps whose major coordinate is inside, and minor offsets that are.
    std::int64_t kFirst, kLast, mFirst, mLast;
    StepsWithin(u0, su, xMajor ? l : t, xMajor ? r : b, kFirst, kLast);
    StepsWithin(v0, sv, xMajor ? t : l, xMajor ? b : r, mFirst, mLast);
    kFirst = std::max<std::int64_t>(kFirst, 0);
    kLast = std::min(kLast, major - 1);
    mFirst = std::max<std::int64_t>(mFirst, 0);
    mLast = std::min(mLast, minor);
    if (kFirst > kLast || mFirst > mLast)
        return;
    // The steps whose minor offset is at least mFirst and at most mLast
    // (minor > 0 whenever either bound cuts).
    const Wide twoMajor = 2 * static_cast<Wide>(major);
    const Wide twoMinor = 2 * static_cast<Wide>(minor);
    if (mFirst > 0) {
        const Wide n = twoMajor * mFirst - major;
        kFirst = std::max(kFirst, static_cast<std::int64_t>((n + twoMinor - 1) / twoMinor));
    }
    if (mLast < minor) {
        const Wide n = twoMajor * mLast + major;
        kLast = std::min(kLast, static_cast<std::int64_t>((n + twoMinor - 1) / twoMinor) - 1);
    }
    if (kFirst > kLast)
        return;

    const Wide start = twoMinor * kFirst + major;
    std::int64_t m = static_cast<std::int64_t>(start / twoMajor);
    std::int64_t rest = static_cast<std::int64_t>(start % twoMajor);
    const std::int64_t restStep = 2 * minor;
    const std::int64_t restWrap = 2 * major;
    for (std::int64_t k = kFirst; k <= kLast; ++k) {
        const std::int64_t u = u0 + su * k;
        const std::int64_t v = v0 + sv * m;
        if (xMajor)
            visit(u, v);
        else
            visit(v, u);
        rest += restStep;
        if (rest >= restWrap) {
            rest -= restWrap;
            ++m;
        }
    }
}

// Cuts the segment to [l, r] x [t, b]; false when none of it is inside.
bool ClipSegment(double& x0, double& y0, double& x1, double& y1, double l, double t, double r, double b)
{
    const double dx = x1 - x0;
    const double dy = y1 - y0;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {x0 - l, r - x0, y0 - t, b - y0};
    double enter = 0.0;
    double leave = 1.0;
    for (int i = 0; i < 4; ++i) {
        if (p[i] == 0.0) {
            if (q[i] < 0.0)
                return false;
            continue;
        }
        const double at = q[i] / p[i];
        if (p[i] < 0.0)
            enter = std::max(enter, at);
        else
            leave = std::min(leave, at);
    }
    if (enter > leave)
        return false;
    const double sx = x0;
    const double sy = y0;
    x0 = sx + enter * dx;
    y0 = sy + enter * dy;
    x1 = sx + leave * dx;
    y1 = sy + leave * dy;
    return true;
}

}  // namespace

KVCanvas::Bounds KVCanvas::DeviceBounds() const
{
    const QPaintDevice* device = painter.device();
    QRect area(0, 0, device ? device->width() : 0, device ? device->height() : 0);
    const QTransform& m = painter.worldTransform();
    if (m.type() != QTransform::TxNone) {
        // The device's rectangle in drawing coordinates, a pixel wider.
        bool invertible = false;
        const QTransform back = m.inverted(&invertible);
        if (!invertible)
            return {0, 0, 0, 0};
        area = back.mapRect(QRectF(area)).toAlignedRect().adjusted(-1, -1, 1, 1);
    }
    return {area.left(), area.top(), static_cast<std::int64_t>(area.left()) + area.width(),
            static_cast<std::int64_t>(area.top()) + area.height()};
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
    const Bounds d = DeviceBounds();
    if (penWidth > 1) {
        // Only the part that can reach the device, with room for the pen.
        const double margin = penWidth + 1.0;
        double ax = x0, ay = y0, bx = x1, by = y1;
        if (!ClipSegment(ax, ay, bx, by, static_cast<double>(d.left) - margin, static_cast<double>(d.top) - margin,
                         static_cast<double>(d.right) + margin, static_cast<double>(d.bottom) + margin))
            return;
        painter.save();
        if (xorMode)
            painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
        painter.setPen(QPen(penColor, penWidth, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
        painter.drawLine(QPointF(ax, ay), QPointF(bx, by));
        painter.restore();
        return;
    }
    PointBatch batch([this](const QPoint* p, int n) { Plot(p, n, penColor); });
    VisitLine(x0, y0, x1, y1, d.left, d.top, d.right, d.bottom,
              [&batch](std::int64_t x, std::int64_t y) { batch.Add(x, y); });
}

void KVCanvas::SetPixel(int x, int y, const QColor& c)
{
    const Bounds d = DeviceBounds();
    if (x < d.left || x >= d.right || y < d.top || y >= d.bottom)
        return;
    const QPoint p(x, y);
    Plot(&p, 1, c);
}

void KVCanvas::FillRect(int l, int t, int r, int b, const QColor& c)
{
    if (r <= l || b <= t)
        return;
    const Bounds d = DeviceBounds();
    const std::int64_t cl = std::max<std::int64_t>(l, d.left);
    const std::int64_t ct = std::max<std::int64_t>(t, d.top);
    const std::int64_t cr = std::min<std::int64_t>(r, d.right);
    const std::int64_t cb = std::min<std::int64_t>(b, d.bottom);
    if (cr <= cl || cb <= ct)
        return;
    painter.fillRect(
        QRect(static_cast<int>(cl), static_cast<int>(ct), static_cast<int>(cr - cl), static_cast<int>(cb - ct)), c);
}

void KVCanvas::FrameRect(int l, int t, int r, int b)
{
    if (r <= l || b <= t)
        return;
    const Bounds d = DeviceBounds();
    PointBatch batch([this](const QPoint* p, int n) { Plot(p, n, penColor); });
    // A row y from x = from to x = to - 1 (a column likewise), the part on the device.
    auto row = [&](std::int64_t y, std::int64_t from, std::int64_t to) {
        if (y < d.top || y >= d.bottom)
            return;
        for (std::int64_t x = std::max(from, d.left); x < std::min(to, d.right); ++x)
            batch.Add(x, y);
    };
    auto column = [&](std::int64_t x, std::int64_t from, std::int64_t to) {
        if (x < d.left || x >= d.right)
            return;
        for (std::int64_t y = std::max(from, d.top); y < std::min(to, d.bottom); ++y)
            batch.Add(x, y);
    };
    const std::int64_t right = static_cast<std::int64_t>(r) - 1;
    const std::int64_t bottom = static_cast<std::int64_t>(b) - 1;
    row(t, l, r);
    if (bottom != t)
        row(bottom, l, r);
    column(l, static_cast<std::int64_t>(t) + 1, bottom);
    if (right != l)
        column(right, static_cast<std::int64_t>(t) + 1, bottom);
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
    // A cell wholly off the device draws nothing (and text far out of range
    // is not handed to the painter).
    const Bounds d = DeviceBounds();
    const std::int64_t reach = static_cast<std::int64_t>(fm.horizontalAdvance(text)) + fm.height() + fm.maxWidth();
    if (x >= d.right || y >= d.bottom || x + reach <= d.left || y + reach <= d.top)
        return;
    if (opaque)
        painter.fillRect(QRect(x, y, fm.horizontalAdvance(text), fm.height()), brushColor);
    painter.save();
    painter.setPen(colour);
    painter.drawText(QPoint(x, y + fm.ascent()), text);
    painter.restore();
}
