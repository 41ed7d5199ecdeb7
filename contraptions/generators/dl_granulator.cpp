#include "contraptions/generators/dl_granulator.h"

#include "contraptions/builtin_contraptions.h"
#include "contraptions/effects/cmix_reverb.h"
#include "contraptions/effects/effect_values.h"
#include "engine/model/contraption_maker.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double SecondsPerBlock = MGBlockSize / MGSampleRate;

// The registered ranges the polling falls back on.
constexpr double MinAmplitude = 0.0, MaxAmplitude = 1.0;
constexpr double MinPitch = 0.25, MaxPitch = 4.0;
constexpr double MinDelay = 0.0, MaxDelay = 9500.0;
constexpr double MinOnset = 0.5, MaxOnset = 2000.0;
constexpr double MinDuration = 5.0, MaxDuration = 500.0;
constexpr double MinFlat = 0.0, MaxFlat = 0.9;
constexpr double MinSkew = 0.05, MaxSkew = 0.95;
constexpr double MaxFeedback = 0.9;

}  // namespace

// --- the grains ---------------------------------------------------------------

bool PLDLGrain::WaitsPastBlock()
{
    if (wait < MGBlockSize)
        return false;
    wait -= MGBlockSize;
    return true;
}

bool PLDLGrain::Render(MGSignal& scratch, MGSignal& left, MGSignal& right)
{
    if (WaitsPastBlock())
        return state != Idle;
    delayLine->ReadVarispeed(scratch, delay, pitch);
    return Envelope(scratch, left, right);
}

bool PLNebuliserGrain::Render(MGSignal& scratch, MGSignal& left, MGSignal& right)
{
    if (WaitsPastBlock())
        return state != Idle;
    delayLine->ReadVarispeed(scratch, delay, pitch);
    filter.ProcessBlock(scratch, scratch);
    return Envelope(scratch, left, right);
}

bool PLDLGrain::Envelope(const MGSignal& scratch, MGSignal& left, MGSignal& right)
{
    const float* x = scratch.Data();
    float* l = left.Data();
    float* r = right.Data();
    const float ratio = rightRatio;
    std::uint32_t i = 0;
    switch (state) {
    case Waiting:
        i = wait;
        wait = 0;
        state = Attack;
        [[fallthrough]];
    case Attack: {
        const std::uint32_t n = std::min(MGBlockSize - i, attack);
        attack -= n;
        float g = gain;
        const float s = step;
        for (const std::uint32_t end = i + n; i < end; ++i) {
            const float v = x[i] * g;
            l[i] += v;
            r[i] += v * ratio;
            g += s;
        }
        gain = g;
        if (attack > 0)
            return true;
        state = Sustain;
        [[fallthrough]];
    }
    case Sustain: {
        const std::uint32_t n = std::min(MGBlockSize - i, sustain);
        sustain -= n;
        const float g = gain;
        for (const std::uint32_t end = i + n; i < end; ++i) {
            const float v = x[i] * g;
            l[i] += v;
            r[i] += v * ratio;
        }
        if (sustain > 0)
            return true;
        // A grain without decay never uses its step.
        step = decay > 0 ? gain / static_cast<float>(decay) : 0.0f;
        state = Decay;
        [[fallthrough]];
    }
    case Decay: {
        const std::uint32_t n = std::min(MGBlockSize - i, decay);
        decay -= n;
        if (decay == 0)
            state = Idle;
        float g = gain;
        const float s = step;
        for (const std::uint32_t end = i + n; i < end; ++i) {
            const float v = x[i] * g;
            l[i] += v;
            r[i] += v * ratio;
            g -= s;
        }
        gain = g;
        break;
    }
    default: break;
    }
    return state != Idle;
}

// --- the processor --------------------------------------------------------------

template <class Grain>
PLGrainDelay<Grain>::PLGrainDelay() : MGSignalProcessor(1, 2)
{
    PanTable();
    for (Grain& g : grains)
        g.delayLine = &line;
    const MGOnePoleCoefficients c = MGOnePoleCoefficients::ForAngularCutoff(LowPassAngularCutoff);
    lowPass.a = c.a;
    lowPass.b = c.b;
    // The seed comes from MGTimeSeed (MGNoiseGenerator's constructor).
    dither.SetSymmetricRange(1.0 / (1 << 25));
    PLSpreadOverGains(amplitudeSpread, Amplitude, MinAmplitude, MaxAmplitude);
    PLSpreadOver(panSpread, Panning, 0.0, 1.0);
    PLSpreadOver(pitchSpread, PitchScaler, MinPitch, MaxPitch);
    PLSpreadOver(delaySpread, DelayTime, MinDelay, MaxDelay);
    SpreadOnsets();
    PLSpreadOver(durationSpread, GrainDuration, MinDuration, MaxDuration);
    PLSpreadOver(flatSpread, AttDecRatio, MinFlat, MaxFlat);
    PLSpreadOver(skewSpread, GrainSkew, MinSkew, MaxSkew);
}

