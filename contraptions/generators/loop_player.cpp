#include "contraptions/generators/loop_player.h"

#include "contraptions/builtin_contraptions.h"
#include "contraptions/generators/clock_synced.h"
#include "engine/model/contraption_maker.h"
#include "soundfile/sound_file_paths.h"
#include "soundfile/sound_file_stream.h"
#include "soundfile/wave_format.h"

#include <algorithm>
#include <cmath>
#include <new>

PLLoopPlayer::PLLoopPlayer() : MGSignalProcessor(0, 2) {}

MGPropertyTable* PLLoopPlayer::GetPropertyTable()
{
    static MGStaticPropertyTable::ClassInfo info;
    if (!info.registered) {
        info.AddSoundfileNameProperty(&table, &File, "File", true);
        info.AddProperty(&table, &BarCount, "BarCount", &mgAbstractUnits, 0.0, 0.0, true);
        info.AddProperty(&table, &Stretch, "Stretch", &mgAbstractUnits, 0.0, 1.0, true);
        info.AddProperty(&table, &Phase, "Phase", &mgAbstractUnits, 0.0, 0.0, true);
        info.AddProperty(&table, &Mute, "Mute", &mgAbstractUnits, 0.0, 1.0, true);
        info.registered = true;
    }
    table.SetClassInfo(&info);
    return &table;
}

std::int64_t PLLoopPlayer::Bars() const { return std::max<std::int64_t>(BarCount.Get(), 1); }

void PLLoopPlayer::LoadSoundfile()
{
    buffer.reset();
    frameCount = 0;
    PLSampleLoad outcome = PLSampleLoad::Failed;
    try {
        const char* name = File.Get();  // null: no file
        const std::string path = ResolveSoundfilePath(name ? name : "");
        SoundfileFormatInfo info;
        ReadWaveFormat(path.c_str(), info);
        if (info.valid) {
            // The header's frame count is what the file holds (ReadWaveFormat
            // cuts a larger one to the bytes present); the buffer is counted
            // in size_t and made whole before a frame is read.
            const bool two = info.channels == 2;
            const std::size_t channels = two ? 2 : 1;
            const std::size_t frames = info.frameCount;
            std::unique_ptr<std::int16_t[]> samples(new std::int16_t[channels * (frames + 1)]);
            PLSoundfileStream<PLInterleavedBufferIterator<short>> stream(path.c_str(), info);
            PLInterleavedBufferIterator<short> cursors[2] = {{samples.get(), static_cast<int>(channels)},
                                                             {samples.get() + 1, static_cast<int>(channels)}};
            stream.Read(cursors, static_cast<int>(channels), info.frameCount, 0.0);
            for (std::size_t c = 0; c < channels; ++c)
                samples[channels * frames + c] = frames > 0 ? samples[c] : 0;
            buffer = std::move(samples);
            stereo = two;
            rateRatio = info.sampleRate / MGSampleRate;
            frameCount = info.frameCount;
            outcome = PLSampleLoad::Loaded;
        }
    } catch (const std::bad_alloc&) {
        buffer.reset();
        frameCount = 0;
    }
    load.store(outcome, std::memory_order_release);
}

void PLLoopPlayer::Process()
{
    if (File.TestAndClearChanged())
        LoadSoundfile();
    const MGDynSigContext* graph = GetContext();
    const double position = graph ? graph->ClockPosition.load(std::memory_order_relaxed) : 0.0;
    const double samplesPerTick = graph ? graph->SamplesPerTick.load(std::memory_order_relaxed) : 0.0;
    if (graph && PLIsUsableClockPosition(position) && PLIsUsableSamplesPerTick(samplesPerTick)) {
        // The block's first tick and its distance from the first sample.
        const double first = std::ceil(position);
        const double offset = (first - position) * samplesPerTick;
        const int d = static_cast<int>(first);
        // Mute is taken only when that tick starts a bar.
        if (offset < MGBlockSize && d % TicksPerBar == 0 && Mute.TestAndClearChanged())
            active = !Mute.Get();
        if (buffer && frameCount > 0 && active && graph->ClockRunning.load(std::memory_order_relaxed)) {
            Render(d, offset, samplesPerTick);
            return;
        }
    }
    OutletSignal(0).Fill(0.0f);
    OutletSignal(1).Fill(0.0f);
}

void PLLoopPlayer::Render(int d, double offset, double spt)
{
    const std::int64_t patternTicks = TicksPerBar * Bars();
    const double loop = spt * static_cast<double>(patternTicks);  // samples
    const double frames = frameCount;
    const bool stretch = Stretch.Get();
    const double step = stretch ? frames / loop : rateRatio;  // file frames per output sample
    const double phaseTicks = static_cast<double>(TicksPerStep) * Phase.Get();
    // Past 2^24 frames a float position can round by more than a frame: the
    // frame is then taken from the double.
    const bool floatFrames = frameCount <= (1u << 24);
    const std::int64_t count = frameCount;
    const std::int16_t* s = buffer.get();
    const int stride = stereo ? 2 : 1;
    const int right = stereo ? 1 : 0;
    float* left = OutletSignal(0).Data();
    float* rightOut = OutletSignal(1).Data();
    constexpr float scale = 1.0f / 32768.0f;

    int i = 0;
    for (int segments = 1; i < static_cast<int>(MGBlockSize); ++segments) {
        std::int64_t m = d % patternTicks;
        if (m < 0)
            m += patternTicks;
        // Where sample i lies in the loop, in output samples, counted back
        // from tick d.
        double h = (static_cast<double>(m) + phaseTicks) * spt - (offset - i);
        h = std::fmod(h, loop);
        if (h < 0.0)
            h += loop;
        // A loop start that the clock position's rounding puts a hair before
        // the loop's end is the start: else an unstretched file would sit
        // out the whole segment after it.
        if (h >= loop - PLTickOffsetTolerance)
            h = 0.0;
        double pos = h * step;
        // The segment ends at tick d (the last one the block may take ends
        // at the block's end).
        const int end = segments == PLMaxTicksPerBlock ? static_cast<int>(MGBlockSize)
                                                       : std::min(PLTickSample(offset), static_cast<int>(MGBlockSize));
        do {
            for (; i < end && pos < frames; ++i) {
                std::int64_t u;
                float frac;
                if (floatFrames) {
                    u = static_cast<std::int64_t>(static_cast<float>(pos));
                    frac = static_cast<float>(pos - static_cast<double>(u));
                } else {
                    u = static_cast<std::int64_t>(pos);
                    frac = static_cast<float>(pos - static_cast<double>(u));
                }
                pos += step;
                if (u >= count)
                    u -= count;
                const std::int16_t* a = s + u * stride;
                const float l0 = a[0], l1 = a[stride];
                const float r0 = a[right], r1 = a[stride + right];
                left[i] = (l0 + (l1 - l0) * frac) * scale;
                rightOut[i] = (r0 + (r1 - r0) * frac) * scale;
            }
            if (pos >= frames)
                pos = std::fmod(pos, frames);
        } while (stretch && i < end);
        for (; i < end; ++i) {
            left[i] = 0.0f;
            rightOut[i] = 0.0f;
        }
        ++d;
        offset += spt;
    }
}

void PLRegisterLoopPlayerType()
{
    static PLContraptionMakerTemplate<PLLoopPlayer> maker("LoopPlayer", "Signal Generators", 1003);
}
