// A graph whose tempo clock the test sets, for the clock-synced types: one
// processor under test behind a sink, blocks run through the graph (so the
// clock advances as it does in a patch), and where the ticks of a steady
// clock fall.
#pragma once

#include "contraption_test_support.h"

#include <cmath>
#include <cstdint>
#include <string>

inline constexpr double Spt120 = 918.75;  // samples per tick at 120 beats per minute
inline constexpr double Spt60 = 1837.5;   // at 60

// A fixture file of tests/contraptions/fixtures.
inline std::string FixturePath(const char* name) { return std::string(ULMATRA_TEST_DATA) + "/fixtures/" + name; }

template <class P>
class ClockRig {
public:
    ClockRig()
    {
        processor = rig.Add<P>();
        for (int o = 0; o < processor->OutletCount(); ++o)
            rig.Terminate(processor, o);
        Clock(0.0, Spt120, true);
    }

    void Clock(double position, double samplesPerTick, bool running)
    {
        rig.context.ClockPosition = position;
        rig.context.SamplesPerTick = samplesPerTick;
        rig.context.ClockRunning = running;
    }
    void Run(bool running) { rig.context.ClockRunning = running; }

    // One block of the graph; the clock advances while it runs.
    void Block()
    {
        rig.context.ProcessBlock();
        ++blocks;
    }
    void Blocks(int n)
    {
        for (int i = 0; i < n; ++i)
            Block();
    }
    // Runs blocks up to and including the one in which tick t takes effect,
    // for a clock that ran steadily from position 0 at samplesPerTick.
    void ThroughTick(double t, double samplesPerTick = Spt120)
    {
        while (blocks <= BlockOfTick(t, samplesPerTick))
            Block();
    }
    // The block, counted from 0 at position 0, and the sample in it at which
    // tick t takes effect.
    static int BlockOfTick(double t, double samplesPerTick = Spt120)
    {
        return static_cast<int>(std::floor(t * samplesPerTick / MGBlockSize));
    }
    static int SampleOfTick(double t, double samplesPerTick = Spt120)
    {
        return static_cast<int>(t * samplesPerTick - MGBlockSize * BlockOfTick(t, samplesPerTick));
    }

    Rig rig;
    P* processor = nullptr;
    int blocks = 0;  // blocks run since position 0
};
