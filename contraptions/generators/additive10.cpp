#include "contraptions/generators/additive10.h"

#include "contraptions/builtin_contraptions.h"
#include "contraptions/property_values.h"
#include "engine/model/contraption_maker.h"
#include "signal/gain_kernels.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>

namespace {

constexpr double TwoPi = 6.283185;                   // as the angles per sample are computed
constexpr double SmootherAngularCutoff = 31.415926;  // 2 pi x 5 Hz

// The registered ranges.
constexpr MGPropertyRange FrequencyRange{20.0, 2000.0};  // Hz
constexpr MGPropertyRange GainRange{0.0, 1.0};
constexpr MGPropertyRange AmpRange{0.0, 1.0};  // Amp_0 .. Amp_9

// Angle per sample of f Hz, rounded to float.
float AngleOf(float f) { return static_cast<float>(TwoPi * f / MGSampleRate); }

}  // namespace

PLAdditive10::PLAdditive10() : MGSignalProcessor(0, 1)
{
    for (int k = 1; k <= HarmonicCount; ++k)
        harmonics[k - 1].SetAngle(AngleOf(static_cast<float>(100 * k)));

    MGSmoothedGain& s = frequencySmoother;
    s.sampleRate = static_cast<float>(MGSampleRate / MGBlockSize);
    s.current = 100.0f;
    s.target = 100.0f;
    s.SetAnglePerSample(SmootherAngularCutoff / s.sampleRate);

    Amp[0].Set(1.0);
}

MGPropertyTable* PLAdditive10::GetPropertyTable()
{
    static MGStaticPropertyTable::ClassInfo info;
    if (!info.registered) {
        info.AddProperty(&table, &Frequency, "Frequency", &mgFrequencyUnits, FrequencyRange, true);
        info.AddProperty(&table, &Gain, "Gain", &mgGainUnits, GainRange, true);
        for (int i = 0; i < HarmonicCount; ++i) {
            char name[16] = "Amp_";
            const auto r = std::to_chars(name + 4, name + sizeof name - 1, i);
            *r.ptr = '\0';
            info.AddProperty(&table, &Amp[i], name, &mgAbstractUnits, AmpRange, true);
        }
        info.registered = true;
    }
    table.SetClassInfo(&info);
    return &table;
}

void PLAdditive10::Process()
{
    // A frequency past its range would run the phasors past half the
    // sample rate or off to infinity: it is kept to its range.
    if (Frequency.TestAndClearChanged())
        frequencySmoother.SetTarget(static_cast<float>(PLClampToRange(Frequency.Get(), FrequencyRange)));
    const float current = frequencySmoother.Step();
    for (int i = 0; i < HarmonicCount; ++i)
        harmonics[i].SetAngle(AngleOf(static_cast<float>(i) * current + current));

    // Every phasor turns one sample per step, side by side in vector lanes.
    MGQuadratureOscillator* phasors[HarmonicCount];
    MGSignal* blocks[HarmonicCount];
    for (int i = 0; i < HarmonicCount; ++i) {
        phasors[i] = &harmonics[static_cast<std::size_t>(i)];
        blocks[i] = &harmonicBlocks[static_cast<std::size_t>(i)];
    }
    MGQuadratureOscillator::GenerateBatch(phasors, blocks, HarmonicCount);
    for (MGQuadratureOscillator& h : harmonics)
        h.Renormalize();

    // out := harmonic 1 x g_0, then + harmonic i + 1 x g_i in order, with
    // g_i = Amp_i x 0.5 x Gain; each step in double, rounded to float.
    const double gain = PLBoundedGain(Gain.Get(), GainRange);
    float* out = OutletSignal(0).Data();
    for (int i = 0; i < HarmonicCount; ++i) {
        const double g = PLBoundedGain(Amp[static_cast<std::size_t>(i)].Get(), AmpRange) * 0.5 * gain;
        if (i == 0)
            MGApplyGain(blocks[i]->Data(), out, g);
        else
            MGAccumulateGain(blocks[i]->Data(), out, g);
    }
}

void PLRegisterAdditive10Type()
{
    static PLContraptionMakerTemplate<PLAdditive10> maker("10Harmonics", "Signal Generators", 1005);
}
