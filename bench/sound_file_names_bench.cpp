// What naming sound files costs when a document is saved: the names a
// document stores for its files, worked out again for the folder it is
// saved into, on the GUI thread at every save.
//
// SaveAs: a document of 10 drum machines, each with its 20 presets stored
// (5 file names each, 1,050 names), saved as into one of two folders and
// back, one save per iteration. Half the files lie below the document's
// first folder, half in the four listed sound-file directories; every
// folder is 12 folders deep. The time is the whole save: the names, the
// text and the file written. Copy: the same drum machines written as Edit
// > Copy writes them, every name as its file's full path.
//
// Rebase/<names>: the names of as many files of the four listed
// directories, each renamed for a document moved between two folders, in
// one pass as a save makes it; RebaseEach/<names>, each name in a pass of
// its own.
#include "contraptions/catalogue.h"
#include "contraptions/generators/drums.h"
#include "engine/model/contraption.h"
#include "engine/model/document_dialogs.h"
#include "engine/model/patch_document.h"
#include "soundfile/sound_file_paths.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;

constexpr int Drums = 10;

// A scratch tree, 12 folders deep, removed at exit: the document's two
// folders ("songs" and "other") and the four listed directories.
struct Tree {
    fs::path root;
    fs::path deep;
    std::vector<std::string> listed;

