#include "contraptions/effects/sspat.h"

#include "contraptions/builtin_contraptions.h"
#include "contraptions/mixing/ramp_block.h"
#include "contraptions/property_values.h"
#include "engine/model/contraption_maker.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

constexpr double Pi = 3.1415926;                    // as the smoother's cut-off is computed
constexpr double DefaultAngularCutoff = 31.415926;  // 2 pi x 5 Hz
constexpr float MaxIncrement = 0.99f;               // phase per block

// The registered ranges that Process keeps values to.
constexpr MGPropertyRange VelocityRange{-3.0, 3.0};
constexpr MGPropertyRange ScaleRange{1.0, 20.0};
constexpr MGPropertyRange AmplitudeAmountRange{0.0, 1.0};
constexpr MGPropertyRange SeparationRange{1.0, 10.0};
constexpr MGPropertyRange ReverbScalingRange{0.5, 2.0};

// A value that is not finite kept to its range.
double Finite(double v, MGPropertyRange range) { return std::isfinite(v) ? v : PLClampToRange(v, range); }

// The same as a float: kept to the range where the float is not finite.
float FiniteFloat(double v, MGPropertyRange range)
{
    const float f = static_cast<float>(v);
    return std::isfinite(f) ? f : static_cast<float>(PLClampToRange(v, range));
}

// A coordinate kept to -Farthest..Farthest; NaN gives 0.
float Bounded(float v)
{
    if (std::isnan(v))
        return 0.0f;
    return std::clamp(v, -PLSSpat::Farthest, PLSSpat::Farthest);
}

// The distance smoother's coefficients for 5 Hz at the block rate.
void SetRestingCoefficients(MGSmoothedGain& g) { g.SetAnglePerSample(DefaultAngularCutoff / g.sampleRate); }

}  // namespace

void SpatialDelayTap::Process(float distance, float amount, MGSignal& out)
{
    const double longest = line->MaxReadDelay();
    double target = static_cast<double>(static_cast<long double>(distance) * (1.0L / 342.0L) * amount);
    if (!(target >= 0.0))
        target = 0.0;
    else if (target > longest)
        target = longest;
    if (count < 0) {
        count = 0;
        delay = target;
    } else {
        count = static_cast<int>(MGBlockSize);
        step = (target - delay) / MGBlockSize;
    }

    // Sample i is read MGBlockSize - i sample periods (exactly, in double)
    // plus the delay back: stepping that offset down in float would leave the
    // last sample a little less than one period back, partly in the slot
    // that holds the line's oldest block.
    const MGDelayLine& l = *line;
    int n = count;
    double d = delay;
    const double s = step;
    constexpr double period = 1.0 / MGSampleRate;
    float* y = out.Data();
    for (std::uint32_t i = 0; i < MGBlockSize; ++i) {
        if (n > 0) {
            d += s;
            --n;
        }
        y[i] = l.ReadSample(d + (MGBlockSize - i) * period);
    }
    count = n;
    delay = d;
}

PLSSpat::PLSSpat() : MGSignalProcessor(1, 3)
{
    path.SetPoints(DefaultPath);
    pointCount = path.GetPointCount();
    doppler.line = &line;
    send.line = &line;
    panLaw.FillPanLaw();
    panLawMap = {0.0, 1.0, 1.0 / 1024, &panLaw};
    distance.sampleRate = static_cast<float>(MGSampleRate / MGBlockSize);
    distance.current = 1.0f;
    distance.target = 1.0f;
    SetRestingCoefficients(distance);
}

MGPropertyTable* PLSSpat::GetPropertyTable()
{
    static MGStaticPropertyTable::ClassInfo info;
    if (!info.registered) {
        info.AddProperty(&table, &PathSegments, "PathSegments", &mgAbstractUnits, 0.0, 0.0, true);
        info.AddProperty(&table, &PathOriginX, "PathOriginX", &mgAbstractUnits, 0.0, 0.0, true);
        info.AddProperty(&table, &PathOriginY, "PathOriginY", &mgAbstractUnits, 0.0, 0.0, true);
        info.AddProperty(&table, &PathRotation, "PathRotation", &mgAbstractUnits, 0.0, 0.0, true);
        info.AddProperty(&table, &PathScale, "PathScale", &mgAbstractUnits, 0.0, 0.0, true);
        info.AddProperty(&table, &Velocity, "Velocity", &mgAbstractUnits, VelocityRange, true);
        info.AddProperty(&table, &Scale, "Scale", &mgAbstractUnits, ScaleRange, true);
        info.AddProperty(&table, &DopplerAmount, "DopplerAmount", &mgAbstractUnits, 0.0, 2.0, true);
        info.AddProperty(&table, &AmplitudeAmount, "AmplitudeAmount", &mgAbstractUnits, AmplitudeAmountRange, true);
        info.AddProperty(&table, &Separation, "Separation", &mgAbstractUnits, SeparationRange, true);
        info.AddProperty(&table, &ReverbScaling, "ReverbScaling", &mgAbstractUnits, ReverbScalingRange, true);
        info.registered = true;
    }
    table.SetClassInfo(&info);
    return &table;
}

