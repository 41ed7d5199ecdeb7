#include "engine/model/vst_plugin.h"

#include "engine/model/contraption.h"
#include "platform/library/library_file_check.h"
#include "signal/sample_block.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <set>
#include <system_error>
#include <utility>

namespace fs = std::filesystem;

namespace {

// The identifier of the plug-in being opened, which plug-ins may ask for
// while they start.
std::atomic<std::int32_t> currentPluginId{0};

std::vector<std::unique_ptr<VSTContraptionMaker>>& Makers()
{
    static std::vector<std::unique_ptr<VSTContraptionMaker>> makers;
    return makers;
}

// The type name of a library file: its name without the extension, with
// every character the document reader would not read back as part of one
// word replaced by '_': white space (which ends a word), a double quote
// (which opens a quoted word), braces (which open and close value lists)
// and the other control characters.
std::string TypeNameOf(const std::string& fileName)
{
    std::string name = fileName.substr(0, fileName.size() - std::char_traits<char>::length(VstPluginExtension));
    for (char& c : name) {
        const auto u = static_cast<unsigned char>(c);
        if (u <= ' ' || u == 0x7F || c == '"' || c == '{' || c == '}')
            c = '_';
    }
    return name;
}

bool IsPluginFileName(const std::string& name)
{
    const std::size_t n = std::char_traits<char>::length(VstPluginExtension);
    if (name.size() <= n)
        return false;
    for (std::size_t i = 0; i < n; ++i) {
        const char c = name[name.size() - n + i];
        const char e = VstPluginExtension[i];
        if (c != e && !(c >= 'A' && c <= 'Z' && c - 'A' + 'a' == e))
            return false;
    }
    return true;
}

// What the scans of one run of ScanVstPluginFolders share.
struct ScanState {
    std::set<fs::path> visited;  // canonical paths of the folders scanned
};

// Whether the type name of the library at path is free: not that of a
// built-in type nor of a library found before it. A library whose name is
// taken is left out, which the program says once on standard error, with
// both paths.
bool TypeNameIsFree(const std::string& typeName, const std::string& path)
{
    const PLContraptionMaker* taken = PLContraptionFactory::Instance().FindMaker(typeName);
    if (!taken)
        return true;
    const auto* plugin = dynamic_cast<const VSTContraptionMaker*>(taken);
    std::cerr << "Ulmatra: the plug-in library \"" << path << "\" is left out: its type name " << typeName
              << (plugin ? " is taken by the library \"" + plugin->GetLibraryPath() + "\""
                         : std::string(" is that of a built-in contraption type"))
              << ".\n";
    return false;
}

bool Scan(const fs::path& folder, std::vector<VSTPluginMenuItem>& menu, ScanState& state)
{
    std::error_code ec;
    const fs::path real = fs::canonical(folder, ec);
    if (ec || !state.visited.insert(real).second)
        return false;
    // The folder's entries in name order (the system lists them in none).
    std::vector<fs::directory_entry> entries;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        entries.push_back(*it);
    std::sort(entries.begin(), entries.end(),
              [](const fs::directory_entry& a, const fs::directory_entry& b) { return a.path() < b.path(); });
    bool found = false;
    // 1. Sub-folders that hold a plug-in, each inserted first.
    for (const fs::directory_entry& entry : entries) {
        if (!entry.is_directory(ec))
            continue;
        VSTPluginMenuItem sub;
        sub.caption = entry.path().filename().string();
        if (Scan(entry.path(), sub.items, state)) {
            menu.insert(menu.begin(), std::move(sub));
            found = true;
        }
    }
    // 2. and 3. The plug-ins, each inserted after the sub-folders. Only
    // listed: a library is loaded when a contraption of its type is made.
    const auto position = static_cast<std::ptrdiff_t>(menu.size());
    for (const fs::directory_entry& entry : entries) {
        const std::string fileName = entry.path().filename().string();
        if (entry.is_directory(ec) || !IsPluginFileName(fileName))
            continue;
        // A library that exports no entry point is no plug-in (such as
        // the shared code of a bundle beside its plug-ins).
        if (platform::FindDefinedSymbol(entry.path().string(), VstEntryNames()) == platform::SymbolSearch::NotFound)
            continue;
        std::string typeName = TypeNameOf(fileName);
        if (!TypeNameIsFree(typeName, entry.path().string()))
            continue;
        auto maker = std::make_unique<VSTContraptionMaker>(std::move(typeName), entry.path().string());
        VSTPluginMenuItem item;
        item.caption = maker->GetTypeName();
        item.makerIndex = maker->GetIndex();
        Makers().push_back(std::move(maker));
        menu.insert(menu.begin() + position, std::move(item));
        found = true;
    }
    return found;
}

}  // namespace

