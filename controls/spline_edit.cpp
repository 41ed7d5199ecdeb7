/*
 * Edits a closed ring of control points and draws the smooth closed curve through them into a back
 * buffer, which paint events copy onto the widget. The constructor builds a blend table once. That
 * table weights four neighbouring ring points for each of the 256 samples of a segment, and Sample
 * reads it. Render, the hit tests and the path box all map points through ScreenPoint, which
 * depends on the scale and centre that UpdateScale derives from the widget size. A press chooses
 * the mode: a point that was hit or just inserted is dragged in edit mode, and anything else drags
 * the whole ring in move mode inside the path box. Text conversion goes through ParsePoints and
 * FormatNumber.
 */
#include "controls/spline_edit.h"

#include "controls/canvas.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPolygon>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <system_error>

namespace {

// Pixels further out than this are drawn and tested at this distance.
constexpr double kPixelLimit = 1 << 20;

// The clamp makes the cast to int defined for huge or infinite values; a NaN fails the first test
// and comes out as the negative limit.
int ToPixel(double v)
{
    if (!(v > -kPixelLimit))
        return -static_cast<int>(kPixelLimit);
    if (v > kPixelLimit)
        return static_cast<int>(kPixelLimit);
    return static_cast<int>(v);
}

std::size_t Index(int i) { return static_cast<std::size_t>(i); }

// Filled with the brush, outlined with the pen; right column and bottom row left out.
void Rectangle(KVCanvas& c, int l, int t, int r, int b)
{
    c.FillRect(l, t, r, b);
    c.FrameRect(l, t, r, b);
}

}  // namespace

KVTrigSplineEdit::KVTrigSplineEdit(QWidget* parent) : QWidget(parent)
{
    // Three points is the fewest the ring may hold. Deletion and SetCommaText keep the count at
    // kMinPoints or above, so the modulo by the count elsewhere never divides by zero.
    points = {{0.0f, 0.5f}, {-0.5f, -0.2f}, {0.5f, -0.2f}};
    for (int i = 0; i < kSamples; ++i) {
        const std::array<float, 4> w = BlendWeights(i);
        for (std::size_t m = 0; m < 4; ++m)
            blend[m][Index(i)] = w[m];
    }
    setAttribute(Qt::WA_OpaquePaintEvent);
    // The scale must be set before ComputePathBox maps points to pixels. Rendering waits for the
    // first paint, which finds the back buffer null.
    UpdateScale();
    ComputePathBox();
}

std::array<float, 4> KVTrigSplineEdit::BlendWeights(int i)
{
    // The last sample is i = 255, so t never reaches pi/2. The end where c = 0 and s = 1 would put
    // all weight on B1, and that place is the next segment's first sample instead.
    const float t = static_cast<float>(i * (1.0 / kSamples)) * 1.5707963f;
    const float c = static_cast<float>(std::cos(t));
    const float s = static_cast<float>(std::sin(t));
    return {c * 0.5f * (c - 1.0f), s * 0.5f * (s + 1.0f), c * 0.5f * (c + 1.0f), s * 0.5f * (s - 1.0f)};
}

