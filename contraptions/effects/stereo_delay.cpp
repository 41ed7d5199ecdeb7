/*
 * Each block, converts both delay properties to milliseconds at the current tempo and reads each
 * line into its outlet. It then writes the inputs, plus the right outlet's feedback and dither,
 * into the lines, and finally blends the dry inlets with the wet outlets. The dither generator is
 * copied to a local and stored back after the loop, so its sequence carries on from block to
 * block.
 */
#include "contraptions/effects/stereo_delay.h"

#include "contraptions/builtin_contraptions.h"
#include "contraptions/effects/cmix_reverb.h"
#include "contraptions/effects/effect_values.h"
#include "engine/model/contraption_maker.h"
#include "signal/signal_graph.h"

#include <atomic>
#include <cmath>

namespace {

// The registered ranges.
constexpr MGPropertyRange DelayRange{1.0, 2000.0};  // LeftDelay, RightDelay, ms
constexpr MGPropertyRange FeedbackRange{0.0, 1.0};
constexpr MGPropertyRange WetDryMixRange{0.0, 1.0};

}  // namespace

// 1 << 25 is 33,554,432, so the dither stays within about 3e-8 of zero.
PLSDelay::PLSDelay() : MGSignalProcessor(2, 2)
{
    // The seed comes from MGTimeSeed (MGNoiseGenerator's constructor).
    dither.SetSymmetricRange(1.0 / (1 << 25));
}

MGPropertyTable* PLSDelay::GetPropertyTable()
{
    // One static class description is shared by every instance and filled on the first call; each
    // instance's table then points at it.
    static MGStaticPropertyTable::ClassInfo info;
    if (!info.registered) {
        info.AddProperty(&table, &DelayUnits, "DelayUnits", &mgAbstractUnits, 0.0, 0.0, true);
        info.AddProperty(&table, &LeftDelay, "LeftDelay", &mgTimeMillisecondsUnits, DelayRange, true);
        info.AddProperty(&table, &RightDelay, "RightDelay", &mgTimeMillisecondsUnits, DelayRange, true);
        info.AddProperty(&table, &Feedback, "Feedback", &mgFractionUnits, FeedbackRange, true);
        info.AddProperty(&table, &WetDryMix, "WetDryMix", &mgFractionUnits, WetDryMixRange, true);
        info.registered = true;
    }
    table.SetClassInfo(&info);
    return &table;
}

// At 120 beats per minute a tick is MGSampleRate / 48 samples, so this gives (MGSampleRate / 48) x
// 6 / MGSampleRate x 1000 = 125 ms.
double PLSDelay::MsPerSemiquaver(double samplesPerTick) { return samplesPerTick * 6.0 / MGSampleRate * 1000.0; }

double PLSDelay::MsPerSemiquaver() const
{
    const MGDynSigContext* graph = GetContext();
    return MsPerSemiquaver(graph ? graph->SamplesPerTick.load(std::memory_order_relaxed) : MGSampleRate / 48.0);
}

int PLSDelay::DelayMilliseconds(std::int32_t value, std::int32_t units, double msPerSemiquaver)
{
    double ms = value;
    // With units 1, 3 semiquavers at 125 ms each give 375 ms.
    if (units == 1)
        ms = std::trunc(ms * msPerSemiquaver);
    if (ms > LongestMilliseconds)
        ms = LongestMilliseconds;
    // Written as a negation so that NaN also falls to the shortest delay.
    if (!(ms >= ShortestMilliseconds))
        ms = ShortestMilliseconds;
    return static_cast<int>(ms);
}

void PLSDelay::Process()
{
    const std::int32_t units = DelayUnits.Get();
    const double perSemiquaver = MsPerSemiquaver();
    const int left = DelayMilliseconds(LeftDelay.Get(), units, perSemiquaver);
    const int right = DelayMilliseconds(RightDelay.Get(), units, perSemiquaver);

    MGSignal& out0 = OutletSignal(0);
    MGSignal& out1 = OutletSignal(1);
    leftLine.Read(out0, left * 0.001);
    rightLine.Read(out1, right * 0.001);

    // A loop gain past 1 would grow without end.
    const double feedback = PLBoundedFeedback(Feedback.Get(), FeedbackRange);
    const MGSignal& in0 = InletSignal(0);
    const MGSignal& in1 = InletSignal(1);
    // An unconnected second inlet reads the shared silent signal, and the input is then treated as
    // mono.
    const bool stereo = &in1 != &MGSilentSignal();
    {
        MGNoiseGenerator noise = dither;
        const float* x0 = in0.Data();
        const float* x1 = in1.Data();
        const float* echo = out1.Data();
        float* a = blockA.Data();
        float* b = blockB.Data();
        if (stereo) {
            for (std::uint32_t n = 0; n < MGBlockSize; ++n) {
                // Both lines receive the same feedback and dither value. Its echo is the right
                // line's output, already read into out1 this block.
                const float g = static_cast<float>(noise.Next() + echo[n] * feedback);
                a[n] = x0[n] + g;
                b[n] = x1[n] + g;
            }
        } else {
            for (std::uint32_t n = 0; n < MGBlockSize; ++n)
                a[n] = static_cast<float>(noise.Next() + x0[n] + echo[n] * feedback);
        }
        dither = noise;
    }
    // The left input goes into the right line; with a mono input the same block feeds both lines.
    rightLine.Write(blockA);
    leftLine.Write(stereo ? blockB : blockA);

    // The gains are recomputed only when WetDryMix has changed.
    if (WetDryMix.TestAndClearChanged())
        gains = PLCmixReverb::GainsFor(PLFiniteFloat(WetDryMix.Get(), WetDryMixRange));
    gains.Mix(in0, out0);
    gains.Mix(stereo ? in1 : in0, out1);
}

// The function-local static registers the maker only once, however often this is called.
void PLRegisterStereoDelayType() { static PLContraptionMakerTemplate<PLSDelay> maker("SDelay", "Effects", 1008); }