// --- the maker ------------------------------------------------------------------------

VSTContraptionMaker::VSTContraptionMaker(std::string typeName_, std::string libraryPath_)
    : VSTContraptionMakerTexts{std::move(typeName_), std::move(libraryPath_)},
      PLContraptionMaker(pluginTypeName.c_str(), Category, HelpContext, false)
{
}

VSTContraptionMaker::~VSTContraptionMaker()
{
    if (prepared)
        prepared->dispatcher(prepared, VstClose, 0, 0, nullptr, 0.0f);
    prepared = nullptr;
    module.Close();
}

void VSTContraptionMaker::Say(std::string text, std::string caption, bool warning)
{
    messages.push_back({std::move(text), std::move(caption), warning});
}

std::vector<PLMakerMessage> VSTContraptionMaker::TakeMessages() { return std::exchange(messages, {}); }

VstEffect* VSTContraptionMaker::Refuse(const std::string& text, const char* caption, VstEffect* close)
{
    unavailable = true;
    Say(text, caption);
    if (close)
        close->dispatcher(close, VstClose, 0, 0, nullptr, 0.0f);
    Say(VstFailureMessage, VstFailureCaption, true);
    return nullptr;
}

void VSTContraptionMaker::Prepare()
{
    if (!prepared) {
        prepared = OpenInstance();
        prepareFailed = !prepared;
    }
}

VstEffect* VSTContraptionMaker::OpenInstance()
{
    // 1.-2. The library, loaded once, with the thread's floating-point
    // environment kept whatever its start-up code does.
    if (!module.IsOpen()) {
        platform::FloatingPointEnvironmentGuard keep;
        module.Open(libraryPath.c_str());
    }
    // A file that would crash the loader is refused before it is loaded,
    // with the reason under the path.
    if (!module.IsOpen())
        return Refuse(module.WasRefused() ? libraryPath + "\n" + module.Error() : libraryPath, VstBadDllCaption);
    // 3. The entry, looked up once.
    if (!entry) {
        void* symbol = nullptr;
        for (const std::string& name : VstEntryNames())
            if (!symbol)
                symbol = module.Symbol(name.c_str());
        entry = reinterpret_cast<VstEntryProc>(symbol);
    }
    if (!entry)
        return Refuse(libraryPath + "\n" + VstNotAPluginReason, "");
    // 4. The instance.
    currentPluginId.store(0, std::memory_order_relaxed);
    VstEffect* effect = nullptr;
    {
        platform::FloatingPointEnvironmentGuard keep;
        effect = entry(&VstHostCallback);
    }
    if (!effect || !effect->dispatcher)
        return Refuse(VstNoDispatcherMessage, "");
    // 5. Its checks.
    currentPluginId.store(effect->uniqueID, std::memory_order_relaxed);
    if (effect->magic != VstEffectMagic)
        return Refuse(VstBadMagicMessage, "", effect);
    // Plug-ins of today's frameworks answer 0 to the identify call; its
    // answer refuses nothing.
    effect->dispatcher(effect, VstIdentify, 0, 0, nullptr, 0.0f);
    // 6. The opening sequence.
    effect->dispatcher(effect, VstOpen, 0, 0, nullptr, 0.0f);
    effect->dispatcher(effect, VstSetSampleRate, 0, 0, nullptr, static_cast<float>(MGSampleRate));
    effect->dispatcher(effect, VstSetBlockSize, 0, MGBlockSize, nullptr, 0.0f);
    effect->dispatcher(effect, VstSetProgram, 0, 0, nullptr, 0.0f);
    effect->dispatcher(effect, VstMainsChanged, 0, 1, nullptr, 0.0f);
    // 7. The parameter names, from the first instance.
    if (!classInfo.registered) {
        for (std::int32_t i = 0; i < effect->numParams; ++i) {
            std::array<char, VSTSignalProcessor::TextBufferSize> buffer{};
            effect->dispatcher(effect, VstGetParameterName, i, 0, buffer.data(), 0.0f);
            classInfo.AddParameter(TrimVstString(buffer.data(), 8));
        }
        classInfo.registered = true;
    }
    unavailable = false;
    return effect;
}

