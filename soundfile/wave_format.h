// What a WAVE file holds, read from its header.
#pragma once

#include <cstdint>
#include <string>

// Sample format codes of SoundfileFormatInfo::format.
inline constexpr int PLSampleFormat8 = 1;      // unsigned 8-bit, 128 = zero
inline constexpr int PLSampleFormat16 = 2;     // signed 16-bit little-endian
inline constexpr int PLSampleFormatFloat = 3;  // 32-bit float, full scale 1.0 (never read from files)

// Format tags of a "fmt " chunk that SoundfileFormatInfo::formatTag may hold;
// any other tag is a compressed encoding.
inline constexpr std::uint16_t PLWaveTagPCM = 1;
inline constexpr std::uint16_t PLWaveTagFloat = 3;
inline constexpr std::uint16_t PLWaveTagExtensible = 0xFFFE;

// The most channels a file may have to be read.
inline constexpr int PLMaxSoundfileChannels = 256;

// What ReadWaveFormat learns of a file; a plain record. The caller clears
// valid before asking; the other fields mean something only when it is
// true, but for the format tag and the sample size.
struct SoundfileFormatInfo {
    bool valid = false;            // the file is a WAVE this system reads
    double sampleRate = 0.0;       // frames per second, > 0, the stored 32-bit value exactly
    int format = 0;                // PLSampleFormat8 or PLSampleFormat16
    int channels = 0;              // 1 .. PLMaxSoundfileChannels
    std::uint32_t frameCount = 0;  // whole frames present in the data chunk
    std::uint32_t dataOffset = 0;  // byte offset of the first sample in the file
    // As the "fmt " chunk stores them, also when the file is refused (0 when
    // no "fmt " chunk was read): they say why an encoding is not read.
    std::uint16_t formatTag = 0;      // PLWaveTagPCM, PLWaveTagFloat, PLWaveTagExtensible or a compressed one
    std::uint16_t bitsPerSample = 0;  // of one sample of one channel
};

// Examines the WAVE file at path and fills info in place; never throws.
// Readable files are RIFF "WAVE" with a "fmt " chunk of at least 16 bytes
// holding format tag 1 (PCM), 8 or 16 bits per sample, a sample rate above 0
// and 1 to 256 channels, followed (not preceded) by a "data" chunk; other
// chunks before and between them are skipped. frameCount counts whole frames
// of the data chunk that the file really holds: a size field larger than the
// file is cut to the bytes present. Every refusal gives valid = false; with
// reason given it also says what was wrong ("no \"data\" chunk after the
// format chunk", ...). Fields before the failing check may already be set.
// Opens and closes the file itself; not for the audio thread.
void ReadWaveFormat(const char* path, SoundfileFormatInfo& info, std::string* reason = nullptr);
