#include "soundfile/wave_out_file.h"

#include <atomic>
#include <bit>
#include <cerrno>
#include <chrono>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

// A new, empty file beside target with a name nobody else uses; the umask
// applies to its permissions as to any new file.
std::FILE* CreateTemporaryBeside(const std::string& target, std::string& name)
{
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        const auto stamp = static_cast<unsigned long long>(
            std::chrono::steady_clock::now().time_since_epoch().count());
        name = target + ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + "-" +
               std::to_string(stamp % 1000000);
        const int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            std::FILE* f = ::fdopen(fd, "wb+");
            if (!f)
                ::close(fd);
            return f;
        }
        if (errno != EEXIST)
            return nullptr;
    }
    return nullptr;
}

}  // namespace

PLWaveOutFile::PLWaveOutFile(const char* path, int sampleRate, std::uint16_t channels, bool create)
    : sampleRate(sampleRate), channels(channels)
{
    const std::size_t n = path ? std::strlen(path) : 0;
    fileName = std::make_unique<char[]>(n + 1);
    if (n)
        std::memcpy(fileName.get(), path, n);
    fileName[n] = '\0';
    if (n == 0 || sampleRate <= 0 || channels == 0 ||
        static_cast<std::uint64_t>(sampleRate) * FrameBytes() > kMaxRiffSize) {
        Fail("cannot open the file", EINVAL);
        return;
    }
    if (create) {
        // Made anew under a temporary name; Close renames it over the path.
        file = CreateTemporaryBeside(fileName.get(), writeName);
        if (!file) {
            Fail("cannot create the file", errno);
            return;
        }
        replaceOnClose = true;
        std::setvbuf(file, nullptr, _IONBF, 0);
        if (!CreateFresh(writeName))
            ::unlink(writeName.c_str());
        return;
    }
    writeName = fileName.get();
    struct stat st {};
    if (::stat(writeName.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        Fail("cannot open the file for update", EINVAL);  // a FIFO or device, never a WAVE file
        return;
    }
    file = std::fopen(writeName.c_str(), "rb+");
    if (!file) {
        // Only a missing file is created; one that exists but cannot be
        // opened for update is never truncated.
        if (errno != ENOENT) {
            Fail("cannot open the file for update", errno);
            return;
        }
        CreateFresh(writeName);
        return;
    }
    std::setvbuf(file, nullptr, _IONBF, 0);
    OpenExisting();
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
        errorText = std::string(what) + ": " + std::strerror(error);
    }
}

// Opens writeName afresh ("wb+" unless already open) and writes the 44-byte
// header with both sizes 0. The stream is left at the data start.
bool PLWaveOutFile::CreateFresh(const std::string& name)
{
    if (!file) {
        file = std::fopen(name.c_str(), "wb+");
        if (!file) {
            Fail("cannot create the file", errno);
            return false;
        }
        std::setvbuf(file, nullptr, _IONBF, 0);
    }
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
    if (std::fwrite(h, 1, sizeof h, file) != sizeof h) {
        Fail("cannot write the header", errno);
        std::fclose(file);
        file = nullptr;
        return false;
    }
    return true;
}

