#include "contraptions/generators/risset_tones.h"

#include "contraptions/builtin_contraptions.h"
#include "engine/model/contraption_maker.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

constexpr double TwoPi = 6.283185;  // as the angles per sample are computed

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
        info.AddProperty(&table, &Rate, "Rate", &mgFrequencyUnits, PLRissetMinRate, PLRissetMaxRate, true);
        info.AddProperty(&table, &Spacing, "Spacing", &mgTranspositionUnits, std::pow(2.0, 1.0 / 1200.0),
                         PLRissetMaxSpacing, true);
        info.AddProperty(&table, &Range, "Range", &mgFrequencyUnits, PLRissetMinFrequency, PLRissetMaxFrequency, true);
        info.AddProperty(&table, &MaxOscillators, "MaxOscillators", &mgAbstractUnits, 1.0, 50.0, true);
        info.registered = true;
    }
    table.SetClassInfo(&info);
    return &table;
}

void PLRissetTones::Tune(PLRissetTone& voice)
{
    float f = static_cast<float>(voice.frequency);
    if (!std::isfinite(f))
        f = static_cast<float>(PLClampToRange(voice.frequency, PLRissetMinFrequency, PLRissetMaxFrequency));
    const float w = static_cast<float>(f * TwoPi / MGSampleRate);
    voice.sine.sinW = static_cast<float>(std::sin(w));
    voice.sine.cosW = static_cast<float>(std::cos(w));
}

void PLRissetTones::Process()
{
    const int n = ring.Update(Rate.Get(), Spacing.Get(), Range, MaxOscillators.Get());
    sounding = n;
    for (int k = 0; k < n; ++k)
        Tune(ring.At(k));
    RenderVoices(n);
    for (int k = 0; k < n; ++k)
        ring.At(k).sine.Renormalize();

    // The silent voices keep their phase and start again from gain 0.
    for (int k = n; k < PLRissetVoiceCount; ++k) {
        PLRissetTone& v = ring.At(k);
        v.gain.stepsLeft = 0;
        v.gain.value = 0.0;
    }
}

// Each voice computes exactly what MGQuadratureOscillator::Generate and
// MGVInterp::Scale (the first) or one rotation, one ramp step and an added
// product per sample (the others, in ring order) compute; the voices of a
// group turn side by side, each in its lane, and their outputs are then
// added in ring order.
void PLRissetTones::RenderVoices(int n)
{
    float* out = OutletSignal(0).Data();
    for (int base = 0; base < n; base += Lanes) {
        const int used = std::min(Lanes, n - base);
        alignas(64) float sinW[Lanes], cosW[Lanes], x[Lanes], y[Lanes];
        alignas(64) double g[Lanes], step[Lanes];
        alignas(64) double ramp[Lanes];  // samples at whose start the gain steps
        for (int k = 0; k < Lanes; ++k) {
            if (k < used) {
                const PLRissetTone& v = ring.At(base + k);
                sinW[k] = v.sine.sinW;
                cosW[k] = v.sine.cosW;
                x[k] = v.sine.x;
                y[k] = v.sine.y;
                g[k] = v.gain.value;
                step[k] = v.gain.step;
                ramp[k] = std::clamp(v.gain.stepsLeft, 0, static_cast<int>(MGBlockSize));
            } else {
                sinW[k] = 0.0f;
                cosW[k] = 1.0f;
                x[k] = 1.0f;
                y[k] = 0.0f;
                g[k] = step[k] = 0.0;
                ramp[k] = 0.0;
            }
        }
        // A ramp runs the whole block or not at all (the ring sets 256 or
        // 0); then each lane adds its step or -0.0 (which changes no value)
        // on every sample, and the lanes become vector operations. Other
        // counts take the per-sample test.
        bool whole = true;
        alignas(64) double add[Lanes];
        for (int k = 0; k < Lanes; ++k) {
            whole = whole && (ramp[k] == 0.0 || ramp[k] == MGBlockSize);
            add[k] = ramp[k] > 0.0 ? step[k] : -0.0;
        }
        if (whole) {
            for (std::uint32_t i = 0; i < MGBlockSize; ++i) {
                double* c = contributions[i];
#pragma GCC unroll 1
                for (int k = 0; k < Lanes; ++k) {
                    const float ny = sinW[k] * x[k] + cosW[k] * y[k];
                    const float nx = cosW[k] * x[k] - sinW[k] * y[k];
                    x[k] = nx;
                    y[k] = ny;
                    g[k] = g[k] + add[k];
                    c[k] = g[k] * ny;
                }
            }
        } else {
            for (std::uint32_t i = 0; i < MGBlockSize; ++i) {
                double* c = contributions[i];
                for (int k = 0; k < Lanes; ++k) {
                    const float ny = sinW[k] * x[k] + cosW[k] * y[k];
                    const float nx = cosW[k] * x[k] - sinW[k] * y[k];
                    x[k] = nx;
                    y[k] = ny;
                    if (i < ramp[k])
                        g[k] = g[k] + step[k];
                    c[k] = g[k] * ny;
                }
            }
        }
        for (int k = 0; k < used; ++k) {
            PLRissetTone& v = ring.At(base + k);
            v.sine.x = x[k];
            v.sine.y = y[k];
            v.gain.value = g[k];
            if (v.gain.stepsLeft > 0)
                v.gain.stepsLeft -= static_cast<int>(ramp[k]);
        }
        for (int k = 0; k < used; ++k) {
            if (base + k == 0) {
                for (std::uint32_t i = 0; i < MGBlockSize; ++i)
                    out[i] = static_cast<float>(contributions[i][k]);
            } else {
                for (std::uint32_t i = 0; i < MGBlockSize; ++i)
                    out[i] = static_cast<float>(out[i] + contributions[i][k]);
            }
        }
    }
}

void PLRegisterRissetTonesType() { static PLContraptionMakerTemplate<PLRissetTones> maker("RissetTones", "Beta", 0); }
