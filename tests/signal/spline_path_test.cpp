/*
 * Tests that MGTrigSplinePath parses text of comma-separated x,y numbers into 3 to 100 points and
 * fills its X and Y sample arrays with a closed path through them. Evaluate reads that path at
 * positions measured in points, then rotates, scales and offsets the result. The tests check the
 * sample layout, where each equal segment starts on a point and one extra sample repeats the
 * first. They also cover the polar transform, wrapping of positions outside 0 to 4, capacities
 * that don't divide evenly, and the number forms SetPoints and Accepts take. Malformed text is
 * rejected, after which only the offset remains.
 */
#include "signal/spline_path.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
// Four points on the unit axes; with 2048 samples, each segment gets 512.
constexpr const char* kSquare = "1,0, 0,1, -1,0, 0,-1";

struct XY {
    float x;
    float y;
};

// Evaluate writes through two output references; this returns them as one value.
XY At(const MGTrigSplinePath& path, float position)
{
    XY p{};
    path.Evaluate(position, p.x, p.y);
    return p;
}

}  // namespace

TEST(MGTrigSplinePath, SquareStartsOnItsThirdPointAndPassesThroughEveryPoint)
{
    MGTrigSplinePath path(2048);
    ASSERT_TRUE(path.SetPoints(kSquare));
    EXPECT_EQ(path.GetPointCount(), 4);
    EXPECT_EQ(path.GetUsed(), 2048);
    EXPECT_EQ(path.Xs()[0], -1.0f);
    EXPECT_EQ(path.Ys()[0], 0.0f);
    // Every segment of 512 samples starts on a point: P[q - 2].
    const XY starts[] = {{-1, 0}, {0, -1}, {1, 0}, {0, 1}};
    for (int q = 0; q < 4; ++q) {
        EXPECT_EQ(path.Xs()[q * 512], starts[q].x) << q;
        EXPECT_EQ(path.Ys()[q * 512], starts[q].y) << q;
    }
    // The sample after the used ones repeats sample 0, so a read near the end can reach the start.
    EXPECT_EQ(path.Xs()[2048], path.Xs()[0]);
    EXPECT_EQ(path.Ys()[2048], path.Ys()[0]);

    for (int q = 0; q < 4; ++q) {
        // Positions count points, so position q is sample q · 512 and must hit that segment's
        // start point.
        const XY p = At(path, static_cast<float>(q));
        EXPECT_NEAR(p.x, starts[q].x, 1e-6) << q;
        EXPECT_NEAR(p.y, starts[q].y, 1e-6) << q;
    }
    // Tiny values are snapped to exact zeros.
    EXPECT_EQ(At(path, 1.0f).x, 0.0f);
    EXPECT_EQ(At(path, 3.0f).x, 0.0f);

    // The path is smooth and stays near the unit circle between the points.
    for (float pos = 0.0f; pos < 4.0f; pos += 0.01f) {
        const XY p = At(path, pos);
        const float r = std::hypot(p.x, p.y);
        ASSERT_GT(r, 0.6f) << pos;
        ASSERT_LT(r, 1.1f) << pos;
    }
}

TEST(MGTrigSplinePath, RotationScaleAndOffsetApplyInPolarForm)
{
    MGTrigSplinePath path(2048);
    ASSERT_TRUE(path.SetPoints(kSquare));
    struct Case {
        double rotation;
        double scale;
        float ox, oy;
        float position;
        XY expected;
    };
    // Rotation turns each point about the origin, scale multiplies its distance, and the offset is
    // added last; scale 0 leaves only the offset.
    const Case cases[] = {
        {M_PI / 2, 1.0, 0, 0, 2.0f, {0, 1}},
        {0.0, 2.0, 0, 0, 2.0f, {2, 0}},
        {0.0, 1.0, 0.5f, 0.5f, 2.0f, {1.5f, 0.5f}},
        {M_PI, 1.0, 0, 0, 2.0f, {-1, 0}},
        {M_PI / 2, 1.0, 0, 0, 0.0f, {0, -1}},   // a left-half point keeps its quadrant
        {M_PI / 2, 3.0, 1, -1, 1.0f, {4, -1}},  // (0, -1) turned to (1, 0), scaled, moved
        {0.0, 0.0, 0.25f, -0.75f, 1.5f, {0.25f, -0.75f}},
    };
    for (const Case& c : cases) {
        path.SetRotation(c.rotation);
        path.SetScale(c.scale);
        path.SetOffset(c.ox, c.oy);
        const XY p = At(path, c.position);
        EXPECT_NEAR(p.x, c.expected.x, 1e-6) << c.rotation << " " << c.scale << " " << c.position;
        EXPECT_NEAR(p.y, c.expected.y, 1e-6) << c.rotation << " " << c.scale << " " << c.position;
    }
}

