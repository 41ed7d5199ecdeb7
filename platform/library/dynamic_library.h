// A shared library loaded at run time (a plug-in), and the floating-point
// environment kept around code of such a library.
#pragma once

#include <cfenv>
#include <string>

namespace platform {

// One loaded shared library, unloaded by the destructor. GUI thread.
class DynamicLibrary {
public:
    DynamicLibrary() = default;
    ~DynamicLibrary();
    DynamicLibrary(const DynamicLibrary&) = delete;
    DynamicLibrary& operator=(const DynamicLibrary&) = delete;

    // Loads the library at path with every symbol resolved now; false, with
    // Error() set, when it cannot be loaded. A file that would crash the
    // loader (CheckSharedLibraryFile) is refused before the loader sees it.
    // A loaded library is unloaded first.
    bool Open(const char* path);
    bool IsOpen() const { return handle != nullptr; }
    // Whether the last Open refused the file before loading it; Error() then
    // says why.
    bool WasRefused() const { return refused; }
    // The address of a symbol that the library itself defines, or null: a
    // symbol of a library it depends on does not count.
    void* Symbol(const char* name) const;
    // The loader's text for the last failure to load, or the reason the
    // file was refused.
    const std::string& Error() const { return error; }
    void Close();

private:
    void* handle = nullptr;
    std::string error;
    bool refused = false;
};

// Keeps the calling thread's floating-point environment while code of a
// loaded library runs: saves it, masks every floating-point exception for
// the code in between, and restores what was saved when it goes (whatever
// the library's start-up code or entry set).
class FloatingPointEnvironmentGuard {
public:
    FloatingPointEnvironmentGuard();
    ~FloatingPointEnvironmentGuard();
    FloatingPointEnvironmentGuard(const FloatingPointEnvironmentGuard&) = delete;
    FloatingPointEnvironmentGuard& operator=(const FloatingPointEnvironmentGuard&) = delete;

private:
    std::fenv_t saved;
};

}  // namespace platform
