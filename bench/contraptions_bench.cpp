// Cost of one Process block of each contraption type, every inlet connected
// to a block of noise. The clock-synced types run on a clock at 120 beats
// per minute that advances one block per block. Steady: the properties hold still; Moving: a level
// property changes every block, so each block runs its one-block ramp or
// its recomputation. Items are samples. "x_add" is the time of one block
// over a plain add of 256 floats (bench/block_yardstick.h), per channel
// that the type scales or sums into an outlet (a mono mixer's inlet, a
// stereo pair's two inlets, a pan-pot input's two outlets, a gain's
// channel), per type otherwise.
#include "bench/block_yardstick.h"

#include "contraptions/effects/cmix_reverb.h"
#include "contraptions/effects/digi_grunge.h"
#include "contraptions/effects/flanger_phaser.h"
#include "contraptions/effects/ring_am.h"
#include "contraptions/effects/risset_filters.h"
#include "contraptions/effects/shaper.h"
#include "contraptions/effects/sspat.h"
#include "contraptions/effects/stereo_delay.h"
#include "contraptions/effects/tuned_combs.h"
#include "contraptions/generators/additive10.h"
#include "contraptions/generators/arpeggiator.h"
#include "contraptions/generators/bassline.h"
#include "contraptions/generators/bubble_blower.h"
#include "contraptions/generators/dl_granulator.h"
#include "contraptions/generators/drums.h"
#include "contraptions/generators/loop_player.h"
#include "contraptions/generators/nebuliser.h"
#include "contraptions/generators/risset_tones.h"
#include "contraptions/generators/test_signal_generator.h"
#include "contraptions/mixing/busses.h"
#include "contraptions/mixing/crossfader.h"
#include "contraptions/mixing/gains.h"
#include "contraptions/mixing/gate_matrices.h"
#include "contraptions/mixing/invert.h"
#include "contraptions/mixing/mixers.h"
#include "contraptions/mixing/parametric_eq.h"
#include "platform/threads/mutex.h"
#include "signal/signal_graph.h"

#include <benchmark/benchmark.h>

#include <functional>
#include <memory>
#include <string>
#include <type_traits>

namespace {

class NoiseSource final : public MGSignalProcessor {
public:
    explicit NoiseSource(std::uint32_t seed) : MGSignalProcessor(0, 1)
    {
        MGSignal& s = OutletSignal(0);
        for (std::uint32_t i = 0; i < MGBlockSize; ++i) {
            seed = seed * 1103515245u + 12345u;
            s[i] = static_cast<float>(((seed >> 16) & 0x7FFF) / 16384.0 - 1.0);
        }
    }
    void Process() override {}
};

// A graph holding the processor with a noise source on every inlet (on the
// first inlets only, when told how many).
template <class P>
struct Rig {
    MGDynSigContext context;
    P* processor;

