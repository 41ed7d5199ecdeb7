#include "soundfile/sound_file_stream.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/soundfile/wave_test_support.h"

using namespace wavetest;

namespace {

using ShortStream = PLSoundfileStream<PLInterleavedBufferIterator<short>>;
using BlockStream = PLSoundfileStream<PLIndexedBufferIterator<MGSignal>>;
using TableStream = PLSoundfileStream<PLIndexedBufferIterator<MGFunctionTable>>;

// Stereo frame i of the test files: never 0, so silence stands out.
short Left(int i) { return static_cast<short>(i % 30000 + 1); }
short Right(int i) { return static_cast<short>(-((i * 7) % 30000) - 1); }

SoundfileFormatInfo WriteStereo(const std::string& path, int frames, std::uint32_t rate = 44100)
{
    std::vector<short> s;
    for (int i = 0; i < frames; ++i) {
        s.push_back(Left(i));
        s.push_back(Right(i));
    }
    WriteWave16(path, 2, rate, s);
    SoundfileFormatInfo info;
    ReadWaveFormat(path.c_str(), info);
    EXPECT_TRUE(info.valid);
    return info;
}

// Reads total frames in blocks into d interleaved 16-bit channels.
template <typename Stream>
std::vector<short> ReadBlocks(Stream& stream, int total, int block, double rate, int d = 2)
{
    std::vector<short> out(static_cast<std::size_t>(total) * d, 0x5555);
    for (int done = 0; done < total; done += block) {
        const int n = std::min(block, total - done);
        std::vector<PLInterleavedBufferIterator<short>> cur;
        for (int j = 0; j < d; ++j)
            cur.push_back({out.data() + static_cast<std::size_t>(done) * d + j, d});
        stream.Read(cur.data(), d, static_cast<std::uint32_t>(n), rate);
    }
    return out;
}

bool IsFrame(const std::vector<short>& out, std::size_t k, int i)
{
    return out[2 * k] == Left(i) && out[2 * k + 1] == Right(i);
}
bool IsSilent(const std::vector<short>& out, std::size_t k) { return out[2 * k] == 0 && out[2 * k + 1] == 0; }

}  // namespace

TEST(PLSoundfileStream, DeliversTheFileExactlyThenSilence)
{
    ScratchDir dir;
    const auto info = WriteStereo(dir.File("a.wav"), 40000);
    ShortStream stream(dir.File("a.wav").c_str(), info);
    std::vector<short> out(256 * 2 * 200);
    for (int r = 0; r < 200; ++r) {
        PLInterleavedBufferIterator<short> cur[2] = {{out.data() + r * 512, 2}, {out.data() + r * 512 + 1, 2}};
        stream.Read(cur, 2, 256, 44100.0);
        // The 157th read takes the position from 39,936 to 40,192.
        EXPECT_EQ(stream.AtEnd(), r + 1 >= 157) << r;
        EXPECT_EQ(stream.Position(), static_cast<std::uint32_t>((r + 1) * 256));
    }
    for (int k = 0; k < 40000; ++k)
        ASSERT_TRUE(IsFrame(out, k, k)) << k;
    for (int k = 40000; k < 256 * 200; ++k)
        ASSERT_TRUE(IsSilent(out, k)) << k;
}

TEST(PLSoundfileStream, LoopsWithAndWithoutAGap)
{
    ScratchDir dir;
    const auto info = WriteStereo(dir.File("a.wav"), 40000);
    for (std::uint32_t gap : {1000u, 0u, 1u, 20000u}) {
        SCOPED_TRACE(gap);
        ShortStream stream(dir.File("a.wav").c_str(), info);
        stream.SetLoop(true);
        stream.SetLoopGap(gap);
        const int total = 2 * (40000 + static_cast<int>(gap)) + 500;
        const auto out = ReadBlocks(stream, total, 256, 0.0);
        for (int pass = 0; pass < 2; ++pass) {
            const int start = pass * (40000 + static_cast<int>(gap));
            for (int k = 0; k < 40000; ++k)
                ASSERT_TRUE(IsFrame(out, start + k, k)) << pass << " " << k;
            for (int k = 0; k < static_cast<int>(gap); ++k)
                ASSERT_TRUE(IsSilent(out, start + 40000 + k)) << pass << " " << k;
        }
        ASSERT_TRUE(IsFrame(out, 2 * (40000 + gap), 0));
    }
}

