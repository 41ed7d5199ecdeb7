// VST 2 plug-in libraries as contraption types: the scan of the plug-in
// folder, the maker of each plug-in type and the host callback that the
// plug-ins call.
#pragma once

#include "engine/model/contraption_maker.h"
#include "engine/model/vst_interface.h"
#include "engine/model/vst_processor.h"
#include "platform/library/dynamic_library.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

// The texts a plug-in maker hands its base by pointer, made before the base.
struct VSTContraptionMakerTexts {
    std::string pluginTypeName;  // the file name without its extension, blanks, quotes and braces as '_'
    std::string libraryPath;     // the library file
};

// One plug-in library as a contraption type (category "VST Plugins"). The
// library is loaded on the first creation and kept; each creation opens a
// new instance of the plug-in. GUI thread.
class VSTContraptionMaker final : private VSTContraptionMakerTexts, public PLContraptionMaker {
public:
    static constexpr const char* Category = "VST Plugins";
    static constexpr int HelpContext = 1025;
    // The editor registry's key for the editor of every plug-in type. No
    // type name has a blank, so no type's own editor can take it.
    static constexpr const char* EditorKey = "VST Plugins";

    // Registers the type with the factory.
    VSTContraptionMaker(std::string typeName, std::string libraryPath);
    // Closes an instance prepared and never used, then unloads the library.
    ~VSTContraptionMaker() override;

    // Loads the library (the first time) and opens an instance for the next
    // Create, outside the graph lock; a failure leaves its messages.
    void Prepare() override;
    std::vector<PLMakerMessage> TakeMessages() override;
    // Wraps the prepared instance (or one opened now) in a contraption;
    // null, with the messages left for the caller, when the plug-in cannot
    // be opened.
    std::unique_ptr<PLContraption> Create(std::string_view requestedName) override;
    // A new editor from the creator registered under EditorKey, owned by the
    // caller; null when none is registered.
    std::unique_ptr<PLContraptionEditor> CreateForm(PLContraption* contraption) override;
    bool HasEditor() const override;
    // True after a creation that failed: the library or the plug-in was
    // refused.
    bool IsUnavailable() const override { return unavailable; }

    const std::string& GetLibraryPath() const { return libraryPath; }
    MGDynamicPropertyTable::ClassInfo& GetClassInfo() { return classInfo; }
    bool IsLibraryLoaded() const { return module.IsOpen(); }

private:
    // Loads, checks and opens one instance; null after a failure, whose
    // messages are left (the specific one, then the general one).
    VstEffect* OpenInstance();
    VstEffect* Refuse(const std::string& text, const char* caption, VstEffect* close = nullptr);
    void Say(std::string text, std::string caption, bool warning = false);

    MGDynamicPropertyTable::ClassInfo classInfo;
    platform::DynamicLibrary module;
    VstEntryProc entry = nullptr;   // looked up on the first creation
    VstEffect* prepared = nullptr;  // an instance opened by Prepare for the next Create
    bool prepareFailed = false;     // Prepare could not open one (its messages are left)
    bool unavailable = false;       // the last try to open an instance failed
    std::vector<PLMakerMessage> messages;
};

// The messages of a failed creation.
inline constexpr const char* VstBadDllCaption = "bad dll handle";
// Said under the library's path when it exports none of VstEntryNames.
inline constexpr const char* VstNotAPluginReason =
    "The library is not a VST 2 plug-in: it exports none of the entry points VSTPluginMain, main and Main.";
inline constexpr const char* VstNoDispatcherMessage = "no dispatcher";
inline constexpr const char* VstBadMagicMessage = "bad magic";
inline constexpr const char* VstFailureMessage = "An error occured while creating a VST Plugin contraption.";
inline constexpr const char* VstFailureCaption = "Unsupported VST Plugin";

// The function every plug-in receives at its entry. Any thread.
std::intptr_t VstHostCallback(VstEffect* effect, std::int32_t opcode, std::int32_t index, std::intptr_t value,
                              void* ptr, float option);

// One entry of the plug-in menu: a sub-folder with its entries, or a
// plug-in type.
struct VSTPluginMenuItem {
    std::string caption;                   // the folder's name or the type name
    int makerIndex = -1;                   // the plug-in type's registration index; -1 for a folder
    std::vector<VSTPluginMenuItem> items;  // a folder's entries
};

// The entry points of a VST 2 plug-in library, in the order they are
// looked up.
const std::vector<std::string>& VstEntryNames();

// The plug-in libraries' file name extension.
inline constexpr const char* VstPluginExtension = ".so";
// The plug-in folder: "VSTplugins" beside the program file.
std::string VstPluginFolder();
// The system's plug-in folders, looked in after those of the environment
// and the home folder.
std::vector<std::string> VstSystemPluginFolders();
// The folders looked in after the program's own, in order, whether they
// exist or not: each folder of lxvstPath, then of vstPath (colon-separated
// lists, as the LXVST_PATH and VST_PATH environment variables hold them;
// empty entries left out; null for none), then home's ".lxvst" and ".vst"
// (none without a home), then the system folders.
std::vector<std::string> VstPluginSearchPath(const char* lxvstPath, const char* vstPath, const char* home,
                                             const std::vector<std::string>& systemFolders);
// The folders ScanVstPlugins looks in after the program's own: made at the
// first call from the environment ($LXVST_PATH, $VST_PATH, $HOME) and
// VstSystemPluginFolders (VstPluginSearchPath). Tests put their own list
// in its place before the first scan.
std::vector<std::string>& VstPluginSearchFolders();
// Scans one folder level: each sub-folder that holds a plug-in (at any
// depth) becomes a sub-menu, then each library file of the folder a type
// (a maker registered with the factory) and an item. Entries are read in
// name order, the sub-folders (each with its own sub-folders) before the
// folder's own files, and each inserted at a fixed place, so the
// sub-folders come first in reverse order of listing and the plug-ins
// follow in reverse order of listing. True when a plug-in was found. A
// folder reached again through a link is not scanned twice.
//
// One type name, one maker: a library whose type name the factory already
// knows (a built-in type, or a library read before it) is left out, not
// listed, and standard error says so once, with both libraries' paths. A
// library whose exported symbols, read from the file, hold none of
// VstEntryNames is no plug-in and is not listed either (nothing is loaded).
bool ScanVstPluginFolder(const std::string& folder, std::vector<VSTPluginMenuItem>& menu);
// Scans the program's plug-in folder into the menu itself (as
// ScanVstPluginFolder), then each of the other folders that exists into a
// sub-menu of its own, captioned with the folder's path and placed after
// the program folder's entries. A folder is scanned once, however many
// paths or links lead to it (compared by their canonical paths); a folder
// without plug-ins has no sub-menu. A type name keeps the first library
// read in this order (the later ones are left out, as above), so a
// document always means the same plug-in. True when a plug-in was found.
bool ScanVstPluginFolders(const std::string& programFolder, const std::vector<std::string>& otherFolders,
                          std::vector<VSTPluginMenuItem>& menu);
// Scans the program's plug-in folder (VstPluginFolder), then the folders of
// VstPluginSearchFolders (ScanVstPluginFolders). The libraries are listed,
// not loaded; missing folders find nothing.
bool ScanVstPlugins(std::vector<VSTPluginMenuItem>& menu);
// The makers the scans made (kept for the whole run), in registration
// order.
const std::vector<std::unique_ptr<VSTContraptionMaker>>& VstContraptionMakers();