    explicit Rig(P* p, int inlets = -1) : processor(p)
    {
        platform::LockGuard guard(context.lock);
        context.Adopt(std::unique_ptr<P>(p));
        for (int i = 0; i < (inlets < 0 ? p->InletCount() : inlets); ++i) {
            auto* s = context.Adopt(std::make_unique<NoiseSource>(17u + static_cast<std::uint32_t>(i)));
            context.Connect(s, 0, p, i);
        }
    }
};

// Runs Process once per iteration; change (may be empty) runs before each
// block with the block's number.
template <class P>
void RunBlocks(benchmark::State& state, P* p, const std::function<void(P&, std::int64_t)>& setup,
               const std::function<void(P&, std::int64_t)>& change, double channels = 1.0, int inlets = -1)
{
    Rig<P> rig(p, inlets);
    setup(*p, 0);
    p->Process();
    std::int64_t n = 0;
    yardstick::RunAgainstPlainAdd(
        state,
        [&] {
            if (change)
                change(*p, ++n);
            p->Process();
            for (int o = 0; o < p->OutletCount(); ++o)
                benchmark::DoNotOptimize(p->OutletSignal(o).Data());
            benchmark::ClobberMemory();
        },
        channels);
    state.SetItemsProcessed(state.iterations() * MGBlockSize);
}

// The channels a mixer scales into its outlets: each inlet into its one
// outlet (mono and stereo), each inlet into both (pan-pot).
template <class Mixer>
double MixerChannels(const Mixer& m)
{
    if constexpr (std::is_base_of_v<PLPanPotMixer, Mixer>)
        return 2.0 * m.InletCount();
    else
        return m.InletCount();
}

template <class Mixer>
void MixerLevels(Mixer& m, std::int64_t)
{
    m.MasterGain.Set(1.0);
    for (auto& g : m.Gain)
        g.Set(0.5);
}

template <class Mixer>
void BM_Mixer(benchmark::State& state)
{
    const bool moving = state.range(0) != 0;
    auto* mixer = new Mixer;
    RunBlocks<Mixer>(state, mixer, MixerLevels<Mixer>,
                     moving ? [](Mixer& m, std::int64_t n) { m.Gain[0].Set(n % 2 ? 0.25 : 0.75); }
                            : std::function<void(Mixer&, std::int64_t)>(),
                     MixerChannels(*mixer));
}

template <int N>
void BM_MonoBuss(benchmark::State& state)
{
    RunBlocks<PLMonoBuss>(
        state, new PLMonoBuss(N), [](PLMonoBuss&, std::int64_t) {}, {}, N);
}

template <int N>
void BM_StereoBuss(benchmark::State& state)
{
    RunBlocks<PLStereoBuss>(
        state, new PLStereoBuss(2 * N), [](PLStereoBuss&, std::int64_t) {}, {}, 2 * N);
}

template <class Gain>
void BM_Gain(benchmark::State& state)
{
    const bool moving = state.range(0) != 0;
    auto* gain = new Gain;
    RunBlocks<Gain>(
        state, gain, [](Gain& g, std::int64_t) { g.Gain.Set(0.5); },
        moving ? [](Gain& g, std::int64_t n) { g.Gain.Set(n % 2 ? 1.5 : 0.5); }
               : std::function<void(Gain&, std::int64_t)>(),
        gain->InletCount());
}

void BM_Invert(benchmark::State& state)
{
    RunBlocks<PLInvert>(state, new PLInvert, [](PLInvert&, std::int64_t) {}, {});
}

void BM_Crossfader(benchmark::State& state)
{
    const bool moving = state.range(0) != 0;
    RunBlocks<PLCrossfader>(
        state, new PLCrossfader, [](PLCrossfader& x, std::int64_t) { x.Fade.Set(0.5); },
        moving ? [](PLCrossfader& x, std::int64_t n) { x.Fade.Set(n % 2 ? 0.2 : 0.8); }
               : std::function<void(PLCrossfader&, std::int64_t)>());
}

void BM_NastyReverb(benchmark::State& state)
{
    const bool moving = state.range(0) != 0;
    RunBlocks<PLCmixReverb>(state, new PLCmixReverb, [](PLCmixReverb& r, std::int64_t) { r.ReverbTime.Set(2.0); },
                            moving ? [](PLCmixReverb& r, std::int64_t n) {
                                r.ReverbTime.Set(n % 2 ? 1.5 : 3.0);
                                r.WetDryMix.Set(n % 2 ? 0.25 : 0.75);
                            } : std::function<void(PLCmixReverb&, std::int64_t)>());
}

// Arg 0: sine, steady; 1: sine with a new frequency every block; 2: noise.
void BM_TestGen(benchmark::State& state)
{
    const int mode = static_cast<int>(state.range(0));
    RunBlocks<PLTestSignalGenerator>(
        state, new PLTestSignalGenerator,
        [mode](PLTestSignalGenerator& g, std::int64_t) {
            g.Amplitude.Set(0.5);
            g.Waveform.Set(mode == 2 ? 0 : 1);
        },
        mode == 1 ? [](PLTestSignalGenerator& g, std::int64_t n) { g.Frequency.Set(n % 2 ? 440.0 : 660.0); }
                  : std::function<void(PLTestSignalGenerator&, std::int64_t)>());
}

void BM_Additive10(benchmark::State& state)
{
    RunBlocks<PLAdditive10>(state, new PLAdditive10,
                            [](PLAdditive10& a, std::int64_t) {
                                a.Gain.Set(0.5);
                                for (auto& amp : a.Amp)
                                    amp.Set(0.3);
                            },
                            {});
}

// Arg 0: gates settled (one on per output, the rest off); 1: one gate flips
// every block at the default 50 ms fade, so fades run side by side from
// different gains.
template <int N>
void BM_GateMatrix(benchmark::State& state)
{
    using M = PLGateMatrix<N>;
    const bool moving = state.range(0) != 0;
    RunBlocks<M>(
        state, new M,
        [moving](M& m, std::int64_t) {
            if (!moving)
                m.FadeTime.Set(0.0);
            for (int j = 0; j < N; ++j)
                m.Gate[((j + 1) % N) * N + j].Set(true);
        },
        moving ? [](M& m, std::int64_t n) {
            MGBoolProperty& gate = m.Gate[(n * 7) % (N * N)];
            gate.Set(!gate.Get());
        } : std::function<void(M&, std::int64_t)>());
}

// Arg 0: steady; 1: a peaking gain changes every block.
template <class EQ>
void BM_ParaEQ(benchmark::State& state)
{
    const bool moving = state.range(0) != 0;
    RunBlocks<EQ>(
        state, new EQ,
        [](EQ& eq, std::int64_t) {
            eq.BP1Gain.Set(6.0);
            eq.BP1Bandwidth.Set(300.0);
            eq.LSGain.Set(-3.0);
            eq.HSGain.Set(3.0);
        },
        moving ? [](EQ& eq, std::int64_t n) { eq.BP1Gain.Set(n % 2 ? 3.0 : 9.0); }
               : std::function<void(EQ&, std::int64_t)>());
}

// The LFO retunes every block in both effects.
void BM_Flanger(benchmark::State& state)
{
    RunBlocks<PLFlanger>(state, new PLFlanger, [](PLFlanger&, std::int64_t) {}, {});
}

void BM_Phaser(benchmark::State& state)
{
    RunBlocks<PLPhaser>(state, new PLPhaser, [](PLPhaser&, std::int64_t) {}, {});
}

// Arg 0: steady; 1: a comb's frequency and reverb time change every block.
void BM_5Combs(benchmark::State& state)
{
    const bool moving = state.range(0) != 0;
    RunBlocks<PL5Combs>(state, new PL5Combs, [](PL5Combs& c, std::int64_t) { c.InputGain.Set(0.5); },
                        moving ? [](PL5Combs& c, std::int64_t n) {
                            c.Frequency[2].Set(n % 2 ? 440.0 : 330.0);
                            c.ReverbTime[2].Set(n % 2 ? 3.0 : 2.0);
                        } : std::function<void(PL5Combs&, std::int64_t)>());
}

// Arg 0: mono (nothing on the right inlet); 1: stereo.
void BM_SDelay(benchmark::State& state)
{
    const bool stereo = state.range(0) != 0;
    RunBlocks<PLSDelay>(
        state, new PLSDelay,
        [](PLSDelay& d, std::int64_t) {
            d.LeftDelay.Set(333);
            d.RightDelay.Set(500);
            d.WetDryMix.Set(0.5);
        },
        {}, 1.0, stereo ? 2 : 1);
}

// Arg 0: ring modulation by the oscillator; 1: amplitude modulation; 2: a
// modulator on the second inlet.
void BM_RingAM(benchmark::State& state)
{
    const int mode = static_cast<int>(state.range(0));
    RunBlocks<PLRingAM>(
        state, new PLRingAM, [mode](PLRingAM& r, std::int64_t) { r.AM.Set(mode == 1); }, {}, 1.0, mode == 2 ? 2 : 1);
}

// Arg 0: every sample, steady; 1: held 3.5 samples, steady; 2: a new bit
// depth every block.
void BM_DigiGrunge(benchmark::State& state)
{
    const int mode = static_cast<int>(state.range(0));
    RunBlocks<PLDigiGrunge>(
        state, new PLDigiGrunge,
        [mode](PLDigiGrunge& g, std::int64_t) {
            g.BitDepth.Set(8.0);
            g.Decimation.Set(mode == 1 ? 3.5 : 1.0);
        },
        mode == 2 ? [](PLDigiGrunge& g, std::int64_t n) { g.BitDepth.Set(n % 2 ? 6.0 : 12.0); }
                  : std::function<void(PLDigiGrunge&, std::int64_t)>());
}

// Arg 0: the curve holds still; 1: a weight changes every block (a rebuild
// and a crossfade in each).
void BM_Shaper(benchmark::State& state)
{
    const bool moving = state.range(0) != 0;
    RunBlocks<PLShaper>(
        state, new PLShaper,
        [](PLShaper& s, std::int64_t) {
            s.InputGain.Set(0.8);
            s.OutputGain.Set(0.7);
            for (int i = 0; i < PLShaper::WeightCount; ++i)
                s.Weight[i].Set(1.0 / (i + 1));
        },
        moving ? [](PLShaper& s, std::int64_t n) { s.Weight[3].Set(n % 2 ? 0.25 : 0.75); }
               : std::function<void(PLShaper&, std::int64_t)>());
}

// Arg 0: the source circling its path; 1: a new path text every block.
void BM_SSpat(benchmark::State& state)
{
    const bool moving = state.range(0) != 0;
    RunBlocks<PLSSpat>(
        state, new PLSSpat, [](PLSSpat& s, std::int64_t) { s.Velocity.Set(1.0); },
        moving
            ? [](PLSSpat& s,
                 std::int64_t n) { s.PathSegments.Set(n % 2 ? "1,0, 0,1, -1,0, 0,-1" : "0,0.5, -0.5,-0.2, 0.5,-0.2"); }
            : std::function<void(PLSSpat&, std::int64_t)>());
}

// Arg: the most filters that may sound (a spacing that lets them all).
void BM_RissetFilters(benchmark::State& state)
{
    const auto filters = static_cast<std::int32_t>(state.range(0));
    RunBlocks<PLRissetFilters>(state, new PLRissetFilters,
                               [filters](PLRissetFilters& r, std::int64_t) {
                                   r.MaxFilters.Set(filters);
                                   r.Spacing.Set(1.1);
                                   r.Range.Set(40.0f, 10000.0f);
                               },
                               {});
}

// Arg: the most voices that may sound (a spacing that lets them all).
void BM_RissetTones(benchmark::State& state)
{
    const auto voices = static_cast<std::int32_t>(state.range(0));
    RunBlocks<PLRissetTones>(state, new PLRissetTones,
                             [voices](PLRissetTones& r, std::int64_t) {
                                 r.MaxOscillators.Set(voices);
                                 r.Spacing.Set(1.1);
                                 r.Range.Set(40.0f, 10000.0f);
                             },
                             {});
}

// The clock of the graph that holds p: running at 120 beats per minute from
// position 0 (setup), one block on (change).
template <class P>
void StartClock(P& p, std::int64_t)
{
    p.GetContext()->ClockRunning = true;
    p.GetContext()->ClockPosition = 0.0;
}
template <class P>
void AdvanceClock(P& p, std::int64_t)
{
    MGDynSigContext& c = *p.GetContext();
    c.ClockPosition = c.ClockPosition + MGBlockSize / c.SamplesPerTick;
}

std::string Sample(const char* name) { return std::string(ULMATRA_SAMPLES) + "/" + name; }

// Arg 0: the oscillator through the filter; 1: the inlet through it. Every
// step gated, the filter swept by its envelope and the LFO, some drive.
void BM_Bassline(benchmark::State& state)
{
    const bool inlet = state.range(0) != 0;
    RunBlocks<PLBassline>(
        state, new PLBassline,
        [](PLBassline& b, std::int64_t n) {
            StartClock(b, n);
            b.Volume.Set(0.8);
            b.Resonance.Set(0.5);
            b.Overdrive.Set(0.5);
            b.LFODepth.Set(0.3);
        },
        AdvanceClock<PLBassline>, 1.0, inlet ? 1 : 0);
}

// All five voices sounding on every step (each fades over the tick before
// its next hit): the kick, 0.25 s at 22,050 Hz, outlasts a step.
void BM_Drums(benchmark::State& state)
{
    RunBlocks<PLDrums>(
        state, new PLDrums,
        [](PLDrums& d, std::int64_t n) {
            StartClock(d, n);
            d.Volume.Set(0.8);
            for (int i = 0; i < PLDrums::VoiceCount; ++i) {
                d.File[i].Set(Sample("kick.wav").c_str());
                d.Volumes[i].Set(0.5);
                d.Gates[i].Set(-1);
            }
        },
        AdvanceClock<PLDrums>);
}

// Arg 0: no feedback; 1: the oscillators modulating each other.
void BM_Arpeggiator(benchmark::State& state)
{
    const bool feedback = state.range(0) != 0;
    RunBlocks<PLArpeggiator>(
        state, new PLArpeggiator,
        [feedback](PLArpeggiator& a, std::int64_t n) {
            StartClock(a, n);
            a.Volume.Set(0.8);
            a.OscFeedback.Set(feedback ? 0.5 : 0.0);
        },
        AdvanceClock<PLArpeggiator>);
}

// Arg 0: the stereo loop stretched over a bar; 1: at its own rate (one
// second of sound, then silence up to the bar's end).
void BM_LoopPlayer(benchmark::State& state)
{
    const bool stretch = state.range(0) == 0;
    RunBlocks<PLLoopPlayer>(
        state, new PLLoopPlayer,
        [stretch](PLLoopPlayer& l, std::int64_t n) {
            StartClock(l, n);
            l.File.Set(Sample("loop.wav").c_str());
            l.Stretch.Set(stretch);
        },
        AdvanceClock<PLLoopPlayer>);
}

// Arg 0: the defaults (onsets 20 to 25 ms apart, grains of 30 to 40 ms:
// about two grains sound); 1: onsets 2 to 4 ms apart, grains of 60 to 80
// ms at one to two times the speed (the 20 grains sound); 2: as 1, frozen.
template <class G>
void GrainDelayCloud(G& g, std::int64_t mode)
{
    g.Panning.Set(0.0f, 1.0f);
    if (mode == 0)
        return;
    g.InteronsetTime.Set(2.0f, 4.0f);
    g.GrainDuration.Set(60.0f, 80.0f);
    g.PitchScaler.Set(1.0f, 2.0f);
    g.DelayTime.Set(0.0f, 500.0f);
    g.Feedback.Set(0.5);
    g.Freeze.Set(mode == 2);
}

void BM_DLGranulator(benchmark::State& state)
{
    const std::int64_t mode = state.range(0);
    RunBlocks<PLDLGranulator>(state, new PLDLGranulator,
                              [mode](PLDLGranulator& g, std::int64_t) { GrainDelayCloud(g, mode); }, {});
}

void BM_Nebuliser(benchmark::State& state)
{
    const std::int64_t mode = state.range(0);
    RunBlocks<PLNebuliser>(state, new PLNebuliser, [mode](PLNebuliser& g, std::int64_t) { GrainDelayCloud(g, mode); },
                           {});
}

// Arg: the density, onsets per second (grains of 30 to 40 ms: at 10 about
// one sounds, from 600 on the 20 sound), on the plucked chord of the
// reference patches (mono, 22,050 Hz).
void BM_BubbleBlower(benchmark::State& state)
{
    const auto density = static_cast<double>(state.range(0));
    RunBlocks<PLBubbleBlower>(state, new PLBubbleBlower,
                              [density](PLBubbleBlower& b, std::int64_t) {
                                  b.File.Set(Sample("grains.wav").c_str());
                                  b.Density.Set(density);
                                  b.Inskip.Set(0.0f, 700.0f);
                                  b.PitchScaler.Set(0.5f, 2.0f);
                              },
                              {});
}

}  // namespace

