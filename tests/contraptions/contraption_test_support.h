// A small graph in which a processor's inlets are fed from blocks that a
// test fills, and helpers to compare blocks.
#pragma once

#include "platform/threads/mutex.h"
#include "signal/noise_generator.h"
#include "signal/signal_graph.h"
#include "signal/signal_processor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <limits>
#include <utility>
#include <vector>

// Values no editor writes, for the tests of how stored values are used.
inline constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
inline constexpr double kInf = std::numeric_limits<double>::infinity();
inline constexpr float kNaNf = std::numeric_limits<float>::quiet_NaN();
inline constexpr float kInff = std::numeric_limits<float>::infinity();

// Fixes the time seed (of dither and noise) for the guard's lifetime.
class FixedSeed {
public:
    explicit FixedSeed(std::uint32_t seconds) { MGSetFixedTimeSeed(seconds); }
    ~FixedSeed() { MGClearFixedTimeSeed(); }
    FixedSeed(const FixedSeed&) = delete;
    FixedSeed& operator=(const FixedSeed&) = delete;
};

// A property as a processor's table registers it.
struct PropertyRow {
    const char* name;
    const MGPropertyUnits* units;
    double minimum, maximum;
};

// The table holds exactly these properties, in this order, each with its
// units and range and kept in presets. A test that goes on to read the
// table by index calls it through ASSERT_NO_FATAL_FAILURE.
inline void ExpectProperties(MGPropertyTable* t, std::initializer_list<PropertyRow> rows)
{
    ASSERT_EQ(t->GetPropertyCount(), static_cast<int>(rows.size()));
    int i = 0;
    for (const PropertyRow& r : rows) {
        const MGPropertyInfo* info = t->GetPropertyInfo(i++);
        EXPECT_STREQ(info->Name(), r.name);
        EXPECT_EQ(info->units, r.units) << r.name;
        EXPECT_EQ(info->minimum, r.minimum) << r.name;
        EXPECT_EQ(info->maximum, r.maximum) << r.name;
        EXPECT_TRUE(info->presetFlag) << r.name;
    }
}

// A pipe whose one outlet holds whatever the test writes into it.
class BlockSource final : public MGSignalProcessor {
public:
    BlockSource() : MGSignalProcessor(0, 1) {}
    void Process() override {}
};

// A terminal pipe that keeps the graph's processing order alive behind a
// processor under test.
class BlockSink final : public MGSignalProcessor {
public:
    BlockSink() : MGSignalProcessor(1, 0) {}
    void Process() override {}
};

// A signal graph that owns the processors added to it.
class Rig {
public:
    // A new processor, attached to the graph (which owns it).
    template <class P, class... Args>
    P* Add(Args&&... args)
    {
        platform::LockGuard guard(context.lock);
        return context.Adopt(std::make_unique<P>(std::forward<Args>(args)...));
    }

    // A source connected to inlet i of d; the test fills the returned block.
    MGSignal& Feed(MGDynSigPipe* d, int inlet)
    {
        BlockSource* s = Add<BlockSource>();
        platform::LockGuard guard(context.lock);
        context.Connect(s, 0, d, inlet);
        return s->OutletSignal(0);
    }

    // A sink behind outlet o of s, so that the graph processes s.
    void Terminate(MGDynSigPipe* s, int outlet)
    {
        BlockSink* sink = Add<BlockSink>();
        platform::LockGuard guard(context.lock);
        context.Connect(s, outlet, sink, 0);
    }

    MGDynSigContext context;
};

// Sample i := f(i).
inline void FillWith(MGSignal& s, const std::function<float(std::uint32_t)>& f)
{
    for (std::uint32_t i = 0; i < MGBlockSize; ++i)
        s[i] = f(i);
}

// A fixed pseudo-random block in [-1, 1).
inline void FillNoise(MGSignal& s, std::uint32_t seed)
{
    for (std::uint32_t i = 0; i < MGBlockSize; ++i) {
        seed = seed * 1103515245u + 12345u;
        s[i] = static_cast<float>(((seed >> 16) & 0x7FFF) / 16384.0 - 1.0);
    }
}

// Every sample of a equals expected(i) exactly.
inline ::testing::AssertionResult BlockIs(const MGSignal& a, const std::function<float(std::uint32_t)>& expected)
{
    for (std::uint32_t i = 0; i < MGBlockSize; ++i)
        if (!(a[i] == expected(i)))
            return ::testing::AssertionFailure() << "sample " << i << " is " << a[i] << ", expected " << expected(i);
    return ::testing::AssertionSuccess();
}

// Every sample of a equals the one of b exactly.
inline ::testing::AssertionResult SameBlock(const MGSignal& a, const MGSignal& b)
{
    return BlockIs(a, [&](std::uint32_t i) { return b[i]; });
}

// The amplitude of the sine component of frequency hz in samples[begin ..
// begin + n): 2/n |sum x e^(-i w k)|. Exact for components with a whole
// number of periods in the window.
inline double Amplitude(const std::vector<float>& samples, double hz, std::size_t begin, std::size_t n)
{
    double re = 0.0, im = 0.0;
    for (std::size_t k = 0; k < n; ++k) {
        const double a = 2.0 * M_PI * hz * static_cast<double>(k) / MGSampleRate;
        re += samples[begin + k] * std::cos(a);
        im -= samples[begin + k] * std::sin(a);
    }
    return 2.0 / static_cast<double>(n) * std::sqrt(re * re + im * im);
}