bool KVTrigSplineEdit::ParsePoints(const std::string& text, std::vector<KVSplinePoint>& points)
{
    // The number between from and to, blanks around it allowed.
    auto number = [&text](std::size_t from, std::size_t to, float& v) {
        while (from < to && (text[from] == ' ' || text[from] == '\t'))
            ++from;
        while (to > from && (text[to - 1] == ' ' || text[to - 1] == '\t'))
            --to;
        const char* const digits = text.data() + from;
        const char* const digitsEnd = text.data() + to;
        // from_chars must consume the whole trimmed range, so an empty range or trailing
        // characters are refused.
        const auto [end, ec] = std::from_chars(digits, digitsEnd, v);
        return ec == std::errc() && end == digitsEnd && std::isfinite(v);
    };
    std::vector<KVSplinePoint> parsed;
    std::size_t at = 0;
    // Example: "1,2, 3,4" reads x "1" up to the comma at 1 and y "2" up to the comma at 3. From 4
    // it reads x " 3", trimmed, and y "4" running to the end, which stops the loop. A trailing
    // comma starts a pair that has no comma after its x, and that fails.
    for (;;) {
        const std::size_t xEnd = text.find(',', at);
        if (xEnd == std::string::npos)
            return false;  // an x without its y
        const std::size_t yEnd = std::min(text.find(',', xEnd + 1), text.size());
        KVSplinePoint p{};
        if (!number(at, xEnd, p.x) || !number(xEnd + 1, yEnd, p.y))
            return false;
        parsed.push_back(p);
        if (yEnd == text.size())
            break;
        at = yEnd + 1;  // a comma after a y: another pair follows
    }
    points = std::move(parsed);
    return true;
}

QString KVTrigSplineEdit::FormatNumber(float value)
{
    const double v = value;
    // Negative zero compares equal to 0.0 and also prints "0".
    if (v == 0.0)
        return QStringLiteral("0");
    if (!std::isfinite(v))
        return std::isnan(v) ? QStringLiteral("NAN") : v > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
    // Six significant digits and the decimal exponent after rounding.
    char buf[32];
    // Rounding to six significant digits happens here, so the exponent read back is the rounded
    // one: 999999.5 prints as 1.00000e+06, exponent 6, and leaves fixed notation as "1E6".
    std::snprintf(buf, sizeof buf, "%.5e", std::fabs(v));
    std::string digits;
    const char* p = buf;
    // Collects the mantissa digits without the point, e.g. "123450" from 1.23450e+03, trimmed
    // below to "12345".
    for (; *p != 'e'; ++p) {
        if (*p != '.')
            digits += *p;
    }
    const int exponent = std::atoi(p + 1);
    while (digits.size() > 1 && digits.back() == '0')
        digits.pop_back();

    std::string text = v < 0 ? "-" : "";
    if (exponent < -5 || exponent >= 6) {
        text += digits[0];
        if (digits.size() > 1)
            text += "." + digits.substr(1);
        text += "E" + std::to_string(exponent);
    } else if (exponent < 0) {
        // Example: 0.00001 has exponent -5, giving "0." plus four zeros plus "1".
        text += "0." + std::string(Index(-exponent - 1), '0') + digits;
    } else {
        // whole counts the digits before the point. 1234.5 has exponent 3, so "12345" splits as
        // "1234.5"; 100 has digits "1", padded to "100".
        const std::size_t whole = Index(exponent + 1);
        if (digits.size() <= whole) {
            text += digits + std::string(whole - digits.size(), '0');
        } else {
            text += digits.substr(0, whole) + "." + digits.substr(whole);
        }
    }
    return QString::fromStdString(text);
}

int KVTrigSplineEdit::Turn(QPoint p, QPoint q, QPoint r)
{
    // The sign of the cross product of p->q and p->r decides the turn. 64-bit products of the
    // pixel differences cannot overflow.
    const long long d1x = static_cast<long long>(q.x()) - p.x(), d1y = static_cast<long long>(q.y()) - p.y();
    const long long d2x = static_cast<long long>(r.x()) - p.x(), d2y = static_cast<long long>(r.y()) - p.y();
    if (d1x * d2y > d1y * d2x)
        return 1;
    if (d1x * d2y < d1y * d2x)
        return -1;
    // Collinear with opposite signs on either axis means r lies on the far side of p from q.
    if (d1x * d2x < 0 || d1y * d2y < 0)
        return -1;
    if (d1x * d1x + d1y * d1y < d2x * d2x + d2y * d2y)
        return 1;
    return 0;
}