// A file whose data fits in the buffer is read once; the loop passes and
// seeks after that play its frames and gaps as a pass that reads the file.
// (Within the first buffer of 16,383 stereo frames: a buffer end inside a
// gap has rules of its own, the same for every file.)
TEST(PLSoundfileStream, ShortFilesLoopFromTheirFirstReading)
{
    ScratchDir dir;
    const int firstBuffer = 16383;
    for (int frames : {1, 3, 100, 16383, 16384}) {
        const auto info = WriteStereo(dir.File("a.wav"), frames);
        for (std::uint32_t gap : {0u, 1u, 37u}) {
            SCOPED_TRACE(std::to_string(frames) + " frames, gap " + std::to_string(gap));
            ShortStream stream(dir.File("a.wav").c_str(), info);
            stream.SetLoop(true);
            stream.SetLoopGap(gap);
            stream.Seek(0);  // the loop counts from this buffer on
            const int period = frames + static_cast<int>(gap);
            const auto out = ReadBlocks(stream, firstBuffer, 256, 0.0);
            for (int k = 0; k < firstBuffer; ++k) {
                const int at = k % period;
                if (at < frames)
                    ASSERT_TRUE(IsFrame(out, k, at)) << k;
                else
                    ASSERT_TRUE(IsSilent(out, k)) << k;
            }
            // A seek into the data goes on from there, then round again.
            stream.Seek(static_cast<std::uint32_t>(frames / 2));
            const auto after = ReadBlocks(stream, period + 10, 256, 0.0);
            EXPECT_TRUE(IsFrame(after, 0, frames / 2));
            EXPECT_TRUE(IsFrame(after, static_cast<std::size_t>(period - frames / 2), 0));
        }
    }
    // What a short file held when the stream was made is what it plays,
    // whatever becomes of the file afterwards (here it loses its frames).
    const auto info = WriteStereo(dir.File("b.wav"), 50);
    ShortStream stream(dir.File("b.wav").c_str(), info);
    stream.SetLoop(true);
    std::filesystem::resize_file(dir.File("b.wav"), info.dataOffset);
    stream.Seek(0);
    const auto out = ReadBlocks(stream, 5000, 256, 0.0);
    for (int k = 0; k < 5000; ++k)
        ASSERT_TRUE(IsFrame(out, k, k % 50)) << k;
}

TEST(PLSoundfileStream, PositionAndAtEndAroundALoop)
{
    // 40,000 frames, gap 20,000, blocks of 256 at the file's rate. The
    // stereo buffer refills at output frames 16,383 × n; the refill at
    // 49,149 (inside the 192nd read) restarts the file, and the position
    // then counts from the start of that read. Until then it runs past the
    // frame count through the gap, with AtEnd true.
    ScratchDir dir;
    const auto info = WriteStereo(dir.File("a.wav"), 40000);
    ShortStream stream(dir.File("a.wav").c_str(), info);
    stream.SetLoop(true);
    stream.SetLoopGap(20000);
    std::vector<short> out(512);
    for (int r = 1; r <= 200; ++r) {
        PLInterleavedBufferIterator<short> cur[2] = {{out.data(), 2}, {out.data() + 1, 2}};
        stream.Read(cur, 2, 256, 44100.0);
        const std::uint32_t expect = r < 192 ? 256u * r : 256u * (r - 191);
        ASSERT_EQ(stream.Position(), expect) << r;
        ASSERT_EQ(stream.AtEnd(), r >= 157 && r < 192) << r;
    }
}

TEST(PLSoundfileStream, LoopSetAfterTheEndRestartsAtTheNextRefill)
{
    ScratchDir dir;
    const auto info = WriteStereo(dir.File("a.wav"), 40000);
    ShortStream stream(dir.File("a.wav").c_str(), info);
    ReadBlocks(stream, 70000, 256, 0.0);  // 30,000 frames of silence after the data
    stream.SetLoop(true);
    stream.SetLoopGap(1000);
    const auto out = ReadBlocks(stream, 40000, 256, 0.0);
    std::size_t k = 0;
    while (k < 40000 && IsSilent(out, k))
        ++k;
    // The silence already produced exceeds the gap: the next buffer (at most
    // 16,383 frames on) starts with frame 0.
    ASSERT_LT(k, 16383u);
    for (int i = 0; i < 1000; ++i)
        ASSERT_TRUE(IsFrame(out, k + i, i)) << i;
}