TEST(MGTrigSplinePath, PositionsWrapIntoThePath)
{
    MGTrigSplinePath path(2048);
    ASSERT_TRUE(path.SetPoints(kSquare));
    // Wrapped positions must give exactly the same floats as their base position; for example, 4.5
    // and -3.5 both wrap to 0.5.
    const XY half = At(path, 0.5f);
    const XY zero = At(path, 0.0f);
    struct Case {
        float position;
        XY expected;
    };
    const Case cases[] = {
        {4.5f, half},  {-3.5f, half},  {4000.5f, half}, {-4000.0f + 0.5f, half}, {4.0f, zero}, {-4.0f, zero},
        {kNaN, zero},  {kInf, zero},   {-kInf, zero},   {-1e-30f, zero},  // wraps to 4 in float: read as 0
        {1e30f, zero}, {-1e30f, zero},
    };
    for (const Case& c : cases) {
        const XY p = At(path, c.position);
        EXPECT_EQ(p.x, c.expected.x) << c.position;
        EXPECT_EQ(p.y, c.expected.y) << c.position;
    }
    // Just below the end the read stays inside the arrays and meets the start.
    const XY end = At(path, std::nextafter(4.0f, 0.0f));
    EXPECT_NEAR(end.x, zero.x, 1e-3);
    EXPECT_NEAR(end.y, zero.y, 1e-3);
}

TEST(MGTrigSplinePath, CapacityNotAMultipleLeavesTheRestOutOfThePath)
{
    // 2050 samples over 4 points gives 512 each and 2048 used. Index 2048 repeats the start, while
    // 2049 and index 2050, equal to the capacity, stay zero.
    MGTrigSplinePath path(2050);
    ASSERT_TRUE(path.SetPoints(kSquare));
    EXPECT_EQ(path.GetUsed(), 2048);
    EXPECT_EQ(path.Xs()[2048], path.Xs()[0]);
    EXPECT_EQ(path.Xs()[2049], 0.0f);
    EXPECT_EQ(path.Xs()[2050], 0.0f);

    // 10 samples over 3 points gives 3 samples per segment and 9 used.
    MGTrigSplinePath small(10);
    ASSERT_TRUE(small.SetPoints("0,0.5, -0.5,-0.2, 0.5,-0.2"));
    EXPECT_EQ(small.GetPointCount(), 3);
    EXPECT_EQ(small.GetUsed(), 9);
    EXPECT_EQ(small.Xs()[9], small.Xs()[0]);
    EXPECT_EQ(small.Xs()[10], 0.0f);
    EXPECT_EQ(small.Xs()[0], -0.5f);  // the second-to-last point
    EXPECT_EQ(small.Ys()[0], -0.2f);
}

TEST(MGTrigSplinePath, ReadsNumbersInTheEditorsForms)
{
    struct Case {
        const char* text;
        int points;
        float x1;  // x of the second point
    };
    const Case cases[] = {
        {"0,0.5, -0.5,-0.2, 0.5,-0.2", 3, -0.5f},
        {"0,0.5,-0.5,-0.2,0.5,-0.2", 3, -0.5f},
        {"  0 ,0.5,\t-0.5 , -0.2,   0.5,-0.2  ", 3, -0.5f},
        {"1E-5,1, 2.5E2,0, 0,-1, 3,3", 4, 250.0f},
        {"1,2, .5,3, 4.,5", 3, 0.5f},
    };
    for (const Case& c : cases) {
        MGTrigSplinePath path(300);
        EXPECT_TRUE(path.Accepts(c.text)) << c.text;
        EXPECT_TRUE(path.SetPoints(c.text)) << c.text;
        EXPECT_EQ(path.GetPointCount(), c.points) << c.text;
        // Segment 3 (counted cyclically) starts on point 1.
        const int m = 300 / c.points;
        EXPECT_EQ(path.Xs()[(3 % c.points) * m], c.x1) << c.text;
    }

    std::string hundred;
    for (int i = 0; i < 100; ++i)
        hundred += (i ? ", " : "") + std::to_string(i) + "," + std::to_string(-i);
    MGTrigSplinePath path(2048);
    EXPECT_TRUE(path.SetPoints(hundred));
    EXPECT_EQ(path.GetPointCount(), 100);
    // 2048 / 100 = 20 samples per segment, so 2000 are used.
    EXPECT_EQ(path.GetUsed(), 2000);
}

