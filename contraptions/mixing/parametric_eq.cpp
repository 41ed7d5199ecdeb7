/*
 * Turns the equaliser's ten stored properties into filter coefficients and runs each block through
 * a channel's chain of DC blocker, high shelf, low shelf and two peaking sections. At the start of
 * each Process, UpdateCoefficients recomputes only the sections whose properties flagged a change.
 * It goes through Step, which checks Sound after each setter and falls back to range-clamped
 * values, so a stored value outside its range is used as it stands while the section stays stable.
 * The noise generator first fills each outlet, and Filter then adds the inlet and filters in
 * place. The stereo type copies new coefficients into its right channel, whose states stay its
 * own.
 */
#include "contraptions/mixing/parametric_eq.h"

#include "contraptions/builtin_contraptions.h"
#include "contraptions/property_values.h"
#include "engine/model/contraption_maker.h"

#include <cmath>
#include <cstdint>

namespace {

constexpr double TwoPi = 6.283185307179586;
constexpr double Pi = 3.141592653589793;

// Whether 1 + a1 z^-1 + a2 z^-2 has both roots strictly inside the unit
// circle (false for any NaN).
bool StablePoles(double a1, double a2) { return std::fabs(a2) < 1.0 && std::fabs(a1) < 1.0 + a2; }

// The registered ranges, where a value that leaves a section unsound goes.
constexpr MGPropertyRange HSCutoffRange{500.0, 18000.0};
constexpr MGPropertyRange LSCutoffRange{20.0, 10000.0};
constexpr MGPropertyRange CentreRange{20.0, 18000.0};
constexpr MGPropertyRange BandwidthRange{85.0, 2000.0};
constexpr MGPropertyRange GainRange{-30.0, 30.0};

// One coefficient step of a section: set applies the value. A value that
// leaves the section unsound (a bandwidth of 0, a frequency that is no
// number, a gain past what a double holds) is replaced by the same value
// kept to its range; if the section's other values are what makes it
// unsound, they are kept to their ranges as well (restore).
template <class Section, class Set, class Restore>
void Step(Section& section, double value, MGPropertyRange range, Set set, Restore restore)
{
    set(section, value);
    // A value outside its range is used unchanged as long as the section stays finite and stable;
    // only when it does not is the range applied.
    if (section.Sound())
        return;
    set(section, PLClampToRange(value, range));
    // Example: a bandwidth of 0 gives g = 1, a pole radius of 1, so the first check fails and 85
    // Hz is tried; only if that also fails, say because the stored centre is NaN, are all three
    // values reset from their clamped properties.
    if (!section.Sound())
        restore(section);
}

}  // namespace

// --- peaking section ------------------------------------------------------

void PLPeakingFilter::SetCentreFrequency(double hz)
{
    // The sign makes c (1 + g) the z^-1 coefficient of the denominator: a centre of 0 Hz gives c =
    // -1, a centre of half the sample rate gives c = 1.
    c = -std::cos(TwoPi * hz / MGSampleRate);
    Update();
}

void PLPeakingFilter::SetBandwidth(double hz)
{
    const double t = std::tan(Pi * hz / MGSampleRate);
    // Example: a bandwidth of a quarter of the sample rate gives t = tan(pi / 4) = 1 and g = 0;
    // narrower bands push g toward 1, which moves the poles toward the unit circle.
    g = (1.0 - t) / (t + 1.0);
    Update();
}

void PLPeakingFilter::SetGain(double decibels)
{
    // Example: 6 dB gives G = 10^0.3, about 1.995; -6 dB gives about 0.501.
    G = std::pow(10.0, 0.05 * decibels);
    Update();
}

void PLPeakingFilter::Update()
{
    // With G = 1 these give k0 = 1 and k2 = g, so the numerator equals the denominator and the
    // section passes its input unchanged.
    k0 = (1.0 + g + G - G * g) * 0.5;
    k1 = (1.0 + g) * c;
    k2 = (1.0 - G + g + G * g) * 0.5;
    gLoop = g;
}

bool PLPeakingFilter::Sound() const
{
    // Tick's feedback is k1 y1 + g y2, so the denominator is 1 + k1 z^-1 + g z^-2, which is why k1
    // and g are the pair tested.
    return std::isfinite(k0) && std::isfinite(k1) && std::isfinite(k2) && StablePoles(k1, g);
}

void PLPeakingFilter::CopyCoefficients(const PLPeakingFilter& from)
{
    g = from.g;
    c = from.c;
    G = from.G;
    k0 = from.k0;
    k1 = from.k1;
    k2 = from.k2;
    gLoop = from.gLoop;
}

// --- shelf ------------------------------------------------------------------

PLShelvingFilter::PLShelvingFilter(bool high_)
    : high(high_), cw(std::cos(2764.601535159018 / MGSampleRate)), sw(std::sin(2764.601535159018 / MGSampleRate))
{
    // With the defaults A = 1 and beta = sqrt(2), both branches give b0 = 1, b1 = a1 and b2 = a2,
    // so a new shelf passes its input unchanged.
    Update();
}