template <class Grain>
const GrainPanTable& PLGrainDelay<Grain>::PanTable()
{
    static const GrainPanTable table;
    return table;
}

template <class Grain>
void PLGrainDelay<Grain>::AddGrainDelayProperties(MGStaticPropertyTable::ClassInfo& info)
{
    info.AddProperty(&table, &InputGain, "InputGain", &mgGainUnits, 0.0, 1.5, true);
    info.AddProperty(&table, &Amplitude, "Amplitude", &mgVolumeUnits, MinAmplitude, MaxAmplitude, true);
    info.AddProperty(&table, &Panning, "Panning", &mgPanningUnits, 0.0, 1.0, true);
    info.AddProperty(&table, &DelayTime, "DelayTime", &mgTimeMillisecondsUnits, MinDelay, MaxDelay, true);
    info.AddProperty(&table, &Freeze, "Freeze", &mgAbstractUnits, 0.0, 1.0, false);
    info.AddProperty(&table, &Feedback, "Feedback", &mgFractionUnits, 0.0, MaxFeedback, true);
    info.AddProperty(&table, &WetDryMix, "WetDryMix", &mgFractionUnits, 0.0, 1.0, true);
    info.AddProperty(&table, &PitchScaler, "PitchScaler", &mgTranspositionUnits, MinPitch, MaxPitch, true);
    info.AddProperty(&table, &InteronsetTime, "InteronsetTime", &mgTimeMillisecondsUnits, MinOnset, MaxOnset, true);
    info.AddProperty(&table, &QuantizeAmount, "QuantizeAmount", &mgFractionUnits, 0.0, 1.0, true);
    info.AddProperty(&table, &QuantizeClocks, "QuantizeClocks", &mgAbstractUnits, 0.0, 0.0, true);
    info.AddProperty(&table, &GrainDuration, "GrainDuration", &mgTimeMillisecondsUnits, MinDuration, MaxDuration, true);
    info.AddProperty(&table, &AttDecRatio, "AttDecRatio", &mgAbstractUnits, MinFlat, MaxFlat, true);
    info.AddProperty(&table, &GrainSkew, "GrainSkew", &mgAbstractUnits, MinSkew, MaxSkew, true);
    info.AddProperty(&table, &MaxGrains, "MaxGrains", &mgAbstractUnits, 1.0, 20.0, true);
}

template <class Grain>
void PLGrainDelay<Grain>::Reset()
{
    pool.ReleaseAll();
    nextOnset = 0;
}

template <class Grain>
float PLGrainDelay<Grain>::HighPassFeedback(double shortestMs)
{
    double fc = 1000.0 / shortestMs * 2.0 + 50.0;
    if (!std::isfinite(fc))
        fc = 1000.0 / MinDuration * 2.0 + 50.0;
    return static_cast<float>(MGOnePoleFeedback(fc * 2.0 * 3.1415926 / MGSampleRate));
}

template <class Grain>
float PLGrainDelay<Grain>::FeedbackGain(double pitchLow, double pitchSpan, double ampLow, double ampSpan,
                                        double feedback)
{
    // The normalised log pitch: 0 at 0.25, 0.5 at 1, 1 at 4.
    auto n = [](double q) { return (std::log10(static_cast<float>(q)) + 0.60206f) / 1.20412f; };
    auto gain = [&](double pLow, double pSpan, double aLow, double aSpan, double fb) {
        const float a = n(pLow);
        const float b = n(pLow + pSpan);
        const float c = a + 0.5f * b - 0.5f;
        const float x = 0.5f * (b - a) + std::fabs(c);
        const float p = (1.0f - std::exp(-15.0f * x)) / (1.0f - std::exp(-15.0f)) * 0.95f + 0.05f;
        return static_cast<float>(1.0 / ((aLow + 0.5 * aSpan) * 0.9 + 0.1) * (fb * 0.95) * p);
    };
    // The grain sum it scales may itself be loud: a gain past the loudest
    // is taken from the kept values too.
    const float f = gain(pitchLow, pitchSpan, ampLow, ampSpan, feedback);
    if (std::fabs(f) <= PLLoudestGain)
        return f;
    const double pLow = PLClampToRange(pitchLow, MinPitch, MaxPitch);
    const double aLow = PLClampToRange(ampLow, MinAmplitude, MaxAmplitude);
    return gain(pLow, PLClampToRange(pLow + pitchSpan, MinPitch, MaxPitch) - pLow, aLow,
                PLClampToRange(aLow + ampSpan, MinAmplitude, MaxAmplitude) - aLow,
                PLClampToRange(feedback, 0.0, MaxFeedback));
}

