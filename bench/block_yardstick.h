// The yardsticks of the block benchmarks: a plain copy and a plain add of
// one block of 256 floats, compiled as this build compiles any loop (the
// x86-64 baseline unless told otherwise), measured in the same binary and
// run as the figures they stand next to.
#pragma once

#include "signal/sample_block.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <vector>

namespace yardstick {

[[gnu::noinline]] inline void PlainCopy(const float* __restrict x, float* __restrict y)
{
    for (std::uint32_t i = 0; i < MGBlockSize; ++i)
        y[i] = x[i];
}

[[gnu::noinline]] inline void PlainAdd(const float* __restrict x, float* __restrict y)
{
    for (std::uint32_t i = 0; i < MGBlockSize; ++i)
        y[i] = y[i] + x[i];
}

// Seconds of one PlainAdd, measured once per run: the median of 21 timings
// of 20,000 adds each.
inline double PlainAddSeconds()
{
    static const double seconds = [] {
        MGSignal a(0.0f), b(0.5f);
        std::vector<double> runs;
        for (int r = 0; r < 21; ++r) {
            const auto start = std::chrono::steady_clock::now();
            for (int k = 0; k < 20000; ++k) {
                PlainAdd(b.Data(), a.Data());
                benchmark::ClobberMemory();
            }
            const std::chrono::duration<double> d = std::chrono::steady_clock::now() - start;
            runs.push_back(d.count() / 20000);
        }
        std::nth_element(runs.begin(), runs.begin() + 10, runs.end());
        return runs[10];
    }();
    return seconds;
}

// Runs block() once per iteration of state and adds the counter "x_add":
// the time of one iteration divided by units (inputs, channels, pipes) and
// by the time of one plain add.
template <typename Block>
void RunAgainstPlainAdd(benchmark::State& state, Block&& block, double units = 1.0)
{
    PlainAddSeconds();  // timed before this benchmark's clock starts
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        block();
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    const double iterations = static_cast<double>(state.iterations());
    if (iterations > 0)
        state.counters["x_add"] = elapsed.count() / (iterations * units * PlainAddSeconds());
}

}  // namespace yardstick
