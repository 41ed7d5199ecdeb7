/*
 * Reads a file's RIFF header to decide whether it is 8- or 16-bit PCM WAVE with 1 to
 * PLMaxSoundfileChannels channels, and fills SoundfileFormatInfo with format, rate, channels,
 * frame count and data offset. ReadWaveFormat resets the fields the refusal text depends on, then
 * Examine runs its checks in order; the first failure stops it and leaves its text in reason.
 * Fields stored before a refusal stay set, which lets SoundfileUnsupportedText name the format tag
 * and bit depth.
 */
#include "soundfile/wave_format.h"

#include <cerrno>
#include <cstring>

#include "platform/files/file.h"
#include "soundfile/riff_reader.h"

namespace {

// Always false, so each check is one return line; a null reason drops the text.
bool Refuse(std::string* reason, std::string text)
{
    if (reason)
        *reason = std::move(text);
    return false;
}

bool Examine(const char* path, SoundfileFormatInfo& info, std::string* reason)
{
    if (!path || !*path)
        return Refuse(reason, "no file name");
    // A name of a FIFO or device (say /dev/stdin in a hostile document) is
    // refused instead of waited on.
    platform::File file;
    if (!file.OpenForReading(path)) {
        if (file.Error() == EINVAL)
            return Refuse(reason, "not a regular file");
        return Refuse(reason, "cannot open the file: " + platform::SystemErrorText(file.Error()));
    }

    PLRiffReader riff(file);
    // ReadHeader writes its own reason on failure.
    if (!riff.ReadHeader(reason))
        return false;
    if (std::memcmp(riff.FormType(), "WAVE", 4) != 0)
        return Refuse(reason, "the RIFF form type is not WAVE");

    PLRiffChunk fmt;
    if (!riff.FindChunk("fmt ", fmt))
        return Refuse(reason, "no \"fmt \" chunk");
    // 16 bytes hold the basic fields; longer chunks are accepted and the extra bytes ignored.
    if (fmt.size < 16)
        return Refuse(reason, "the \"fmt \" chunk is shorter than 16 bytes (" + std::to_string(fmt.size) + ")");
    unsigned char b[16];
    if (!riff.ReadAt(fmt.dataOffset, b, sizeof b))
        return Refuse(reason, "the file ends inside the \"fmt \" chunk");
    // Bytes 8 to 13 are not read; the frame size is worked out below from channels and bits.
    const std::uint16_t tag = PLGetLE16(b);
    const std::uint16_t channels = PLGetLE16(b + 2);
    const std::uint32_t rate = PLGetLE32(b + 4);
    const std::uint16_t bits = PLGetLE16(b + 14);
    // Stored before the PCM test so the message can show the tag and bit depth.
    info.formatTag = tag;
    info.bitsPerSample = bits;
    if (tag != PLWaveTagPCM)
        return Refuse(reason, "format tag " + std::to_string(tag) + " is not PCM (1)");
    info.sampleRate = static_cast<double>(rate);
    info.channels = channels;
    if (rate == 0)
        return Refuse(reason, "sample rate 0");
    if (channels == 0)
        return Refuse(reason, "0 channels");
    if (channels > PLMaxSoundfileChannels)
        return Refuse(reason,
                      std::to_string(channels) + " channels (at most " + std::to_string(PLMaxSoundfileChannels) +
                          " are read)");
    int bytesPerSample;
    if (bits == 8) {
        info.format = PLSampleFormat8;
        bytesPerSample = 1;
    } else if (bits == 16) {
        info.format = PLSampleFormat16;
        bytesPerSample = 2;
    } else {
        return Refuse(reason, std::to_string(bits) + " bits per sample (8 or 16 are read)");
    }

    PLRiffChunk data;
    if (!riff.FindChunk("data", data))
        return Refuse(reason, "no \"data\" chunk after the \"fmt \" chunk");
    if (data.dataOffset > UINT32_MAX)
        return Refuse(reason, "the \"data\" chunk starts beyond 4 GB");
    // Only the bytes the file really holds after the data offset count.
    std::uint64_t bytes = data.size;
    // A truncated file counts only what is there. Example: size 100000, file 50044 bytes, offset
    // 44 leaves 50000 bytes; stereo 16-bit makes 4-byte frames, so 12500 frames. A partial last
    // frame is dropped.
    const std::uint64_t present = riff.FileSize() > data.dataOffset ? riff.FileSize() - data.dataOffset : 0;
    if (bytes > present)
        bytes = present;
    const std::uint64_t frameBytes = static_cast<std::uint64_t>(channels) * bytesPerSample;
    info.frameCount = static_cast<std::uint32_t>(bytes / frameBytes);
    info.dataOffset = static_cast<std::uint32_t>(data.dataOffset);
    return true;
}

}  // namespace

void ReadWaveFormat(const char* path, SoundfileFormatInfo& info, std::string* reason)
{
    info.valid = false;
    // A zero tag afterwards means no "fmt " chunk was read, the case SoundfileUnsupportedText
    // treats as not a WAVE.
    info.formatTag = 0;
    info.bitsPerSample = 0;
    if (reason)
        reason->clear();
    info.valid = Examine(path, info, reason);
}