void PLShelvingFilter::SetCutoffFrequency(double hz)
{
    // Example: a cut-off of a quarter of the sample rate gives w = pi / 2, cw = 0 and sw = 1.
    const double w = TwoPi * hz / MGSampleRate;
    cw = std::cos(w);
    sw = std::sin(w);
    Update();
}

void PLShelvingFilter::SetGain(double decibels)
{
    // A is the square root of the linear shelf gain: 6 dB gives A = 10^0.15, about 1.413, and A x
    // A about 1.995.
    A = std::pow(10.0, 0.025 * decibels);
    // The expression reduces to sqrt(2 A), about 1.681 for 6 dB; a NaN or +infinity gain makes it
    // NaN, and Sound then rejects the section.
    beta = std::sqrt(A * A + 1.0 - (A - 1.0) * (A - 1.0));
    Update();
}

void PLShelvingFilter::Update()
{
    // All five are divided by a0, so the recursion in Tick has a leading denominator coefficient
    // of 1; the high shelf differs from the low one in the signs of the cw terms and in the factor
    // A in h.
    if (high) {
        const double h = A * beta * sw;
        const double a0 = (A + 1.0) - (A - 1.0) * cw + h;
        b0 = A * ((A + 1.0) + (A - 1.0) * cw + h) / a0;
        b1 = -2.0 * A * ((A - 1.0) + (A + 1.0) * cw) / a0;
        b2 = A * ((A + 1.0) + (A - 1.0) * cw - h) / a0;
        a1 = 2.0 * ((A - 1.0) - (A + 1.0) * cw) / a0;
        a2 = ((A + 1.0) - (A - 1.0) * cw - h) / a0;
    } else {
        const double h = beta * sw;
        const double a0 = (A + 1.0) + (A - 1.0) * cw + h;
        b0 = A * ((A + 1.0) - (A - 1.0) * cw + h) / a0;
        b1 = 2.0 * A * ((A - 1.0) - (A + 1.0) * cw) / a0;
        b2 = A * ((A + 1.0) - (A - 1.0) * cw - h) / a0;
        a1 = -2.0 * ((A - 1.0) + (A + 1.0) * cw) / a0;
        a2 = ((A + 1.0) + (A - 1.0) * cw - h) / a0;
    }
}

bool PLShelvingFilter::Sound() const
{
    return std::isfinite(b0) && std::isfinite(b1) && std::isfinite(b2) && StablePoles(a1, a2);
}

void PLShelvingFilter::CopyCoefficients(const PLShelvingFilter& from)
{
    A = from.A;
    beta = from.beta;
    cw = from.cw;
    sw = from.sw;
    b0 = from.b0;
    b1 = from.b1;
    b2 = from.b2;
    a1 = from.a1;
    a2 = from.a2;
}

// --- processors -------------------------------------------------------------

PLMonoParametric::PLMonoParametric() : PLMonoParametric(1) {}

PLMonoParametric::PLMonoParametric(int channels) : MGSignalProcessor(channels, channels)
{
    // The seed comes from MGTimeSeed (MGNoiseGenerator's constructor).
    noise.SetSymmetricRange(3.0517578125e-8);  // 0.001 / 32768
}

MGPropertyTable* PLMonoParametric::GetPropertyTable()
{
    // The class info is static, so the ten properties are registered on the first call only and
    // shared by every instance of both types; table belongs to each instance and is pointed at
    // that shared info on every call.
    static MGStaticPropertyTable::ClassInfo info;
    if (!info.registered) {
        info.AddProperty(&table, &HSCutoffFrequency, "HSCutoffFrequency", &mgFrequencyUnits, HSCutoffRange, true);
        info.AddProperty(&table, &HSGain, "HSGain", &mgDecibelUnits, GainRange, true);
        info.AddProperty(&table, &BP1CenterFrequency, "BP1CenterFrequency", &mgFrequencyUnits, CentreRange, true);
        info.AddProperty(&table, &BP1Bandwidth, "BP1Bandwidth", &mgFrequencyUnits, BandwidthRange, true);
        info.AddProperty(&table, &BP1Gain, "BP1Gain", &mgDecibelUnits, GainRange, true);
        info.AddProperty(&table, &BP2CenterFrequency, "BP2CenterFrequency", &mgFrequencyUnits, CentreRange, true);
        info.AddProperty(&table, &BP2Bandwidth, "BP2Bandwidth", &mgFrequencyUnits, BandwidthRange, true);
        info.AddProperty(&table, &BP2Gain, "BP2Gain", &mgDecibelUnits, GainRange, true);
        info.AddProperty(&table, &LSCutoffFrequency, "LSCutoffFrequency", &mgFrequencyUnits, LSCutoffRange, true);
        info.AddProperty(&table, &LSGain, "LSGain", &mgDecibelUnits, GainRange, true);
        info.registered = true;
    }
    table.SetClassInfo(&info);
    return &table;
}