template <class Grain>
void PLGrainDelay<Grain>::SpreadOnsets()
{
    auto samples = [](float ms) {
        return std::max(0.001 * MGSampleRate * PLGrainRangeEnd(ms, MinOnset, MaxOnset), 1.0);
    };
    float lo = 0.0f, hi = 0.0f;
    InteronsetTime.Get(lo, hi);
    onsetSpread.offset = samples(lo);
    onsetSpread.scale = samples(hi) - onsetSpread.offset;
}

template <class Grain>
double PLGrainDelay<Grain>::Normaliser(double meanOnsetSamples, double meanDurationSamples, double meanFlatShare)
{
    double h = meanOnsetSamples > meanDurationSamples ? 1.0 : 1.0 / std::sqrt(meanDurationSamples / meanOnsetSamples);
    // Onset and duration means that give no depth (0 over 0, a negative
    // depth) scale by 1.
    if (!std::isfinite(h))
        h = 1.0;
    return h * PLShapeFactor(meanFlatShare, MinFlat, MaxFlat);
}

template <class Grain>
void PLGrainDelay<Grain>::Process()
{
    const double sr = MGSampleRate;

    // 1. The ranges the grains draw from.
    if (Amplitude.TestAndClearChanged())
        PLSpreadOverGains(amplitudeSpread, Amplitude, MinAmplitude, MaxAmplitude);
    if (Panning.TestAndClearChanged())
        PLSpreadOver(panSpread, Panning, 0.0, 1.0);
    if (PitchScaler.TestAndClearChanged())
        PLSpreadOver(pitchSpread, PitchScaler, MinPitch, MaxPitch);
    if (DelayTime.TestAndClearChanged())
        PLSpreadOver(delaySpread, DelayTime, MinDelay, MaxDelay);
    if (InteronsetTime.TestAndClearChanged())
        SpreadOnsets();
    if (GrainDuration.TestAndClearChanged()) {
        PLSpreadOver(durationSpread, GrainDuration, MinDuration, MaxDuration);
        highPass.a = HighPassFeedback(durationSpread.offset);
        highPass.b = 1.0f - highPass.a;
    }
    if (AttDecRatio.TestAndClearChanged())
        PLSpreadOver(flatSpread, AttDecRatio, MinFlat, MaxFlat);
    if (GrainSkew.TestAndClearChanged())
        PLSpreadOver(skewSpread, GrainSkew, MinSkew, MaxSkew);
    PollGrainFilters();

    // 2, 3. The grains that sound.
    MGSignal& left = OutletSignal(0);
    MGSignal& right = OutletSignal(1);
    left.Fill(0.0f);
    right.Fill(0.0f);
    const bool frozen = Freeze.Get();
    for (pool.cursor = 0; pool.cursor < pool.activeCount; ++pool.cursor) {
        Grain* g = pool.activeList[pool.cursor];
        if (!g->Render(scratch, left, right))
            pool.ReleaseCurrent();
        else if (frozen)
            g->delay -= SecondsPerBlock;  // the write position stands still
    }

    // 4, 5. The normaliser and the clock grid of this block.
    const double e = Normaliser(PLSpreadMiddle(onsetSpread), PLSpreadMiddle(durationSpread) * 0.001 * sr,
                                PLSpreadMiddle(flatSpread));
    const PLOnsetGrid grid = PLOnsetGrid::For(GetContext(), QuantizeAmount.Get(), QuantizeClocks.Get());

    // 6. An onset beyond the longest interval (InteronsetTime was
    // shortened) is drawn anew.
    if (nextOnset > onsetSpread.offset + onsetSpread.scale)
        nextOnset = PLUnsignedSamples(onsetSpread.Next());

    // 7, 8. The onsets of this block; quantising moves the grain, never the
    // schedule.
    const std::int32_t maxGrains = MaxGrains.Get();
    while (nextOnset < MGBlockSize) {
        if (pool.activeCount < maxGrains && pool.activeCount < pool.capacity)
            StartGrain(grid.Place(nextOnset), e, frozen);
        // Draws lie between the spread's ends, each at least one sample; a
        // draw rounded below one still advances.
        const double interval = onsetSpread.Next();
        nextOnset = PLUnsignedSamples(nextOnset + (interval >= 1.0 ? interval : 1.0));
    }
    nextOnset -= MGBlockSize;

    // 9, 10, 11.
    const MGSignal& in = InletSignal(0);
    WriteLine(in, left, right);
    if (WetDryMix.TestAndClearChanged())
        wetDry = PLCmixReverb::GainsFor(PLFiniteFloat(WetDryMix.Get(), 0.0, 1.0));
    wetDry.Mix(in, left);
    wetDry.Mix(in, right);
}

