/*
 * Tests PLWaveOutFile, the writer of 16-bit PCM WAVE files, by checking the bytes it leaves on
 * disk in a scratch folder. A file opened with true for creation is built under another name and
 * only appears at the path on Close or destruction, and a failed or discarded one never replaces
 * an earlier file. A file opened with false is created in place, or reopened when its format
 * matches, and is then read, sought and written like a frame array. The header sizes on disk
 * change only on UpdateHeader, Close or destruction.
 */
#include "soundfile/wave_out_file.h"
#include "tests/platform/file_size_limit.h"
#include "tests/platform/killed_save.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include "soundfile/wave_format.h"
#include "tests/soundfile/wave_test_support.h"

using namespace wavetest;
namespace fs = std::filesystem;

namespace {

// Gives n × channels interleaved samples following base + i × 3 − 500, so patterns with different
// bases can be told apart; Frames(2, 2) gives −500, −497, −494, −491.
std::vector<short> Frames(int n, int channels, int base = 0)
{
    std::vector<short> s;
    for (int i = 0; i < n * channels; ++i)
        s.push_back(static_cast<short>(base + i * 3 - 500));
    return s;
}

// The bytes of a new stereo 44100 Hz file with both size fields zero; tests patch the RIFF size at
// offset 4 and the data size at offset 40.
const std::vector<std::uint8_t> kHeaderStereo44100 = {
    'R', 'I', 'F',  'F',  0, 0, 0,    0,    'W',  'A', 'V', 'E', 'f', 'm', 't', ' ', 16,  0,   0, 0, 1, 0,
    2,   0,   0x44, 0xAC, 0, 0, 0x10, 0xB1, 0x02, 0,   4,   0,   16,  0,   'd', 'a', 't', 'a', 0, 0, 0, 0};

}  // namespace

TEST(PLWaveOutFile, NewFileHeaderAndSizes)
{
    ScratchDir dir;
    const std::string path = dir.File("new.wav");
    {
        PLWaveOutFile f(path.c_str(), 44100, 2, true);
        ASSERT_TRUE(f.IsOpen());
        // Made under a temporary name: nothing at the path until Close.
        EXPECT_FALSE(fs::exists(path));
        // Close must run before the path exists, because the file was made under a temporary name.
        ASSERT_TRUE(f.Close());
    }
    // A new file is exactly the 44-byte header with both sizes 0 ... until
    // UpdateHeader (here by Close) fills them: an empty file has RIFF size 36.
    auto bytes = ReadBytes(path);
    ASSERT_EQ(bytes.size(), 44u);
    auto expected = kHeaderStereo44100;
    // 36 fits in one byte, so only the low byte of the RIFF size needs setting.
    expected[4] = 36;
    EXPECT_EQ(bytes, expected);

    PLWaveOutFile f(path.c_str(), 44100, 2, false);
    ASSERT_TRUE(f.IsOpen());
    const auto ten = Frames(10, 2);
    EXPECT_EQ(f.Write(ten.data(), 10), 10u);
    // The header on disk lags until UpdateHeader.
    EXPECT_EQ(Get32(ReadBytes(path), 40), 0u);
    ASSERT_TRUE(f.UpdateHeader());
    bytes = ReadBytes(path);
    // 10 stereo frames × 2 bytes per sample = 40 data bytes; RIFF size 36 + 40 = 76; file size 44
    // + 40 = 84.
    EXPECT_EQ(Get32(bytes, 40), 40u);
    EXPECT_EQ(Get32(bytes, 4), 76u);
    EXPECT_EQ(bytes.size(), 84u);
    EXPECT_FALSE(f.Failed());
}

