/*
 * The granulator's audio work: the grain renderer, the property registration, the file load and
 * the per-block onset schedule. Process first polls changed properties, loading the file when File
 * changed and refreshing the spread generators. It then clears both outlets, renders every active
 * grain into them and releases the ones that end. Finally it draws onsets for the rest of the
 * block and starts a grain at each through StartGrain, which renders its first block at once.
 * Grains point into the processor's sample buffer, so a load must release them all before any
 * grain renders again.
 */
#include "contraptions/generators/bubble_blower.h"

#include "contraptions/builtin_contraptions.h"
#include "engine/model/contraption_maker.h"
#include "soundfile/sample_conversion.h"
#include "soundfile/sound_file_paths.h"
#include "soundfile/sound_file_stream.h"
#include "soundfile/wave_format.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace {

// The registered ranges the polling falls back on.
constexpr double MinPitch = 0.25, MaxPitch = 4.0;
constexpr double MaxInskip = 15000.0;
constexpr double MinDuration = 5.0, MaxDuration = 500.0;
constexpr double MinFlat = 0.0, MaxFlat = 0.9;
constexpr double MinSkew = 0.05, MaxSkew = 0.95;

constexpr float SampleScale = 1.0f / 32768.0f;  // 2^-15: a 16-bit sample as a float
constexpr double Pi = 3.1415925;                // the envelope's half turn

// The rotation of the envelope phasor that turns half a circle in count
// samples (count >= 1).
void SetRotation(PLBubbleGrain& g, std::uint32_t count)
{
    // The phasor turns by theta per sample, so after count samples it has gone half a circle: with
    // count 4, theta is about 0.785, and an attack starting at c = -1 ends at c = 1, an envelope
    // of 0 rising to 2.
    const auto theta = static_cast<float>(Pi / static_cast<float>(count));
    g.sinTheta = std::sin(theta);
    g.cosTheta = std::cos(theta);
}

}  // namespace

// --- the grains -----------------------------------------------------------------

