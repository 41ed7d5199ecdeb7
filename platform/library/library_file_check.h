// A look at a shared library file before the system's loader maps it: the
// loader trusts the file's header and segment table, and a damaged file (a
// truncated copy) makes it touch memory past the file's end, which ends the
// program with a bus error.
#pragma once

#include <string>

namespace platform {

// Why the file at path cannot be loaded safely as a shared library of this
// build, or empty when it can be handed to the loader: an ELF file of this
// build's class, byte order and machine, of the shared-object type, whose
// program header table and every loadable segment lie inside the file.
// Reads the file's header and program header table only; anything but a
// regular file is refused.
std::string CheckSharedLibraryFile(const std::string& path);

}  // namespace platform
