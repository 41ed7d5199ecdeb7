// The spatialiser: a mono source moving along a closed path in front of a
// listener, heard with a pan law, distance attenuation and Doppler shift,
// and a send for a reverb that grows as the source moves away.
#pragma once

#include "signal/delay_line.h"
#include "signal/function_table.h"
#include "signal/gain_ramps.h"
#include "signal/mapped_table.h"
#include "signal/property_table.h"
#include "signal/signal_processor.h"
#include "signal/spline_path.h"

// A reader of a delay line whose delay ramps across each block to a new
// target. Real-time safe.
struct SpatialDelayTap {
    const MGDelayLine* line = nullptr;  // not owned
    int count = -1;                     // ramp samples left; -1 until the first target
    double delay = 0.0;                 // seconds
    double step = 0.0;                  // seconds per sample while ramping

    // One block read behind the block just written: the delay goes to
    // distance / 342 x amount seconds (342 units per second is the speed of
    // sound), at once the first time, across the block afterwards; sample i
    // is read MGBlockSize - i samples plus the delay behind the write
    // position, so with a delay of 0 it is sample i of the block just
    // written. A delay past the line is kept to its longest
    // (MGDelayLine::MaxReadDelay), a negative or NaN one to 0.
    void Process(float distance, float amount, MGSignal& out);
};

// "SSpat": 1 inlet, 3 outlets (0 left, 1 right, 2 the reverb send).
// Properties, all stored: "PathSegments" (the path's points as text, "x,y,
// x,y, ..."), "PathOriginX", "PathOriginY", "PathRotation" (radians),
// "PathScale" (those four without range), "Velocity" (points per second,
// -3..3), "Scale" (distance factor, 1..20), "DopplerAmount" (0..2),
// "AmplitudeAmount" (0..1), "Separation" (1..10), "ReverbScaling" (0.5..2).
//
// Coordinates: the path lives in the square -1..1, x to the right, y
// upwards; the listener sits at (0, -1), facing up.
class PLSSpat final : public MGSignalProcessor {
public:
    static constexpr const char* DefaultPath = "0,0.5, -0.5,-0.2, 0.5,-0.2";
    static constexpr int PathSamples = 2048;
    // A coordinate or distance past this counts as this far: there the
    // source is silent and at the line's longest delay anyway, and the
    // arithmetic stays finite.
    static constexpr float Farthest = 1.0e6f;

    PLSSpat();

    MGPropertyTable* GetPropertyTable() override;
    // Real-time contract: audio thread, graph lock held; no allocation.
    void Process() override;

    // Where a source at (x, y) is heard: the pan position q (x narrowed
    // towards the centre with distance, wider for a larger separation),
    // y + 1 and the distance from the listener, in float. A place that
    // would not be finite is bounded by Farthest.
    struct Place {
        float q;         // pan position, -1 left .. 1 right
        float dy;        // y + 1
        float distance;  // from the listener
    };
    static Place Locate(float x, float y, float separation);
    // The send's gain: 1 / (((2.5 - dy) x reverbScaling)^2 + 1).
    static float SendFactor(float dy, double reverbScaling);

    MGCStringProperty PathSegments{DefaultPath};  // the path's control points
    MGDoubleProperty PathOriginX{0.0};            // path offset x
    MGDoubleProperty PathOriginY{0.0};            // path offset y
    MGDoubleProperty PathRotation{0.0};           // radians
    MGDoubleProperty PathScale{1.0};              // factor on the path
    MGDoubleProperty Velocity{0.5};               // control points per second, -3..3
    MGDoubleProperty Scale{1.0};                  // distance factor, 1..20
    MGDoubleProperty DopplerAmount{1.0};          // 0..2
    MGDoubleProperty AmplitudeAmount{1.0};        // distance attenuation, 0..1
    MGDoubleProperty Separation{1.0};             // 1..10
    MGDoubleProperty ReverbScaling{1.0};          // 0.5..2

    MGTrigSplinePath path{PathSamples};  // the default path until a text is taken
    int pointCount = 0;                  // the path's points
    float start = 0.0f;                  // motion: position = phase x span + start
    float span = 1.0f;
    float phase = 0.0f;       // 0..1, one circuit
    float increment = 0.01f;  // phase per block, -0.99..0.99
    MGDelayLine line{1.0};    // 44,544 samples
    SpatialDelayTap doppler;  // to the left and right outlets
    SpatialDelayTap send;     // to the send outlet; always 0 s
    MGFunctionTable panLaw{1024};
    MGMappedTable panLawMap;        // 0..1, step 1 / 1024
    MGVInterp leftGain, rightGain;  // pan x attenuation, one-block ramps
    MGSmoothedGain distance;        // the distance times Scale, stepped once per block

private:
    // The increment and the distance smoother's coefficients from Velocity
    // and the point count.
    void SetSpeed();

    MGStaticPropertyTable table;
};
