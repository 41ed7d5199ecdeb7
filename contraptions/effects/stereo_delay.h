// The stereo delay: two delay lines with their own delay times, a feedback
// path from the right output into both lines and an equal-power wet/dry
// crossfade. Delay times are whole milliseconds or semiquavers of the
// document's tempo clock. With a stereo input the channels cross: the left
// input is delayed on the right line, the right input on the left line.
#pragma once

#include "signal/delay_line.h"
#include "signal/gain_ramps.h"
#include "signal/noise_generator.h"
#include "signal/property_table.h"
#include "signal/sample_block.h"
#include "signal/signal_processor.h"

#include <cstdint>

// "SDelay": inlets and outlets 0 (left) and 1 (right). Properties, all
// stored: "DelayUnits" (0 milliseconds, 1 semiquavers; no range),
// "LeftDelay" and "RightDelay" (whole milliseconds 1..2000, or
// semiquavers), "Feedback" (fraction, 0..1), "WetDryMix" (fraction, 0..1).
class PLSDelay final : public MGSignalProcessor {
public:
    static constexpr double MaxDelay = 2.1;          // seconds each line holds
    static constexpr int ShortestMilliseconds = 20;  // delay times are kept to 20..2000 ms
    static constexpr int LongestMilliseconds = 2000;

    PLSDelay();

    MGPropertyTable* GetPropertyTable() override;
    // Reads both lines before this block is written, so every delay is at
    // least ShortestMilliseconds (longer than a block).
    // Real-time contract: audio thread, graph lock held; no allocation.
    void Process() override;

    // Milliseconds per semiquaver (6 ticks) at a tempo in samples per tick:
    // samplesPerTick x 6 / MGSampleRate x 1000 (125 at 120 beats per minute).
    static double MsPerSemiquaver(double samplesPerTick);
    // The same at the tempo of the graph that holds the processor (120 beats
    // per minute while it is in none).
    double MsPerSemiquaver() const;
    // The delay in milliseconds of a delay property: with units 1 the value
    // counts semiquavers, truncated toward zero to whole milliseconds; any
    // other units count milliseconds. Limited to at most 2000, then raised to
    // at least 20 (a tempo that gives no number gives 20).
    static int DelayMilliseconds(std::int32_t value, std::int32_t units, double msPerSemiquaver);

    MGIntProperty DelayUnits{0};      // 0 milliseconds, 1 semiquavers
    MGIntProperty LeftDelay{200};     // delay of the left line (outlet 0)
    MGIntProperty RightDelay{200};    // delay of the right line (outlet 1)
    MGDoubleProperty Feedback{0.3};   // gain from outlet 1 back into both lines
    MGDoubleProperty WetDryMix{1.0};  // 0 dry only, 1 wet only

    MGSignal blockA{0.0f};  // what is written into the right line
    MGSignal blockB{0.0f};  // what is written into the left line with a stereo input
    MGDelayLine leftLine{MaxDelay};
    MGDelayLine rightLine{MaxDelay};
    MGWetDryGains gains;      // wet on the lines' output, dry on the inlets
    MGNoiseGenerator dither;  // uniform in [-2^-25, 2^-25), added to what is written

private:
    MGStaticPropertyTable table;
};
