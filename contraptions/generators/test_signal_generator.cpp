#include "contraptions/generators/test_signal_generator.h"

#include "contraptions/builtin_contraptions.h"
#include "contraptions/property_values.h"
#include "engine/model/contraption_maker.h"

#include <cmath>

namespace {

constexpr double TwoPi = 6.283185;                      // as the angle per sample is computed
constexpr double InitialAngleTimesRate = 2764.601402282715;  // 440 Hz x 2 pi, radians per second
constexpr double GainAngularCutoff = 125.663704;        // 2 pi x 20 Hz
// The frequency's registered range, Hz: where a stored frequency gives no
// finite angle, the end on its side stands in for it.
constexpr double MinFrequency = 10.0;
constexpr double MaxFrequency = 20000.0;

// Angle per sample of f Hz: the product taken in float, the quotient rounded
// to float.
float AngleOf(double f)
{
    return static_cast<float>((static_cast<float>(f) * static_cast<float>(TwoPi)) / MGSampleRate);
}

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
        info.AddProperty(&table, &Frequency, "Frequency", &mgFrequencyUnits, MinFrequency, MaxFrequency, true);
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
            // The frequency is used as stored, negative or past the range
            // included; only an infinity, NaN or a value past the float range
            // (whose angle would not be finite) takes the range's end.
            const double f = Frequency.Get();
            float w = AngleOf(f);
            if (!std::isfinite(w))
                w = AngleOf(f > 0.0 ? MaxFrequency : MinFrequency);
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