PLSSpat::Place PLSSpat::Locate(float x, float y, float separation)
{
    const float h = separation * 0.5f;
    // Behind the listener the narrowing grows without bound, and divides by
    // zero one half separation behind.
    const float q = Bounded(h / ((y + 1.0f) + h) * x);
    const float dx = x - q;
    const float dy = y + 1.0f;
    return {q, dy, std::sqrt(dx * dx + dy * dy)};
}

float PLSSpat::SendFactor(float dy, double reverbScaling)
{
    const double r = (2.5 - dy) * reverbScaling;
    return static_cast<float>(1.0 / (r * r + 1.0));
}

void PLSSpat::SetSpeed()
{
    const double v = Finite(Velocity.Get(), VelocityRange);
    const double n = pointCount;
    const double blockRate = MGSampleRate / MGBlockSize;
    float inc = static_cast<float>(1.0 / (blockRate / static_cast<float>(v / n)));
    // Cut to 0.99 either way, so that one wrap by 1 keeps the phase in 0..1.
    if (!(inc <= MaxIncrement))
        inc = MaxIncrement;
    else if (inc < -MaxIncrement)
        inc = -MaxIncrement;
    increment = inc;

    // The smoother follows at 5 x N x Velocity Hz at the block rate; from
    // half the block rate up the formula would turn back (and hold the
    // distance for good at the block rate), so there the distance is not
    // smoothed at all; a cut-off too low to move in float (a resting source)
    // keeps the first 5 Hz.
    const double cutoff = 5.0 * n * std::fabs(v);
    const double rate = distance.sampleRate;
    if (!(cutoff < rate * 0.5)) {
        distance.a = 0.0f;
        distance.b = 1.0f;
        return;
    }
    const float a = static_cast<float>(MGOnePoleFeedback(cutoff * 2.0 * Pi / rate));
    if (a < 1.0f) {
        distance.a = a;
        distance.b = 1.0f - a;
    } else {
        SetRestingCoefficients(distance);
    }
}

void PLSSpat::Process()
{
    if (Velocity.TestAndClearChanged())
        SetSpeed();
    if (PathSegments.TestAndClearChanged()) {
        // Text that is no path of 3 to 100 points leaves the path as it was.
        const char* text = PathSegments.Get();
        if (path.Accepts(text))
            path.SetPoints(text);
        pointCount = path.GetPointCount();
        start = 0.0f;
        span = static_cast<float>(pointCount);
        SetSpeed();
    }

    // The path's placement; values without a range that are not finite
    // count as none (no offset, no rotation, scale 1).
    const float ox = static_cast<float>(PathOriginX.Get());
    const float oy = static_cast<float>(PathOriginY.Get());
    path.SetOffset(std::isfinite(ox) ? ox : 0.0f, std::isfinite(oy) ? oy : 0.0f);
    const double rotation = PathRotation.Get();
    path.SetRotation(std::isfinite(rotation) ? rotation : 0.0);
    const double scale = PathScale.Get();
    path.SetScale(std::isfinite(scale) ? scale : 1.0);

    const MGSignal& in = InletSignal(0);
    line.Write(in);

    const float position = phase * span + start;
    float p = phase + increment;
    if (p > 1.0f)
        p -= 1.0f;
    else if (p < 0.0f)
        p += 1.0f;
    phase = p;
    float x, y;
    path.Evaluate(position, x, y);

    const Place place = Locate(Bounded(x), Bounded(y), FiniteFloat(Separation.Get(), SeparationRange));
    const double distanceScale = Finite(Scale.Get(), ScaleRange);
    const double target = place.distance * distanceScale;
    distance.SetTarget(std::clamp(target, -static_cast<double>(Farthest), static_cast<double>(Farthest)));
    const float d = distance.Step();

    MGSignal& left = OutletSignal(0);
    MGSignal& right = OutletSignal(1);
    MGSignal& reverb = OutletSignal(2);
    send.Process(static_cast<float>(3.0 * distanceScale), 0.0f, reverb);
    reverb.Scale(SendFactor(place.dy, Finite(ReverbScaling.Get(), ReverbScalingRange)));

    const double m = d * Finite(AmplitudeAmount.Get(), AmplitudeAmountRange) * 2.0;
    const double attenuation = 1.0 / (m * m + 1.0);
    const float pan = (place.q + 1.0f) * 0.5f;
    leftGain.SetTarget(panLawMap.Lookup(pan) * attenuation);
    rightGain.SetTarget(panLawMap.Lookup(1.0f - pan) * attenuation);

    doppler.Process(d, static_cast<float>(DopplerAmount.Get() * 40.0), left);

    PLRampBlock ramp;
    ramp.Take(rightGain);
    ramp.Apply<false>(left, right);
    ramp.Take(leftGain);
    ramp.Apply<false>(left, left);
}

void PLRegisterSSpatType() { static PLContraptionMakerTemplate<PLSSpat> maker("SSpat", "Effects", 1020); }
