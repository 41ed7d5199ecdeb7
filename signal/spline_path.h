// A closed smooth path through a few 2-D points, sampled into two arrays.
#pragma once

#include <array>
#include <memory>
#include <string_view>

// One control point of a path: x to the right, y upwards.
struct MGSplinePoint {
    float x;
    float y;
};

// Each segment of the path blends four consecutive points with sine and
// cosine weights; the sampled path starts on the second-to-last point and
// passes through every point once. Evaluate reads it at a position measured
// in points and applies a rotation and a scale (in polar form) and an offset.
//
// Real-time safe after construction: SetPoints and Evaluate neither allocate
// nor lock.
class MGTrigSplinePath {
public:
    static constexpr int kMinPoints = 3;      // fewest points of a path
    static constexpr int kMaxPoints = 100;    // most points of a path
    static constexpr int kBasisSteps = 1024;  // basis table intervals over a quarter turn

    // capacity: samples the path may use (the spatialiser uses 2048).
    // Allocates; not for the audio thread.
    explicit MGTrigSplinePath(int capacity);
    MGTrigSplinePath(const MGTrigSplinePath&) = delete;
    MGTrigSplinePath& operator=(const MGTrigSplinePath&) = delete;

    // Reads "x,y, x,y, ..." into points[0..count-1]: each x is followed by
    // a comma, each y by a comma or the end of the text; blanks around a
    // number are skipped. False on anything else (an unpaired number
    // included), on a number that is not finite and on more than max points;
    // never reads past the text or writes past points[max - 1].
    static bool ParsePoints(std::string_view text, MGSplinePoint* points, int max, int& count);

    // The blend weights B0..B3 at step i of steps over a quarter turn:
    // t = (float)(i / steps) * 1.5707963, c = cos t and s = sin t as floats,
    // B0 = c(c - 1)/2, B1 = s(s + 1)/2, B2 = c(c + 1)/2, B3 = s(s - 1)/2.
    // They add up to 1; at t = 0 all the weight is on B2.
    static std::array<float, 4> BasisWeights(int i, int steps);

    // Parses "x,y, x,y, ..." (numbers with "." as decimal separator; blanks
    // may follow each comma) and resamples the path. Text with fewer than
    // kMinPoints or more than kMaxPoints points, more points than the
    // capacity, or anything that is not such a list is rejected: the path is
    // then empty (point count 0) and evaluates to its offset. Returns whether
    // the text was taken.
    bool SetPoints(std::string_view text);
    bool SetPoints(const char* text) { return SetPoints(text ? std::string_view(text) : std::string_view()); }
    // Whether SetPoints would take text; the path is left as it is, so an
    // owner can keep its path when the text is refused.
    bool Accepts(std::string_view text) const;
    bool Accepts(const char* text) const { return Accepts(text ? std::string_view(text) : std::string_view()); }

    // Points of the last SetPoints; 1 after construction, 0 after rejected text.
    int GetPointCount() const { return pointCount; }
    // Samples in use: point count * (capacity / point count); 0 without a path.
    int GetUsed() const { return used; }
    int GetCapacity() const { return capacity; }
    // The sampled path: capacity + 1 entries each; entry [used] repeats entry 0.
    const float* Xs() const { return xs.get(); }
    const float* Ys() const { return ys.get(); }

    // Translation added last.
    void SetOffset(float x, float y)
    {
        offsetX = x;
        offsetY = y;
    }
    // Radians added to every sample's angle.
    void SetRotation(double radians) { rotation = radians; }
    // Factor on every sample's radius.
    void SetScale(double s) { scale = s; }

    // The point at position (in points, any value: it wraps into [0, point
    // count); a non-finite one reads as 0), rotated, scaled and offset.
    // Without a path (fewer than kMinPoints points) the offset.
    void Evaluate(float position, float& x, float& y) const;

private:
    int capacity;                 // samples the path may use, >= 0
    int used;                     // samples in use, 0..capacity
    int pointCount;               // points of the last SetPoints
    std::unique_ptr<float[]> xs;  // capacity + 1 x coordinates; [used] is a guard copy of [0]
    std::unique_ptr<float[]> ys;  // capacity + 1 y coordinates; [used] is a guard copy of [0]
    float offsetX = 0.0f;         // added to x last
    float offsetY = 0.0f;         // added to y last
    double rotation = 0.0;        // radians added to every angle
    double scale = 1.0;           // factor on every radius
    // Blend weights B0..B3 over t = 0..pi/2, one table shared by every path.
    const float (*basis)[kBasisSteps + 1];
};