std::unique_ptr<PLContraption> VSTContraptionMaker::Create(std::string_view requestedName)
{
    // An instance that Prepare could not open is not tried again here.
    VstEffect* effect = std::exchange(prepared, nullptr);
    if (!effect && !std::exchange(prepareFailed, false))
        effect = OpenInstance();
    if (!effect)
        return nullptr;
    auto processor = std::make_unique<VSTSignalProcessor>(effect, &classInfo);
    return std::make_unique<PLContraption>(this, requestedName, std::move(processor));
}

std::unique_ptr<PLContraptionEditor> VSTContraptionMaker::CreateForm(PLContraption* contraption)
{
    const PLEditorCreator creator = PLFindEditorCreator(EditorKey);
    return creator ? creator(contraption) : nullptr;
}

bool VSTContraptionMaker::HasEditor() const { return PLFindEditorCreator(EditorKey) != nullptr; }

const std::vector<std::string>& VstEntryNames()
{
    static const std::vector<std::string> names{"VSTPluginMain", "main", "Main"};
    return names;
}

// --- the host callback ---------------------------------------------------------------

std::intptr_t VstHostCallback(VstEffect* effect, std::int32_t opcode, std::int32_t index, std::intptr_t, void*,
                              float option)
{
    switch (opcode) {
    case VstHostAutomate:
        // An instance the host has not finished opening is not in the map.
        if (VSTSignalProcessor* processor = FindVstProcessor(effect))
            processor->Automate(index, option);
        return 0;
    case VstHostVersion: return 2;
    case VstHostCurrentId: return currentPluginId.load(std::memory_order_relaxed);
    case VstHostPinConnected: return 1;
    default: return 0;
    }
}

// --- the folder scan ------------------------------------------------------------------

std::string VstPluginFolder()
{
    std::error_code ec;
    const fs::path program = fs::read_symlink("/proc/self/exe", ec);
    return ec ? std::string("VSTplugins") : (program.parent_path() / "VSTplugins").string();
}

std::vector<std::string> VstSystemPluginFolders()
{
    return {"/usr/local/lib/lxvst", "/usr/local/lib/vst", "/usr/lib/lxvst", "/usr/lib/vst"};
}

std::vector<std::string> VstPluginSearchPath(const char* lxvstPath, const char* vstPath, const char* home,
                                             const std::vector<std::string>& systemFolders)
{
    std::vector<std::string> folders;
    for (const char* list : {lxvstPath, vstPath}) {
        if (!list)
            continue;
        const std::string_view text(list);
        for (std::size_t start = 0; start <= text.size();) {
            const std::size_t colon = std::min(text.find(':', start), text.size());
            if (colon > start)
                folders.emplace_back(text.substr(start, colon - start));
            start = colon + 1;
        }
    }
    if (home && *home) {
        folders.push_back((fs::path(home) / ".lxvst").string());
        folders.push_back((fs::path(home) / ".vst").string());
    }
    folders.insert(folders.end(), systemFolders.begin(), systemFolders.end());
    return folders;
}

bool ScanVstPluginFolder(const std::string& folder, std::vector<VSTPluginMenuItem>& menu)
{
    ScanState state;
    return Scan(folder, menu, state);
}

bool ScanVstPluginFolders(const std::string& programFolder, const std::vector<std::string>& otherFolders,
                          std::vector<VSTPluginMenuItem>& menu)
{
    ScanState state;
    bool found = Scan(programFolder, menu, state);
    for (const std::string& folder : otherFolders) {
        VSTPluginMenuItem sub;
        sub.caption = folder;
        if (Scan(folder, sub.items, state)) {
            menu.push_back(std::move(sub));
            found = true;
        }
    }
    return found;
}

std::vector<std::string>& VstPluginSearchFolders()
{
    static std::vector<std::string> folders = VstPluginSearchPath(std::getenv("LXVST_PATH"), std::getenv("VST_PATH"),
                                                                  std::getenv("HOME"), VstSystemPluginFolders());
    return folders;
}

bool ScanVstPlugins(std::vector<VSTPluginMenuItem>& menu)
{
    return ScanVstPluginFolders(VstPluginFolder(), VstPluginSearchFolders(), menu);
}

const std::vector<std::unique_ptr<VSTContraptionMaker>>& VstContraptionMakers() { return Makers(); }