bool KVTrigSplineEdit::SegmentsIntersect(QPoint a1, QPoint a2, QPoint b1, QPoint b2)
{
    // Each segment's end points must lie on opposite sides of the other's line or on it; a zero
    // product makes touching count.
    return Turn(a1, a2, b1) * Turn(a1, a2, b2) <= 0 && Turn(b1, b2, a1) * Turn(b1, b2, a2) <= 0;
}

QString KVTrigSplineEdit::CommaText() const
{
    QString text;
    const int n = SegmentCount();
    for (int i = 0; i < n; ++i) {
        // Starts at current and wraps: with three points and current 1 the order is 1, 2, 0.
        const KVSplinePoint& p = points[Index((current + i) % n)];
        if (i > 0)
            text += QStringLiteral(", ");
        text += FormatNumber(p.x) + QLatin1Char(',') + FormatNumber(p.y);
    }
    return text;
}

void KVTrigSplineEdit::SetCommaText(const QString& text)
{
    std::vector<KVSplinePoint> parsed;
    // The count is checked before anything changes, so a short list cannot leave the ring under
    // three points.
    if (!ParsePoints(text.toStdString(), parsed) || parsed.size() < kMinPoints)
        return;
    points = std::move(parsed);
    current = 0;
    held = -1;  // the point being dragged is gone
    Render();
    Show();
    // The path box follows the new points, so a move drag right afterwards is bounded by them.
    ComputePathBox();
}

void KVTrigSplineEdit::SetEditMode(KVTrigSplineEditMode mode)
{
    editMode = mode;
    // Move drags read the path box, so it is refreshed when that mode is chosen from outside.
    if (mode == emMove)
        ComputePathBox();
}

const KVSplinePoint& KVTrigSplineEdit::PointAtIndex(int i) const
{
    const int n = SegmentCount();
    // The double modulo maps negative indexes into range: -1 with three points gives 2, as Sample
    // needs for j - 3 when j is 0..2.
    return points[Index(((i % n) + n) % n)];
}

QPoint KVTrigSplineEdit::ScreenPoint(const KVSplinePoint& p) const
{
    // Path y grows upwards while pixel y grows downwards, hence the minus.
    return QPoint(ToPixel(centreX + static_cast<double>(p.x) * scaleX),
                  ToPixel(centreY - static_cast<double>(p.y) * scaleY));
}

KVSplinePoint KVTrigSplineEdit::Sample(int j, int k) const
{
    // The window of four ring points ends at j. B2 weights point j - 1 and B1 point j - 2, while
    // B0 and B3 pull on the neighbours j - 3 and j.
    const KVSplinePoint* P[4] = {&PointAtIndex(j - 3), &PointAtIndex(j - 2), &PointAtIndex(j - 1), &PointAtIndex(j)};
    double x = 0.0, y = 0.0;
    for (std::size_t m = 0; m < 4; ++m) {
        x += static_cast<double>(P[m]->x) * blend[m][Index(k)];
        y += static_cast<double>(P[m]->y) * blend[m][Index(k)];
    }
    return {static_cast<float>(x), static_cast<float>(y)};
}

int KVTrigSplineEdit::PointAt(int x, int y) const
{
    for (int i = 0; i < SegmentCount(); ++i) {
        const QPoint s = ScreenPoint(points[Index(i)]);
        // When boxes overlap, the lowest index wins.
        if (s.x() - 2 <= x && x <= s.x() + 3 && s.y() - 2 <= y && y <= s.y() + 3)
            return i;
    }
    return -1;
}

int KVTrigSplineEdit::SegmentAt(int x, int y) const
{
    // The box is tested through its two diagonals, not its outline.
    const QPoint d1a(x - 4, y - 4), d1b(x + 4, y + 4);
    const QPoint d2a(x + 4, y - 4), d2b(x - 4, y + 4);
    for (int j = 0; j < SegmentCount(); ++j) {
        QPoint from = ScreenPoint(Sample(j, 0));
        // The chords join every fourth sample (0, 4, ..., 252), a coarser line than the one drawn.
        for (int k = 4; k < kSamples; k += 4) {
            const QPoint to = ScreenPoint(Sample(j, k));
            if (SegmentsIntersect(from, to, d1a, d1b) || SegmentsIntersect(from, to, d2a, d2b))
                return j;
            from = to;
        }
    }
    return -1;
}