TEST(PLSoundfileStream, ResamplesByStep)
{
    ScratchDir dir;
    const auto info = WriteStereo(dir.File("a.wav"), 40000);
    {
        // 22,050 Hz from a 44,100 Hz file: step 2, every second frame.
        ShortStream stream(dir.File("a.wav").c_str(), info);
        const auto out = ReadBlocks(stream, 19000, 256, 22050.0);
        for (int k = 0; k < 19000; ++k)
            ASSERT_TRUE(IsFrame(out, k, 2 * k)) << k;
        EXPECT_EQ(stream.Position(), 38000u);
    }
    {
        // 88,200 Hz: step 0.5, each frame then the point midway to the next
        // (truncated toward zero), across the refill at file frame 16,383.
        ShortStream stream(dir.File("a.wav").c_str(), info);
        const auto out = ReadBlocks(stream, 70000, 256, 88200.0);
        for (int k = 0; k < 70000; ++k) {
            const int i = k / 2;
            if (k % 2 == 0) {
                ASSERT_TRUE(IsFrame(out, k, i)) << k;
            } else {
                ASSERT_EQ(out[2 * k], static_cast<short>((Left(i) + Left(i + 1)) / 2)) << k;
                ASSERT_EQ(out[2 * k + 1], static_cast<short>((Right(i) + Right(i + 1)) / 2)) << k;
            }
        }
        EXPECT_EQ(stream.Position(), 35000u);
    }
    {
        // Rate 0 copies one to one.
        ShortStream stream(dir.File("a.wav").c_str(), info);
        const auto out = ReadBlocks(stream, 3000, 1000, 0.0);
        EXPECT_TRUE(IsFrame(out, 2999, 2999));
        EXPECT_EQ(stream.Position(), 3000u);
    }
}

TEST(PLSoundfileStream, InterpolatesContinuouslyAcrossRefills)
{
    // A 48,000 Hz mono ramp v[i] = i − 20000 read at 44,100 Hz: output frame
    // k lies at file position p = k × 48000 / 44100, where the ramp is
    // p − 20000. The mono buffer refills every 32,767 frames.
    ScratchDir dir;
    std::vector<short> ramp;
    for (int i = 0; i < 40000; ++i)
        ramp.push_back(static_cast<short>(i - 20000));
    WriteWave16(dir.File("ramp.wav"), 1, 48000, ramp);
    SoundfileFormatInfo info;
    ReadWaveFormat(dir.File("ramp.wav").c_str(), info);
    ASSERT_TRUE(info.valid);

    const double step = 48000.0 / 44100.0;
    {
        ShortStream stream(dir.File("ramp.wav").c_str(), info);
        const auto out = ReadBlocks(stream, 36000, 256, 44100.0, 1);
        // By hand: p(1) = 1.0884 → -19998.9 → -19998; p(2) = 2.1769 → -19997;
        // p(147) = 160 → -19840.
        EXPECT_EQ(out[0], -20000);
        EXPECT_EQ(out[1], -19998);
        EXPECT_EQ(out[2], -19997);
        EXPECT_NEAR(out[147], -19840, 1);
        for (int k = 0; k < 36000; ++k) {
            const double p = k * step;
            if (p >= 39999)
                break;
            ASSERT_NEAR(out[k], p - 20000, 1.0 + 1e-9) << k;
        }
    }
    {
        // The same into signal blocks, as the sound input reads: floats.
        BlockStream stream(dir.File("ramp.wav").c_str(), info);
        MGSignal left, right;
        for (int b = 0; b < 140; ++b) {
            PLIndexedBufferIterator<MGSignal> cur[2] = {{&left, 0}, {&right, 0}};
            stream.Read(cur, 2, 256, 44100.0);
            for (int j = 0; j < 256; ++j) {
                const double p = (b * 256 + j) * step;
                // Mono into two outlets: both get the value.
                ASSERT_NEAR(left[j], (p - 20000) / 32767.0, 2e-6) << b << " " << j;
                ASSERT_EQ(left[j], right[j]);
            }
        }
    }
}