    Tree()
    {
        root = fs::temp_directory_path() / ("ulmatra-names-bench-" + std::to_string(::getpid()));
        deep = root;
        for (int i = 0; i < 12; ++i)
            deep /= "level" + std::to_string(i);
        for (const char* folder : {"songs", "other"})
            fs::create_directories(deep / folder);
        for (int k = 0; k < 4; ++k) {
            listed.push_back((deep / ("lib" + std::to_string(k))).string() + "/");
            fs::create_directories(listed.back());
        }
    }
    ~Tree()
    {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    static Tree& Get()
    {
        static Tree tree;
        return tree;
    }
    std::string Songs() const { return (deep / "songs").string() + "/"; }
    std::string Other() const { return (deep / "other").string() + "/"; }
    // A file of one byte (the names are looked up, never read).
    static void Touch(const std::string& path)
    {
        fs::create_directories(fs::path(path).parent_path());
        std::ofstream(path) << "x";
    }
};

// The document of 10 drum machines: names relative to the document's
// folder and to the listed ones, the presets' first, then the drum
// machine's own. None when the document cannot be made.
std::unique_ptr<PLDocument> DrumsDocument(PLDocumentDialogs& dialogs, int& names)
{
    static const bool registered = (PLRegisterBuiltinContraptionTypes(), true);
    (void)registered;
    Tree& tree = Tree::Get();
    std::unique_ptr<PLDocument> document = PLDocument::CreateInstance(&dialogs);
    if (!document)
        return nullptr;
    names = 0;
    for (int d = 0; d < Drums; ++d) {
        PLContraption* c = document->CreateContraption("Drums", "Drums_" + std::to_string(d + 1));
        if (!c)
            return nullptr;
        auto* drums = static_cast<PLDrums*>(c->GetProcessor());
        for (int slot = 0; slot <= PLContraption::PresetCount; ++slot) {
            for (int v = 0; v < PLDrums::VoiceCount; ++v, ++names) {
                const std::string name =
                    "kit" + std::to_string(d) + "/set" + std::to_string(slot) + "/voice" + std::to_string(v) + ".wav";
                const std::string folder =
                    names % 2 ? tree.Songs() + "samples/" : tree.listed[static_cast<std::size_t>(names / 2 % 4)];
                Tree::Touch(folder + name);
                drums->File[static_cast<std::size_t>(v)].Set((names % 2 ? "samples/" + name : name).c_str());
            }
            if (slot < PLContraption::PresetCount)
                c->StorePreset(slot);
        }
    }
    // Saved where it is: the document's folder is the songs folder.
    if (!document->Write((tree.Songs() + "song.plh").c_str()))
        return nullptr;
    return document;
}

void BM_SaveAs(benchmark::State& state)
{
    Tree& tree = Tree::Get();
    SetSoundfileDirectoryList(tree.listed);
    PLHeadlessDocumentDialogs dialogs([](const std::string& line) { std::cerr << line << '\n'; });
    int names = 0;
    const std::unique_ptr<PLDocument> document = DrumsDocument(dialogs, names);
    if (!document) {
        state.SkipWithError("the document could not be made");
        return;
    }
    const std::string targets[] = {tree.Other() + "song.plh", tree.Songs() + "song.plh"};
    int n = 0;
    for (auto _ : state)
        if (!document->Write(targets[n++ % 2].c_str())) {
            state.SkipWithError("a save failed");
            return;
        }
    document->Clear();
    SetSoundfileDirectoryList({});
    state.SetItemsProcessed(state.iterations() * names);
    state.counters["names"] = names;
}
BENCHMARK(BM_SaveAs)->Unit(benchmark::kMillisecond);

// The records of the 10 drum machines as Edit > Copy writes them, each
// name the full path of its file.
void BM_Copy(benchmark::State& state)
{
    Tree& tree = Tree::Get();
    SetSoundfileDirectoryList(tree.listed);
    PLHeadlessDocumentDialogs dialogs([](const std::string& line) { std::cerr << line << '\n'; });
    int names = 0;
    const std::unique_ptr<PLDocument> document = DrumsDocument(dialogs, names);
    if (!document) {
        state.SkipWithError("the document could not be made");
        return;
    }
    for (auto _ : state) {
        std::ostringstream os;
        for (int k = 0; k < document->GetContraptionCount(); ++k)
            WriteContraptionRecord(os, *document->GetContraption(k), PLSoundfileNameForm::Portable);
        benchmark::DoNotOptimize(os.str());
    }
    document->Clear();
    SetSoundfileDirectoryList({});
    state.SetItemsProcessed(state.iterations() * names);
}
BENCHMARK(BM_Copy)->Unit(benchmark::kMillisecond);

// The names of as many files of the four listed directories, in folders
// of 100.
const std::vector<std::string>& ListedNames(std::size_t count)
{
    static std::vector<std::string> names;
    Tree& tree = Tree::Get();
    for (std::size_t i = names.size(); i < count; ++i) {
        names.push_back("set" + std::to_string(i / 100) + "/hit" + std::to_string(i) + ".wav");
        Tree::Touch(tree.listed[i % 4] + names.back());
    }
    return names;
}

// Each name renamed for a document moved from one folder to the other, in
// one pass as a save makes it.
void BM_Rebase(benchmark::State& state)
{
    Tree& tree = Tree::Get();
    SetSoundfileDirectoryList(tree.listed);
    const auto count = static_cast<std::size_t>(state.range(0));
    const std::vector<std::string>& names = ListedNames(count);
    const std::string folders[] = {tree.Songs(), tree.Other()};
    int n = 0;
    for (auto _ : state) {
        PLSoundfileNaming naming(folders[n % 2], folders[(n + 1) % 2]);
        ++n;
        for (std::size_t i = 0; i < count; ++i)
            benchmark::DoNotOptimize(naming.Rebase(names[i]));
    }
    SetSoundfileDirectoryList({});
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Rebase)->Arg(200)->Arg(2000)->Unit(benchmark::kMillisecond);

// The same, each name in a pass of its own (RebaseSoundfileName): the cost
// of one name alone, as when a file is chosen.
void BM_RebaseEach(benchmark::State& state)
{
    Tree& tree = Tree::Get();
    SetSoundfileDirectoryList(tree.listed);
    const auto count = static_cast<std::size_t>(state.range(0));
    const std::vector<std::string>& names = ListedNames(count);
    const std::string folders[] = {tree.Songs(), tree.Other()};
    int n = 0;
    for (auto _ : state) {
        const std::string& from = folders[n % 2];
        const std::string& to = folders[++n % 2];
        for (std::size_t i = 0; i < count; ++i)
            benchmark::DoNotOptimize(RebaseSoundfileName(names[i], from, to));
    }
    SetSoundfileDirectoryList({});
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_RebaseEach)->Arg(200)->Arg(2000)->Unit(benchmark::kMillisecond);

}  // namespace
