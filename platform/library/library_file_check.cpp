#include "platform/library/library_file_check.h"

#include <elf.h>
#include <link.h>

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

}  // namespace platform