TEST(PLWaveOutFile, WriteReopenAppendAndFinalise)
{
    ScratchDir dir;
    const std::string path = dir.File("rec.wav");
    const auto a = Frames(100, 2, 0);
    const auto b = Frames(50, 2, 7000);
    {
        // Unlike creation, this writes at the path itself, so the file exists before any Close.
        PLWaveOutFile f(path.c_str(), 44100, 2, false);  // missing: created in place
        ASSERT_TRUE(f.IsOpen());
        EXPECT_TRUE(fs::exists(path));
        EXPECT_EQ(f.Write(a.data(), 100), 100u);
        EXPECT_EQ(f.Position(), 100u);
        EXPECT_EQ(f.FrameCount(), 100u);
    }  // the destructor writes the sizes
    {
        PLWaveOutFile f(path.c_str(), 44100, 2, false);
        ASSERT_TRUE(f.IsOpen());
        EXPECT_EQ(f.FrameCount(), 100u);
        // A reopened file starts at frame 0, not at its end.
        EXPECT_EQ(f.Position(), 0u);
        // Without this seek the 50 new frames would overwrite the start of the 100 already there.
        f.Seek(f.FrameCount());  // append, as recording does
        EXPECT_EQ(f.Write(b.data(), 50), 50u);
        EXPECT_EQ(f.FrameCount(), 150u);
        EXPECT_TRUE(f.Close());
    }
    const auto bytes = ReadBytes(path);
    ASSERT_EQ(bytes.size(), 44u + 150 * 4);
    auto header = kHeaderStereo44100;
    std::vector<std::uint8_t> got(bytes.begin(), bytes.begin() + 44);
    // 150 frames × 4 bytes = 600 data bytes; the RIFF size 636 needs two bytes, 0x7C and 0x02, and
    // the data size 600 is 0x58 and 0x02.
    header[4] = static_cast<std::uint8_t>((36 + 600) & 0xFF);
    header[5] = static_cast<std::uint8_t>((36 + 600) >> 8);
    header[40] = static_cast<std::uint8_t>(600 & 0xFF);
    header[41] = static_cast<std::uint8_t>(600 >> 8);
    EXPECT_EQ(got, header);
    std::vector<short> samples(300);
    std::memcpy(samples.data(), bytes.data() + 44, 600);
    EXPECT_TRUE(std::equal(a.begin(), a.end(), samples.begin()));
    // Sample 200 is where frame 100 starts, right after the first batch.
    EXPECT_TRUE(std::equal(b.begin(), b.end(), samples.begin() + 200));
    // And the reader agrees.
    SoundfileFormatInfo info;
    ReadWaveFormat(path.c_str(), info);
    ASSERT_TRUE(info.valid);
    EXPECT_EQ(info.frameCount, 150u);
    EXPECT_EQ(info.format, PLSampleFormat16);
}

TEST(PLWaveOutFile, ReadSeekAndClear)
{
    ScratchDir dir;
    const std::string path = dir.File("rw.wav");
    PLWaveOutFile f(path.c_str(), 44100, 2, true);
    ASSERT_TRUE(f.IsOpen());
    // Clear on a file without frames does nothing.
    f.Clear();
    EXPECT_TRUE(f.IsOpen());
    const auto src = Frames(130, 2);
    f.Write(src.data(), 130);

    std::vector<short> buf(200, 1234);
    f.Seek(100);
    // 100 frames asked, 30 remain: those 30, then 70 zeroed frames.
    EXPECT_EQ(f.Read(buf.data(), 100), 30);
    EXPECT_TRUE(std::equal(buf.begin(), buf.begin() + 60, src.begin() + 200));
    EXPECT_TRUE(std::all_of(buf.begin() + 60, buf.end(), [](short v) { return v == 0; }));
    EXPECT_EQ(f.Position(), 130u);

    // Seek past the end lands on the frame count; Read there zeroes it all.
    std::fill(buf.begin(), buf.end(), 1234);
    // Seek clamps to FrameCount; the 1234 fill shows that Read zeroes the buffer even when it
    // returns 0.
    f.Seek(1000);
    EXPECT_EQ(f.Position(), 130u);
    EXPECT_EQ(f.Read(buf.data(), 100), 0);
    EXPECT_TRUE(std::all_of(buf.begin(), buf.end(), [](short v) { return v == 0; }));

    // Writing in the middle overwrites without growing.
    f.Seek(10);
    const auto patch = Frames(5, 2, 9000);
    f.Write(patch.data(), 5);
    // Frames 10 to 14 lie inside the file, so the count stays 130.
    EXPECT_EQ(f.FrameCount(), 130u);
    f.Seek(10);
    EXPECT_EQ(f.Read(buf.data(), 5), 5);
    EXPECT_TRUE(std::equal(patch.begin(), patch.end(), buf.begin()));

    f.Clear();
    EXPECT_TRUE(f.IsOpen());
    EXPECT_EQ(f.FrameCount(), 0u);
    EXPECT_EQ(f.Position(), 0u);
    f.Write(src.data(), 3);
    ASSERT_TRUE(f.Close());
    const auto bytes = ReadBytes(path);
    // 3 frames × 4 = 12 data bytes and RIFF size 36 + 12 = 48; nothing of the 130 frames before
    // Clear is left.
    EXPECT_EQ(bytes.size(), 44u + 12);
    EXPECT_EQ(Get32(bytes, 40), 12u);
    EXPECT_EQ(Get32(bytes, 4), 48u);
}

