// Feeds arbitrary bytes as a plug-in library file to the looks the program
// takes at one before, and instead of, loading it: the check of its header
// and segments, and the search of its exported symbols for the plug-in entry
// points. Neither may read outside the file. Nothing is ever loaded.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <unistd.h>

#include "platform/library/library_file_check.h"

namespace {

const std::string& ScratchPath()
{
    static const std::string path = "/tmp/ulmatra-fuzz-library-" + std::to_string(::getpid()) + ".so";
    return path;
}

bool WriteFile(const std::string& path, const std::uint8_t* data, std::size_t size)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const bool ok = std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && ok;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string& path = ScratchPath();
    if (!WriteFile(path, data, size))
        return 0;
    (void)platform::CheckSharedLibraryFile(path);
    static const std::vector<std::string> entries{"VSTPluginMain", "main", "Main"};
    (void)platform::FindDefinedSymbol(path, entries);
    ::unlink(path.c_str());
    return 0;
}
