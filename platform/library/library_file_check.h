// A look at a shared library file before the system's loader maps it: the
// loader trusts the file's header and segment table, and a damaged file (a
// truncated copy) makes it touch memory past the file's end, which ends the
// program with a bus error.
#pragma once

#include <string>
#include <vector>

namespace platform {

// Why the file at path cannot be loaded safely as a shared library of this
// build, or empty when it can be handed to the loader: an ELF file of this
// build's class, byte order and machine, of the shared-object type, whose
// program header table and every loadable segment lie inside the file.
// Reads the file's header and program header table only; anything but a
// regular file is refused.
std::string CheckSharedLibraryFile(const std::string& path);

// What the dynamic symbol table of a library file says of a list of names.
enum class SymbolSearch {
    Found,     // the library defines (exports) one of the names
    NotFound,  // its dynamic symbol table was read and defines none of them
    Unknown,   // no dynamic symbol table could be read: not an ELF file of
               // this build's class and byte order, a damaged one, or one
               // without section headers
};

// Whether the shared library file at path defines one of names among the
// symbols it exports (a defined global, weak or unique symbol of its
// dynamic symbol table), read from the file through its section headers
// without loading it. The file is not trusted: every table and name is
// checked to lie inside it, and a table larger than any library's is not
// read (Unknown).
SymbolSearch FindDefinedSymbol(const std::string& path, const std::vector<std::string>& names);

}  // namespace platform
