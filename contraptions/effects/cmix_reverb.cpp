/*
 * Builds and runs the reverb. MGCmixReverb's constructor sizes four combs and three allpasses from
 * the header's delays and starts with a 1 s reverb time. Its Process sends the DC-blocked input
 * through the summed combs, the series allpass, a quarter gain and the two output allpasses.
 * PLCmixReverb wraps the network as a processor with one inlet and two outlets. Each block it
 * applies any changed properties, puts dithered input on the left outlet, runs the network in
 * place, then crossfades each outlet with the dry inlet.
 */
#include "contraptions/effects/cmix_reverb.h"

#include "contraptions/builtin_contraptions.h"
#include "contraptions/property_values.h"
#include "engine/model/contraption_maker.h"

#include <cmath>

namespace {

// Headroom past each element's delay in its buffer, seconds.
constexpr double DelayHeadroom = 0.1;
// The allpass gains 0.001^(delay x k): a 60 dB decay in 1/k seconds.
constexpr double SeriesDecayFactor = 10.326844632622501725;  // 1 / 0.096835 s
constexpr double OutputDecayFactor = 30.372980196816909946;  // 1 / 0.032924 s

// The registered ranges.
constexpr MGPropertyRange ReverbTimeRange{0.1, 10.0};  // seconds
constexpr MGPropertyRange WetDryMixRange{0.0, 1.0};

// An allpass tuned to a delay in seconds with a fixed 60 dB decay factor.
std::unique_ptr<MGAllpass> MakeAllpass(float delay, float maxDelay, double decayFactor)
{
    // The buffer holds maxDelay plus 0.1 s. The right output allpass passes OutputDelay as its
    // maximum while its delay is 1.01 times that (0.001717 s), and the headroom covers the
    // difference.
    auto allpass = std::make_unique<MGAllpass>(maxDelay + DelayHeadroom);
    allpass->frequency = 1.0 / delay;
    // The delay in samples is MGSampleRate x delay, reached through frequency = 1 / delay.
    allpass->delay.SetTarget(MGSampleRate / allpass->frequency);
    // Series allpass: 0.001^(0.005 x 10.3268) gives about 0.70. Left output: 0.001^(0.0017 x
    // 30.373) also gives about 0.70.
    allpass->gain.SetTarget(std::pow(0.001, (1.0 / allpass->frequency) * decayFactor));
    return allpass;
}

}  // namespace

MGCmixReverb::MGCmixReverb() : input(0.0f), work(0.0f), sum(0.0f)
{
    for (int k = 0; k < CombCount; ++k) {
        combs[k] = std::make_unique<MGComb>(CombDelays[k] + DelayHeadroom);
        combs[k]->SetFrequency(1.0 / CombDelays[k]);
    }
    seriesAllpass = MakeAllpass(SeriesDelay, SeriesDelay, SeriesDecayFactor);
    leftAllpass = MakeAllpass(OutputDelay, OutputDelay, OutputDecayFactor);
    rightAllpass = MakeAllpass(static_cast<float>(OutputDelay * 1.01), OutputDelay, OutputDecayFactor);
    SetReverbTime(1.0);
}

void MGCmixReverb::SetReverbTime(double seconds)
{
    // Each comb's gain is 0.001^(delay / seconds). At 1 s the 0.0297 s comb gets about 0.815 and
    // the 0.0437 s comb about 0.74. The seconds argument must be above 0; the caller clamps it.
    for (auto& comb : combs)
        comb->gain.SetTarget(std::pow(0.001, (1.0 / comb->frequency) / seconds));
}

void MGCmixReverb::Process(const MGSignal& in, MGSignal& outLeft, MGSignal& outRight)
{
    // The input is copied into the member block first, so callers may pass the same block as in
    // and outLeft.
    dcBlocker.Process(in, input);
    // The first comb writes the sum directly, so the sum needs no clearing. Each later comb goes
    // through work and is added.
    combs[0]->ProcessBlockDelay(input, sum);
    for (int k = 1; k < CombCount; ++k) {
        combs[k]->ProcessBlockDelay(input, work);
        sum.Add(work);
    }
    seriesAllpass->ProcessBlockDelay(sum, work);
    // Both output allpasses then read the same scaled block from work.
    work.Scale(0.25f);
    leftAllpass->ProcessBlockDelay(work, outLeft);
    rightAllpass->ProcessBlockDelay(work, outRight);
}

PLCmixReverb::PLCmixReverb() : MGSignalProcessor(1, 2)
{
    // The dither's seed comes from MGTimeSeed (MGNoiseGenerator's constructor).
    dither.SetSymmetricRange(1.0 / (1 << 25));
}

MGPropertyTable* PLCmixReverb::GetPropertyTable()
{
    static MGStaticPropertyTable::ClassInfo info;
    if (!info.registered) {
        info.AddProperty(&table, &ReverbTime, "ReverbTime", &mgTimeSecondsUnits, ReverbTimeRange, true);
        info.AddProperty(&table, &WetDryMix, "WetDryMix", &mgFractionUnits, WetDryMixRange, true);
        info.registered = true;
    }
    table.SetClassInfo(&info);
    return &table;
}

MGWetDryGains PLCmixReverb::GainsFor(double mix)
{
    const float m = static_cast<float>(mix);
    // a = m pi/2 - pi/4, so (cos a + sin a) x 0.707 is about sin(m pi/2) and the dry gain about
    // cos(m pi/2). m = 0 gives wet 0 and dry 1; 0.5 gives 0.707 on both; 1 gives wet 1 and dry
    // near 0.
    const double a = m * 1.5708 - 0.785398;
    MGWetDryGains g;
    g.wet = static_cast<float>((std::cos(a) + std::sin(a)) * 0.707);
    g.dry = static_cast<float>((std::cos(a) - std::sin(a)) * 0.707);
    return g;
}

void PLCmixReverb::Process()
{
    // A reverb time of 0 would divide by zero: the time is kept to its range.
    if (ReverbTime.TestAndClearChanged())
        network.SetReverbTime(PLClampToRange(ReverbTime.Get(), ReverbTimeRange));

    const MGSignal& in = InletSignal(0);
    MGSignal& left = OutletSignal(0);
    MGSignal& right = OutletSignal(1);
    // The dither goes into the left outlet, and the inlet is added on top of it. The network then
    // reads that block as its input and overwrites it with the left wet signal.
    dither.Generate(left);
    left.Add(in);
    network.Process(left, left, right);

    // Gains are recomputed only when the mix changes; otherwise the previous block's gains are
    // kept.
    if (WetDryMix.TestAndClearChanged())
        gains = GainsFor(PLClampToRange(WetDryMix.Get(), WetDryMixRange));
    gains.Mix(in, left);
    gains.Mix(in, right);
}

void PLRegisterNastyReverbType()
{
    // The function-local static builds the maker only on the first call, so repeated registration
    // does nothing.
    static PLContraptionMakerTemplate<PLCmixReverb> maker("NastyReverb", "Effects", 1009);
}
