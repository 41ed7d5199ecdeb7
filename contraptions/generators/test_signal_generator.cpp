#include "contraptions/generators/test_signal_generator.h"

#include "contraptions/builtin_contraptions.h"
#include "contraptions/property_values.h"
#include "engine/model/contraption_maker.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double TwoPi = 6.283185;                           // as the angle per sample is computed
constexpr double InitialAngleTimesRate = 2764.601402282715;  // 440 Hz x 2 pi, radians per second
constexpr double GainAngularCutoff = 125.663704;             // 2 pi x 20 Hz
// The registered ranges. Where a stored frequency gives no finite angle,
// the end of its range on its side stands in for it.
constexpr MGPropertyRange AmplitudeRange{0.0, 1.0};
constexpr MGPropertyRange FrequencyRange{10.0, 20000.0};  // Hz

// Angle per sample of f Hz: the product taken in float, the quotient rounded
// to float.
float AngleOf(double f)
{
    return static_cast<float>((static_cast<float>(f) * static_cast<float>(TwoPi)) / MGSampleRate);
}

}  // namespace

PLTestSignalGenerator::PLTestSignalGenerator() : MGSignalProcessor(0, 1)
{
    sine.SetAngle(static_cast<float>(InitialAngleTimesRate / MGSampleRate));
    noise.SetSymmetricRange(1.0);
    // 20 Hz one-pole: a and b computed in double, then stored as floats.
    outputGain.SetAnglePerSample(GainAngularCutoff / outputGain.sampleRate);
}

MGPropertyTable* PLTestSignalGenerator::GetPropertyTable()
{
    static MGStaticPropertyTable::ClassInfo info;
    if (!info.registered) {
        info.AddProperty(&table, &Amplitude, "Amplitude", &mgGainUnits, AmplitudeRange, true);
        info.AddProperty(&table, &Frequency, "Frequency", &mgFrequencyUnits, FrequencyRange, true);
        info.AddProperty(&table, &Waveform, "Waveform", &mgAbstractUnits, 0.0, 1.0, true);
        info.registered = true;
    }
    table.SetClassInfo(&info);
    return &table;
}

bool PLTestSignalGenerator::PrepareBlock()
{
    if (Amplitude.TestAndClearChanged())
        outputGain.SetTarget(static_cast<float>(PLFiniteGain(Amplitude.Get(), AmplitudeRange)));
    if (Waveform.Get() != 1) {
        noise.Generate(OutletSignal(0));
        return false;
    }
    if (Frequency.TestAndClearChanged()) {
        // The frequency is used as stored, negative or past the range
        // included; only an infinity, NaN or a value past the float range
        // (whose angle would not be finite) takes the range's end.
        const double f = Frequency.Get();
        float w = AngleOf(f);
        if (!std::isfinite(w))
            w = AngleOf(f > 0.0 ? FrequencyRange.maximum : FrequencyRange.minimum);
        sine.SetAngle(w);
    }
    return true;
}

void PLTestSignalGenerator::FinishBlock(bool isSine, bool gainApplied)
{
    if (isSine)
        sine.Renormalize();
    if (gainApplied)
        outputGain.Flush();  // what ScaleInPlace leaves of a settled gain
    else
        outputGain.ScaleInPlace(OutletSignal(0));
}

void PLTestSignalGenerator::Process()
{
    const bool isSine = PrepareBlock();
    if (isSine)
        sine.Generate(OutletSignal(0));
    FinishBlock(isSine, false);
}

const MGBatchKind* PLTestSignalGenerator::BatchKind() const
{
    static const MGBatchKind kind{"TestGen"};
    return &kind;
}

void PLTestSignalGenerator::ProcessBatch(MGDynSigPipe* const* pipes, int count)
{
    constexpr int Chunk = MGQuadratureOscillator::MaxBatch;
    for (int first = 0; first < count; first += Chunk) {
        const int n = std::min(Chunk, count - first);
        PLTestSignalGenerator* gens[Chunk];
        bool isSine[Chunk];
        bool gainApplied[Chunk];
        MGQuadratureOscillator* oscs[Chunk];
        MGSignal* outs[Chunk];
        float gains[Chunk];
        int sines = 0;
        for (int k = 0; k < n; ++k) {
            PLTestSignalGenerator* g = gens[k] = static_cast<PLTestSignalGenerator*>(pipes[first + k]);
            isSine[k] = g->PrepareBlock();
            // A settled output gain scales each sample as it leaves the
            // lanes; 1 (exact on every computed sample) leaves the others
            // to ScaleInPlace.
            gainApplied[k] = isSine[k] && g->outputGain.Settled();
            if (isSine[k]) {
                oscs[sines] = &g->sine;
                outs[sines] = &g->OutletSignal(0);
                gains[sines] = gainApplied[k] ? g->outputGain.current : 1.0f;
                ++sines;
            }
        }
        if (sines > 0)
            MGQuadratureOscillator::GenerateBatch(oscs, outs, sines, gains);
        for (int k = 0; k < n; ++k)
            gens[k]->FinishBlock(isSine[k], gainApplied[k]);
    }
}

void PLRegisterTestGenType()
{
    static PLContraptionMakerTemplate<PLTestSignalGenerator> maker("TestGen", "Signal Generators", 1002);
}