TEST(PLSoundfileStream, Seeks)
{
    ScratchDir dir;
    const auto info = WriteStereo(dir.File("a.wav"), 40000);
    ShortStream stream(dir.File("a.wav").c_str(), info);
    ReadBlocks(stream, 1000, 256, 0.0);
    stream.Seek(5000);
    EXPECT_EQ(stream.Position(), 5000u);
    auto out = ReadBlocks(stream, 20000, 256, 44100.0);
    for (int k = 0; k < 20000; ++k)
        ASSERT_TRUE(IsFrame(out, k, 5000 + k)) << k;

    // At the frame count: silence, or the gap and then frame 0 when looping.
    stream.Seek(40000);
    EXPECT_TRUE(stream.AtEnd());
    out = ReadBlocks(stream, 20000, 256, 0.0);
    for (int k = 0; k < 20000; ++k)
        ASSERT_TRUE(IsSilent(out, k)) << k;
    stream.SetLoop(true);
    stream.SetLoopGap(300);
    stream.Seek(40000);
    out = ReadBlocks(stream, 1000, 256, 0.0);
    for (int k = 0; k < 300; ++k)
        ASSERT_TRUE(IsSilent(out, k)) << k;
    EXPECT_TRUE(IsFrame(out, 300, 0));
    // Past the end by 100 frames: those count as gap already produced.
    stream.Seek(40100);
    out = ReadBlocks(stream, 1000, 256, 0.0);
    EXPECT_TRUE(IsSilent(out, 199));
    EXPECT_TRUE(IsFrame(out, 200, 0));
}

TEST(PLSoundfileStream, SilentWhenTheFileCannotBeReadOrIsEmpty)
{
    ScratchDir dir;
    const auto info = WriteStereo(dir.File("a.wav"), 100);
    {
        ShortStream stream(dir.File("gone.wav").c_str(), info);
        const auto out = ReadBlocks(stream, 50000, 256, 44100.0);
        for (std::size_t k = 0; k < 50000; ++k)
            ASSERT_TRUE(IsSilent(out, k));
        EXPECT_TRUE(stream.AtEnd());
        EXPECT_EQ(stream.Position(), 50000u);
    }
    // A valid file whose data chunk is empty, looping with gap 0: silence,
    // and every read returns.
    WriteWave16(dir.File("empty.wav"), 2, 44100, {});
    SoundfileFormatInfo empty;
    ReadWaveFormat(dir.File("empty.wav").c_str(), empty);
    ASSERT_TRUE(empty.valid);
    ASSERT_EQ(empty.frameCount, 0u);
    {
        ShortStream stream(dir.File("empty.wav").c_str(), empty);
        stream.SetLoop(true);
        stream.SetLoopGap(0);
        const auto out = ReadBlocks(stream, 40000, 256, 44100.0);
        for (std::size_t k = 0; k < 40000; ++k)
            ASSERT_TRUE(IsSilent(out, k));
        stream.Seek(0);
        ReadBlocks(stream, 1000, 256, 48000.0);
        EXPECT_TRUE(stream.AtEnd());
    }
    // Records that do not describe a readable file give silence too.
    for (auto bad : {SoundfileFormatInfo{true, 44100, 2, 0, 100, 44},
                     SoundfileFormatInfo{true, 44100, 2, 70000, 100, 44}, SoundfileFormatInfo{true, 0, 2, 2, 100, 44},
                     SoundfileFormatInfo{true, NAN, 2, 2, 100, 44}, SoundfileFormatInfo{true, 44100, 9, 2, 100, 44}}) {
        ShortStream stream(dir.File("a.wav").c_str(), bad);
        const auto out = ReadBlocks(stream, 300, 256, 44100.0);
        for (std::size_t k = 0; k < 300; ++k)
            ASSERT_TRUE(IsSilent(out, k));
    }
    // A file that lost its end after it was examined: what is missing is silence.
    auto shrunk = info;
    shrunk.frameCount = 5000;
    ShortStream stream(dir.File("a.wav").c_str(), shrunk);
    const auto out = ReadBlocks(stream, 300, 256, 0.0);
    EXPECT_TRUE(IsFrame(out, 99, 99));
    EXPECT_TRUE(IsSilent(out, 100));
}

TEST(PLSoundfileStream, EightBitSilenceIsZero)
{
    // 128 is the zero of 8-bit data: the silence after the end, and in a
    // loop gap, must convert to 0, not to -32640.
    const std::string path = Fixture("pcm8_mono_22050.wav");
    SoundfileFormatInfo info;
    ReadWaveFormat(path.c_str(), info);
    ASSERT_TRUE(info.valid);
    ShortStream stream(path.c_str(), info);
    // Loop set after construction applies from the next buffer (65,535
    // mono 8-bit frames): data, silence to the buffer's end, then the loop.
    stream.SetLoop(true);
    stream.SetLoopGap(500);
    const auto out = ReadBlocks(stream, 65535 + 3000, 256, 0.0, 1);
    auto value = [](int i) { return (U8First(i) - 128) * 255; };
    for (int k = 0; k < 1000; ++k)
        ASSERT_EQ(out[k], value(k)) << k;
    for (int k = 1000; k < 65535; ++k)
        ASSERT_EQ(out[k], 0) << k;
    for (int k = 0; k < 1000; ++k)
        ASSERT_EQ(out[65535 + k], value(k)) << k;
    for (int k = 1000; k < 1500; ++k)
        ASSERT_EQ(out[65535 + k], 0) << k;
    EXPECT_EQ(out[65535 + 1500], value(0));
}

