// A fuzz target's input written to a file of its own, for the readers that
// take a path.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include <unistd.h>

// Writes data to /tmp/ulmatra-fuzz-<stem>-<process id><extension> and gives
// its path, or an empty string when the file cannot be written.
inline std::string WriteScratchFile(const char* stem, const char* extension, const std::uint8_t* data, std::size_t size)
{
    const std::string path = std::string("/tmp/ulmatra-fuzz-") + stem + "-" + std::to_string(::getpid()) + extension;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return {};
    const bool ok = std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && ok ? path : std::string();
}
