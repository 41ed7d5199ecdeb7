/*
 * A waveshaper processor that passes its single input through a curve stored in lookup tables.
 * When any weight has changed, Build evaluates Transfer over the whole input range, 16 inputs at a
 * time, into the idle one of two table sets. It fills a shaping table and a normalisation table
 * that holds the reciprocal of the curve's running peak. Process reads the normalisation at the
 * input gain to scale the output gain and smooths both gains sample by sample. On a rebuild it
 * crossfades from the old curve to the new one across the block, then switches the current
 * pointers to the new set.
 */
#include "contraptions/effects/shaper.h"

#include "contraptions/builtin_contraptions.h"
#include "contraptions/property_values.h"
#include "engine/model/contraption_maker.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>

namespace {

constexpr double Pi = 3.1415926;  // as the smoothers' cut-off is computed

// The registered ranges.
constexpr MGPropertyRange GainRange{0.0, 1.0};    // InputGain, OutputGain
constexpr MGPropertyRange WeightRange{0.0, 1.0};  // Weight_0 .. Weight_7

// A gain as a smoother takes it: a finite stored value as it stands, kept
// to its range where it is not finite as a float.
double UsableGain(double stored)
{
    // A value too large for a float would make the float gain infinite, so such a value is kept to
    // 0..1 instead.
    const double g = PLFiniteGain(stored, GainRange);
    if (std::fabs(g) <= std::numeric_limits<float>::max())
        return g;
    return PLClampToRange(g, GainRange);
}

// Cut-off at the block rate: one pole per block's duration.
void SetBlockRateCutoff(MGSmoothedGain& g)
{
    // t is one block's duration in seconds, so 1 / t is the block rate, and 2 pi times that rate
    // divided by the smoother's own sample rate is the angle it steps per sample.
    const double t = MGBlockSize / MGSampleRate;
    g.SetAnglePerSample((1.0 / t) * 2.0 * Pi / g.sampleRate);
}

}  // namespace

PLShaper::PLShaper() : MGSignalProcessor(1, 1)
{
    // Each shaping map spans -1..1 with a step of 2 / 2048, so each of the 2048 entries covers 1 /
    // 1024 of input. The normalisation maps span 0..1 with one entry per 1 / 1024 of input level.
    shapingMapA = {-1.0, 1.0, 2.0 / ShapingLength, &shapingA};
    shapingMapB = {-1.0, 1.0, 2.0 / ShapingLength, &shapingB};
    normalisationMapC = {0.0, 1.0, 1.0 / NormalisationLength, &normalisationC};
    normalisationMapD = {0.0, 1.0, 1.0 / NormalisationLength, &normalisationD};
    // Processing starts on set A with C. B and D stay idle until a rebuild writes into them.
    currentShaping = &shapingMapA;
    currentNormalisation = &normalisationMapC;
    SetBlockRateCutoff(inputGain);
    SetBlockRateCutoff(outputGain);
    // With only weight 0 at 1 the curve is P_1 alone, so f(x) = x.
    Weight[0].Set(1.0);
    for (int i = 1; i < WeightCount; ++i)
        Weight[i].Set(0.0);
}

MGPropertyTable* PLShaper::GetPropertyTable()
{
    // The class info is static, so it is shared by every instance and filled only once. Each
    // instance's own table is pointed at it on every call.
    static MGStaticPropertyTable::ClassInfo info;
    if (!info.registered) {
        info.AddProperty(&table, &InputGain, "InputGain", &mgGainUnits, GainRange, true);
        info.AddProperty(&table, &OutputGain, "OutputGain", &mgGainUnits, GainRange, true);
        for (int i = 0; i < WeightCount; ++i) {
            // "Weight_" takes 7 bytes, and to_chars writes the digits after it while keeping the
            // last byte free for the terminator. For example, i = 27 gives "Weight_27".
            char name[16] = "Weight_";
            const auto r = std::to_chars(name + 7, name + sizeof name - 1, i);
            *r.ptr = '\0';
            info.AddProperty(&table, &Weight[i], name, &mgAbstractUnits, WeightRange, true);
        }
        info.registered = true;
    }
    table.SetClassInfo(&info);
    return &table;
}

