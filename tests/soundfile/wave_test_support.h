// Helpers of the sound-file tests: a scratch folder, WAVE bytes built field
// by field, and the sample patterns of the fixtures (fixtures/make_fixtures.py).
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace wavetest {

inline std::string Fixture(const std::string& name) { return std::string(ULMATRA_TEST_DATA) + "/fixtures/" + name; }

// A fresh folder, removed with everything in it at the end of the test.
class ScratchDir {
public:
    ScratchDir()
    {
        std::string tmpl = (std::filesystem::temp_directory_path() / "ulmatra-sound-XXXXXX").string();
        if (::mkdtemp(tmpl.data()))
            path = tmpl;
    }
    ~ScratchDir()
    {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    std::string File(const std::string& name) const { return (path / name).string(); }
    std::filesystem::path path;
};

inline void Put16(std::vector<std::uint8_t>& b, std::uint32_t v)
{
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
}
inline void Put32(std::vector<std::uint8_t>& b, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
inline void PutId(std::vector<std::uint8_t>& b, const char* id)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<std::uint8_t>(id[i]));
}

// Appends with push_back: g++ 12 warns falsely about vector::insert of
// short ranges at -O2.
inline void Append(std::vector<std::uint8_t>& to, const std::vector<std::uint8_t>& from)
{
    to.reserve(to.size() + from.size());
    for (std::uint8_t v : from)
        to.push_back(v);
}

// A chunk with its declared size (size, or the body's when size < 0) and
// the pad byte after an odd body.
inline std::vector<std::uint8_t> Chunk(const char* id, const std::vector<std::uint8_t>& body, std::int64_t size = -1)
{
    std::vector<std::uint8_t> c;
    PutId(c, id);
    Put32(c, static_cast<std::uint32_t>(size < 0 ? static_cast<std::int64_t>(body.size()) : size));
    Append(c, body);
    if (body.size() & 1)
        c.push_back(0);
    return c;
}

inline std::vector<std::uint8_t> FmtBody(std::uint16_t tag, std::uint16_t channels, std::uint32_t rate,
                                         std::uint16_t bits, std::size_t length = 16)
{
    std::vector<std::uint8_t> f;
    Put16(f, tag);
    Put16(f, channels);
    Put32(f, rate);
    const std::uint32_t align = channels * ((bits + 7) / 8);
    Put32(f, rate * align);
    Put16(f, align);
    Put16(f, bits);
    f.resize(length, 0);
    return f;
}

// "RIFF", size (the body's unless given), "WAVE", then the chunks.
inline std::vector<std::uint8_t> Riff(const std::vector<std::vector<std::uint8_t>>& chunks, std::int64_t size = -1)
{
    std::vector<std::uint8_t> body;
    PutId(body, "WAVE");
    for (const auto& c : chunks)
        Append(body, c);
    std::vector<std::uint8_t> r;
    PutId(r, "RIFF");
    Put32(r, static_cast<std::uint32_t>(size < 0 ? static_cast<std::int64_t>(body.size()) : size));
    Append(r, body);
    return r;
}

inline void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline std::vector<std::uint8_t> ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline std::uint32_t Get32(const std::vector<std::uint8_t>& b, std::size_t at)
{
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

// 16-bit PCM samples as little-endian bytes.
inline std::vector<std::uint8_t> Samples16(const std::vector<short>& s)
{
    std::vector<std::uint8_t> b;
    for (short v : s)
        Put16(b, static_cast<std::uint16_t>(v));
    return b;
}

// A 16-bit PCM WAVE file of the given interleaved samples.
inline void WriteWave16(const std::string& path, std::uint16_t channels, std::uint32_t rate,
                        const std::vector<short>& samples)
{
    WriteBytes(path, Riff({Chunk("fmt ", FmtBody(1, channels, rate, 16)), Chunk("data", Samples16(samples))}));
}

// The fixture patterns, frame i.
inline short Stereo16Left(int i) { return static_cast<short>((i * 37 + 100) % 2000 - 1000); }
inline short Stereo16Right(int i) { return static_cast<short>(-((i * 13) % 3000)); }
inline short Mono16(int i) { return static_cast<short>((i * 101) % 4001 - 2000); }
inline int U8First(int i) { return (i * 7) % 256; }
inline int U8Second(int i) { return 255 - (i * 3) % 256; }

}  // namespace wavetest
