#include "soundfile/riff_reader.h"
#include "soundfile/sound_file_stream.h"
#include "soundfile/wave_format.h"
#include "soundfile/wave_out_file.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "tests/soundfile/wave_test_support.h"

using namespace wavetest;

namespace {

struct FixtureCase {
    const char* file;
    double rate;
    int format;
    int channels;
    std::uint32_t frames;
    std::uint32_t dataOffset;
};

SoundfileFormatInfo Examine(const std::string& path, std::string* reason = nullptr)
{
    SoundfileFormatInfo info;
    info.valid = true;  // must be cleared by a refusal
    ReadWaveFormat(path.c_str(), info, reason);
    return info;
}

}  // namespace

TEST(ReadWaveFormat, ReadsFilesWrittenByOtherPrograms)
{
    const FixtureCase cases[] = {
        {"pcm16_stereo_44100.wav", 44100, PLSampleFormat16, 2, 500, 44},
        {"pcm16_stereo_22050.wav", 22050, PLSampleFormat16, 2, 300, 44},
        {"pcm16_mono_48000.wav", 48000, PLSampleFormat16, 1, 600, 44},
        {"pcm8_mono_22050.wav", 22050, PLSampleFormat8, 1, 1000, 44},
        {"pcm8_stereo_48000.wav", 48000, PLSampleFormat8, 2, 700, 44},
        // LIST (9 bytes + pad) before "fmt ", an 18-byte "fmt ", "junk" (3 +
        // pad) between, a LIST after the data: 12 + 18 + 26 + 12 + 8.
        {"pcm16_stereo_44100_extra_chunks.wav", 44100, PLSampleFormat16, 2, 500, 76},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        std::string reason;
        const SoundfileFormatInfo info = Examine(Fixture(c.file), &reason);
        ASSERT_TRUE(info.valid) << reason;
        EXPECT_EQ(reason, "");
        EXPECT_EQ(info.sampleRate, c.rate);
        EXPECT_EQ(info.format, c.format);
        EXPECT_EQ(info.channels, c.channels);
        EXPECT_EQ(info.frameCount, c.frames);
        EXPECT_EQ(info.dataOffset, c.dataOffset);
    }
    // The data offset really points at the first frame.
    const auto bytes = ReadBytes(Fixture("pcm16_stereo_44100_extra_chunks.wav"));
    EXPECT_EQ(static_cast<short>(bytes[76] | (bytes[77] << 8)), Stereo16Left(0));
    EXPECT_EQ(static_cast<short>(bytes[78] | (bytes[79] << 8)), Stereo16Right(0));
}

TEST(ReadWaveFormat, RefusesFormatsItDoesNotRead)
{
    // The header's tag and sample size are given for the refusal's message.
    const struct {
        const char* file;
        const char* why;
        std::uint16_t tag;
        std::uint16_t bits;
    } cases[] = {
        {"refused_pcm24_extensible.wav", "format tag 65534 is not PCM (1)", PLWaveTagExtensible, 24},
        {"refused_pcm32_extensible.wav", "format tag 65534 is not PCM (1)", PLWaveTagExtensible, 32},
        {"refused_3ch_extensible.wav", "format tag 65534 is not PCM (1)", PLWaveTagExtensible, 16},
        {"refused_float32.wav", "format tag 3 is not PCM (1)", PLWaveTagFloat, 32},
        {"refused_pcm24_plain.wav", "24 bits per sample (8 or 16 are read)", PLWaveTagPCM, 24},
    };
    for (const auto& c : cases) {
        std::string reason;
        const SoundfileFormatInfo info = Examine(Fixture(c.file), &reason);
        EXPECT_FALSE(info.valid) << c.file;
        EXPECT_EQ(reason, c.why) << c.file;
        EXPECT_EQ(info.formatTag, c.tag) << c.file;
        EXPECT_EQ(info.bitsPerSample, c.bits) << c.file;
    }
    // A file without a format chunk leaves none from an earlier file.
    SoundfileFormatInfo info = Examine(Fixture("refused_float32.wav"));
    ReadWaveFormat(Fixture("missing.wav").c_str(), info);
    EXPECT_EQ(info.formatTag, 0);
    EXPECT_EQ(info.bitsPerSample, 0);
}