// The sum starts at weights[0] · P_1, and each step adds the next polynomial. For example, with
// weights[1] = 1, all other weights 0 and x = 0.5, the first step gives P_2 = 2 · 0.5 · 0.5 − 0 =
// 0.5, so the result is 0.5.
float PLShaper::Transfer(const double (&weights)[WeightCount], float x)
{
    float previous = 0.0f;  // P_0
    float p = x;            // P_1
    const float twoX = 2.0f * x;
    // The sum is rounded to float after every term, in the same order TransferLanes uses, so the
    // plotted curve matches the built table.
    float sum = static_cast<float>(weights[0] * x);
    for (int i = 1; i < WeightCount; ++i) {
        const float next = twoX * p - previous;
        previous = p;
        p = next;
        sum = static_cast<float>(sum + weights[i] * p);
    }
    return sum;
}

namespace {

// The lanes hold 8 inputs m / 1024 and their 8 negatives, so one call fills both halves of the
// shaping table.
constexpr int BuildLanes = 16;  // inputs evaluated side by side: 8 up, 8 down

// Transfer at BuildLanes inputs at once: the same operations, lane by lane.
void TransferLanes(const double (&weights)[PLShaper::WeightCount], const float (&x)[BuildLanes],
                   float (&out)[BuildLanes])
{
    // The arrays are aligned so that the loop over the lanes can use aligned vector loads.
    alignas(64) float previous[BuildLanes], p[BuildLanes], twoX[BuildLanes], sum[BuildLanes];
    for (int k = 0; k < BuildLanes; ++k) {
        previous[k] = 0.0f;
        p[k] = x[k];
        twoX[k] = 2.0f * x[k];
        sum[k] = static_cast<float>(weights[0] * x[k]);
    }
    for (int i = 1; i < PLShaper::WeightCount; ++i) {
        const double w = weights[i];
        // Kept as a loop over the lanes, so that it becomes vector operations.
#pragma GCC unroll 1
        for (int k = 0; k < BuildLanes; ++k) {
            const float next = twoX[k] * p[k] - previous[k];
            previous[k] = p[k];
            p[k] = next;
            sum[k] = static_cast<float>(sum[k] + w * p[k]);
        }
    }
    for (int k = 0; k < BuildLanes; ++k)
        out[k] = sum[k];
}

}  // namespace

bool PLShaper::Build(const double (&weights)[WeightCount], MGFunctionTable& shaping, MGFunctionTable& normalisation)
{
    // With half = 1024, the input m / 1024 goes to index 1024 + m and its negative to index 1023 −
    // m. For example, m = 0 fills 1024 and 1023, and m = 1023 fills 2047 and 0, so each of the
    // 2048 entries is written once.
    constexpr std::uint32_t half = ShapingLength / 2;
    constexpr int group = BuildLanes / 2;
    const float largest = std::numeric_limits<float>::max();
    bool finite = true;
    float peak = 0.0f;
    for (std::uint32_t m0 = 0; m0 < NormalisationLength; m0 += group) {
        alignas(64) float x[BuildLanes], f[BuildLanes];
        for (int k = 0; k < group; ++k) {
            x[k] = static_cast<float>(m0 + static_cast<std::uint32_t>(k)) / static_cast<float>(half);
            x[group + k] = -x[k];
        }
        TransferLanes(weights, x, f);
        for (int k = 0; k < group; ++k) {
            const std::uint32_t m = m0 + static_cast<std::uint32_t>(k);
            const float up = f[k];
            const float down = f[group + k];
            // A NaN compares false against largest, so NaN and overflow both clear finite.
            finite = finite && std::fabs(up) <= largest && std::fabs(down) <= largest;
            shaping[half + m] = up;
            // peak is the largest magnitude so far over inputs within ±m / 1024. It never falls,
            // so the normalisation table never rises as the level grows.
            peak = std::max(peak, std::fabs(up));
            shaping[half - 1 - m] = down;
            peak = std::max(peak, std::fabs(down));
            // A peak too small for its reciprocal to be a float counts as 0.
            const float n = peak > 0.0f ? static_cast<float>(1.0 / peak) : 0.0f;
            // An infinite reciprocal is stored as 0 rather than inf.
            normalisation[m] = std::isfinite(n) ? n : 0.0f;
        }
    }
    shaping.SetGuardHold();
    normalisation.SetGuardHold();
    // The tables are filled even when false is returned; the caller decides whether to build
    // again.
    return finite;
}