void KVTrigSplineEdit::UpdateScale()
{
    // Example: a width of 203 gives scaleX 100 and centreX 101, so x = -1 and x = 1 land on pixels
    // 1 and 201, inside 0..202.
    scaleX = static_cast<float>((width() - 3) * 0.5);
    scaleY = static_cast<float>((height() - 3) * 0.5);
    centreX = static_cast<int>(width() * 0.5);
    centreY = static_cast<int>(height() * 0.5);
}

void KVTrigSplineEdit::ComputePathBox()
{
    // The box covers the control points only, not the curve samples between them.
    int l = 0, t = 0, r = 0, b = 0;
    for (int i = 0; i < SegmentCount(); ++i) {
        const QPoint s = ScreenPoint(points[Index(i)]);
        if (i == 0 || s.x() < l)
            l = s.x();
        if (i == 0 || s.x() > r)
            r = s.x();
        if (i == 0 || s.y() < t)
            t = s.y();
        if (i == 0 || s.y() > b)
            b = s.y();
    }
    boxLeft = l - 5;
    boxTop = t - 5;
    boxRight = r + 5;
    boxBottom = b + 5;
}

void KVTrigSplineEdit::Render()
{
    const int w = width(), h = height();
    if (w <= 0 || h <= 0)
        return;
    if (backBuffer.isNull() || backBuffer.width() < w || backBuffer.height() < h)
        backBuffer = QImage(w, h, QImage::Format_RGB32);
    const QColor teal(0, 128, 128), lime(0, 255, 0), red(255, 0, 0), blue(0, 0, 255);
    KVCanvas c(&backBuffer, palette(), font());
    c.SetBrushColor(Qt::black);
    c.SetPenColor(teal);
    // Black background with a teal frame. The brush stays black, so the point squares drawn next
    // are black inside lime outlines.
    Rectangle(c, 0, 0, w, h);

    QPainter& p = c.Painter();
    // A zero-width cosmetic pen draws the curve one pixel wide at any scale.
    p.setPen(QPen(teal, 0));
    QPolygon line(kSamples);
    for (int j = 0; j < SegmentCount(); ++j) {
        for (int k = 0; k < kSamples; ++k)
            line.setPoint(k, ScreenPoint(Sample(j, k)));
        p.drawPolyline(line);
    }

    c.SetPenColor(lime);
    for (const KVSplinePoint& pt : points) {
        const QPoint s = ScreenPoint(pt);
        Rectangle(c, s.x() - 2, s.y() - 2, s.x() + 3, s.y() + 3);
    }
    // The current point is drawn last, in red, over its lime square.
    const QPoint s = ScreenPoint(points[Index(current)]);
    c.SetBrushColor(red);
    c.SetPenColor(red);
    Rectangle(c, s.x() - 2, s.y() - 2, s.x() + 3, s.y() + 3);

    c.SetPenColor(blue);
    c.Line(centreX - 4, centreY, centreX + 5, centreY);
    c.Line(centreX, centreY - 4, centreX, centreY + 5);
}

void KVTrigSplineEdit::paintEvent(QPaintEvent*)
{
    // The constructor does not render, so the first paint does.
    if (backBuffer.isNull())
        Render();
    QPainter p(this);
    p.drawImage(0, 0, backBuffer);
}

void KVTrigSplineEdit::resizeEvent(QResizeEvent*)
{
    // Scale and centre must change first, because Render and ComputePathBox both map points
    // through them.
    UpdateScale();
    Render();
    Show();
    ComputePathBox();
}