bool PLBubbleGrain::Render(MGSignal& leftScratch, MGSignal& rightScratch, MGSignal& left, MGSignal& right)
{
    // A grain that starts beyond this block only counts down. With wait equal to the block size
    // the code below renders nothing and clears wait, so the grain starts on the next block's
    // first sample.
    if (wait > MGBlockSize) {
        wait -= MGBlockSize;
        return state != Idle;
    }

    // The source samples, from the grain's start in this block.
    float* a = leftScratch.Data();
    float* b = rightScratch.Data();
    std::uint32_t i = wait;
    {
        const double end = frames;
        const double st = step;
        double pos = position;
        // Reading stops once the position reaches the buffer's end; position then stays there, so
        // later blocks read nothing and the envelope runs on over silence.
        for (; i < MGBlockSize && end > pos; ++i) {
            // A negative position plays silence but still advances by step.
            if (pos >= 0.0) {
                // The float position may round up onto the guard frame.
                auto k = static_cast<std::int64_t>(static_cast<float>(pos));
                if (k >= static_cast<std::int64_t>(frames))
                    k = static_cast<std::int64_t>(frames) - 1;
                // k is at most frames - 1, so the next frame read is at most the guard frame: with
                // 100 frames and pos 99.5, frames 99 and 100 are mixed half and half.
                const auto frac = static_cast<float>(pos - static_cast<double>(k));
                if (stereo) {
                    const std::int16_t* f = samples + 2 * k;
                    a[i] = (f[0] + (f[2] - f[0]) * frac) * SampleScale;
                    b[i] = (f[1] + (f[3] - f[1]) * frac) * SampleScale;
                } else {
                    const std::int16_t* f = samples + k;
                    a[i] = (f[0] + (f[1] - f[0]) * frac) * SampleScale;
                    // Mono sources feed both scratch blocks alike.
                    b[i] = a[i];
                }
            } else {
                a[i] = 0.0f;
                b[i] = 0.0f;
            }
            pos += st;
        }
        position = pos;
        // Zeros past the source's end, because the envelope below still runs over these samples.
        for (std::uint32_t k = i; k < MGBlockSize; ++k) {
            a[k] = 0.0f;
            b[k] = 0.0f;
        }
    }

    // The envelope: the phasor (s, c) turns by theta per sample.
    float* l = left.Data();
    float* r = right.Data();
    const float lg = leftGain;
    const float rg = rightGain;
    std::uint32_t j = wait;
    // Rotates the phasor by -theta per sample over n samples, advancing j; c + 1 runs from 0 to 2,
    // and the gains carry half the amplitude, so the peak is the full amplitude.
    auto turn = [&](std::uint32_t n) {
        const float sn = sinTheta, cs = cosTheta;
        float ps = s, pc = c;
        for (const std::uint32_t end = j + n; j < end; ++j) {
            const float next = sn * ps + cs * pc;
            ps = cs * ps - sn * pc;
            pc = next;
            const float env = pc + 1.0f;
            l[j] += a[j] * env * lg;
            r[j] += b[j] * env * rg;
        }
        s = ps;
        c = pc;
    };
    switch (state) {
    case Attack: {
        // An attack longer than the block's rest stops here with wait cleared, so the next block
        // continues from its first sample.
        const std::uint32_t n = std::min(MGBlockSize - j, attack);
        attack -= n;
        turn(n);
        if (attack > 0) {
            wait = 0;
            return true;
        }
        state = Sustain;
        [[fallthrough]];
    }
    case Sustain: {
        const std::uint32_t n = std::min(MGBlockSize - j, sustain);
        sustain -= n;
        for (const std::uint32_t end = j + n; j < end; ++j) {
            // The flat part holds the envelope's peak of 2.
            l[j] += a[j] * 2.0f * lg;
            r[j] += b[j] * 2.0f * rg;
        }
        if (sustain > 0) {
            wait = 0;
            return true;
        }
        // decay still holds its full length here, and the phasor is set back to exactly (0, 1), so
        // rounding drift from the attack does not carry into the decay.
        SetRotation(*this, decay);
        s = 0.0f;
        c = 1.0f;
        state = Decay;
        [[fallthrough]];
    }
    case Decay: {
        const std::uint32_t n = std::min(MGBlockSize - j, decay);
        decay -= n;
        // Idle is set before the last turn so the return below reports the end in this same block.
        if (decay == 0)
            state = Idle;
        turn(n);
        break;
    }
    default: break;
    }
    wait = 0;
    return state != Idle;
}

// --- the processor ----------------------------------------------------------------

PLBubbleBlower::PLBubbleBlower() : MGSignalProcessor(0, 2)
{
    // Builds the function-local pan table at construction, so its first build does not fall inside
    // Process.
    PanTable();
    // Onset draws never reach 0, so -log in Process stays finite, at most about 11.5 mean
    // intervals.
    onsetSpread.offset = static_cast<double>(1e-5f);
    onsetSpread.scale = 1.0 - onsetSpread.offset;
}

const GrainPanTable& PLBubbleBlower::PanTable()
{
    static const GrainPanTable table;
    return table;
}