// Text that is no path of 3 to 100 points is rejected: nothing is read
// outside the text or the point storage, and the path evaluates to its offset.
TEST(MGTrigSplinePath, RejectsMalformedTextAndThenEvaluatesToItsOffset)
{
    std::string hundredAndOne;
    for (int i = 0; i < 101; ++i)
        hundredAndOne += (i ? ", " : "") + std::to_string(i) + ",1";
    // Rejected forms: fewer than 3 points, an odd count of numbers, missing or doubled separators,
    // trailing text, letters, nan, inf, a value beyond float range, a leading plus, and 101
    // points.
    const std::string cases[] = {
        "",
        "1,2",
        "1,2, 3,4",
        "1 2, 3,4, 5,6",
        "1,2, 3,4, 5",
        "1,2, 3,4, 5,",
        "1,2, 3,4, 5,6,",
        "1,2, 3,4, 5,6 x",
        "a,b, c,d, e,f",
        "1;2, 3;4, 5;6",
        "1,2,, 3,4, 5,6",
        "nan,0, 1,1, 2,2",
        "inf,0, 1,1, 2,2",
        "1e50,0, 1,1, 2,2",
        "+1,0, 1,1, 2,2",
        "1,0, 0,1, -1,0, 0,-1, 5",
        hundredAndOne,
    };
    for (const std::string& text : cases) {
        MGTrigSplinePath path(2048);
        ASSERT_TRUE(path.SetPoints(kSquare));
        path.SetOffset(0.25f, -0.5f);
        path.SetRotation(1.0);
        // The text in a buffer of its exact size, without a terminator.
        auto exact = std::make_unique<char[]>(text.size());
        std::memcpy(exact.get(), text.data(), text.size());
        // Asking first leaves the path as it was.
        EXPECT_FALSE(path.Accepts(std::string_view(exact.get(), text.size()))) << text;
        EXPECT_EQ(path.GetPointCount(), 4) << text;
        EXPECT_FALSE(path.SetPoints(std::string_view(exact.get(), text.size()))) << text;
        // A rejected SetPoints clears the path to zero points and zero samples, unlike Accepts.
        EXPECT_EQ(path.GetPointCount(), 0) << text;
        EXPECT_EQ(path.GetUsed(), 0) << text;
        // Rotation 1.0 is set, yet every position, NaN included, gives only the offset.
        for (float pos : {0.0f, 1.5f, -7.0f, kNaN}) {
            const XY p = At(path, pos);
            EXPECT_EQ(p.x, 0.25f) << text;
            EXPECT_EQ(p.y, -0.5f) << text;
        }
    }

    MGTrigSplinePath unset(2048);
    // A path never given points reports one point with the whole capacity used and evaluates to x
    // = 0.
    EXPECT_EQ(unset.GetPointCount(), 1);
    EXPECT_EQ(unset.GetUsed(), 2048);
    EXPECT_EQ(At(unset, 0.3f).x, 0.0f);
    EXPECT_FALSE(unset.Accepts(static_cast<const char*>(nullptr)));
    EXPECT_FALSE(unset.SetPoints(static_cast<const char*>(nullptr)));

    // More points than the capacity has samples.
    MGTrigSplinePath tiny(3);
    EXPECT_TRUE(tiny.SetPoints("1,1, 2,2, 3,3"));
    EXPECT_FALSE(tiny.Accepts(kSquare));
    EXPECT_FALSE(tiny.SetPoints(kSquare));
    // A negative capacity is held as 0, rejects any points and evaluates to zero.
    MGTrigSplinePath none(-5);
    EXPECT_EQ(none.GetCapacity(), 0);
    EXPECT_FALSE(none.SetPoints(kSquare));
    EXPECT_EQ(At(none, 2.0f).y, 0.0f);
}