TEST(PLWaveOutFile, RefusesExistingFilesOfAnotherFormatAndLeavesThemUntouched)
{
    ScratchDir dir;
    const std::string path = dir.File("other.wav");
    const auto data = Chunk("data", std::vector<std::uint8_t>(16, 9));
    // Overwrites one little-endian 16-bit field of a format body; in FmtBody's layout offset 8 is
    // the byte rate and offset 12 the block align.
    auto fmtWith = [](std::vector<std::uint8_t> body, std::size_t at, std::uint16_t v) {
        body[at] = static_cast<std::uint8_t>(v);
        body[at + 1] = static_cast<std::uint8_t>(v >> 8);
        return body;
    };
    const auto fmt = FmtBody(1, 2, 44100, 16);
    // Each case differs from an acceptable 16-bit stereo 44100 Hz file in one respect, or is not
    // RIFF at all.
    const std::pair<const char*, std::vector<std::uint8_t>> cases[] = {
        {"18-byte format chunk", Riff({Chunk("fmt ", FmtBody(1, 2, 44100, 16, 18)), data})},
        {"other rate", Riff({Chunk("fmt ", FmtBody(1, 2, 48000, 16)), data})},
        {"mono", Riff({Chunk("fmt ", FmtBody(1, 1, 44100, 16)), data})},
        {"8-bit", Riff({Chunk("fmt ", FmtBody(1, 2, 44100, 8)), data})},
        {"float tag", Riff({Chunk("fmt ", FmtBody(3, 2, 44100, 16)), data})},
        {"wrong byte rate", Riff({Chunk("fmt ", fmtWith(fmt, 8, 1234)), data})},
        {"wrong block align", Riff({Chunk("fmt ", fmtWith(fmt, 12, 2)), data})},
        {"no data chunk", Riff({Chunk("fmt ", fmt)})},
        {"not a WAVE", {'h', 'e', 'l', 'l', 'o'}},
    };
    for (const auto& [name, bytes] : cases) {
        WriteBytes(path, bytes);
        {
            PLWaveOutFile f(path.c_str(), 44100, 2, false);
            EXPECT_FALSE(f.IsOpen()) << name;
            EXPECT_EQ(f.ErrorText(), "the file is not a 16-bit PCM WAVE file of this rate and channel count") << name;
        }
        // The check runs after the writer is destroyed, so neither opening nor destroying a
        // refused file may touch its bytes.
        EXPECT_EQ(ReadBytes(path), bytes) << name;
    }
    // A path that exists but cannot be opened for update (a folder) is never
    // replaced by a new file.
    fs::create_directory(dir.File("folder.wav"));
    // Opening a folder for update fails with EISDIR, and the writer must not replace it with a new
    // file.
    PLWaveOutFile f(dir.File("folder.wav").c_str(), 44100, 2, false);
    EXPECT_FALSE(f.IsOpen());
    EXPECT_EQ(f.ErrorText(), "cannot open the file for update: " + platform::SystemErrorText(EISDIR));
    EXPECT_TRUE(fs::is_directory(dir.File("folder.wav")));
    // Nonsense parameters open nothing.
    EXPECT_FALSE(PLWaveOutFile(dir.File("x.wav").c_str(), 44100, 0, true).IsOpen());
    EXPECT_FALSE(PLWaveOutFile(dir.File("x.wav").c_str(), 0, 2, true).IsOpen());
    EXPECT_FALSE(PLWaveOutFile("", 44100, 2, true).IsOpen());
    // Zero channels, zero rate and an empty path fail even with creation asked for, and nothing is
    // left at x.wav.
    EXPECT_FALSE(fs::exists(dir.File("x.wav")));
}

