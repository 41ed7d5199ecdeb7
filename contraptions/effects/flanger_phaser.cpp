#include "contraptions/effects/flanger_phaser.h"

#include "contraptions/builtin_contraptions.h"
#include "contraptions/effects/cmix_reverb.h"
#include "contraptions/effects/effect_values.h"
#include "engine/model/contraption_maker.h"

#include <cmath>
#include <cstdint>

namespace {

// The registered ranges.
constexpr MGPropertyRange SweepRange{20.0, 4000.0};  // FrequencyRange, Hz
constexpr MGPropertyRange RateRange{0.001, 100.0};   // Hz
constexpr MGPropertyRange FeedbackRange{0.0, 0.95};
constexpr MGPropertyRange MixRange{0.0, 1.0};  // the flanger's WetDryMix, the phaser's Depth

// One LFO tick and the frequency it gives between the range's ends, in
// float. A bound that is no finite number is kept to the registered range.
float SweepFrequency(MGOscillator& lfo, const MGRangeProperty& range)
{
    float lo, hi;
    range.Get(lo, hi);
    if (!std::isfinite(lo))
        lo = static_cast<float>(PLClampToRange(lo, SweepRange));
    if (!std::isfinite(hi))
        hi = static_cast<float>(PLClampToRange(hi, SweepRange));
    const float value = lfo.Tick();
    return lo + value * (hi - lo);
}

// Fills a class's registry, once, with the four properties both effects
// publish in this order: "FrequencyRange", "Rate", "Feedback" and the last
// one ("WetDryMix" or "Depth", over MixRange). Returns the registry.
MGStaticPropertyTable::ClassInfo* SweepInfo(MGStaticPropertyTable& table, MGStaticPropertyTable::ClassInfo& info,
                                            MGRangeProperty& range, MGDoubleProperty& rate, MGDoubleProperty& feedback,
                                            MGDoubleProperty& last, const char* lastName)
{
    if (!info.registered) {
        info.AddProperty(&table, &range, "FrequencyRange", &mgFrequencyUnits, SweepRange, true);
        info.AddProperty(&table, &rate, "Rate", &mgFrequencyUnits, RateRange, true);
        info.AddProperty(&table, &feedback, "Feedback", &mgFractionUnits, FeedbackRange, true);
        info.AddProperty(&table, &last, lastName, &mgFractionUnits, MixRange, true);
        info.registered = true;
    }
    return &info;
}

}  // namespace

void PLFillSweepTable(MGFunctionTable& table) { table.AddSine(1.0f, 0.5f, 0.0f, 0.5f); }

double PLSweepIncrement(double rate)
{
    constexpr double count = PLSweepTableCount;
    constexpr double blocksPerSecond = MGSampleRate / MGBlockSize;
    if (rate == 0.0)
        return 0.0;
    const double increment = count / (blocksPerSecond / rate);
    if (std::isfinite(increment))
        return increment;
    return count / (blocksPerSecond / PLClampToRange(rate, RateRange));
}

// --- flanger ----------------------------------------------------------------

PLFlanger::PLFlanger() : MGSignalProcessor(1, 1)
{
    PLFillSweepTable(lfoTable);
    lfo.increment = 1.0;
    lfo.table = &lfoTable;
    dither.SetSymmetricRange(1.0 / (1 << 25));  // seeded by MGTimeSeed (MGNoiseGenerator's constructor)
}

MGPropertyTable* PLFlanger::GetPropertyTable()
{
    static MGStaticPropertyTable::ClassInfo info;
    table.SetClassInfo(SweepInfo(table, info, FrequencyRange, Rate, Feedback, WetDryMix, "WetDryMix"));
    return &table;
}