MGPropertyTable* PLBubbleBlower::GetPropertyTable()
{
    // Registration happens once for the class; every instance still attaches its own table to that
    // info.
    static MGStaticPropertyTable::ClassInfo info;
    if (!info.registered) {
        info.AddSoundfileNameProperty(&table, &File, "File", true);
        info.AddProperty(&table, &Amplitude, "Amplitude", &mgVolumeUnits, 0.0, 1.0, true);
        info.AddProperty(&table, &Panning, "Panning", &mgPanningUnits, 0.0, 1.0, true);
        info.AddProperty(&table, &Inskip, "Inskip", &mgTimeMillisecondsUnits, 0.0, MaxInskip, true);
        info.AddProperty(&table, &PitchScaler, "PitchScaler", &mgTranspositionUnits, MinPitch, MaxPitch, true);
        info.AddProperty(&table, &Density, "Density", &mgAbstractUnits, MinDensity, MaxDensity, true);
        info.AddProperty(&table, &QuantizeAmount, "QuantizeAmount", &mgFractionUnits, 0.0, 1.0, true);
        info.AddProperty(&table, &QuantizeClocks, "QuantizeClocks", &mgAbstractUnits, 0.0, 0.0, true);
        info.AddProperty(&table, &GrainDuration, "GrainDuration", &mgTimeMillisecondsUnits, MinDuration, MaxDuration,
                         true);
        info.AddProperty(&table, &AttDecRatio, "AttDecRatio", &mgAbstractUnits, MinFlat, MaxFlat, true);
        info.AddProperty(&table, &GrainSkew, "GrainSkew", &mgAbstractUnits, MinSkew, MaxSkew, true);
        info.AddProperty(&table, &MaxGrains, "MaxGrains", &mgAbstractUnits, 1.0, 20.0, true);
        info.registered = true;
    }
    table.SetClassInfo(&info);
    return &table;
}

void PLBubbleBlower::Reset()
{
    // Only the grains and the schedule restart; the loaded samples stay.
    pool.ReleaseAll();
    nextOnset = 0;
}

std::uint32_t PLBubbleBlower::FramesToLoad(std::uint32_t fileFrames, double fileRate)
{
    // At 44100 Hz the limit is 683550 frames; a ten-second file at that rate loads whole.
    const double longest = LongestSeconds * fileRate;
    return longest < fileFrames ? PLUnsignedSamples(longest) : fileFrames;
}

double PLBubbleBlower::Normaliser(double density, double meanDurationSamples, double meanFlatShare)
{
    const double depth = density * meanDurationSamples / MGSampleRate;
    // Grains overlapping less than once on average are not attenuated. Density 100 with
    // 1680-sample grains at 48000 Hz gives a depth of 3.5 and h of about 0.534.
    double h = density * meanDurationSamples < MGSampleRate ? 1.0 : 1.0 / std::sqrt(depth);
    // A NaN or infinite density or duration would otherwise scale every grain by a non-number.
    if (!std::isfinite(h))
        h = 1.0;
    return h * PLShapeFactor(meanFlatShare, MinFlat, MaxFlat);
}

double PLBubbleBlower::UsableDensity(double density)
{
    // Zero or negative densities and those above 2000 are taken at the nearer range end, so zero
    // becomes 0.1.
    if (density > 0.0 && density <= MaxDensity)
        return density;
    return PLClampToRange(density, MinDensity, MaxDensity);
}

