// The tests' own VST plug-ins (tests/engine/vst_plugins): their folder, the
// plug-in types a scan of it registers (once per test program), and the
// logs the plug-ins keep of the host's calls.
#pragma once

#include "engine/model/contraption_maker.h"
#include "engine/model/vst_plugin.h"
#include "platform/library/dynamic_library.h"
#include "tests/engine/vst_plugins/test_plugin_log.h"

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#ifndef ULMATRA_VST_TEST_PLUGINS
#error "ULMATRA_VST_TEST_PLUGINS names the folder of the built test plug-ins"
#endif

// The folder the test plug-ins are built into.
inline std::string VstTestPluginFolder() { return ULMATRA_VST_TEST_PLUGINS; }

inline std::string VstTestPluginPath(const std::string& fileName)
{
    return (std::filesystem::path(VstTestPluginFolder()) / fileName).string();
}

// Whether the test plug-in was built (the editor plug-in needs X11).
inline bool HasVstTestPlugin(const std::string& fileName)
{
    return std::filesystem::exists(VstTestPluginPath(fileName));
}

// The menu of the scan of the test plug-ins' folder, made once: every test
// plug-in is then a type ("Tone_Box", "Editor_Box", ...).
inline const std::vector<VSTPluginMenuItem>& VstTestPluginMenu()
{
    static const std::vector<VSTPluginMenuItem> menu = [] {
        std::vector<VSTPluginMenuItem> m;
        ScanVstPluginFolder(VstTestPluginFolder(), m);
        return m;
    }();
    return menu;
}

// The maker of a test plug-in's type, registered by the scan above.
inline VSTContraptionMaker* VstTestMaker(const char* typeName)
{
    VstTestPluginMenu();
    for (const auto& maker : VstContraptionMakers())
        if (maker->GetTypeName() == std::string(typeName) &&
            std::filesystem::path(maker->GetLibraryPath()).parent_path() == VstTestPluginFolder())
            return maker.get();
    return nullptr;
}

// A plug-in's log, through the library the host loaded (opened here once
// more, which finds the same library).
template <class Log>
Log* VstTestPluginLog(const std::string& fileName, const char* function)
{
    static std::map<std::string, std::unique_ptr<platform::DynamicLibrary>> libraries;
    std::unique_ptr<platform::DynamicLibrary>& library = libraries[fileName];
    if (!library) {
        library = std::make_unique<platform::DynamicLibrary>();
        library->Open(VstTestPluginPath(fileName).c_str());
    }
    using LogFunction = Log* (*)();
    auto get = reinterpret_cast<LogFunction>(library->Symbol(function));
    return get ? get() : nullptr;
}

// The logs, emptied for a test.
inline ToneBoxLog* FreshToneBoxLog(const std::string& fileName = "Tone Box.so")
{
    ToneBoxLog* log = VstTestPluginLog<ToneBoxLog>(fileName, "ToneBoxTestLog");
    if (log) {
        *log = ToneBoxLog{};
        log->automateIndex = -1;
    }
    return log;
}
inline EditorBoxLog* FreshEditorBoxLog()
{
    EditorBoxLog* log = VstTestPluginLog<EditorBoxLog>("Editor Box.so", "EditorBoxTestLog");
    if (log)
        *log = EditorBoxLog{};
    return log;
}