void PLFlanger::Process()
{
    if (Rate.TestAndClearChanged())
        lfo.increment = PLSweepIncrement(Rate.Get());
    // A loop gain past 1 would grow without end.
    if (Feedback.TestAndClearChanged())
        comb.gain.SetTarget(PLBoundedFeedback(Feedback.Get(), FeedbackRange));
    if (WetDryMix.TestAndClearChanged())
        gains = PLCmixReverb::GainsFor(PLFiniteFloat(WetDryMix.Get(), MixRange));

    // The delay is one period of the swept frequency, held inside the comb.
    const PLCombTuning tuning = PLCombTuning::For(SweepFrequency(lfo, FrequencyRange), comb.length - 1);
    comb.frequency = tuning.frequency;
    comb.delay.SetTarget(tuning.delay);

    const MGSignal& in = InletSignal(0);
    MGSignal& out = OutletSignal(0);
    dcBlocker.ProcessDithered(dither, in, out);
    comb.Process(out, out);
    gains.Mix(in, out);
}

// --- phaser -----------------------------------------------------------------

PLPhaser::PLPhaser() : MGSignalProcessor(1, 1)
{
    PLFillSweepTable(lfoTable);
    lfo.increment = 1.0;
    lfo.table = &lfoTable;
    dither.SetSymmetricRange(1.0 / (1 << 25));
}

MGPropertyTable* PLPhaser::GetPropertyTable()
{
    static MGStaticPropertyTable::ClassInfo info;
    table.SetClassInfo(SweepInfo(table, info, FrequencyRange, Rate, Feedback, Depth, "Depth"));
    return &table;
}

void PLPhaser::Process()
{
    if (Rate.TestAndClearChanged())
        lfo.increment = PLSweepIncrement(Rate.Get());

    // The break frequencies: a frequency of 0 or below would put a stage's
    // pole on or outside the unit circle, so it is kept to the range.
    float f = SweepFrequency(lfo, FrequencyRange);
    if (!(f > 0.0f && std::isfinite(f)))
        f = static_cast<float>(PLClampToRange(f, SweepRange));
    const float w = static_cast<float>(f / (MGSampleRate * 0.5));
    auto tune = [](PLAllpassPair& pair, float wk) {
        pair.a = (1.0f - wk) / (1.0f + wk);
        pair.minusA = -pair.a;
    };
    tune(pairA, w);
    tune(pairB, static_cast<float>(w * 1.1));
    tune(pairC, static_cast<float>(w * 1.2));

    // A loop gain past 1 would grow without end; the allpass chain's output
    // may pass 1, so a depth past the loudest gain would overflow.
    const double feedback = PLBoundedFeedback(Feedback.Get(), FeedbackRange);
    const auto depth = static_cast<float>(PLBoundedGain(Depth.Get(), MixRange));

    MGDCBlocker inDC = inputBlocker;
    MGDCBlocker fbDC = feedbackBlocker;
    MGNoiseGenerator noise = dither;
    PLAllpassPair a = pairA, b = pairB, c = pairC;
    float fb = feedbackSample;
    auto stage = [](float x, float& s, float coefficient, float minusCoefficient) {
        const float y = minusCoefficient * x + s;
        s = coefficient * y + x;
        return y;
    };
    const float* in = InletSignal(0).Data();
    float* out = OutletSignal(0).Data();
    for (std::uint32_t n = 0; n < MGBlockSize; ++n) {
        const float input = in[n];
        const float blocked = inDC.Tick(input + noise.Next());
        float y = static_cast<float>(fb * feedback + blocked);
        y = stage(y, c.s0, c.a, c.minusA);
        y = stage(y, c.s1, c.a, c.minusA);
        y = stage(y, b.s0, b.a, b.minusA);
        y = stage(y, b.s1, b.a, b.minusA);
        y = stage(y, a.s0, a.a, a.minusA);
        y = stage(y, a.s1, a.a, a.minusA);
        fb = fbDC.Tick(y);
        out[n] = y * depth + input;
    }
    inputBlocker = inDC;
    feedbackBlocker = fbDC;
    dither = noise;
    pairA = a;
    pairB = b;
    pairC = c;
    feedbackSample = fb;
}

void PLRegisterFlangerPhaserTypes()
{
    static PLContraptionMakerTemplate<PLFlanger> flanger("Flanger", "Effects", 1010);
    static PLContraptionMakerTemplate<PLPhaser> phaser("Phaser", "Effects", 1022);
}
