#include "soundfile/wave_out_file.h"

#include <bit>
#include <cerrno>
#include <cstring>

#include "soundfile/riff_reader.h"

static_assert(std::endian::native == std::endian::little,
              "WAVE samples are written straight from memory: a little-endian machine is assumed");

namespace {

// RIFF and data sizes are 32-bit fields.
constexpr std::uint64_t kMaxRiffSize = 0xFFFFFFFFu;

// A new file goes to disk in steps of this many frames while it is written
// (1 MiB of 16-bit stereo), so that the flush before it replaces its target
// waits only for the last step.
constexpr std::uint32_t kWritebackFrames = 1u << 18;

}  // namespace

PLWaveOutFile::PLWaveOutFile(const char* path, int sampleRate_, std::uint16_t channels_, bool create)
    : fileName(path ? path : ""), sampleRate(sampleRate_), channels(channels_)
{
    if (fileName.empty() || sampleRate <= 0 || channels == 0 ||
        static_cast<std::uint64_t>(sampleRate) * FrameBytes() > kMaxRiffSize) {
        Fail("cannot open the file", EINVAL);
        return;
    }
    if (create) {
        // Made anew under a temporary name; Close renames it over the path.
        replacement = std::make_unique<platform::AtomicFileWriter>(fileName);
        if (!replacement->Begin()) {
            failed = true;
            reason = replacement->Reason();
            reasonError = replacement->Error();
            replacement.reset();
            return;
        }
        file = &replacement->Output();
        if (!WriteFreshHeader()) {
            file = nullptr;
            replacement.reset();  // removes the temporary file
        }
        return;
    }
    if (updated.OpenForUpdate(fileName.c_str())) {
        file = &updated;
        OpenExisting();
        return;
    }
    // Only a missing file is created; one that exists but cannot be opened
    // for update (a folder, a FIFO, a device, no permission) is never touched.
    if (updated.Error() != ENOENT) {
        Fail("cannot open the file for update", updated.Error());
        return;
    }
    if (!updated.CreateNew(fileName.c_str())) {
        Fail("cannot create the file", updated.Error());
        return;
    }
    file = &updated;
    if (!WriteFreshHeader()) {
        file = nullptr;
        updated.Close();
    }
}

PLWaveOutFile::~PLWaveOutFile()
{
    if (file)
        Close();
}

void PLWaveOutFile::Fail(const char* what, int error)
{
    if (!failed) {
        failed = true;
        failedStep = what;
        failedError = error;
    }
}

std::string PLWaveOutFile::ErrorText() const
{
    if (!failedStep)
        return reason;
    if (failedError == 0)
        return failedStep;
    return std::string(failedStep) + ": " + platform::SystemErrorText(failedError);
}

// Writes the 44-byte header with both sizes 0 at the start of the (empty)
// file; the position is left at the data start.
bool PLWaveOutFile::WriteFreshHeader()
{
    unsigned char h[44];
    std::memcpy(h, "RIFF", 4);
    PLPutLE32(h + 4, 0);
    std::memcpy(h + 8, "WAVE", 4);
    std::memcpy(h + 12, "fmt ", 4);
    PLPutLE32(h + 16, 16);
    PLPutLE16(h + 20, 1);
    PLPutLE16(h + 22, static_cast<std::uint16_t>(channels));
    PLPutLE32(h + 24, static_cast<std::uint32_t>(sampleRate));
    PLPutLE32(h + 28, static_cast<std::uint32_t>(static_cast<std::uint64_t>(sampleRate) * FrameBytes()));
    PLPutLE16(h + 32, static_cast<std::uint16_t>(FrameBytes()));
    PLPutLE16(h + 34, 16);
    std::memcpy(h + 36, "data", 4);
    PLPutLE32(h + 40, 0);
    riffSizePos = 4;
    dataSizePos = 40;
    dataStartPos = 44;
    if (!file->Seek(0) || file->Write(h, sizeof h) != sizeof h) {
        Fail("cannot write the header", file->Error());
        return false;
    }
    return true;
}

// Checks an existing file against the rate, channel count and 16-bit PCM,
// field by field; on any difference it is closed untouched.
bool PLWaveOutFile::OpenExisting()
{
    PLRiffReader riff(*file);
    PLRiffChunk fmt, data;
    unsigned char b[16];
    bool ok = riff.ReadHeader(nullptr) && std::memcmp(riff.FormType(), "WAVE", 4) == 0 && riff.FindChunk("fmt ", fmt) &&
        fmt.size == 16 && riff.ReadAt(fmt.dataOffset, b, sizeof b);
    if (ok) {
        ok = PLGetLE16(b) == 1 && PLGetLE16(b + 2) == channels &&
            PLGetLE32(b + 4) == static_cast<std::uint32_t>(sampleRate) &&
            PLGetLE32(b + 8) == static_cast<std::uint64_t>(sampleRate) * FrameBytes() &&
            PLGetLE16(b + 12) == FrameBytes() && PLGetLE16(b + 14) == 16;
    }
    ok = ok && riff.FindChunk("data", data) && data.dataOffset <= kMaxRiffSize;
    if (!ok) {
        updated.Close();
        file = nullptr;
        Fail("the file is not a 16-bit PCM WAVE file of this rate and channel count", 0);
        return false;
    }
    riffSizePos = 4;
    dataSizePos = data.dataOffset - 4;
    dataStartPos = data.dataOffset;
    // Only the frames really present count.
    std::uint64_t bytes = data.size;
    const std::uint64_t present = riff.FileSize() - data.dataOffset;
    if (bytes > present)
        bytes = present;
    frameCount = static_cast<std::uint32_t>(bytes / FrameBytes());
    truncatePending = true;
    position = 0;
    SeekTo(0);
    return true;
}

