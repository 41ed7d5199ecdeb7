#include "signal/spline_path.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <system_error>

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Sets x (or y) to 0 when it lies strictly between -limit and limit.
float Snap(float v, float limit) { return (v > -limit && v < limit) ? 0.0f : v; }

}  // namespace

bool MGTrigSplinePath::ParsePoints(std::string_view text, MGSplinePoint* points, int max, int& count)
{
    const char* p = text.data();
    const char* const end = p + text.size();
    count = 0;
    auto number = [&](float& v) {
        while (p != end && IsBlank(*p))
            ++p;
        const auto [next, ec] = std::from_chars(p, end, v);
        if (ec != std::errc() || !std::isfinite(v))
            return false;
        p = next;
        while (p != end && IsBlank(*p))
            ++p;
        return true;
    };
    for (;;) {
        if (count == max)
            return false;
        MGSplinePoint pt;
        if (!number(pt.x) || p == end || *p != ',')
            return false;
        ++p;
        if (!number(pt.y))
            return false;
        points[count++] = pt;
        if (p == end)
            return true;
        if (*p != ',')
            return false;
        ++p;
    }
}

std::array<float, 4> MGTrigSplinePath::BasisWeights(int i, int steps)
{
    const float t = static_cast<float>(i * (1.0 / steps)) * 1.5707963f;
    const float c = static_cast<float>(std::cos(t));
    const float s = static_cast<float>(std::sin(t));
    return {c * 0.5f * (c - 1.0f), s * 0.5f * (s + 1.0f), c * 0.5f * (c + 1.0f), s * 0.5f * (s - 1.0f)};
}

namespace {

// The weights of BasisWeights at every step, computed once for all paths.
struct BasisTable {
    float w[4][MGTrigSplinePath::kBasisSteps + 1];
};

const BasisTable& SharedBasis()
{
    static const BasisTable table = [] {
        constexpr int steps = MGTrigSplinePath::kBasisSteps;
        BasisTable t;
        for (int i = 0; i < steps; ++i) {
            const std::array<float, 4> w = MGTrigSplinePath::BasisWeights(i, steps);
            for (int m = 0; m < 4; ++m)
                t.w[m][i] = w[static_cast<std::size_t>(m)];
        }
        // t = pi/2 exactly: all the weight on B1.
        t.w[0][steps] = 0.0f;
        t.w[1][steps] = 1.0f;
        t.w[2][steps] = 0.0f;
        t.w[3][steps] = 0.0f;
        return t;
    }();
    return table;
}

}  // namespace

MGTrigSplinePath::MGTrigSplinePath(int capacity_)
    : capacity(std::max(capacity_, 0)), used(capacity), pointCount(1),
      xs(new float[static_cast<std::size_t>(capacity) + 1]()), ys(new float[static_cast<std::size_t>(capacity) + 1]()),
      basis(SharedBasis().w)
{
}

bool MGTrigSplinePath::Accepts(std::string_view text) const
{
    MGSplinePoint pts[kMaxPoints];
    int n = 0;
    return ParsePoints(text, pts, kMaxPoints, n) && n >= kMinPoints && n <= capacity;
}

bool MGTrigSplinePath::SetPoints(std::string_view text)
{
    MGSplinePoint pts[kMaxPoints];
    int n = 0;
    if (!ParsePoints(text, pts, kMaxPoints, n) || n < kMinPoints || n > capacity) {
        pointCount = 0;
        used = 0;
        std::fill_n(xs.get(), static_cast<std::size_t>(capacity) + 1, 0.0f);
        std::fill_n(ys.get(), static_cast<std::size_t>(capacity) + 1, 0.0f);
        return false;
    }

    const int m = capacity / n;  // samples per segment
    pointCount = n;
    used = n * m;
    // The three points before the current one, cyclically.
    MGSplinePoint w0 = pts[n - 3], w1 = pts[n - 2], w2 = pts[n - 1];
    const float* b0 = basis[0];
    const float* b1 = basis[1];
    const float* b2 = basis[2];
    const float* b3 = basis[3];
    int k = 0;
    for (int q = 0; q < n; ++q) {
        const MGSplinePoint cur = pts[q];
        for (int l = 0; l < m; ++l) {
            // 1024 at the segment's start (all weight on w1), falling toward 1024 / m.
            const int idx = static_cast<int>(kBasisSteps - static_cast<double>(l) / m * kBasisSteps);
            xs[k] = w0.x * b0[idx] + w1.x * b1[idx] + w2.x * b2[idx] + cur.x * b3[idx];
            ys[k] = w0.y * b0[idx] + w1.y * b1[idx] + w2.y * b2[idx] + cur.y * b3[idx];
            ++k;
        }
        w0 = w1;
        w1 = w2;
        w2 = cur;
    }
    xs[used] = xs[0];
    ys[used] = ys[0];
    return true;
}

void MGTrigSplinePath::Evaluate(float position, float& x, float& y) const
{
    if (pointCount < kMinPoints || used <= 0) {
        x = Snap(offsetX, 1e-6f);
        y = Snap(offsetY, 1e-6f);
        return;
    }

    // Into [0, N): a position that rounds to N on the way, or none at all, is 0.
    const float n = static_cast<float>(pointCount);
    float pos = position;
    if (!std::isfinite(pos)) {
        pos = 0.0f;
    } else if (pos >= n || pos < 0.0f) {
        pos = std::fmod(pos, n);
        if (pos < 0.0f)
            pos += n;
        if (pos >= n)
            pos = 0.0f;
    }

    const float s = pos / n * static_cast<float>(used);
    const int i = std::min(static_cast<int>(s), used - 1);
    const float f = s - static_cast<float>(i);
    float px = xs[i] + (xs[i + 1] - xs[i]) * f;
    float py = ys[i] + (ys[i + 1] - ys[i]) * f;
    px = Snap(px, 0.001f);
    py = Snap(py, 0.001f);

    // Polar form: atan covers the right half-plane; a negative radius brings
    // the left half back to its quadrant.
    double angle;
    if (px != 0.0f)
        angle = std::atan(static_cast<double>(py) / static_cast<double>(px));
    else
        angle = py > 0.0f ? 1.5 * 3.1415926 : 0.5 * 3.1415926;
    double radius = std::sqrt(static_cast<double>(px) * px + static_cast<double>(py) * py);
    if (!(px > 0.0f))
        radius = -radius;

    const double a = static_cast<float>(angle) + rotation;
    const double r = scale * static_cast<float>(radius);
    y = Snap(static_cast<float>(offsetY + std::sin(a) * r), 1e-6f);
    x = Snap(static_cast<float>(r * std::cos(a) + offsetX), 1e-6f);
}