TEST(PLWaveOutFile, ReopenedFileLosesTheChunksAfterItsDataOnlyWhenWritten)
{
    ScratchDir dir;
    const std::string path = dir.File("tail.wav");
    const auto samples = Frames(4, 2);
    const auto original = Riff({Chunk("LIST", {'I', 'N', 'F', 'O', 'x'}), Chunk("fmt ", FmtBody(1, 2, 44100, 16)),
                                Chunk("data", Samples16(samples)), Chunk("LIST", std::vector<std::uint8_t>(30, 'z'))});
    WriteBytes(path, original);
    {
        // Opened and read only: the file keeps its trailing chunk.
        PLWaveOutFile f(path.c_str(), 44100, 2, false);
        ASSERT_TRUE(f.IsOpen());
        EXPECT_EQ(f.FrameCount(), 4u);
        std::vector<short> buf(8);
        EXPECT_EQ(f.Read(buf.data(), 4), 4);
        EXPECT_EQ(buf, samples);
    }
    // Reading alone leaves the file byte for byte as it was, trailing LIST chunk included.
    EXPECT_EQ(ReadBytes(path), original);
    {
        PLWaveOutFile f(path.c_str(), 44100, 2, false);
        ASSERT_TRUE(f.IsOpen());
        f.Seek(f.FrameCount());
        const auto more = Frames(3, 2, 100);
        EXPECT_EQ(f.Write(more.data(), 3), 3u);
    }
    // 12 + LIST (8 + 5 + pad) + fmt (24) + data (8 + 7 frames × 4).
    const auto bytes = ReadBytes(path);
    // RIFF header 12, LIST chunk 8 + 5 + 1 pad byte = 14, fmt chunk 8 + 16 = 24, data chunk header
    // 8; seven frames then add 28 bytes.
    const std::size_t dataStart = 12 + 14 + 24 + 8;
    ASSERT_EQ(bytes.size(), dataStart + 28);
    // The RIFF size equals the file size minus 8, so the trailing LIST chunk is gone, while the
    // leading one stays.
    EXPECT_EQ(Get32(bytes, 4), bytes.size() - 8);
    EXPECT_EQ(Get32(bytes, dataStart - 4), 28u);
    SoundfileFormatInfo info;
    ReadWaveFormat(path.c_str(), info);
    ASSERT_TRUE(info.valid);
    EXPECT_EQ(info.frameCount, 7u);
    EXPECT_EQ(info.dataOffset, dataStart);
}