// Checks an existing file against the rate, channel count and 16-bit PCM,
// field by field; on any difference it is closed untouched.
bool PLWaveOutFile::OpenExisting()
{
    PLRiffReader riff(file);
    PLRiffChunk fmt, data;
    unsigned char b[16];
    bool ok = riff.ReadHeader(nullptr) && std::memcmp(riff.FormType(), "WAVE", 4) == 0 &&
              riff.FindChunk("fmt ", fmt) && fmt.size == 16 && riff.ReadAt(fmt.dataOffset, b, sizeof b);
    if (ok) {
        ok = PLGetLE16(b) == 1 && PLGetLE16(b + 2) == channels &&
             PLGetLE32(b + 4) == static_cast<std::uint32_t>(sampleRate) &&
             PLGetLE32(b + 8) == static_cast<std::uint64_t>(sampleRate) * FrameBytes() &&
             PLGetLE16(b + 12) == FrameBytes() && PLGetLE16(b + 14) == 16;
    }
    ok = ok && riff.FindChunk("data", data) && data.dataOffset <= kMaxRiffSize;
    if (!ok) {
        std::fclose(file);
        file = nullptr;
        failed = true;
        errorText = "the file is not a 16-bit PCM WAVE file of this rate and channel count";
        return false;
    }
    riffSizePos = 4;
    dataSizePos = static_cast<off_t>(data.dataOffset - 4);
    dataStartPos = static_cast<off_t>(data.dataOffset);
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
    const auto offset = static_cast<off_t>(static_cast<std::uint64_t>(dataStartPos) + frame * FrameBytes());
    if (::fseeko(file, offset, SEEK_SET) != 0) {
        Fail("cannot position in the file", errno);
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
    std::fclose(file);
    file = nullptr;
    if (!CreateFresh(writeName) && replaceOnClose) {
        replaceOnClose = false;
        ::unlink(writeName.c_str());
    }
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
        got = std::fread(buffer, FrameBytes(), n, file);
        if (got < n) {
            Fail("cannot read the file", std::ferror(file) ? errno : EIO);
            std::clearerr(file);
        }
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
        const auto end = static_cast<off_t>(static_cast<std::uint64_t>(dataStartPos) + frameCount * FrameBytes());
        if (::ftruncate(::fileno(file), end) != 0) {
            Fail("cannot cut the file after its data", errno);
            return 0;
        }
    }
    // Both size fields must stay within 32 bits.
    const std::uint64_t maxFrames = (kMaxRiffSize - (static_cast<std::uint64_t>(dataStartPos) - 8)) / FrameBytes();
    std::uint64_t allowed = frames;
    if (position + allowed > maxFrames)
        allowed = maxFrames > position ? maxFrames - position : 0;
    std::size_t written = 0;
    if (allowed > 0 && SeekTo(position)) {
        written = std::fwrite(buffer, FrameBytes(), static_cast<std::size_t>(allowed), file);
        if (written < allowed) {
            Fail("cannot write the file", errno);
            std::clearerr(file);
        }
    }
    if (allowed < frames && !failed) {
        failed = true;
        errorText = "the file would exceed the 4 GB limit of the WAVE format";
    }
    const std::uint32_t before = position;
    position += static_cast<std::uint32_t>(written);
    if (position > frameCount)
        frameCount = position;
    if (replaceOnClose && before / kWritebackFrames != position / kWritebackFrames)
        (void)::sync_file_range(::fileno(file), 0, 0, SYNC_FILE_RANGE_WRITE);  // starts the writing, waits for none
    if (written < frames) {
        // Drop a partly written frame past the data and stand on a frame boundary.
        const auto end = static_cast<off_t>(static_cast<std::uint64_t>(dataStartPos) + frameCount * FrameBytes());
        struct stat st;
        if (::fstat(::fileno(file), &st) == 0 && st.st_size > end)
            (void)::ftruncate(::fileno(file), end);
        SeekTo(position);
    }
    return static_cast<std::uint32_t>(written);
}

bool PLWaveOutFile::UpdateHeader()
{
    if (!file)
        return false;
    const off_t saved = ::ftello(file);
    if (std::fflush(file) != 0) {
        Fail("cannot write the file", errno);
        std::clearerr(file);
    }
    struct stat st;
    if (::fstat(::fileno(file), &st) != 0) {
        Fail("cannot examine the file", errno);
        return false;
    }
    // Never count frames that did not reach the file.
    const std::uint64_t length = static_cast<std::uint64_t>(st.st_size);
    const std::uint64_t present =
        length > static_cast<std::uint64_t>(dataStartPos) ? length - static_cast<std::uint64_t>(dataStartPos) : 0;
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
    ok = ok && ::fseeko(file, riffSizePos, SEEK_SET) == 0 && std::fwrite(f, 1, 4, file) == 4;
    PLPutLE32(f, static_cast<std::uint32_t>(frameCount * FrameBytes()));
    ok = ok && ::fseeko(file, dataSizePos, SEEK_SET) == 0 && std::fwrite(f, 1, 4, file) == 4;
    ok = ok && std::fflush(file) == 0;
    if (!ok) {
        Fail("cannot write the header", errno);
        std::clearerr(file);
    }
    if (saved >= 0)
        ::fseeko(file, saved, SEEK_SET);
    return ok;
}

bool PLWaveOutFile::Close()
{
    if (!file)
        return false;
    bool ok = UpdateHeader() && !failed;
    if (replaceOnClose && ok && ::fsync(::fileno(file)) != 0) {
        Fail("cannot write the file", errno);
        ok = false;
    }
    if (std::fclose(file) != 0) {
        Fail("cannot close the file", errno);
        ok = false;
    }
    file = nullptr;
    if (replaceOnClose) {
        replaceOnClose = false;
        if (ok && std::rename(writeName.c_str(), fileName.get()) != 0) {
            Fail("cannot replace the file", errno);
            ok = false;
        }
        if (!ok)
            ::unlink(writeName.c_str());
    }
    return ok;
}

void PLWaveOutFile::Discard()
{
    if (!file)
        return;
    if (!replaceOnClose) {
        Close();
        return;
    }
    std::fclose(file);
    file = nullptr;
    replaceOnClose = false;
    ::unlink(writeName.c_str());
}
