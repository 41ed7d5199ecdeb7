/*
 * Implements the RingAM processor. The property table's class info is registered once, and every
 * instance then points its own table at it. Each block the carrier is dithered and DC-blocked
 * straight into the outlet. That block is then multiplied either by the second inlet, prepared the
 * same way into the modulator buffer, or by the sine oscillator. The oscillator's increment is
 * recomputed only in blocks where Frequency has changed.
 */
#include "contraptions/effects/ring_am.h"

#include "contraptions/builtin_contraptions.h"
#include "contraptions/mixing/ramp_block.h"
#include "contraptions/property_values.h"
#include "engine/model/contraption_maker.h"

#include <cmath>
#include <cstdint>

namespace {

constexpr MGPropertyRange FrequencyRange{20.0, 1500.0};  // registered, Hz

}  // namespace

PLRingAM::PLRingAM() : MGSignalProcessor(2, 1), modulator(0.0f), sine(SineLength)
{
    sine.AddSine(1.0f, 1.0f, 0.0f, 0.0f);
    oscillator.phase = 0.0;
    oscillator.increment = 1.0;
    oscillator.table = &sine;
    // The dither's seed comes from MGTimeSeed (MGNoiseGenerator's constructor).
    dither.SetSymmetricRange(1.0 / (1 << 25));
}

MGPropertyTable* PLRingAM::GetPropertyTable()
{
    static MGStaticPropertyTable::ClassInfo info;
    if (!info.registered) {
        info.AddProperty(&table, &Frequency, "Frequency", &mgFrequencyUnits, FrequencyRange, true);
        info.AddProperty(&table, &AM, "AM", &mgAbstractUnits, 0.0, 1.0, true);
        info.registered = true;
    }
    table.SetClassInfo(&info);
    return &table;
}

double PLRingAM::IncrementFor(double frequency)
{
    const double n = SineLength;
    // For example, 440 Hz at 44100 Hz gives 1024 / 100.23, about 10.2 entries per sample. A NaN
    // frequency makes the result non-finite and falls through to the clamp.
    const double increment = n / (MGSampleRate / frequency);
    if (std::isfinite(increment))
        return increment;
    return n / (MGSampleRate / PLClampToRange(frequency, FrequencyRange));
}

void PLRingAM::Process()
{
    if (Frequency.TestAndClearChanged())
        oscillator.increment = IncrementFor(Frequency.Get());

    MGSignal& out = OutletSignal(0);
    carrierBlocker.ProcessDithered(dither, InletSignal(0), out);
    float* y = out.Data();

    const MGSignal& second = InletSignal(1);
    if (PLIsConnected(second)) {
        modulatorBlocker.ProcessDithered(dither, second, modulator);
        const float* m = modulator.Data();
        for (std::uint32_t i = 0; i < MGBlockSize; ++i)
            y[i] = y[i] * m[i];
        return;
    }

    // The oscillator steps in a local copy, and only its phase is written back at the end. The
    // early return for a connected modulator therefore leaves the phase where it was.
    MGOscillator osc = oscillator;
    if (AM.Get()) {
        for (std::uint32_t i = 0; i < MGBlockSize; ++i)
            y[i] = (osc.Tick() + 1.0f) * 0.5f * y[i];
    } else {
        for (std::uint32_t i = 0; i < MGBlockSize; ++i)
            y[i] = osc.Tick() * y[i];
    }
    oscillator.phase = osc.phase;
}

void PLRegisterRingAMType() { static PLContraptionMakerTemplate<PLRingAM> maker("RingAM", "Effects", 1007); }
