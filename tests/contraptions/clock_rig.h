// A graph whose tempo clock the test sets, for the clock-synced types: one
// processor under test behind a sink, blocks run through the graph (so the
// clock advances as it does in a patch), and where the ticks of a steady
// clock fall.
#pragma once

#include "contraption_test_support.h"

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

inline constexpr double Spt120 = 918.75;  // samples per tick at 120 beats per minute
inline constexpr double Spt60 = 1837.5;   // at 60

// A fixture file of tests/contraptions/fixtures.
inline std::string FixturePath(const char* name) { return std::string(ULMATRA_TEST_DATA) + "/fixtures/" + name; }

// The sum of the squares of a block's samples.
inline double Energy(const MGSignal& s)
{
    double e = 0.0;
    for (std::uint32_t i = 0; i < MGBlockSize; ++i)
        e += s[i] * s[i];
    return e;
}

// A 16-bit 44,100 Hz WAVE file, written byte by byte, whose data chunk
// claims far more bytes (0x7FFFFFF0) than the frames it holds; sample k of
// frame i is 1000 + 10 i + k. Returns its path (in the temporary folder).
inline std::string WriteOverclaimingWave(const std::string& name, int channels, int frames)
{
    const auto path = std::filesystem::temp_directory_path() / name;
    std::ofstream f(path, std::ios::binary);
    auto u32 = [&](std::uint32_t v) {
        for (int b = 0; b < 4; ++b)
            f.put(static_cast<char>((v >> (8 * b)) & 0xFF));
    };
    auto u16 = [&](int v) {
        f.put(static_cast<char>(v & 0xFF));
        f.put(static_cast<char>((v >> 8) & 0xFF));
    };
    f.write("RIFF", 4);
    u32(0x7FFFFFF0u + 36u);
    f.write("WAVEfmt ", 8);
    u32(16);
    u16(1);
    u16(channels);
    u32(44100);
    u32(44100u * 2u * static_cast<std::uint32_t>(channels));
    u16(2 * channels);
    u16(16);
    f.write("data", 4);
    u32(0x7FFFFFF0u);
    for (int i = 0; i < frames; ++i)
        for (int k = 0; k < channels; ++k)
            u16(1000 + 10 * i + k);
    return path.string();
}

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
