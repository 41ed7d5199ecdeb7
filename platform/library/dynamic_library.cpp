#include "platform/library/dynamic_library.h"

#include "platform/library/library_file_check.h"

#include <dlfcn.h>
#include <link.h>

#include <cstring>

namespace platform {

DynamicLibrary::~DynamicLibrary() { Close(); }

bool DynamicLibrary::Open(const char* path)
{
    Close();
    error = CheckSharedLibraryFile(path);
    refused = !error.empty();
    if (refused)
        return false;
    handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* text = dlerror();
        error = text ? text : "the library could not be loaded";
        return false;
    }
    return true;
}

void* DynamicLibrary::Symbol(const char* name) const
{
    if (!handle)
        return nullptr;
    dlerror();
    void* symbol = dlsym(handle, name);
    if (!symbol)
        return nullptr;
    // dlsym also searches the libraries this one depends on: keep only a
    // symbol of the library itself.
    link_map* map = nullptr;
    Dl_info info{};
    if (dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0 || !map || !dladdr(symbol, &info) || !info.dli_fname ||
        !map->l_name || std::strcmp(info.dli_fname, map->l_name) != 0)
        return nullptr;
    return symbol;
}

void DynamicLibrary::Close()
{
    if (handle)
        dlclose(handle);
    handle = nullptr;
}

FloatingPointEnvironmentGuard::FloatingPointEnvironmentGuard()
{
    // Saves the environment and continues without traps: every exception
    // masked.
    std::feholdexcept(&saved);
}

FloatingPointEnvironmentGuard::~FloatingPointEnvironmentGuard() { std::fesetenv(&saved); }

}  // namespace platform
