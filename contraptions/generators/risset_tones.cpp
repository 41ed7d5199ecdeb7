#include "contraptions/generators/risset_tones.h"

#include "contraptions/builtin_contraptions.h"
#include "engine/model/contraption_maker.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

constexpr double TwoPi = 6.283185;  // as the angles per sample are computed

// The phasors of one group of voices, one in each lane. Each lane computes
// exactly one rotation of MGQuadratureOscillator::Generate per sample.
struct ToneLanes {
    alignas(64) float sinW[PLRissetLanes], cosW[PLRissetLanes], x[PLRissetLanes], y[PLRissetLanes];

    void Load(int k, const PLRissetTone& v)
    {
        sinW[k] = v.sine.sinW;
        cosW[k] = v.sine.cosW;
        x[k] = v.sine.x;
        y[k] = v.sine.y;
    }
    void Idle(int k)
    {
        sinW[k] = 0.0f;
        cosW[k] = 1.0f;
        x[k] = 1.0f;
        y[k] = 0.0f;
    }
    void Store(int k, PLRissetTone& v) const
    {
        v.sine.x = x[k];
        v.sine.y = y[k];
    }
    float Tick(int k, std::uint32_t)
    {
        const float ny = sinW[k] * x[k] + cosW[k] * y[k];
        const float nx = cosW[k] * x[k] - sinW[k] * y[k];
        x[k] = nx;
        y[k] = ny;
        return ny;
    }
};

}  // namespace

PLRissetTones::PLRissetTones() : MGSignalProcessor(0, 1)
{
    for (int i = 0; i < PLRissetVoiceCount; ++i)
        ring.voices[i].frequency = 100.0 * (i + 1);
}

MGPropertyTable* PLRissetTones::GetPropertyTable()
{
    static MGStaticPropertyTable::ClassInfo info;
    if (!info.registered) {
        info.AddProperty(&table, &Rate, "Rate", &mgFrequencyUnits, PLRissetRateRange, true);
        info.AddProperty(&table, &Spacing, "Spacing", &mgTranspositionUnits, PLRissetSpacingRange, true);
        info.AddProperty(&table, &Range, "Range", &mgFrequencyUnits, PLRissetFrequencyRange, true);
        info.AddProperty(&table, &MaxOscillators, "MaxOscillators", &mgAbstractUnits, PLRissetVoicesRange, true);
        info.registered = true;
    }
    table.SetClassInfo(&info);
    return &table;
}

void PLRissetTones::Tune(PLRissetTone& voice)
{
    float f = static_cast<float>(voice.frequency);
    if (!std::isfinite(f))
        f = static_cast<float>(PLClampToRange(voice.frequency, PLRissetFrequencyRange));
    const float w = static_cast<float>(f * TwoPi / MGSampleRate);
    voice.sine.SetAngle(w);
}

void PLRissetTones::Process()
{
    const int n = ring.Update(Rate.Get(), Spacing.Get(), Range, MaxOscillators.Get());
    sounding = n;
    for (int k = 0; k < n; ++k)
        Tune(ring.At(k));
    // Each voice computes exactly what MGQuadratureOscillator::Generate and
    // MGVInterp::Scale (the first) or one rotation, one ramp step and an
    // added product per sample (the others, in ring order) compute.
    PLRissetSound(ring, n, ToneLanes{}, contributions, OutletSignal(0).Data());
    for (int k = 0; k < n; ++k)
        ring.At(k).sine.Renormalize();

    // The silent voices keep their phase and start again from gain 0.
    for (int k = n; k < PLRissetVoiceCount; ++k) {
        PLRissetTone& v = ring.At(k);
        v.gain.stepsLeft = 0;
        v.gain.value = 0.0;
    }
}

void PLRegisterRissetTonesType() { static PLContraptionMakerTemplate<PLRissetTones> maker("RissetTones", "Beta", 0); }