void PLShaper::Process()
{
    bool rebuild = false;
    for (MGDoubleProperty& w : Weight)
        rebuild = w.TestAndClearChanged() || rebuild;

    const double inGain = UsableGain(InputGain.Get());
    const double outGain = UsableGain(OutputGain.Get());
    // Only the input target is set here. The output target needs the normalisation factor, which
    // may come from the tables about to be built.
    inputGain.SetTarget(inGain);

    const MGMappedTable* shaping = currentShaping;
    const MGMappedTable* next = shaping;
    const MGMappedTable* normalisation = currentNormalisation;
    if (rebuild) {
        const bool onA = currentShaping == &shapingMapA;
        // The rebuild goes into the set that is not current: while map A is current, B and D are
        // written.
        next = onA ? &shapingMapB : &shapingMapA;
        normalisation = onA ? &normalisationMapD : &normalisationMapC;
        MGFunctionTable& s = onA ? shapingB : shapingA;
        MGFunctionTable& n = onA ? normalisationD : normalisationC;
        double weights[WeightCount];
        for (int i = 0; i < WeightCount; ++i)
            weights[i] = Weight[i].Get();
        if (!Build(weights, s, n)) {
            // The curve overflowed or holds NaN: the weights are kept to their range.
            for (double& w : weights)
                w = PLClampToRange(w, WeightRange);
            Build(weights, s, n);
        }
    }
    // The factor is read at the input gain's target from the normalisation of the set in use after
    // this block. For example, with f(x) = x, an input gain of 0.5 and an output gain of 0.8, the
    // peak up to 0.5 is 0.5, the factor is 2 and the target is 1.6, so a full-scale input leaves
    // at about 0.8.
    const float factor = normalisation->Lookup(inGain);
    double target = factor * outGain;
    // A tiny peak can make the factor huge; in that case the output gain is kept to its range
    // before being multiplied.
    if (!std::isfinite(static_cast<float>(target)))
        target = factor * PLClampToRange(outGain, GainRange);
    outputGain.SetTarget(target);

    // The gains of the block, each stepped once per sample.
    MGSmoothedGain in = inputGain, out = outputGain;
    float* gIn = gains[0];
    float* gOut = gains[1];
    for (std::uint32_t k = 0; k < MGBlockSize; ++k) {
        gIn[k] = in.Step();
        gOut[k] = out.Step();
    }
    inputGain.current = in.current;
    outputGain.current = out.current;

    const float* x = InletSignal(0).Data();
    float* y = OutletSignal(0).Data();
    if (rebuild) {
        // From the old curve to the new one across the block.
        for (std::uint32_t k = 0; k < MGBlockSize; ++k) {
            const float v = gIn[k] * x[k];
            const float before = shaping->Lookup(v);
            const float after = next->Lookup(v);
            // c runs from 0 up to (MGBlockSize − 1) / MGBlockSize. The block's last sample is
            // therefore still partly on the old curve, and the next block uses the new curve
            // alone.
            const float c = static_cast<float>(k / static_cast<double>(MGBlockSize));
            y[k] = (c * after + (1.0f - c) * before) * gOut[k];
        }
        // Switching after the block leaves the old set idle, ready to take the next rebuild.
        currentShaping = next;
        currentNormalisation = normalisation;
    } else {
        for (std::uint32_t k = 0; k < MGBlockSize; ++k)
            y[k] = shaping->Lookup(gIn[k] * x[k]) * gOut[k];
    }
}

void PLRegisterShaperType() { static PLContraptionMakerTemplate<PLShaper> maker("Shaper", "Effects", 1027); }
