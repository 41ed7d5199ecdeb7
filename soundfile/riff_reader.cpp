/*
 * Reads RIFF chunks through a 64 KiB buffer. Fetch serves small reads from the buffer, refilling
 * it from the requested offset when the bytes are not all held, and passes larger reads straight
 * to the file. ReadHeader runs first and sets where FindChunk starts its search.
 */
#include "soundfile/riff_reader.h"

#include <cstring>

PLRiffReader::PLRiffReader(platform::File& file_) : file(&file_)
{
    std::uint64_t size = 0;
    // On failure fileSize stays 0, so every later read of one or more bytes fails.
    if (file->Size(size))
        fileSize = size;
}

bool PLRiffReader::ReadAt(std::uint64_t offset, void* data, std::size_t n) { return Fetch(offset, data, n); }

bool PLRiffReader::Fetch(std::uint64_t offset, void* data, std::size_t n)
{
    // Compares n with the bytes left, so offset + n is never formed and cannot overflow.
    if (offset > fileSize || n > fileSize - offset)
        return false;
    if (n > kBufferBytes)
        return file->ReadAt(offset, data, n);
    if (offset < bufferStart || offset - bufferStart > bufferBytes || n > bufferBytes - (offset - bufferStart)) {
        if (!buffer)
            buffer = std::make_unique_for_overwrite<unsigned char[]>(kBufferBytes);
        const std::uint64_t rest = fileSize - offset;
        const std::size_t want = rest < kBufferBytes ? static_cast<std::size_t>(rest) : kBufferBytes;
        // Cleared first, so a failed fill leaves no bytes counted as held.
        bufferBytes = 0;
        if (!file->ReadAt(offset, buffer.get(), want))
            return false;
        bufferStart = offset;
        bufferBytes = want;
    }
    std::memcpy(data, buffer.get() + (offset - bufferStart), n);
    return true;
}

bool PLRiffReader::ReadHeader(std::string* reason)
{
    unsigned char h[12];
    if (!Fetch(0, h, sizeof h)) {
        if (reason)
            *reason = "the file is shorter than a RIFF header (12 bytes)";
        return false;
    }
    if (std::memcmp(h, "RIFF", 4) != 0) {
        if (reason)
            *reason = "not a RIFF file";
        return false;
    }
    riffSize = PLGetLE32(h + 4);
    std::memcpy(formType, h + 8, 4);
    formType[4] = '\0';
    next = 12;
    return true;
}

bool PLRiffReader::FindChunk(const char* id, PLRiffChunk& chunk)
{
    while (next < fileSize && fileSize - next >= 8) {
        unsigned char h[8];
        if (!Fetch(next, h, sizeof h))
            return false;
        const std::uint32_t size = PLGetLE32(h + 4);
        const std::uint64_t contents = next + 8;
        // Adds a pad byte after an odd size: size 5 at next 12 gives 26. A huge size pushes next
        // past the end of the file, which ends the loop.
        next = contents + size + (size & 1u);
        if (std::memcmp(h, id, 4) == 0) {
            std::memcpy(chunk.id, h, 4);
            chunk.size = size;
            chunk.dataOffset = contents;
            return true;
        }
    }
    return false;
}
