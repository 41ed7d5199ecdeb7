// Cost of one block of each DSP primitive of the signal framework, next to
// a plain copy and a plain add of 256 floats in the same binary. Items are
// samples; "x_add" is the block's time over the plain add's (per oscillator
// where several run in one call). "Steady": the primitive's gain or delay
// holds still, as it does between control changes; "Moving": it ramps or
// glides all block, as after each change.
#include "bench/block_yardstick.h"

#include "signal/comb.h"
#include "signal/dc_blocker.h"
#include "signal/delay_line.h"
#include "signal/function_table.h"
#include "signal/gain_ramps.h"
#include "signal/limiter.h"
#include "signal/noise_generator.h"
#include "signal/one_pole.h"
#include "signal/oscillator.h"
#include "signal/quadrature_oscillator.h"
#include "signal/sample_block.h"

#include <benchmark/benchmark.h>

#include <array>
#include <functional>
#include <memory>

namespace {

void FillNoise(MGSignal& s, std::uint32_t seed)
{
    for (std::uint32_t i = 0; i < MGBlockSize; ++i) {
        seed = seed * 1103515245u + 12345u;
        s[i] = static_cast<float>(((seed >> 16) & 0x7FFF) / 16384.0 - 1.0);
    }
}

// Runs block() once per iteration; out is what the block writes.
void Blocks(benchmark::State& state, const std::function<void()>& block, const MGSignal& out, double units = 1.0)
{
    yardstick::RunAgainstPlainAdd(
        state,
        [&] {
            block();
            benchmark::DoNotOptimize(out.Data());
            benchmark::ClobberMemory();
        },
        units);
    state.SetItemsProcessed(static_cast<std::int64_t>(static_cast<double>(state.iterations()) * MGBlockSize * units));
}

// --- the yardsticks -------------------------------------------------------

void BM_PlainCopy(benchmark::State& state)
{
    MGSignal a(0.0f), b;
    FillNoise(b, 1);
    Blocks(
        state, [&] { yardstick::PlainCopy(b.Data(), a.Data()); }, a);
}
BENCHMARK(BM_PlainCopy);

void BM_PlainAdd(benchmark::State& state)
{
    MGSignal a(0.0f), b;
    FillNoise(b, 1);
    Blocks(
        state, [&] { yardstick::PlainAdd(b.Data(), a.Data()); }, a);
}
BENCHMARK(BM_PlainAdd);

// --- block arithmetic -----------------------------------------------------

void BM_SignalCopy(benchmark::State& state)
{
    MGSignal a(0.0f), b;
    FillNoise(b, 1);
    Blocks(
        state, [&] { a.Copy(b); }, a);
}
BENCHMARK(BM_SignalCopy);

void BM_SignalAdd(benchmark::State& state)
{
    MGSignal a(0.0f), b;
    FillNoise(b, 1);
    Blocks(
        state, [&] { a.Add(b); }, a);
}
BENCHMARK(BM_SignalAdd);

void BM_SignalScale(benchmark::State& state)
{
    MGSignal a;
    FillNoise(a, 2);
    Blocks(
        state, [&] { a.Scale(0.999f); }, a);
}
BENCHMARK(BM_SignalScale);

void BM_SignalAddScaled(benchmark::State& state)
{
    MGSignal a(0.0f), b;
    FillNoise(b, 2);
    Blocks(
        state, [&] { a.AddScaled(b, 0.5f); }, a);
}
BENCHMARK(BM_SignalAddScaled);

// --- gains ------------------------------------------------------------------

// The linear ramp of the mixers and gains; arg 0: ScaleAdd (a mixer input
// after the first), 1: Scale. Arg 1 of the second pair: moving.
void BM_RampScale(benchmark::State& state)
{
    const bool add = state.range(0) == 0;
    const bool moving = state.range(1) != 0;
    MGVInterp ramp;
    ramp.SetTarget(0.3);
    MGSignal in, out(0.0f);
    FillNoise(in, 3);
    double target = 0.3;
    Blocks(
        state,
        [&] {
            if (moving) {
                target = target > 0.5 ? 0.3 : target + 0.01;
                ramp.SetTarget(target);
            }
            if (add)
                ramp.ScaleAdd(in, out);
            else
                ramp.Scale(in, out);
        },
        out);
}
BENCHMARK(BM_RampScale)->ArgsProduct({{0, 1}, {0, 1}});

// The one-pole smoothed gain of the test generator and the crossfader, in
// place; arg: 0 settled, 1 gliding all block.
void BM_SmoothedGainScaleInPlace(benchmark::State& state)
{
    const bool moving = state.range(0) != 0;
    MGSmoothedGain gain;
    gain.SetAngularCutoff(125.663704);
    gain.SetTarget(0.5);
    MGSignal s;
    FillNoise(s, 4);
    for (int k = 0; k < 200; ++k)
        gain.ScaleInPlace(s);
    int n = 0;
    Blocks(
        state,
        [&] {
            if (moving)
                gain.SetTarget(++n % 2 ? 0.1 : 0.9);
            gain.ScaleInPlace(s);
        },
        s);
}
BENCHMARK(BM_SmoothedGainScaleInPlace)->Arg(0)->Arg(1);

void BM_WetDryMix(benchmark::State& state)
{
    MGWetDryGains gains{0.7f, 0.3f};
    MGSignal in, out;
    FillNoise(in, 5);
    FillNoise(out, 6);
    Blocks(
        state, [&] { gains.Mix(in, out); }, out);
}
BENCHMARK(BM_WetDryMix);

// --- filters and sources ------------------------------------------------------

void BM_DCBlocker(benchmark::State& state)
{
    MGDCBlocker dc;
    MGSignal in, out;
    FillNoise(in, 7);
    Blocks(
        state, [&] { dc.Process(in, out); }, out);
}
BENCHMARK(BM_DCBlocker);

// Dither added to the input, then DC-blocked: the input stage of several
// effects.
void BM_DCBlockerDithered(benchmark::State& state)
{
    MGDCBlocker dc;
    MGNoiseGenerator dither;
    dither.SetSymmetricRange(1.0 / (1 << 25));
    MGSignal in, out;
    FillNoise(in, 7);
    Blocks(
        state, [&] { dc.ProcessDithered(dither, in, out); }, out);
}
BENCHMARK(BM_DCBlockerDithered);

void BM_OnePoleLowpass(benchmark::State& state)
{
    MGOnePole lp;
    lp.SetCutoff(1000.0);
    MGSignal in, out;
    FillNoise(in, 8);
    Blocks(
        state, [&] { lp.Lowpass(in, out); }, out);
}
BENCHMARK(BM_OnePoleLowpass);

// Arg 0: idle (quiet input), 1: attacking and releasing (loud peaks).
void BM_Limiter(benchmark::State& state)
{
    MGLimiter limiter(1.0f, 2.0f, 0.05, 0.0, 0.05);
    MGSignal in, out;
    FillNoise(in, 9);
    in.Scale(state.range(0) ? 3.0f : 0.5f);
    Blocks(
        state, [&] { limiter.Process(in, out); }, out);
}
BENCHMARK(BM_Limiter)->Arg(0)->Arg(1);

// Arg 0: Generate, 1: AddTo.
void BM_Noise(benchmark::State& state)
{
    MGNoiseGenerator noise;
    noise.SetSymmetricRange(1.0);
    MGSignal out(0.0f);
    if (state.range(0))
        Blocks(
            state, [&] { noise.AddTo(out); }, out);
    else
        Blocks(
            state, [&] { noise.Generate(out); }, out);
}
BENCHMARK(BM_Noise)->Arg(0)->Arg(1);

void BM_QuadratureOscillator(benchmark::State& state)
{
    MGQuadratureOscillator osc;
    osc.SetFrequency(440.0);
    MGSignal out;
    Blocks(
        state, [&] { osc.Generate(out); }, out);
}
BENCHMARK(BM_QuadratureOscillator);

// Arg: oscillators advanced side by side in one call; x_add per oscillator.
void BM_QuadratureOscillatorBatch(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    std::array<MGQuadratureOscillator, MGQuadratureOscillator::MaxBatch> oscs;
    std::array<std::unique_ptr<MGSignal>, MGQuadratureOscillator::MaxBatch> blocks;
    MGQuadratureOscillator* o[MGQuadratureOscillator::MaxBatch];
    MGSignal* outs[MGQuadratureOscillator::MaxBatch];
    for (int k = 0; k < count; ++k) {
        oscs[static_cast<std::size_t>(k)].SetFrequency(110.0 * (k + 1));
        blocks[static_cast<std::size_t>(k)] = std::make_unique<MGSignal>();
        o[k] = &oscs[static_cast<std::size_t>(k)];
        outs[k] = blocks[static_cast<std::size_t>(k)].get();
    }
    Blocks(
        state, [&] { MGQuadratureOscillator::GenerateBatch(o, outs, count); }, *outs[0], count);
}
BENCHMARK(BM_QuadratureOscillatorBatch)->Arg(4)->Arg(8)->Arg(12)->Arg(16);

void BM_WavetableOscillator(benchmark::State& state)
{
    MGFunctionTable table(1024);
    table.AddSine(1.0f, 1.0f, 0.0f, 0.0f);
    MGOscillator osc;
    osc.table = &table;
    osc.increment = 440.0 * 1024 / MGSampleRate;
    MGSignal out;
    Blocks(
        state, [&] { osc.Generate(out); }, out);
}
BENCHMARK(BM_WavetableOscillator);

// --- delays -------------------------------------------------------------------

// A comb with a fractional delay and decaying feedback. Arg 0: the delay in
// samples (76: below a block, so the block feeds back into itself; 1499:
// longer); arg 1: 0 Process with the delay fixed, 1 Process with the delay
// ramping to a new target every block, 2 ProcessBlockDelay as the reverb runs.
void BM_Comb(benchmark::State& state)
{
    const double samples = static_cast<double>(state.range(0)) + 0.37;
    const int mode = static_cast<int>(state.range(1));
    MGComb comb(0.05);
    comb.SetFrequency(MGSampleRate / samples);
    comb.SetDecayTime(2.0);
    MGSignal in, out;
    FillNoise(in, 10);
    double f = comb.frequency;
    Blocks(
        state,
        [&] {
            if (mode == 1) {
                f = f > comb.frequency * 1.1 ? comb.frequency : f * 1.001;
                comb.delay.SetTarget(MGSampleRate / f);
            }
            if (mode == 2)
                comb.ProcessBlockDelay(in, out);
            else
                comb.Process(in, out);
        },
        out);
}
BENCHMARK(BM_Comb)->ArgsProduct({{76, 1499}, {0, 1, 2}});

// Arg: the delay in samples, as BM_Comb.
void BM_Allpass(benchmark::State& state)
{
    MGAllpass allpass(0.05);
    allpass.delay.SetTarget(static_cast<double>(state.range(0)) + 0.72);
    allpass.gain.SetTarget(0.7);
    MGSignal in, out;
    FillNoise(in, 11);
    Blocks(
        state, [&] { allpass.ProcessBlockDelay(in, out); }, out);
}
BENCHMARK(BM_Allpass)->Arg(76)->Arg(1499);

void BM_DelayLineWrite(benchmark::State& state)
{
    MGDelayLine line(2.1);
    MGSignal in;
    FillNoise(in, 12);
    Blocks(
        state, [&] { line.Write(in); }, in);
}
BENCHMARK(BM_DelayLineWrite);

// A 2.1 s line read 1 s back, written after each read as its owners do.
// Arg: the ratio in thousandths (1000 = normal speed).
void BM_DelayLineReadVarispeed(benchmark::State& state)
{
    const double ratio = static_cast<double>(state.range(0)) / 1000.0;
    MGDelayLine line(2.1);
    MGSignal in, out;
    FillNoise(in, 5);
    for (int i = 0; i < line.length / static_cast<int>(MGBlockSize); ++i)
        line.Write(in);
    double delay = 1.0;
    Blocks(
        state,
        [&] {
            line.ReadVarispeed(out, delay, ratio);
            line.Write(in);
            if (delay < 0.1 || delay > 2.0)
                delay = 1.0;
        },
        out);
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

}  // namespace
