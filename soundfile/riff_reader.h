// A reader of RIFF chunk structure over an open file: the form header and
// the search for a sub-chunk by its four-character id.
#pragma once

#include "platform/files/file.h"

#include <cstdint>
#include <memory>
#include <string>

// One sub-chunk found by PLRiffReader::FindChunk.
struct PLRiffChunk {
    char id[4];                // four-character code, as stored
    std::uint32_t size;        // bytes of contents as declared (pad byte not counted)
    std::uint64_t dataOffset;  // byte offset of the contents in the file
};

// Reads the chunks of a RIFF file in file order. Sizes are taken from the file
// and never trusted: every offset is computed in 64 bits and checked against
// the end of the file, so a lying size ends a search instead of reading past
// the file. The RIFF chunk's own size is not used to bound the search (many
// writers leave it wrong); the end of the file is.
class PLRiffReader {
public:
    // file: open for reading, positioned anywhere; not owned (it must
    // outlive the reader).
    explicit PLRiffReader(platform::File& file);

    // Reads the 12-byte header: "RIFF", size, form type. False (with reason
    // set) when the file is shorter or does not start with "RIFF". Afterwards
    // the search starts at the first sub-chunk.
    bool ReadHeader(std::string* reason);
    // The form type read by ReadHeader ("WAVE" for wave files), 4 characters.
    const char* FormType() const { return formType; }
    // The RIFF chunk's size field as stored.
    std::uint32_t RiffSize() const { return riffSize; }
    std::uint64_t FileSize() const { return fileSize; }

    // Searches the sub-chunks from the current one onward for id (4
    // characters); the chunks passed over are skipped with their pad byte.
    // On success the next search starts after the found chunk (its declared
    // size plus the pad byte). False when the file ends first.
    bool FindChunk(const char* id, PLRiffChunk& chunk);

    // Reads n bytes at offset; false when the file does not hold them all.
    bool ReadAt(std::uint64_t offset, void* data, std::size_t n);

    static constexpr std::size_t kBufferBytes = 64 * 1024;

private:
    // Copies n bytes at offset from the buffer, first filling it from offset
    // when it does not hold them; false when the file does not hold them.
    bool Fetch(std::uint64_t offset, void* data, std::size_t n);

    platform::File* file;
    std::unique_ptr<unsigned char[]> buffer;  // kBufferBytes, made on first use
    std::uint64_t bufferStart = 0;            // file offset of buffer[0]
    std::size_t bufferBytes = 0;              // bytes of the file it holds
    std::uint64_t fileSize = 0;
    std::uint64_t next = 0;  // offset of the next sub-chunk header
    std::uint32_t riffSize = 0;
    char formType[5] = {};
};

// Little-endian fields from bytes.
inline std::uint16_t PLGetLE16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
inline std::uint32_t PLGetLE32(const unsigned char* p)
{
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
        (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
inline void PLPutLE16(unsigned char* p, std::uint16_t v)
{
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
}
inline void PLPutLE32(unsigned char* p, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<unsigned char>(v >> (8 * i));
}