template <class Grain>
void PLGrainDelay<Grain>::StartGrain(std::uint32_t w, double e, bool frozen)
{
    const double sr = MGSampleRate;
    Grain& g = *pool.Acquire();
    StartGrainFilter(g);
    const float pan = panSpread.Next();
    const float skew = skewSpread.Next();
    const float flat = flatSpread.Next();
    const auto amp = static_cast<float>(amplitudeSpread.Next() * e);
    const float durMs = durationSpread.Next();
    const float pitch = pitchSpread.Next();
    const float delayMs = delaySpread.Next();

    g.pitch = pitch;
    g.delay = 0.001 * delayMs + w / sr + SecondsPerBlock;
    const auto durS = static_cast<float>(0.001 * durMs);
    // A grain read faster than real time starts far enough back that it
    // does not catch up with the writes while it plays.
    if (pitch > 1.0f) {
        const double least = frozen ? SecondsPerBlock * pitch + static_cast<double>(durS) * pitch
                                    : (pitch - 1.0) * durS + SecondsPerBlock * pitch;
        if (g.delay < least)
            g.delay = least;
    }
    g.wait = w;
    const double len = durS * sr;
    g.sustain = PLUnsignedSamples(len * flat);
    g.attack = PLUnsignedSamples((len - g.sustain) * skew);
    g.decay = PLUnsignedSamples(len - g.sustain - g.attack);
    g.gain = g.attack > 0 ? 0.0f : amp;

    float p = pan;
    if (p > 0.99f)
        p = 0.99f;
    else if (p < 0.01f)
        p = 0.01f;
    const GrainPanTable& panTable = PanTable();
    g.leftGain = panTable(p);
    const float rightGain = panTable(1.0 - p);
    g.gain = g.leftGain * g.gain;
    g.rightRatio = static_cast<float>(static_cast<double>(rightGain) / g.leftGain);
    g.step = g.attack > 0 ? static_cast<float>(static_cast<double>(amp) * g.leftGain / g.attack) : 0.0f;

    g.state = Grain::Waiting;
    if (!g.Render(scratch, OutletSignal(0), OutletSignal(1)))
        pool.ReleaseCurrent();
    else if (frozen)
        g.delay -= SecondsPerBlock;
}

template <class Grain>
void PLGrainDelay<Grain>::WriteLine(const MGSignal& in, const MGSignal& left, const MGSignal& right)
{
    dither.Generate(bus);
    bus.AddScaled(in, PLFiniteFloat(InputGain.Get(), 0.0, 1.5));
    const float f = FeedbackGain(pitchSpread.offset, pitchSpread.scale, amplitudeSpread.offset, amplitudeSpread.scale,
                                 PLFiniteGain(Feedback.Get(), 0.0, MaxFeedback));
    bus.AddScaled(left, f);
    bus.AddScaled(right, f);
    limiter.Process(bus, bus);
    lowPass.Lowpass(bus, bus);
    highPass.Highpass(bus, bus);
    dcBlocker.Process(bus, bus);
    flush.Process(bus);

    if (Freeze.TestAndClearChanged()) {
        // Freezing writes a last block fading out, thawing a first block
        // fading in.
        const bool on = Freeze.Get();
        float g = on ? 1.0f : 0.0f;
        const float step = (on ? -1.0f : 1.0f) / MGBlockSize;
        float* x = bus.Data();
        for (std::uint32_t i = 0; i < MGBlockSize; ++i) {
            x[i] *= g;
            g += step;
        }
        line.Write(bus);
    } else if (!Freeze.Get()) {
        line.Write(bus);
    }
}

template class PLGrainDelay<PLDLGrain>;
template class PLGrainDelay<PLNebuliserGrain>;

// --- "DLGranulator" -----------------------------------------------------------

MGPropertyTable* PLDLGranulator::GetPropertyTable()
{
    static MGStaticPropertyTable::ClassInfo info;
    if (!info.registered) {
        AddGrainDelayProperties(info);
        info.registered = true;
    }
    table.SetClassInfo(&info);
    return &table;
}

void PLRegisterDLGranulatorType()
{
    static PLContraptionMakerTemplate<PLDLGranulator> maker("DLGranulator", "Effects", 1011);
}
