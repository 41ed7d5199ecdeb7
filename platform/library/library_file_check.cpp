#include "platform/library/library_file_check.h"

#include <elf.h>
#include <link.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

namespace platform {
namespace {

// The header fields this build's libraries have.
#if __ELF_NATIVE_CLASS == 64
constexpr unsigned char NativeClass = ELFCLASS64;
#else
constexpr unsigned char NativeClass = ELFCLASS32;
#endif
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
constexpr unsigned char NativeByteOrder = ELFDATA2LSB;
#else
constexpr unsigned char NativeByteOrder = ELFDATA2MSB;
#endif
#if defined(__x86_64__)
constexpr int NativeMachine = EM_X86_64;
#elif defined(__aarch64__)
constexpr int NativeMachine = EM_AARCH64;
#elif defined(__i386__)
constexpr int NativeMachine = EM_386;
#elif defined(__arm__)
constexpr int NativeMachine = EM_ARM;
#elif defined(__riscv)
constexpr int NativeMachine = EM_RISCV;
#elif defined(__powerpc64__)
constexpr int NativeMachine = EM_PPC64;
#else
constexpr int NativeMachine = -1;  // not checked
#endif

// Whether [offset, offset + length) lies inside a file of size bytes, with
// no overflow on the way.
bool Inside(std::uint64_t offset, std::uint64_t length, std::uint64_t size)
{
    return offset <= size && length <= size - offset;
}

// A dynamic symbol table or its names larger than this is not read: the
// largest libraries' tables are a few megabytes.
constexpr std::uint64_t MaxTableBytes = std::uint64_t{64} << 20;

// An open file read at offsets, with its size.
class ElfFile {
public:
    explicit ElfFile(const std::string& path)
    {
        std::error_code ec;
        if (!std::filesystem::is_regular_file(path, ec))
            return;
        in.open(path, std::ios::binary | std::ios::ate);
        const std::streamoff end = in ? std::streamoff(in.tellg()) : std::streamoff(-1);
        if (end >= 0) {
            size = static_cast<std::uint64_t>(end);
            open = true;
        }
    }
    bool IsOpen() const { return open; }
    std::uint64_t Size() const { return size; }
    // Reads length bytes at offset; false when they are not all in the file.
    bool Read(std::uint64_t offset, void* data, std::uint64_t length)
    {
        if (!Inside(offset, length, size))
            return false;
        in.clear();
        in.seekg(static_cast<std::streamoff>(offset));
        return static_cast<bool>(in.read(static_cast<char*>(data), static_cast<std::streamsize>(length)));
    }
    // Reads count entries at offset into table; false when they are not all
    // in the file or would take more than MaxTableBytes.
    template <class T>
    bool ReadTable(std::uint64_t offset, std::uint64_t count, std::vector<T>& table)
    {
        // Checked before anything is allocated for it.
        if (count > MaxTableBytes / sizeof(T) || !Inside(offset, count * sizeof(T), size))
            return false;
        table.resize(static_cast<std::size_t>(count));
        return Read(offset, table.data(), count * sizeof(T));
    }

private:
    std::ifstream in;
    std::uint64_t size = 0;
    bool open = false;
};

}  // namespace

std::string CheckSharedLibraryFile(const std::string& path)
{
    // Only a regular file: a folder is none, and a pipe would block.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec))
        return "The file cannot be read.";
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    if (!file)
        return "The file cannot be read.";
    const std::streamoff end = file.tellg();
    if (end < 0)
        return "The file cannot be read.";
    const auto size = static_cast<std::uint64_t>(end);
    file.seekg(0);

    ElfW(Ehdr) header{};
    if (size < EI_NIDENT || !file.read(reinterpret_cast<char*>(header.e_ident), EI_NIDENT) ||
        std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0)
        return "The file is not a shared library (no ELF header).";
    if (header.e_ident[EI_CLASS] != NativeClass)
        return NativeClass == ELFCLASS64 ? "The library is not a 64-bit library."
                                         : "The library is not a 32-bit library.";
    if (header.e_ident[EI_DATA] != NativeByteOrder)
        return "The library has the other byte order.";
    file.seekg(0);
    if (size < sizeof header || !file.read(reinterpret_cast<char*>(&header), sizeof header))
        return "The library is damaged: its header ends early.";
    if (NativeMachine >= 0 && header.e_machine != NativeMachine)
        return "The library is built for another processor.";
    if (header.e_type != ET_DYN)
        return "The file is not a shared library.";
    if (header.e_phnum == 0 || header.e_phentsize != sizeof(ElfW(Phdr)))
        return "The library is damaged: it has no program header table.";
    const std::uint64_t tableSize = std::uint64_t{header.e_phnum} * sizeof(ElfW(Phdr));
    if (!Inside(header.e_phoff, tableSize, size))
        return "The library is damaged: its program header table lies beyond the end of the file.";
    std::vector<ElfW(Phdr)> segments(header.e_phnum);
    file.seekg(static_cast<std::streamoff>(header.e_phoff));
    if (!file.read(reinterpret_cast<char*>(segments.data()), static_cast<std::streamsize>(tableSize)))
        return "The file cannot be read.";
    for (const ElfW(Phdr) & segment : segments)
        if (segment.p_type == PT_LOAD && !Inside(segment.p_offset, segment.p_filesz, size))
            return "The library is damaged: a loadable segment lies beyond the end of the file (a truncated "
                   "copy?).";
    return {};
}

SymbolSearch FindDefinedSymbol(const std::string& path, const std::vector<std::string>& names)
{
    ElfFile file(path);
    ElfW(Ehdr) header{};
    if (!file.IsOpen() || !file.Read(0, &header, sizeof header) || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 ||
        header.e_ident[EI_CLASS] != NativeClass || header.e_ident[EI_DATA] != NativeByteOrder || header.e_shoff == 0 ||
        header.e_shentsize != sizeof(ElfW(Shdr)))
        return SymbolSearch::Unknown;

    // The section header table; a count too large for the header field is
    // kept in the size of section 0.
    std::uint64_t count = header.e_shnum;
    if (count == 0) {
        ElfW(Shdr) first{};
        if (!file.Read(header.e_shoff, &first, sizeof first))
            return SymbolSearch::Unknown;
        count = first.sh_size;
    }
    std::vector<ElfW(Shdr)> sections;
    if (count == 0 || count > file.Size() / sizeof(ElfW(Shdr)) || !file.ReadTable(header.e_shoff, count, sections))
        return SymbolSearch::Unknown;

    // The dynamic symbol table and the names it points into.
    const auto symbols =
        std::find_if(sections.begin(), sections.end(), [](const ElfW(Shdr) & s) { return s.sh_type == SHT_DYNSYM; });
    if (symbols == sections.end() || symbols->sh_entsize != sizeof(ElfW(Sym)) || symbols->sh_link >= sections.size())
        return SymbolSearch::Unknown;
    const ElfW(Shdr)& strings = sections[symbols->sh_link];
    std::vector<ElfW(Sym)> table;
    std::vector<char> text;
    if (strings.sh_type != SHT_STRTAB ||
        !file.ReadTable(symbols->sh_offset, symbols->sh_size / sizeof(ElfW(Sym)), table) ||
        !file.ReadTable(strings.sh_offset, strings.sh_size, text))
        return SymbolSearch::Unknown;

    for (const ElfW(Sym) & symbol : table) {
        const unsigned binding = symbol.st_info >> 4;
        if (symbol.st_shndx == SHN_UNDEF ||
            (binding != STB_GLOBAL && binding != STB_WEAK && binding != STB_GNU_UNIQUE) ||
            symbol.st_name >= text.size())
            continue;
        // The name ends inside the table, or it is none.
        const char* name = text.data() + symbol.st_name;
        const std::size_t room = text.size() - symbol.st_name;
        const std::size_t length = strnlen(name, room);
        if (length == room)
            continue;
        for (const std::string& wanted : names)
            if (wanted.size() == length && std::memcmp(wanted.data(), name, length) == 0)
                return SymbolSearch::Found;
    }
    return SymbolSearch::NotFound;
}

}  // namespace platform