BENCHMARK(BM_Bassline)->Arg(0)->Arg(1);
BENCHMARK(BM_Drums);
BENCHMARK(BM_Arpeggiator)->Arg(0)->Arg(1);
BENCHMARK(BM_LoopPlayer)->Arg(0)->Arg(1);
BENCHMARK(BM_TestGen)->Arg(0)->Arg(1)->Arg(2);
BENCHMARK(BM_Additive10);
BENCHMARK(BM_NastyReverb)->Arg(0)->Arg(1);
BENCHMARK(BM_Flanger);
BENCHMARK(BM_Phaser);
BENCHMARK(BM_5Combs)->Arg(0)->Arg(1);
BENCHMARK(BM_SDelay)->Arg(0)->Arg(1);
BENCHMARK(BM_MonoBuss<2>);
BENCHMARK(BM_MonoBuss<3>);
BENCHMARK(BM_MonoBuss<4>);
BENCHMARK(BM_MonoBuss<6>);
BENCHMARK(BM_MonoBuss<8>);
BENCHMARK(BM_MonoBuss<12>);
BENCHMARK(BM_StereoBuss<2>);
BENCHMARK(BM_StereoBuss<3>);
BENCHMARK(BM_StereoBuss<4>);
BENCHMARK(BM_StereoBuss<6>);
BENCHMARK(BM_StereoBuss<8>);
BENCHMARK(BM_StereoBuss<12>);
BENCHMARK(BM_Crossfader)->Arg(0)->Arg(1);
BENCHMARK(BM_Mixer<PLM2Mixer>)->Arg(0)->Arg(1);
BENCHMARK(BM_Mixer<PLM3Mixer>)->Arg(0)->Arg(1);
BENCHMARK(BM_Mixer<PLM4Mixer>)->Arg(0)->Arg(1);
BENCHMARK(BM_Mixer<PLM6Mixer>)->Arg(0)->Arg(1);
BENCHMARK(BM_Mixer<PLM8Mixer>)->Arg(0)->Arg(1);
BENCHMARK(BM_Mixer<PLM12Mixer>)->Arg(0)->Arg(1);
BENCHMARK(BM_Mixer<PLS2Mixer>)->Arg(0)->Arg(1);
BENCHMARK(BM_Mixer<PLS3Mixer>)->Arg(0)->Arg(1);
BENCHMARK(BM_Mixer<PLS4Mixer>)->Arg(0)->Arg(1);
BENCHMARK(BM_Mixer<PLS6Mixer>)->Arg(0)->Arg(1);
BENCHMARK(BM_Mixer<PLS8Mixer>)->Arg(0)->Arg(1);
BENCHMARK(BM_Mixer<PLS12Mixer>)->Arg(0)->Arg(1);
BENCHMARK(BM_Mixer<PLP2Mixer>)->Arg(0)->Arg(1);
BENCHMARK(BM_Mixer<PLP3Mixer>)->Arg(0)->Arg(1);
BENCHMARK(BM_Mixer<PLP4Mixer>)->Arg(0)->Arg(1);
BENCHMARK(BM_Mixer<PLP6Mixer>)->Arg(0)->Arg(1);
BENCHMARK(BM_Mixer<PLP8Mixer>)->Arg(0)->Arg(1);
BENCHMARK(BM_Mixer<PLP12Mixer>)->Arg(0)->Arg(1);
BENCHMARK(BM_GateMatrix<4>)->Arg(0)->Arg(1);
BENCHMARK(BM_GateMatrix<8>)->Arg(0)->Arg(1);
BENCHMARK(BM_Invert);
BENCHMARK(BM_Gain<PLMGain>)->Arg(0)->Arg(1);
BENCHMARK(BM_Gain<PLSGain>)->Arg(0)->Arg(1);
BENCHMARK(BM_Gain<PLQGain>)->Arg(0)->Arg(1);
BENCHMARK(BM_Gain<PLOGain>)->Arg(0)->Arg(1);
BENCHMARK(BM_ParaEQ<PLMonoParametric>)->Arg(0)->Arg(1);
BENCHMARK(BM_ParaEQ<PLStereoParametric>)->Arg(0)->Arg(1);
BENCHMARK(BM_RingAM)->Arg(0)->Arg(1)->Arg(2);
BENCHMARK(BM_DigiGrunge)->Arg(0)->Arg(1)->Arg(2);
BENCHMARK(BM_Shaper)->Arg(0)->Arg(1);
BENCHMARK(BM_SSpat)->Arg(0)->Arg(1);
BENCHMARK(BM_RissetFilters)->Arg(10)->Arg(50);
BENCHMARK(BM_RissetTones)->Arg(10)->Arg(50);
BENCHMARK(BM_DLGranulator)->Arg(0)->Arg(1)->Arg(2);
BENCHMARK(BM_Nebuliser)->Arg(0)->Arg(1)->Arg(2);
BENCHMARK(BM_BubbleBlower)->Arg(10)->Arg(100)->Arg(1000);