TEST(ReadWaveFormat, RefusesMalformedFilesWithAReason)
{
    ScratchDir dir;
    const auto fmt = Chunk("fmt ", FmtBody(1, 2, 44100, 16));
    const auto data = Chunk("data", std::vector<std::uint8_t>(40, 1));
    const std::vector<std::uint8_t> good = Riff({fmt, data});
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        const char* reason;
    };
    auto truncated = [&](std::size_t n) { return std::vector<std::uint8_t>(good.begin(), good.begin() + n); };
    std::vector<std::uint8_t> garbage;
    for (int i = 0; i < 3000; ++i)
        garbage.push_back(static_cast<std::uint8_t>(i * 131 + 7));
    std::vector<std::uint8_t> notWave = good;
    notWave[8] = 'A';
    const Case cases[] = {
        {"empty", {}, "the file is shorter than a RIFF header (12 bytes)"},
        {"garbage", garbage, "not a RIFF file"},
        {"header only", truncated(11), "the file is shorter than a RIFF header (12 bytes)"},
        {"not WAVE", notWave, "the RIFF form type is not WAVE"},
        {"cut in the fmt header", truncated(16), "no \"fmt \" chunk"},
        {"cut in the fmt body", truncated(30), "the file ends inside the \"fmt \" chunk"},
        {"cut before data", truncated(44 - 8), "no \"data\" chunk after the \"fmt \" chunk"},
        {"no chunks", Riff({}), "no \"fmt \" chunk"},
        {"fmt of 14 bytes", Riff({Chunk("fmt ", FmtBody(1, 2, 44100, 16, 14)), data}),
         "the \"fmt \" chunk is shorter than 16 bytes (14)"},
        {"data before fmt", Riff({data, fmt}), "no \"data\" chunk after the \"fmt \" chunk"},
        {"rate 0", Riff({Chunk("fmt ", FmtBody(1, 2, 0, 16)), data}), "sample rate 0"},
        {"0 channels", Riff({Chunk("fmt ", FmtBody(1, 0, 44100, 16)), data}), "0 channels"},
        {"257 channels", Riff({Chunk("fmt ", FmtBody(1, 257, 44100, 16)), data}),
         "257 channels (at most 256 are read)"},
        {"65535 channels", Riff({Chunk("fmt ", FmtBody(1, 65535, 44100, 8)), data}),
         "65535 channels (at most 256 are read)"},
        {"chunk size past the end", Riff({Chunk("LIST", {1, 2, 3, 4}, 0xFFFFFFF0u), fmt, data}), "no \"fmt \" chunk"},
        {"fmt size past the end", Riff({Chunk("fmt ", FmtBody(1, 2, 44100, 16), 0xFFFFFFF0u), data}),
         "no \"data\" chunk after the \"fmt \" chunk"},
    };
    for (const auto& c : cases) {
        const std::string path = dir.File("case.wav");
        WriteBytes(path, c.bytes);
        std::string reason;
        const SoundfileFormatInfo info = Examine(path, &reason);
        EXPECT_FALSE(info.valid) << c.name;
        EXPECT_EQ(reason, c.reason) << c.name;
    }
    std::string reason;
    EXPECT_FALSE(Examine(dir.File("missing.wav"), &reason).valid);
    EXPECT_EQ(reason, "cannot open the file: No such file or directory");
    SoundfileFormatInfo info;
    info.valid = true;
    ReadWaveFormat(nullptr, info);
    EXPECT_FALSE(info.valid);
    info.valid = true;
    ReadWaveFormat("", info);
    EXPECT_FALSE(info.valid);
}

