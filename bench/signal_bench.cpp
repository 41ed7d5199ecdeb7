// Cost of one block of the signal framework's block loops: the MGSignal
// arithmetic every processor chains, the reverb's comb and the granular
// contraptions' varispeed read. Items are samples.
#include "signal/comb.h"
#include "signal/delay_line.h"
#include "signal/sample_block.h"

#include <benchmark/benchmark.h>

namespace {

void FillNoise(MGSignal& s, std::uint32_t seed)
{
    for (std::uint32_t i = 0; i < MGBlockSize; ++i) {
        seed = seed * 1103515245u + 12345u;
        s[i] = static_cast<float>(((seed >> 16) & 0x7FFF) / 16384.0 - 1.0);
    }
}

void BM_SignalAdd(benchmark::State& state)
{
    MGSignal a(0.0f), b;
    FillNoise(b, 1);
    for (auto _ : state) {
        a.Add(b);
        benchmark::DoNotOptimize(a.Data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * MGBlockSize);
}
BENCHMARK(BM_SignalAdd);

void BM_SignalScale(benchmark::State& state)
{
    MGSignal a;
    FillNoise(a, 2);
    for (auto _ : state) {
        a.Scale(0.999f);
        benchmark::DoNotOptimize(a.Data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * MGBlockSize);
}
BENCHMARK(BM_SignalScale);

// A reverb comb: 50 ms buffer, a fractional delay and decaying feedback.
// Arg 0: delay fixed; arg 1: the delay ramps to a new target every block.
void BM_CombProcess(benchmark::State& state)
{
    const bool moving = state.range(0) != 0;
    MGComb comb(0.05);
    comb.SetFrequency(44100.0 / 1499.37);
    comb.SetDecayTime(2.0);
    MGSignal in, out;
    FillNoise(in, 3);
    double f = comb.frequency;
    for (auto _ : state) {
        if (moving) {
            f = f > 40.0 ? 30.0 : f + 0.5;
            comb.SetFrequency(f);
        }
        comb.Process(in, out);
        benchmark::DoNotOptimize(out.Data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * MGBlockSize);
}
BENCHMARK(BM_CombProcess)->Arg(0)->Arg(1);

// The block-delay variant the reverb's combs and allpasses use.
void BM_CombProcessBlockDelay(benchmark::State& state)
{
    MGComb comb(0.05);
    comb.SetFrequency(44100.0 / 1499.37);
    comb.SetDecayTime(2.0);
    MGSignal in, out;
    FillNoise(in, 4);
    for (auto _ : state) {
        comb.ProcessBlockDelay(in, out);
        benchmark::DoNotOptimize(out.Data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * MGBlockSize);
}
BENCHMARK(BM_CombProcessBlockDelay);

// A 2.1 s line read 1 s back, written after each read as its owners do.
// Arg: the ratio in thousandths (1000 = normal speed).
void BM_DelayLineReadVarispeed(benchmark::State& state)
{
    const double ratio = state.range(0) / 1000.0;
    MGDelayLine line(2.1);
    MGSignal in, out;
    FillNoise(in, 5);
    for (int i = 0; i < line.length / static_cast<int>(MGBlockSize); ++i)
        line.Write(in);
    double delay = 1.0;
    for (auto _ : state) {
        line.ReadVarispeed(out, delay, ratio);
        line.Write(in);
        if (delay < 0.1 || delay > 2.0)
            delay = 1.0;
        benchmark::DoNotOptimize(out.Data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * MGBlockSize);
}
BENCHMARK(BM_DelayLineReadVarispeed)->Arg(1000)->Arg(1370)->Arg(500);

// The same line read at a fixed delay. Arg: the delay in milliseconds (a
// whole number of samples at 1000; 1999 reads across the buffer's end in
// some blocks).
void BM_DelayLineRead(benchmark::State& state)
{
    const double delay = static_cast<double>(state.range(0)) / 1000.0;
    MGDelayLine line(2.1);
    MGSignal in, out;
    FillNoise(in, 5);
    for (int i = 0; i < line.length / static_cast<int>(MGBlockSize); ++i)
        line.Write(in);
    for (auto _ : state) {
        line.Read(out, delay);
        line.Write(in);
        benchmark::DoNotOptimize(out.Data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * MGBlockSize);
}
BENCHMARK(BM_DelayLineRead)->Arg(1000)->Arg(1999);

} // namespace