void PLBubbleBlower::LoadSoundfile()
{
    // Everything is cleared first, so a failed or empty load leaves no buffer and Process outputs
    // silence.
    samples.reset();
    frameCount = 0;
    stereo = false;
    rateRatio = 1.0;
    PLSoundfileLoad result = PLSoundfileLoad::None;
    const char* name = File.Get();
    if (name && *name) {
        try {
            const std::string path = ResolveSoundfilePath(name);
            SoundfileFormatInfo info;
            // Only a true valid after ReadWaveFormat takes the loading branch.
            info.valid = false;
            ReadWaveFormat(path.c_str(), info);
            if (!info.valid) {
                // An existing file that fails to parse is Unreadable; a name that resolves to
                // nothing is Missing.
                result = SoundfileExists(name) ? PLSoundfileLoad::Unreadable : PLSoundfileLoad::Missing;
            } else {
                // Any channel count other than 2 is loaded as one channel.
                const bool two = info.channels == 2;
                const int channels = two ? 2 : 1;
                const std::uint32_t frames = FramesToLoad(info.frameCount, info.sampleRate);
                // One frame more than loaded holds the guard frame: 1000 stereo frames need 2002
                // samples.
                const std::size_t count = static_cast<std::size_t>(channels) * (static_cast<std::size_t>(frames) + 1);
                // The nothrow allocation reports failure as null; other bad_alloc throws from the
                // path or stream land in the catch below.
                std::unique_ptr<std::int16_t[]> buffer(new (std::nothrow) std::int16_t[count]);
                if (!buffer) {
                    result = PLSoundfileLoad::NoMemory;
                } else {
                    {
                        PLSoundfileStream<PLInterleavedBufferIterator<short>> stream(path.c_str(), info);
                        // Each cursor steps by the channel count, the second starting one sample
                        // later, so the stream writes interleaved frames; mono uses only the
                        // first.
                        PLInterleavedBufferIterator<short> cursors[2] = {{buffer.get(), channels},
                                                                         {buffer.get() + 1, channels}};
                        stream.Read(cursors, channels, frames, 0.0);
                    }
                    // The guard frame repeats the first.
                    const std::size_t guard = static_cast<std::size_t>(channels) * frames;
                    for (int ch = 0; ch < channels; ++ch)
                        buffer[guard + ch] = frames > 0 ? buffer[ch] : 0;
                    samples = std::move(buffer);
                    frameCount = frames;
                    stereo = two;
                    // At 44100 Hz against 48000 Hz output this is 0.91875 file frames per output
                    // sample at pitch 1.
                    rateRatio = info.sampleRate / MGSampleRate;
                    result = PLSoundfileLoad::Loaded;
                }
            }
        } catch (const std::bad_alloc&) {
            samples.reset();
            frameCount = 0;
            stereo = false;
            rateRatio = 1.0;
            result = PLSoundfileLoad::NoMemory;
        }
    }
    // The release store pairs with LoadState's acquire on other threads.
    loadState.store(result, std::memory_order_release);
    // Released last because every grain may still point into the buffer freed above.
    pool.ReleaseAll();
    nextOnset = 0;
}

void PLBubbleBlower::Process()
{
    const double sr = MGSampleRate;
    // The load comes before rendering, since it frees the buffer the active grains read.
    if (File.TestAndClearChanged())
        LoadSoundfile();
    if (Amplitude.TestAndClearChanged())
        PLSpreadOverGains(amplitudeSpread, Amplitude, 0.0, 1.0);
    if (Panning.TestAndClearChanged())
        PLSpreadOver(panSpread, Panning, 0.0, 1.0);
    if (PitchScaler.TestAndClearChanged())
        PLSpreadOver(pitchSpread, PitchScaler, MinPitch, MaxPitch);
    if (Inskip.TestAndClearChanged())
        PLSpreadOver(inskipSpread, Inskip, 0.0, MaxInskip);
    if (GrainDuration.TestAndClearChanged())
        PLSpreadOver(durationSpread, GrainDuration, MinDuration, MaxDuration);
    if (AttDecRatio.TestAndClearChanged())
        PLSpreadOver(flatSpread, AttDecRatio, MinFlat, MaxFlat);
    if (GrainSkew.TestAndClearChanged())
        PLSpreadOver(skewSpread, GrainSkew, MinSkew, MaxSkew);

    MGSignal& left = OutletSignal(0);
    MGSignal& right = OutletSignal(1);
    // Grains add into the outlets, so each block starts from silence.
    left.Fill(0.0f);
    right.Fill(0.0f);
    // Without a file the onset schedule stands still.
    if (!samples)
        return;

    // A grain that reports its end is released through the pool's cursor.
    for (pool.cursor = 0; pool.cursor < pool.activeCount; ++pool.cursor)
        if (!pool.activeList[pool.cursor]->Render(leftScratch, rightScratch, left, right))
            pool.ReleaseCurrent();

    const double density = UsableDensity(Density.Get());
    const double e = Normaliser(density, PLSpreadMiddle(durationSpread) * 0.001 * sr, PLSpreadMiddle(flatSpread));
    const PLOnsetGrid grid = PLOnsetGrid::For(GetContext(), QuantizeAmount.Get(), QuantizeClocks.Get());

    // An onset beyond twice the mean interval (Density was raised) comes
    // closer.
    const double cap = 2.0 / density * sr;
    if (nextOnset > cap)
        nextOnset = PLSignedSamples(cap);

    // Exponential intervals of mean sr / density samples: a Poisson stream
    // of onsets. An interval under a sample starts the next grain on the
    // same sample.
    const std::int32_t maxGrains = MaxGrains.Get();
    while (nextOnset < static_cast<std::int32_t>(MGBlockSize)) {
        // Onsets are still drawn when no grain is free, so the schedule's timing does not depend
        // on the grain count.
        if (pool.activeCount < maxGrains && pool.activeCount < pool.capacity)
            StartGrain(grid.Place(static_cast<std::uint32_t>(nextOnset)), e);
        const double v = onsetSpread.Next();
        nextOnset = PLSignedSamples(nextOnset + -std::log(v) / density * sr);
    }
    // The remaining onset becomes relative to the next block's start.
    nextOnset -= static_cast<std::int32_t>(MGBlockSize);
}