bool PLMonoParametric::UpdateCoefficients()
{
    bool changed = false;

    auto peaking = [&](PLPeakingFilter& s, MGDoubleProperty& centre, MGDoubleProperty& bandwidth,
                       MGDoubleProperty& gain) {
        // The fallback rebuilds the whole section from its three stored properties, each clamped,
        // so an unsound value left by an earlier step cannot keep it unsound.
        auto restore = [&](PLPeakingFilter& p) {
            p.SetCentreFrequency(PLClampToRange(centre.Get(), CentreRange));
            p.SetBandwidth(PLClampToRange(bandwidth.Get(), BandwidthRange));
            p.SetGain(PLClampToRange(gain.Get(), GainRange));
        };
        // TestAndClearChanged clears the bit, so each change is applied once; several changes in
        // one block are applied in the order centre, bandwidth, gain, with Sound checked after
        // each.
        if (centre.TestAndClearChanged()) {
            Step(
                s, centre.Get(), CentreRange, [](PLPeakingFilter& p, double v) { p.SetCentreFrequency(v); }, restore);
            changed = true;
        }
        if (bandwidth.TestAndClearChanged()) {
            Step(
                s, bandwidth.Get(), BandwidthRange, [](PLPeakingFilter& p, double v) { p.SetBandwidth(v); }, restore);
            changed = true;
        }
        if (gain.TestAndClearChanged()) {
            Step(
                s, gain.Get(), GainRange, [](PLPeakingFilter& p, double v) { p.SetGain(v); }, restore);
            changed = true;
        }
    };
    auto shelf = [&](PLShelvingFilter& s, MGDoubleProperty& cutoff, MGPropertyRange cutoffRange,
                     MGDoubleProperty& gain) {
        auto restore = [&](PLShelvingFilter& p) {
            p.SetCutoffFrequency(PLClampToRange(cutoff.Get(), cutoffRange));
            p.SetGain(PLClampToRange(gain.Get(), GainRange));
        };
        if (cutoff.TestAndClearChanged()) {
            Step(
                s, cutoff.Get(), cutoffRange, [](PLShelvingFilter& p, double v) { p.SetCutoffFrequency(v); }, restore);
            changed = true;
        }
        if (gain.TestAndClearChanged()) {
            Step(
                s, gain.Get(), GainRange, [](PLShelvingFilter& p, double v) { p.SetGain(v); }, restore);
            changed = true;
        }
    };

    // The sections do not share coefficients, so the order of these calls does not matter; only
    // channel is updated here, and the stereo right channel is filled by copying.
    peaking(channel.peaking1, BP1CenterFrequency, BP1Bandwidth, BP1Gain);
    peaking(channel.peaking2, BP2CenterFrequency, BP2Bandwidth, BP2Gain);
    shelf(channel.lowShelf, LSCutoffFrequency, LSCutoffRange, LSGain);
    shelf(channel.highShelf, HSCutoffFrequency, HSCutoffRange, HSGain);
    return changed;
}

void PLMonoParametric::Filter(PLParametricChannel& c, const MGSignal& in, MGSignal& out)
{
    // The five recursions run on a local copy, stored back once.
    PLParametricChannel local = c;
    const float* x = in.Data();
    float* y = out.Data();
    for (std::uint32_t n = 0; n < MGBlockSize; ++n)
        y[n] = local.Tick(y[n] + x[n]);
    c = local;
}

void PLMonoParametric::Process()
{
    // Coefficients are brought up to date first so the whole block runs with the new values; the
    // noise must be in the outlet before Filter reads it back.
    UpdateCoefficients();
    MGSignal& out = OutletSignal(0);
    noise.Generate(out);
    Filter(channel, InletSignal(0), out);
}

void PLParametricChannel::CopyCoefficients(const PLParametricChannel& from)
{
    // The DC blocker is not copied, so each channel keeps its own.
    highShelf.CopyCoefficients(from.highShelf);
    lowShelf.CopyCoefficients(from.lowShelf);
    peaking1.CopyCoefficients(from.peaking1);
    peaking2.CopyCoefficients(from.peaking2);
}

PLStereoParametric::PLStereoParametric() : PLMonoParametric(2) {}

void PLStereoParametric::Process()
{
    // Copying only on a change keeps the right channel's coefficients equal to the left's without
    // redoing the work each block; the filter states are left alone.
    if (UpdateCoefficients())
        right.CopyCoefficients(channel);
    MGSignal& outLeft = OutletSignal(0);
    MGSignal& outRight = OutletSignal(1);
    // The two calls draw successive values from the one noise source, so the left and right noise
    // differ.
    noise.Generate(outLeft);
    noise.Generate(outRight);
    Filter(channel, InletSignal(0), outLeft);
    Filter(right, InletSignal(1), outRight);
}

void PLRegisterParametricEQTypes()
{
    // Function-local statics: the makers are built on the first call and live until exit, so later
    // calls register nothing again.
    static PLContraptionMakerTemplate<PLMonoParametric> mono("MParaEQ", "Filters", 1013);
    static PLContraptionMakerTemplate<PLStereoParametric> stereo("SParaEQ", "Filters", 1013);
}