TEST(ReadWaveFormat, CountsOnlyWholeFramesThatAreInTheFile)
{
    ScratchDir dir;
    const std::string path = dir.File("f.wav");
    const auto fmt = Chunk("fmt ", FmtBody(1, 2, 44100, 16));
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        std::uint32_t frames;
    };
    auto withTail = [](std::vector<std::uint8_t> v, std::size_t n) {
        Append(v, std::vector<std::uint8_t>(n, 0));
        return v;
    };
    const Case cases[] = {
        // 42 bytes: 10 frames and half of another.
        {"partial frame", Riff({fmt, Chunk("data", std::vector<std::uint8_t>(42, 0))}), 10},
        // Declares 4000 bytes, holds 40: the file's bytes count.
        {"data size larger than the file", Riff({fmt, Chunk("data", std::vector<std::uint8_t>(40, 0), 4000)}), 10},
        {"data size 0xFFFFFFFF (streamed)", Riff({fmt, Chunk("data", std::vector<std::uint8_t>(41, 0), 0xFFFFFFFFu)}),
         10},
        {"empty data chunk", Riff({fmt, Chunk("data", {})}), 0},
        {"data header at the very end", Riff({fmt, Chunk("data", {}, 100)}), 0},
        // A trailing chunk after the data does not count as samples.
        {"chunk after data", Riff({fmt, Chunk("data", std::vector<std::uint8_t>(8, 0)), Chunk("LIST", {1, 2, 3})}), 2},
        // The RIFF size is not trusted either way.
        {"RIFF size 0", Riff({fmt, Chunk("data", std::vector<std::uint8_t>(8, 0))}, 0), 2},
        {"RIFF size too small", Riff({fmt, Chunk("data", std::vector<std::uint8_t>(8, 0))}, 4), 2},
        {"junk after the RIFF", withTail(Riff({fmt, Chunk("data", std::vector<std::uint8_t>(8, 0))}), 7), 2},
    };
    for (const auto& c : cases) {
        WriteBytes(path, c.bytes);
        std::string reason;
        const SoundfileFormatInfo info = Examine(path, &reason);
        ASSERT_TRUE(info.valid) << c.name << ": " << reason;
        EXPECT_EQ(info.frameCount, c.frames) << c.name;
        EXPECT_EQ(info.dataOffset, 44u) << c.name;
    }
    // 8-bit mono with an odd data size and its pad byte.
    WriteBytes(path, Riff({Chunk("fmt ", FmtBody(1, 1, 8000, 8)), Chunk("data", std::vector<std::uint8_t>(5, 128))}));
    const SoundfileFormatInfo info = Examine(path);
    ASSERT_TRUE(info.valid);
    EXPECT_EQ(info.frameCount, 5u);
    EXPECT_EQ(info.sampleRate, 8000.0);
    // Any rate from 1 to 2^32 - 1 is taken exactly.
    WriteBytes(path, Riff({Chunk("fmt ", FmtBody(1, 1, 0xFFFFFFFFu, 16)), Chunk("data", {0, 0})}));
    EXPECT_EQ(Examine(path).sampleRate, 4294967295.0);
}

