// Feeds arbitrary bytes as a plug-in library file to the looks the program
// takes at one before, and instead of, loading it: the check of its header
// and segments, and the search of its exported symbols for the plug-in entry
// points. Neither may read outside the file. Nothing is ever loaded.
#include <cstdint>
#include <string>
#include <vector>

#include <unistd.h>

#include "platform/library/library_file_check.h"
#include "tests/fuzz/scratch_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string path = WriteScratchFile("library", ".so", data, size);
    if (path.empty())
        return 0;
    (void)platform::CheckSharedLibraryFile(path);
    static const std::vector<std::string> entries{"VSTPluginMain", "main", "Main"};
    (void)platform::FindDefinedSymbol(path, entries);
    ::unlink(path.c_str());
    return 0;
}
