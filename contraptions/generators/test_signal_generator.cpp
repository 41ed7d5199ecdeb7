#include "contraptions/generators/test_signal_generator.h"

#include "contraptions/builtin_contraptions.h"
#include "contraptions/property_values.h"
#include "engine/model/contraption_maker.h"

#include <cmath>

namespace {

constexpr double TwoPi = 6.283185;                      // as the angle per sample is computed
constexpr double InitialAngleTimesRate = 2764.601402282715;  // 440 Hz x 2 pi, radians per second
constexpr double GainAngularCutoff = 125.663704;        // 2 pi x 20 Hz

} // namespace

PLTestSignalGenerator::PLTestSignalGenerator() : MGSignalProcessor(0, 1)
{
    const float w0 = static_cast<float>(InitialAngleTimesRate / MGSampleRate);
    sine.sinW = static_cast<float>(std::sin(w0));
    sine.cosW = static_cast<float>(std::cos(w0));
    noise.offset = -1.0;
    noise.scale = 2.0;
    // 20 Hz one-pole: a and b computed in double, then stored as floats.
    const double d = 2.0 - std::cos(GainAngularCutoff / outputGain.sampleRate);
    const double a = d - std::sqrt(d * d - 1.0);
    outputGain.a = static_cast<float>(a);
    outputGain.b = static_cast<float>(1.0 - a);
}

MGPropertyTable* PLTestSignalGenerator::GetPropertyTable()
{
    static MGStaticPropertyTable::ClassInfo info;
    if (!info.registered) {
        info.AddProperty(&table, &Amplitude, "Amplitude", &mgGainUnits, 0.0, 1.0, true);
        info.AddProperty(&table, &Frequency, "Frequency", &mgFrequencyUnits, 10.0, 20000.0, true);
        info.AddProperty(&table, &Waveform, "Waveform", &mgAbstractUnits, 0.0, 1.0, true);
        info.registered = true;
    }
    table.SetClassInfo(&info);
    return &table;
}

void PLTestSignalGenerator::Process()
{
    MGSignal& out = OutletSignal(0);
    if (Waveform.Get() == 1) {
        if (Frequency.TestAndClearChanged()) {
            // A frequency past its range could make the angle non-finite.
            const float f = static_cast<float>(PLClampToRange(Frequency.Get(), 10.0, 20000.0));
            const float w = static_cast<float>((f * static_cast<float>(TwoPi)) / MGSampleRate);
            sine.sinW = static_cast<float>(std::sin(w));
            sine.cosW = static_cast<float>(std::cos(w));
        }
        sine.Generate(out);
        sine.Renormalize();
    } else {
        noise.Generate(out);
    }
    if (Amplitude.TestAndClearChanged())
        outputGain.SetTarget(static_cast<float>(PLFiniteGain(Amplitude.Get(), 0.0, 1.0)));
    outputGain.ScaleInPlace(out);
}

void PLRegisterTestGenType()
{
    static PLContraptionMakerTemplate<PLTestSignalGenerator> maker("TestGen", "Signal Generators", 1002);
}