void KVTrigSplineEdit::mousePressEvent(QMouseEvent* e)
{
    const QPoint pos = e->position().toPoint();
    // Only a left press enables dragging, but any button still picks the held point and the mode
    // below.
    if (e->button() == Qt::LeftButton)
        captured = true;
    last = pos;
    held = PointAt(pos.x(), pos.y());
    const int n = SegmentCount();
    if (e->modifiers().testFlag(Qt::ControlModifier)) {
        // Deletion is refused at three points. current drops by one, clamped at 0, when it is at
        // or after the deleted index; e.g. deleting index 1 with current 2 makes current 1.
        if (held >= 0 && points.size() > kMinPoints) {
            points.erase(points.begin() + held);
            if (current >= held)
                current = std::max(current - 1, 0);
            held = -1;
            Render();
            Show();
        }
    } else if (e->modifiers().testFlag(Qt::ShiftModifier)) {
        if (held >= 0) {
            current = held;
            held = -1;
            Render();
            Show();
        }
    } else if (held < 0 && Scaled()) {
        const int j = SegmentAt(pos.x(), pos.y());
        if (j >= 0) {
            const KVSplinePoint pt{static_cast<float>(pos.x() - centreX) / scaleX,
                                   -static_cast<float>(pos.y() - centreY) / scaleY};
            // Between the two points the segment joins.
            const int at = j >= 2 ? j - 1 : j == 1 ? n : n - 1;
            // Segment j runs from point j - 1 to j - 2, so the new point goes at index j - 1.
            // Segment 1 joins point 0 and the last point, so the new point is appended. Segment 0
            // joins the last two points, so it goes before the last; e.g. with four points and j =
            // 0 it is inserted at 3.
            points.insert(points.begin() + at, pt);
            // The inserted point becomes held, so the same press drags it; current shifts up to
            // keep naming the same point.
            held = at;
            if (current >= at)
                ++current;
            Render();
            Show();
        }
    }
    // Without a held point, including after a delete or a Shift pick, the drag moves the whole
    // path, so the box is computed first.
    if (held >= 0) {
        editMode = emEdit;
    } else {
        ComputePathBox();
        editMode = emMove;
    }
}

void KVTrigSplineEdit::mouseMoveEvent(QMouseEvent* e)
{
    if (!captured)
        return;
    const QPoint pos = e->position().toPoint();
    int dx = pos.x() - last.x();
    int dy = last.y() - pos.y();
    if (editMode == emEdit && held >= 0 && Scaled()) {
        KVSplinePoint& p = points[Index(held)];
        // Each coordinate stays within 0.98 of the centre.
        p.x = std::clamp(p.x + static_cast<float>(dx) / scaleX, -0.98f, 0.98f);
        p.y = std::clamp(p.y + static_cast<float>(dy) / scaleY, -0.98f, 0.98f);
        Render();
        Show();
    } else if (editMode == emMove && Scaled()) {
        // The path box stays inside the client area.
        if (boxLeft + dx < 0)
            dx = -boxLeft;
        else if (boxRight + dx > width())
            dx = width() - boxRight;
        // dy points upwards, so it is subtracted from the pixel top and bottom; e.g. boxTop 3 and
        // dy 10 are cut to dy 3, as boxLeft 3 cuts dx -10 to -3.
        if (boxTop - dy < 0)
            dy = boxTop;
        else if (boxBottom - dy > height())
            dy = boxBottom - height();
        for (KVSplinePoint& p : points) {
            p.x += static_cast<float>(dx) / scaleX;
            p.y += static_cast<float>(dy) / scaleY;
        }
        // The box shifts by the deltas actually applied rather than being recomputed from the
        // points.
        boxLeft += dx;
        boxRight += dx;
        boxTop -= dy;
        boxBottom -= dy;
        Render();
        Show();
    }
    // Updated even when neither branch ran, so a later drag measures from the latest pointer
    // place.
    last = pos;
}

void KVTrigSplineEdit::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton)
        captured = false;
    // Fired on release of any button, whether or not anything changed.
    if (OnChange)
        OnChange(this);
}