bool PLWaveOutFile::SeekTo(std::uint32_t frame)
{
    if (!file->Seek(dataStartPos + frame * FrameBytes())) {
        Fail("cannot position in the file", file->Error());
        return false;
    }
    return true;
}

void PLWaveOutFile::Seek(std::uint32_t frame)
{
    if (!file)
        return;
    if (frame > frameCount)
        frame = frameCount;
    position = frame;
    SeekTo(frame);
}

void PLWaveOutFile::Clear()
{
    if (!file || frameCount == 0)
        return;
    position = 0;
    frameCount = 0;
    truncatePending = false;
    if (!file->Truncate(0)) {
        Fail("cannot empty the file", file->Error());
    } else if (WriteFreshHeader()) {
        return;
    }
    // The file could not be made anew.
    file = nullptr;
    updated.Close();
    replacement.reset();
}

int PLWaveOutFile::Read(short* buffer, std::uint32_t frames)
{
    if (!file)
        return 0;
    const std::size_t samplesPerFrame = static_cast<std::size_t>(channels);
    std::uint32_t n = frameCount - position;
    if (n > frames)
        n = frames;
    std::size_t got = 0;
    if (n > 0 && SeekTo(position)) {
        const std::size_t bytes = file->Read(buffer, n * FrameBytes());
        got = bytes / FrameBytes();
        if (got < n)
            Fail("cannot read the file", file->Error() ? file->Error() : EIO);
    }
    std::memset(buffer + got * samplesPerFrame, 0, (frames - got) * FrameBytes());
    position += static_cast<std::uint32_t>(got);
    return static_cast<int>(got);
}

std::uint32_t PLWaveOutFile::Write(const short* buffer, std::uint32_t frames)
{
    if (!file || frames == 0)
        return 0;
    if (truncatePending) {
        // Chunks after the data chunk would be overwritten in part and
        // miscounted: the file ends with its data from now on.
        truncatePending = false;
        if (!file->Truncate(dataStartPos + frameCount * FrameBytes())) {
            Fail("cannot cut the file after its data", file->Error());
            return 0;
        }
    }
    // Both size fields must stay within 32 bits.
    const std::uint64_t maxFrames = (kMaxRiffSize - (dataStartPos - 8)) / FrameBytes();
    std::uint64_t allowed = frames;
    if (position + allowed > maxFrames)
        allowed = maxFrames > position ? maxFrames - position : 0;
    std::size_t written = 0;
    if (allowed > 0 && SeekTo(position)) {
        const std::size_t bytes = file->Write(buffer, static_cast<std::size_t>(allowed * FrameBytes()));
        written = bytes / FrameBytes();
        if (written < allowed)
            Fail("cannot write the file", file->Error());
    }
    if (allowed < frames)
        Fail("the file would exceed the 4 GB limit of the WAVE format", 0);
    const std::uint32_t before = position;
    position += static_cast<std::uint32_t>(written);
    if (position > frameCount)
        frameCount = position;
    if (replacement && before / kWritebackFrames != position / kWritebackFrames)
        file->StartWriteback();
    if (written < frames) {
        // Drop a partly written frame past the data and stand on a frame boundary.
        const std::uint64_t end = dataStartPos + frameCount * FrameBytes();
        std::uint64_t size = 0;
        if (file->Size(size) && size > end)
            file->Truncate(end);
        SeekTo(position);
    }
    return static_cast<std::uint32_t>(written);
}

bool PLWaveOutFile::UpdateHeader()
{
    if (!file)
        return false;
    std::uint64_t saved = 0;
    const bool knowsPosition = file->Position(saved);
    std::uint64_t length = 0;
    if (!file->Size(length)) {
        Fail("cannot examine the file", file->Error());
        return false;
    }
    // Never count frames that did not reach the file.
    const std::uint64_t present = length > dataStartPos ? length - dataStartPos : 0;
    if (frameCount * FrameBytes() > present) {
        frameCount = static_cast<std::uint32_t>(present / FrameBytes());
        if (position > frameCount)
            position = frameCount;
    }
    std::uint64_t riffSize = length >= 8 ? length - 8 : 0;
    if (riffSize > kMaxRiffSize)
        riffSize = kMaxRiffSize;
    unsigned char f[4];
    bool ok = true;
    PLPutLE32(f, static_cast<std::uint32_t>(riffSize));
    ok = ok && file->Seek(riffSizePos) && file->Write(f, 4) == 4;
    PLPutLE32(f, static_cast<std::uint32_t>(frameCount * FrameBytes()));
    ok = ok && file->Seek(dataSizePos) && file->Write(f, 4) == 4;
    if (!ok)
        Fail("cannot write the header", file->Error());
    if (knowsPosition)
        file->Seek(saved);
    return ok;
}

bool PLWaveOutFile::Close()
{
    if (!file)
        return false;
    bool ok = UpdateHeader() && !failed;
    file = nullptr;
    if (replacement) {
        // Synced, closed and renamed over the path only when all went well.
        if (ok && !replacement->Commit()) {
            if (!failed) {
                failed = true;
                reason = replacement->Reason();
                reasonError = replacement->Error();
            }
            ok = false;
        }
        replacement.reset();  // removes the temporary file when not committed
        return ok;
    }
    if (!updated.Close()) {
        Fail("cannot close the file", updated.Error());
        ok = false;
    }
    return ok;
}

void PLWaveOutFile::Discard()
{
    if (!file)
        return;
    if (!replacement) {
        Close();
        return;
    }
    file = nullptr;
    replacement.reset();  // the temporary file goes; the earlier file stays
}
