// The look at a library file before the loader maps it: damaged, foreign and
// non-library files are refused with a reason, sound libraries pass, and a
// refused file never reaches the loader.
#include "platform/library/dynamic_library.h"
#include "platform/library/library_file_check.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <elf.h>
#include <link.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using platform::CheckSharedLibraryFile;

namespace {

// A plug-in of the system's plug-in folder (zam-plugins).
const char* const SystemPlugin = "/usr/lib/vst/ZamComp-vst.so";

class LibraryFileCheckTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string tmpl = (fs::temp_directory_path() / "ulmatra-elf-XXXXXX").string();
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        folder = tmpl;
    }
    void TearDown() override
    {
        std::error_code ec;
        fs::remove_all(folder, ec);
    }
    std::string Write(const std::string& name, const std::string& bytes) const
    {
        const std::string path = (folder / name).string();
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    static std::string Read(const std::string& path)
    {
        std::ifstream f(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
    }
    // The file of the C library this program runs with: a sound library of
    // this build's kind on every machine.
    static std::string CLibraryPath()
    {
        Dl_info info{};
        if (!dladdr(reinterpret_cast<void*>(&::strlen), &info) || !info.dli_fname)
            return {};
        return info.dli_fname;
    }

    fs::path folder;
};

// A header of this build's kind with one program header, a loadable
// segment of the given extent; the caller spoils one field.
std::string HandMadeLibrary(void (*spoil)(Elf64_Ehdr&, Elf64_Phdr&), std::size_t fileSize = 4096)
{
    Elf64_Ehdr header{};
    std::memcpy(header.e_ident, ELFMAG, SELFMAG);
    header.e_ident[EI_CLASS] = ELFCLASS64;
    header.e_ident[EI_DATA] = ELFDATA2LSB;
    header.e_ident[EI_VERSION] = EV_CURRENT;
    header.e_type = ET_DYN;
    header.e_machine = EM_X86_64;
    header.e_version = EV_CURRENT;
    header.e_phoff = sizeof header;
    header.e_ehsize = sizeof header;
    header.e_phentsize = sizeof(Elf64_Phdr);
    header.e_phnum = 1;
    Elf64_Phdr load{};
    load.p_type = PT_LOAD;
    load.p_offset = 0;
    load.p_filesz = 1024;
    load.p_memsz = 1024;
    spoil(header, load);
    std::string bytes(fileSize, '\0');
    std::memcpy(bytes.data(), &header, std::min(sizeof header, bytes.size()));
    if (header.e_phoff <= bytes.size() && sizeof load <= bytes.size() - header.e_phoff)
        std::memcpy(bytes.data() + header.e_phoff, &load, sizeof load);
    return bytes;
}

}  // namespace

