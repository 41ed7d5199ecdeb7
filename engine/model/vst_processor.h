// The processor of a hosted VST 2 plug-in instance and the property table
// built from the plug-in's parameters.
#pragma once

#include "engine/model/vst_interface.h"
#include "signal/property.h"
#include "signal/property_table.h"
#include "signal/signal_processor.h"

#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <vector>

// The property table of a plug-in instance: one double property per
// parameter (0..1, abstract units, every one preset-flagged), described by
// the class info that the plug-in's maker fills from the first instance.
// The plug-in takes each value as a float, so documents, presets and
// clipboard texts write the digits that give that float back
// (MGDoubleText::Single).
class MGDynamicPropertyTable final : public MGPropertyTable {
public:
    // The parameter descriptions shared by all instances of one plug-in.
    // GUI thread; fixed once registered.
    class ClassInfo {
    public:
        struct PropertyInfo : MGPropertyInfo {
            explicit PropertyInfo(const char* name_);
        };

        // Appends the description of the next parameter; a repeated name
        // keeps its first index in the name map.
        void AddParameter(const char* name);
        int Count() const { return static_cast<int>(infos.size()); }

        bool registered = false;                           // filled from the first instance
        std::vector<std::unique_ptr<PropertyInfo>> infos;  // by parameter index
        std::map<std::string, int, std::less<>> names;     // name -> first index
    };

    // count properties (at most the class's descriptions), each with value 0
    // and its changed bit set.
    MGDynamicPropertyTable(ClassInfo* info, int count);

    MGProperty* GetProperty(int index) override;
    MGProperty* FindProperty(const char* name) override;
    int GetPropertyCount() override { return static_cast<int>(properties.size()); }
    int IndexOfProperty(const char* name) override;
    const MGPropertyInfo* GetPropertyInfo(int index) override;

    // The parameter's property; index in 0..count - 1.
    MGDoubleProperty& Parameter(int index) { return *properties[static_cast<std::size_t>(index)]; }
    ClassInfo* GetClassInfo() const { return classInfo; }

private:
    ClassInfo* classInfo;  // the maker's; not owned
    std::vector<std::unique_ptr<MGDoubleProperty>> properties;
};

// One opened plug-in instance as a processor of the graph: its audio inputs
// and outputs are the pipe's inlets and outlets, its parameters the
// properties. Closes the plug-in when it goes.
//
// Threads: Process on the audio thread (graph lock held); everything else
// on the GUI thread, the calls that reach the plug-in while the processor is
// in a graph under the graph lock, as their comments say. Automate may come
// on any thread.
class VSTSignalProcessor final : public MGSignalProcessor {
public:
    // The plug-in's text buffers: zeroed before each call, whatever the
    // plug-in writes, and cut before their end.
    static constexpr std::size_t TextBufferSize = 256;

    // Wraps an opened instance. The table holds the smaller of the plug-in's
    // and the class's parameter counts; each property starts at the
    // plug-in's value, not marked changed. Enters the instance in the host's
    // map, so that its callbacks find this processor.
    VSTSignalProcessor(VstEffect* effect, MGDynamicPropertyTable::ClassInfo* info);
    // Leaves the host's map, closes a plug-in editor still open, then the
    // plug-in.
    ~VSTSignalProcessor() override;

    // Suspends and resumes the plug-in, then sends the changed parameters.
    void Reset() override;
    void Process() override;
    MGPropertyTable* GetPropertyTable() override { return &properties; }
    void PropertiesChanged() override { SendChangedParameters(); }

    // Every parameter whose changed bit is set, in index order: the bit
    // cleared, the value sent to the plug-in.
    void SendChangedParameters();

    VstEffect* GetEffect() const { return effect; }
    int GetParameterCount() { return properties.GetPropertyCount(); }
    bool HasEditor() const { return (effect->flags & VstFlagHasEditor) != 0; }
    MGDynamicPropertyTable::ClassInfo* GetClassInfo() const { return properties.GetClassInfo(); }

    // The plug-in's value of a parameter (0 when it has no getParameter).
    float GetParameter(int index) const;
    // Sends a value to the plug-in, within 0..1 (VstParameterValue).
    void SetParameter(int index, double value);
    // A parameter text of the plug-in (VstGetParameterName, ...Display or
    // ...Label), read into a zeroed buffer and trimmed to length characters.
    std::string ParameterText(VstDispatcherOpcode opcode, int index, int length);

    // The plug-in's editor window. GUI thread.
    // The editor rectangle; false, with rect zero, when the plug-in gives
    // none.
    bool GetEditorRect(VstEditorRect& rect);
    // Opens the editor in the parent window (an X11 window id).
    void OpenEditor(void* parentWindow);
    // Closes it, when open.
    void CloseEditor();
    void IdleEditor();
    bool IsEditorOpen() const { return editorOpen; }

    // The plug-in moved a parameter (host callback, any thread): the
    // plug-in's value, read back with getParameter (what the callback
    // reports may be the value as the plug-in shows it, such as -22.3 for
    // decibels) and kept in 0..1, is stored without the changed bit (the
    // plug-in has it); the current preset is none, and the parameter is
    // marked for the editor. The reported value counts only for a plug-in
    // without getParameter. An index out of range is ignored.
    void Automate(int index, float reported);
    // Whether any parameter was automated since the last call (clears it).
    bool TakeAutomation() { return anyAutomated.exchange(false, std::memory_order_acq_rel); }
    // Whether parameter index was automated since the last call (clears it).
    bool TakeAutomated(int index);

private:
    std::intptr_t Dispatch(VstDispatcherOpcode opcode, std::int32_t index = 0, std::intptr_t value = 0,
                           void* ptr = nullptr, float option = 0.0f);

    VstEffect* effect;  // the plug-in's record; closed by the destructor
    MGDynamicPropertyTable properties;
    std::vector<std::unique_ptr<MGSignal>> inputCopies;  // what the plug-in reads, copied from the inlets
    std::vector<float*> inputs;                          // the plug-in's input pointers
    std::vector<float*> outputs;                         // the plug-in's output pointers (the outlets)
    std::unique_ptr<std::atomic<bool>[]> automated;      // per parameter: moved by the plug-in
    std::atomic<bool> anyAutomated{false};
    bool editorOpen = false;  // between VstEditOpen and VstEditClose (GUI thread)
};

// A parameter value as a plug-in takes it: every parameter has the range
// 0..1, so a value outside is clamped and a value that is not a number is 0.
float VstParameterValue(double value);

// The first non-blank character of buffer after cutting its text at n
// characters from its start and removing trailing blanks (n < the buffer's
// size).
char* TrimVstString(char* buffer, int n);

// The host's map from each open plug-in instance (its effect record) to its
// processor, which the host callback uses to find its contraption. Any
// thread.
VSTSignalProcessor* FindVstProcessor(const VstEffect* effect);