void PLBubbleBlower::StartGrain(std::uint32_t w, double e)
{
    const double sr = MGSampleRate;
    // The pool has a free grain here, because Process starts grains only below its capacity.
    PLBubbleGrain& g = *pool.Acquire();
    const float pan = panSpread.Next();
    const float skew = skewSpread.Next();
    const float flat = flatSpread.Next();
    const auto amp = static_cast<float>(amplitudeSpread.Next() * e);
    const float durMs = durationSpread.Next();
    const float pitch = pitchSpread.Next();
    const float inskipMs = inskipSpread.Next();

    g.samples = samples.get();
    g.frames = frameCount;
    g.stereo = stereo;
    // Pitch 2 with a rate ratio of 0.91875 reads 1.8375 file frames per sample.
    g.step = pitch * rateRatio;
    // 100 ms of inskip at 48000 Hz and ratio 0.91875 starts at file frame 4410.
    g.position = 0.001 * inskipMs * sr * rateRatio;
    g.wait = w;

    const double len = 0.001 * durMs * sr;
    // A 1680-sample grain with flat 0.5 and skew 0.5 gets 840 sustain, 420 attack and 420 decay.
    // Attack and decay stay at least 1, as SetRotation needs.
    g.sustain = PLUnsignedSamples(len * flat);
    g.attack = std::max(PLUnsignedSamples((len - g.sustain) * skew), std::uint32_t{1});
    g.decay = std::max(PLUnsignedSamples(len - g.sustain - g.attack), std::uint32_t{1});

    // The pan draw as drawn: the table holds its ends outside 0 .. 1.
    const GrainPanTable& panTable = PanTable();
    // Left takes the table at pan and right at 1 - pan, each with half the amplitude.
    g.leftGain = static_cast<float>(panTable(pan) * amp * 0.5);
    g.rightGain = static_cast<float>(panTable(1.0 - pan) * amp * 0.5);

    // The phasor starts at c = -1, so the envelope rises from 0.
    SetRotation(g, g.attack);
    g.s = 0.0f;
    g.c = -1.0f;
    g.state = PLBubbleGrain::Attack;
    // The new grain renders its share of this block at once, from sample w; one that already ends
    // within this block is released straight away.
    if (!g.Render(leftScratch, rightScratch, OutletSignal(0), OutletSignal(1)))
        pool.ReleaseCurrent();
}

void PLRegisterBubbleBlowerType()
{
    // The static maker registers the type on the first call only.
    static PLContraptionMakerTemplate<PLBubbleBlower> maker("BubbleBlower", "Signal Generators", 1021);
}