#if defined(__x86_64__)
TEST_F(LibraryFileCheckTest, DamagedAndForeignFilesAreRefusedWithTheirReason)
{
    const struct {
        const char* name;
        std::string bytes;
        const char* reason;
    } cases[] = {
        {"text", "This is text, not a library.\n", "The file is not a shared library (no ELF header)."},
        {"empty", "", "The file is not a shared library (no ELF header)."},
        {"32-bit", HandMadeLibrary([](Elf64_Ehdr& h, Elf64_Phdr&) { h.e_ident[EI_CLASS] = ELFCLASS32; }),
         "The library is not a 64-bit library."},
        {"big-endian", HandMadeLibrary([](Elf64_Ehdr& h, Elf64_Phdr&) { h.e_ident[EI_DATA] = ELFDATA2MSB; }),
         "The library has the other byte order."},
        {"arm", HandMadeLibrary([](Elf64_Ehdr& h, Elf64_Phdr&) { h.e_machine = EM_AARCH64; }),
         "The library is built for another processor."},
        {"program", HandMadeLibrary([](Elf64_Ehdr& h, Elf64_Phdr&) { h.e_type = ET_EXEC; }),
         "The file is not a shared library."},
        {"header only", HandMadeLibrary([](Elf64_Ehdr&, Elf64_Phdr&) {}, 40),
         "The library is damaged: its header ends early."},
        {"no table", HandMadeLibrary([](Elf64_Ehdr& h, Elf64_Phdr&) { h.e_phnum = 0; }),
         "The library is damaged: it has no program header table."},
        {"table outside", HandMadeLibrary([](Elf64_Ehdr& h, Elf64_Phdr&) { h.e_phoff = 4090; }),
         "The library is damaged: its program header table lies beyond the end of the file."},
        {"table offset overflows", HandMadeLibrary([](Elf64_Ehdr& h, Elf64_Phdr&) { h.e_phoff = ~0ull - 8; }),
         "The library is damaged: its program header table lies beyond the end of the file."},
        {"segment past the end", HandMadeLibrary([](Elf64_Ehdr&, Elf64_Phdr& p) { p.p_filesz = 4097; }),
         "The library is damaged: a loadable segment lies beyond the end of the file (a truncated copy?)."},
        {"segment offset overflows", HandMadeLibrary([](Elf64_Ehdr&, Elf64_Phdr& p) { p.p_offset = ~0ull - 100; }),
         "The library is damaged: a loadable segment lies beyond the end of the file (a truncated copy?)."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Write(std::string(c.name) + ".so", c.bytes);
        EXPECT_EQ(CheckSharedLibraryFile(path), c.reason);
        // The library object refuses it the same way, before loading.
        platform::DynamicLibrary library;
        EXPECT_FALSE(library.Open(path.c_str()));
        EXPECT_TRUE(library.WasRefused());
        EXPECT_EQ(library.Error(), c.reason);
    }
    // A sound hand-made header with its segment inside the file passes the
    // look (the loader itself then refuses it, as it has no dynamic section).
    const std::string sound = Write("sound.so", HandMadeLibrary([](Elf64_Ehdr&, Elf64_Phdr&) {}));
    EXPECT_EQ(CheckSharedLibraryFile(sound), "");
    platform::DynamicLibrary library;
    EXPECT_FALSE(library.Open(sound.c_str()));
    EXPECT_FALSE(library.WasRefused());
    EXPECT_FALSE(library.Error().empty());
}
#endif

TEST_F(LibraryFileCheckTest, OnlyRegularFilesAreRead)
{
    EXPECT_EQ(CheckSharedLibraryFile((folder / "absent.so").string()), "The file cannot be read.");
    fs::create_directory(folder / "folder.so");
    EXPECT_EQ(CheckSharedLibraryFile((folder / "folder.so").string()), "The file cannot be read.");
    // A pipe named like a library: refused at once, never opened (opening it
    // would wait for a writer).
    ASSERT_EQ(::mkfifo((folder / "pipe.so").c_str(), 0600), 0);
    EXPECT_EQ(CheckSharedLibraryFile((folder / "pipe.so").string()), "The file cannot be read.");
}

TEST_F(LibraryFileCheckTest, RealLibrariesPassAndTheirTruncatedCopiesAreRefused)
{
    const std::string libc = CLibraryPath();
    ASSERT_FALSE(libc.empty());
    EXPECT_EQ(CheckSharedLibraryFile(libc), "");
    ASSERT_TRUE(fs::exists(SystemPlugin)) << "zam-plugins is not installed (scripts/deps.sh)";
    EXPECT_EQ(CheckSharedLibraryFile(SystemPlugin), "");

    // The first 100,000 bytes of the plug-in: header and table intact, the
    // loadable segments cut. The loader would die of it; it never sees it.
    const std::string truncated = Write("Truncated.so", Read(SystemPlugin).substr(0, 100000));
    EXPECT_EQ(CheckSharedLibraryFile(truncated),
              "The library is damaged: a loadable segment lies beyond the end of the file (a truncated copy?).");
    platform::DynamicLibrary library;
    EXPECT_FALSE(library.Open(truncated.c_str()));
    EXPECT_TRUE(library.WasRefused());
    // The whole plug-in loads.
    EXPECT_TRUE(library.Open(SystemPlugin));
    EXPECT_FALSE(library.WasRefused());
}

namespace {

// A copy of a library's bytes with its ELF tables at hand for spoiling.
struct ElfBytes {
    std::string bytes;
    ElfW(Ehdr) & Header() { return *reinterpret_cast<ElfW(Ehdr)*>(bytes.data()); }
    ElfW(Shdr) & Section(std::size_t i) { return reinterpret_cast<ElfW(Shdr)*>(bytes.data() + Header().e_shoff)[i]; }
    ElfW(Shdr) & OfType(std::uint32_t type)
    {
        for (std::size_t i = 0;; ++i)
            if (Section(i).sh_type == type)
                return Section(i);
    }
    ElfW(Shdr) & Symbols() { return OfType(SHT_DYNSYM); }
    ElfW(Shdr) & Names() { return Section(Symbols().sh_link); }
    // The dynamic symbol of that name.
    ElfW(Sym) & Symbol(const char* name)
    {
        auto* table = reinterpret_cast<ElfW(Sym)*>(bytes.data() + Symbols().sh_offset);
        for (std::size_t i = 0;; ++i)
            if (std::strcmp(bytes.data() + Names().sh_offset + table[i].st_name, name) == 0)
                return table[i];
    }
};

}  // namespace

TEST_F(LibraryFileCheckTest, TheExportedSymbolsAreReadFromTheFileAndADamagedOneSaysNothing)
{
    using platform::FindDefinedSymbol;
    using platform::SymbolSearch;
    ASSERT_TRUE(fs::exists(SystemPlugin)) << "zam-plugins is not installed (scripts/deps.sh)";
    const std::vector<std::string> entries{"VSTPluginMain", "main", "Main"};

    // Libraries as they are: the plug-in exports "main" and uses "malloc"
    // of the C library, which exports it; the shared code of LSP's plug-ins
    // exports no entry point.
    const std::string lsp = "/usr/lib/vst/lsp-plugins/lsp-plugins-vst2-1.2.5.so";
    ASSERT_TRUE(fs::exists(lsp)) << "lsp-plugins-vst is not installed (scripts/deps.sh)";
    const struct {
        std::string path;
        std::vector<std::string> names;
        SymbolSearch found;
    } real[] = {
        {SystemPlugin, entries, SymbolSearch::Found},
        {SystemPlugin, {"VSTPluginMain", "Main", "mai", "main2"}, SymbolSearch::NotFound},
        {SystemPlugin, {"malloc"}, SymbolSearch::NotFound},
        {CLibraryPath(), {"malloc"}, SymbolSearch::Found},
        {lsp, entries, SymbolSearch::NotFound},
        {"/usr/lib/vst/lsp-plugins/compressor-stereo.so", entries, SymbolSearch::Found},
    };
    for (const auto& c : real)
        EXPECT_EQ(FindDefinedSymbol(c.path, c.names), c.found) << c.path << " " << c.names.front();

    // Damaged copies: a table or a name out of the file is never read.
    const std::string plugin = Read(SystemPlugin);
    const struct {
        const char* name;
        void (*spoil)(ElfBytes&);
        SymbolSearch found;
    } damaged[] = {
        {"intact", [](ElfBytes&) {}, SymbolSearch::Found},
        {"no section table", [](ElfBytes& e) { e.Header().e_shoff = 0; }, SymbolSearch::Unknown},
        {"section table past the end", [](ElfBytes& e) { e.Header().e_shoff = e.bytes.size() - 10; },
         SymbolSearch::Unknown},
        {"section table offset overflows", [](ElfBytes& e) { e.Header().e_shoff = ~std::uint64_t{0} - 16; },
         SymbolSearch::Unknown},
        {"sections of another size", [](ElfBytes& e) { e.Header().e_shentsize = 40; }, SymbolSearch::Unknown},
        {"more sections than the file holds", [](ElfBytes& e) { e.Header().e_shnum = 60000; }, SymbolSearch::Unknown},
        {"a huge count kept in section 0",
         [](ElfBytes& e) {
             e.Section(0).sh_size = ~std::uint64_t{0} / 2;
             e.Header().e_shnum = 0;
         },
         SymbolSearch::Unknown},
        {"no dynamic symbol table", [](ElfBytes& e) { e.Symbols().sh_type = SHT_PROGBITS; }, SymbolSearch::Unknown},
        {"symbols of another size", [](ElfBytes& e) { e.Symbols().sh_entsize = 16; }, SymbolSearch::Unknown},
        {"symbol table past the end", [](ElfBytes& e) { e.Symbols().sh_offset = e.bytes.size() - 8; },
         SymbolSearch::Unknown},
        {"symbol table size overflows", [](ElfBytes& e) { e.Symbols().sh_size = ~std::uint64_t{0} - 16; },
         SymbolSearch::Unknown},
        {"names in no section", [](ElfBytes& e) { e.Symbols().sh_link = 60000; }, SymbolSearch::Unknown},
        {"names in a section that holds none", [](ElfBytes& e) { e.Symbols().sh_link = 0; }, SymbolSearch::Unknown},
        {"names past the end", [](ElfBytes& e) { e.Names().sh_size = e.bytes.size(); }, SymbolSearch::Unknown},
        // Names that point out of their table, or run to its end without
        // ending, are no names.
        {"names cut short", [](ElfBytes& e) { e.Names().sh_size = 1; }, SymbolSearch::NotFound},
        {"the entry's name out of the table", [](ElfBytes& e) { e.Symbol("main").st_name = 0x7FFFFFFF; },
         SymbolSearch::NotFound},
        {"the entry's name without its end",
         [](ElfBytes& e) {
             ElfW(Sym)& main = e.Symbol("main");
             e.Names().sh_size = main.st_name + 4;
         },
         SymbolSearch::NotFound},
        {"the entry only used, not defined", [](ElfBytes& e) { e.Symbol("main").st_shndx = SHN_UNDEF; },
         SymbolSearch::NotFound},
        {"the entry local", [](ElfBytes& e) { e.Symbol("main").st_info = ELF64_ST_INFO(STB_LOCAL, STT_FUNC); },
         SymbolSearch::NotFound},
        {"the entry weak", [](ElfBytes& e) { e.Symbol("main").st_info = ELF64_ST_INFO(STB_WEAK, STT_FUNC); },
         SymbolSearch::Found},
    };
    for (const auto& c : damaged) {
        SCOPED_TRACE(c.name);
        ElfBytes e{plugin};
        c.spoil(e);
        EXPECT_EQ(FindDefinedSymbol(Write("spoilt.so", e.bytes), entries), c.found);
    }
    // Whatever is not a whole library of this build's kind says nothing.
    ElfBytes other{plugin};
    other.Header().e_ident[EI_CLASS] = ELFCLASS32;
    ElfBytes swapped{plugin};
    swapped.Header().e_ident[EI_DATA] = ELFDATA2MSB;
    for (const std::string& path :
         {Write("text.so", "This is text, not a library.\n"), Write("empty.so", ""),
          Write("truncated.so", plugin.substr(0, 100000)), Write("header.so", plugin.substr(0, 40)),
          Write("32-bit.so", other.bytes), Write("big-endian.so", swapped.bytes), (folder / "absent.so").string(),
          folder.string()})
        EXPECT_EQ(FindDefinedSymbol(path, entries), SymbolSearch::Unknown) << path;
}