TEST(PLWaveOutFile, CreatingReplacesAnEarlierFileOnlyWhenClosedWell)
{
    ScratchDir dir;
    const std::string path = dir.File("export.wav");
    WriteWave16(path, 2, 44100, Frames(20, 2));
    const auto before = ReadBytes(path);
    {
        PLWaveOutFile f(path.c_str(), 44100, 2, true);
        ASSERT_TRUE(f.IsOpen());
        const auto s = Frames(5, 2);
        f.Write(s.data(), 5);
        // While the replacement is being written, the path still holds the earlier file.
        EXPECT_EQ(ReadBytes(path), before);
        f.Discard();  // a cancelled export
        EXPECT_FALSE(f.IsOpen());
    }
    EXPECT_EQ(ReadBytes(path), before);
    {
        PLWaveOutFile f(path.c_str(), 44100, 2, true);
        const auto s = Frames(5, 2);
        f.Write(s.data(), 5);
    }
    // Destruction without Close still replaces the file: 44 + 5 frames × 4 = 64 bytes.
    EXPECT_EQ(ReadBytes(path).size(), 44u + 20);
    // No temporary files are left behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator()), 1);
    // A write killed midway leaves the file whole; the next one of it takes
    // away what the killed one left.
    ASSERT_TRUE(KillASaveOf(path));
    EXPECT_EQ(ReadBytes(path).size(), 44u + 20);
    // The killed save leaves a second entry beside the file, yet the file itself stays whole.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator()), 2);
    {
        PLWaveOutFile f(path.c_str(), 44100, 2, true);
        ASSERT_TRUE(f.Close());
    }
    // A new file closed without frames is the bare 44-byte header, and the extra entry from the
    // killed save is gone.
    EXPECT_EQ(ReadBytes(path).size(), 44u);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator()), 1);
}

TEST(PLWaveOutFile, WriteErrorsAreReportedAndNeverCounted)
{
    ScratchDir dir;
    const std::string path = dir.File("full.wav");
    const std::string keep = dir.File("keep.wav");
    WriteWave16(keep, 2, 44100, Frames(8, 2));
    const auto keepBefore = ReadBytes(keep);

    // A file-size limit stands in for a full disk: writes past 1000 bytes fail.
    ScopedFileSizeLimit limit(1000);
    // Without a limit in effect the expected write failure could not happen.
    ASSERT_TRUE(limit.IsSet());

    const auto s = Frames(400, 2);
    std::uint32_t written = 0;
    bool closed = true;
    bool failed = false;
    std::string reason;
    {
        PLWaveOutFile f(path.c_str(), 44100, 2, false);
        if (f.IsOpen()) {
            // Stereo frames of 4 bytes each; 400 frames would need 1600 data bytes.
            written = f.Write(s.data(), 400);
            failed = f.Failed();
            closed = f.Close();
            reason = f.ErrorText();
        }
    }
    bool replaced = true;
    {
        PLWaveOutFile f(keep.c_str(), 44100, 2, true);
        if (f.IsOpen()) {
            f.Write(s.data(), 400);
            // keep.wav is recreated under the same limit, so this Close is expected to fail.
            replaced = f.Close();
        }
    }
    // Lifted right after both writers are gone, so only they run under the limit.
    limit.Lift();

    // (1000 − 44) / 4 = 239 whole frames fit.
    EXPECT_EQ(written, 239u);
    EXPECT_TRUE(failed);
    EXPECT_FALSE(closed);
    // The error text pairs a fixed phrase with the system text for EFBIG, the errno of exceeding
    // the size limit.
    EXPECT_EQ(reason, "cannot write the file: " + platform::SystemErrorText(EFBIG));
    const auto bytes = ReadBytes(path);
    EXPECT_EQ(bytes.size(), 44u + 239 * 4);
    // The header counts only the 239 frames that reached the disk: 956 bytes.
    EXPECT_EQ(Get32(bytes, 40), 239u * 4);
    EXPECT_EQ(Get32(bytes, 4), bytes.size() - 8);
    // A new file that failed does not replace the earlier one.
    EXPECT_FALSE(replaced);
    EXPECT_EQ(ReadBytes(keep), keepBefore);
    // The folder holds full.wav and keep.wav only: the failed replacement left no temporary file.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator()), 2);
}