TEST(PLSoundfileStream, ReadsTheFixturesWholeAsPlayersDo)
{
    struct Case {
        const char* file;
        int channels;
        int frames;
    };
    const Case cases[] = {{"pcm16_stereo_44100.wav", 2, 500}, {"pcm16_stereo_44100_extra_chunks.wav", 2, 500},
                          {"pcm16_stereo_22050.wav", 2, 300}, {"pcm16_mono_48000.wav", 1, 600},
                          {"pcm8_mono_22050.wav", 1, 1000},   {"pcm8_stereo_48000.wav", 2, 700}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = Fixture(c.file);
        SoundfileFormatInfo info;
        ReadWaveFormat(path.c_str(), info);
        ASSERT_TRUE(info.valid);
        ASSERT_EQ(static_cast<int>(info.frameCount), c.frames);
        auto expect = [&](int i, int ch) -> int {
            if (info.format == PLSampleFormat8)
                return ((ch == 0 ? U8First(i) : U8Second(i)) - 128) * 255;
            if (c.channels == 1)
                return Mono16(i);
            return ch == 0 ? Stereo16Left(i) : Stereo16Right(i);
        };
        // The whole file in one Read at rate 0 into an interleaved array.
        {
            ShortStream stream(path.c_str(), info);
            std::vector<short> all(static_cast<std::size_t>(c.frames) * c.channels);
            PLInterleavedBufferIterator<short> cur[2] = {{all.data(), c.channels}, {all.data() + 1, c.channels}};
            stream.Read(cur, c.channels, info.frameCount, 0.0);
            for (int i = 0; i < c.frames; ++i)
                for (int ch = 0; ch < c.channels; ++ch)
                    ASSERT_EQ(all[static_cast<std::size_t>(i) * c.channels + ch], expect(i, ch)) << i;
        }
        // Into a table as one channel: a stereo file gives (L + R) × 0.5.
        {
            TableStream stream(path.c_str(), info);
            MGFunctionTable table(info.frameCount);
            PLIndexedBufferIterator<MGFunctionTable> cur{&table, 0};
            stream.Read(&cur, 1, info.frameCount, 0.0);
            const float scale = info.format == PLSampleFormat8 ? 127.0f : 32767.0f;
            const int div = info.format == PLSampleFormat8 ? 255 : 1;
            for (int i = 0; i < c.frames; ++i) {
                const float l = static_cast<float>(expect(i, 0) / div) / scale;
                const float want = c.channels == 1 ? l : (l + static_cast<float>(expect(i, 1) / div) / scale) * 0.5f;
                ASSERT_EQ(table[static_cast<std::uint32_t>(i)], want) << i;
            }
        }
    }
}

TEST(PLSoundfileStream, ReadAddMixesIntoDeviceBuffers)
{
    ScratchDir dir;
    const auto info = WriteStereo(dir.File("a.wav"), 1000);
    ShortStream stream(dir.File("a.wav").c_str(), info);
    // A 4-channel device buffer: the stereo file adds into channels 0 and 1;
    // 2 and 3 keep what they hold.
    std::vector<short> device(4 * 64, 100);
    device[0] = 32767;
    std::vector<PLInterleavedBufferIterator<short>> cur;
    for (int j = 0; j < 4; ++j)
        cur.push_back({device.data() + j, 4});
    stream.ReadAdd(cur.data(), 4, 64, 44100.0);
    EXPECT_EQ(device[0], 32767);
    for (int k = 1; k < 64; ++k) {
        ASSERT_EQ(device[4 * k], 100 + Left(k));
        ASSERT_EQ(device[4 * k + 1], 100 + Right(k));
        ASSERT_EQ(device[4 * k + 2], 100);
        ASSERT_EQ(device[4 * k + 3], 100);
    }
}