// Chunk headers are read through a buffer: a search that passes many chunks,
// chunks larger than the buffer, and headers that straddle its end finds the
// same chunks as one that reads each header on its own.
TEST(ReadWaveFormat, FindsChunksAmongManyOthers)
{
    ScratchDir dir;
    const std::string path = dir.File("many.wav");
    const std::size_t buffer = PLRiffReader::kBufferBytes;
    const std::vector<short> samples = {11, -12, 13, -14, 15, -16};
    const auto fmt = Chunk("fmt ", FmtBody(1, 2, 44100, 16));
    const auto data = Chunk("data", Samples16(samples));
    auto empties = [](std::size_t n) {
        std::vector<std::vector<std::uint8_t>> v(n, Chunk("junk", {}));
        return v;
    };
    // Riff() of many parts, built without growing the buffer part by part.
    auto riffOf = [](const std::vector<std::vector<std::uint8_t>>& parts) {
        std::size_t size = 4;
        for (const auto& p : parts)
            size += p.size();
        std::vector<std::uint8_t> r;
        r.reserve(8 + size);
        PutId(r, "RIFF");
        Put32(r, static_cast<std::uint32_t>(size));
        PutId(r, "WAVE");
        for (const auto& p : parts)
            r.insert(r.end(), p.begin(), p.end());
        return r;
    };
    // The offset of the "fmt " header after the RIFF header and one chunk
    // of the given body size (even, so no pad byte).
    auto fmtAt = [](std::size_t offset) { return Chunk("LIST", std::vector<std::uint8_t>(offset - 12 - 8, 7)); };

    struct Case {
        std::string name;
        std::vector<std::vector<std::uint8_t>> chunks;
    };
    std::vector<Case> cases;
    {
        // 300,000 empty chunks (2.4 MB of headers) before and after "fmt ".
        auto chunks = empties(200000);
        chunks.push_back(fmt);
        for (auto& c : empties(100000))
            chunks.push_back(std::move(c));
        chunks.push_back(data);
        cases.push_back({"many empty chunks", std::move(chunks)});
    }
    {
        // Odd sizes with pad bytes, and chunks larger than the buffer.
        std::vector<std::vector<std::uint8_t>> chunks;
        for (std::size_t i = 0; i < 2000; ++i)
            chunks.push_back(Chunk("odd ", std::vector<std::uint8_t>(i % 7, 1)));
        chunks.push_back(Chunk("big ", std::vector<std::uint8_t>(buffer + 3, 2)));
        chunks.push_back(fmt);
        chunks.push_back(Chunk("big ", std::vector<std::uint8_t>(3 * buffer, 3)));
        chunks.push_back(Chunk("junk", {}));
        chunks.push_back(data);
        cases.push_back({"odd and large chunks", std::move(chunks)});
    }
    // "fmt " headers that start at, before and across the buffer's end.
    for (std::size_t back : {0, 2, 4, 6, 8, 10}) {
        cases.push_back({"fmt header " + std::to_string(back) + " bytes before the buffer's end",
                         {fmtAt(buffer - back), fmt, data}});
    }

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::uint8_t> bytes = riffOf(c.chunks);
        WriteBytes(path, bytes);
        std::string reason;
        const SoundfileFormatInfo info = Examine(path, &reason);
        ASSERT_TRUE(info.valid) << reason;
        EXPECT_EQ(info.channels, 2);
        EXPECT_EQ(info.frameCount, 3u);
        // The data offset is the one of the last chunk's contents.
        EXPECT_EQ(info.dataOffset, bytes.size() - samples.size() * 2);
        EXPECT_EQ(static_cast<short>(bytes[info.dataOffset] | (bytes[info.dataOffset + 1] << 8)), samples[0]);

        // The writer's open-for-update check walks the same chunks.
        PLWaveOutFile out(path.c_str(), 44100, 2, false);
        ASSERT_TRUE(out.IsOpen());
        EXPECT_EQ(out.FrameCount(), 3u);
        std::vector<short> read(samples.size());
        EXPECT_EQ(out.Read(read.data(), 3), 3);
        EXPECT_EQ(read, samples);
    }

    // Without a data chunk the search ends at the end of the file.
    auto chunks = empties(100000);
    chunks.insert(chunks.begin(), fmt);
    WriteBytes(path, riffOf(chunks));
    std::string reason;
    EXPECT_FALSE(Examine(path, &reason).valid);
    EXPECT_EQ(reason, "no \"data\" chunk after the \"fmt \" chunk");
}

// A document may name any path. A FIFO with no writer would block an open
// for reading for ever; it is refused at once instead.
TEST(ReadWaveFormat, RefusesFifosAndFoldersWithoutBlocking)
{
    ScratchDir dir;
    const std::string fifo = dir.File("pipe.wav");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::string reason;
    EXPECT_FALSE(Examine(fifo, &reason).valid);
    EXPECT_EQ(reason, "not a regular file");
    EXPECT_FALSE(Examine(dir.path.string(), &reason).valid);

    // The stream opens (and fills from) the file when built: silence, no wait.
    PLSoundfileStream<PLIndexedBufferIterator<MGSignal>> stream(
        fifo.c_str(), SoundfileFormatInfo{true, 44100.0, PLSampleFormat16, 2, 1000, 44});
    PLWaveOutFile out(fifo.c_str(), 44100, 2, false);
    EXPECT_FALSE(out.IsOpen());
}
