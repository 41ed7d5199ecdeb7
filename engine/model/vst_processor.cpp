/*
 * Wraps a hosted VST 2 plug-in instance as a graph processor and gives its parameters a property
 * table. GUI edits set a property's changed bit. SendChangedParameters, run from Process, Reset
 * and PropertiesChanged, pushes those values to the plug-in. Automate stores values the plug-in
 * moved itself without that bit, so they are not sent back. A process-wide map from effect record
 * to processor lets host callbacks find the processor; the constructor enters the processor last
 * and the destructor removes it first.
 */
#include "engine/model/vst_processor.h"

#include "engine/model/contraption.h"
#include "platform/threads/mutex.h"
#include "signal/property_units.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>

namespace {

// The plug-ins' pointer arrays have at least this many entries (null past
// the plug-in's counts), for plug-ins that look at a first input or output
// they do not have.
constexpr std::size_t MinimumPointerEntries = 32;

// The host's map from effect record to processor. The GUI thread enters and
// removes instances (with the graph lock held when the processor is in a
// graph, so never while the audio thread processes it); the callbacks look
// them up on whatever thread the plug-in calls from.
class HostMap {
public:
    // A second Enter for the same record replaces the processor stored for it.
    void Enter(const VstEffect* effect, VSTSignalProcessor* processor)
    {
        platform::LockGuard guard(mutex);
        map[effect] = processor;
    }
    void Remove(const VstEffect* effect)
    {
        platform::LockGuard guard(mutex);
        map.erase(effect);
    }
    VSTSignalProcessor* Find(const VstEffect* effect)
    {
        platform::LockGuard guard(mutex);
        const auto it = map.find(effect);
        return it == map.end() ? nullptr : it->second;
    }

private:
    platform::Mutex mutex;
    std::map<const VstEffect*, VSTSignalProcessor*> map GUARDED_BY(mutex);
};

HostMap& TheHostMap()
{
    // A function-local static, built on first use, so a lookup that comes before any processor
    // exists finds an empty map.
    static HostMap map;
    return map;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

char* TrimVstString(char* buffer, int n)
{
    // The text is cut at n first: a negative n empties it, and n must be below the buffer's size
    // because the terminator is written at buffer[n].
    buffer[std::max(n, 0)] = '\0';
    char* first = buffer;
    while (IsBlank(*first))
        ++first;
    // Trailing blanks are overwritten with terminators, so the caller's buffer changes; for "
    // Gain \t" the result points at "Gain".
    char* end = first + std::char_traits<char>::length(first);
    while (end > first && IsBlank(end[-1]))
        *--end = '\0';
    return first;
}

VSTSignalProcessor* FindVstProcessor(const VstEffect* effect) { return TheHostMap().Find(effect); }

float VstParameterValue(double value)
{
    // NaN is caught first because clamp would return it unchanged; otherwise 1.7 gives 1 and -0.2
    // gives 0.
    if (std::isnan(value))
        return 0.0f;
    return static_cast<float>(std::clamp(value, 0.0, 1.0));
}

// --- the property table ------------------------------------------------------------------

MGDynamicPropertyTable::ClassInfo::PropertyInfo::PropertyInfo(const char* name_)
    : MGPropertyInfo(name_, &mgAbstractUnits, 0.0, 1.0, true)
{
}

void MGDynamicPropertyTable::ClassInfo::AddParameter(const char* name)
{
    names.emplace(name, Count());  // a repeated name keeps its first index
    // The description is appended even for a repeated name, so Count and the indices of infos
    // follow the plug-in's parameter numbering.
    infos.push_back(std::make_unique<PropertyInfo>(name));
}

MGDynamicPropertyTable::MGDynamicPropertyTable(ClassInfo* info, int count) : classInfo(info)
{
    // The smaller count wins: a plug-in that reports 10 parameters against 8 descriptions gets 8
    // properties, and a negative count gets none.
    const int n = std::clamp(count, 0, info->Count());
    properties.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        properties.push_back(std::make_unique<MGDoubleProperty>(0.0, MGDoubleText::Single));
}

MGProperty* MGDynamicPropertyTable::GetProperty(int index)
{
    // Out-of-range indices get the shared dummy property rather than null.
    if (index < 0 || index >= GetPropertyCount())
        return &mgDummyProperty;
    return properties[static_cast<std::size_t>(index)].get();
}

MGProperty* MGDynamicPropertyTable::FindProperty(const char* name) { return GetProperty(IndexOfProperty(name)); }

int MGDynamicPropertyTable::IndexOfProperty(const char* name)
{
    if (!name)
        return -1;
    // names compares with std::less<>, so the lookup takes a string_view without building a
    // std::string.
    const auto it = classInfo->names.find(std::string_view(name));
    // A name of a description past this instance's parameters is not here.
    return it == classInfo->names.end() || it->second >= GetPropertyCount() ? -1 : it->second;
}

const MGPropertyInfo* MGDynamicPropertyTable::GetPropertyInfo(int index)
{
    if (index < 0 || index >= GetPropertyCount())
        return nullptr;
    return classInfo->infos[static_cast<std::size_t>(index)].get();
}

// --- the processor -----------------------------------------------------------------------

VSTSignalProcessor::VSTSignalProcessor(VstEffect* effect_, MGDynamicPropertyTable::ClassInfo* info)
    : MGSignalProcessor(std::max(effect_->numInputs, 0), std::max(effect_->numOutputs, 0)), effect(effect_),
      properties(info, effect_->numParams)
{
    // Each inlet gets a private copy that the plug-in reads. The output pointers go straight to
    // the outlet signals, so whatever the plug-in writes is the processor's output. Both arrays
    // are padded with nulls up to MinimumPointerEntries.
    const int inletCount = InletCount();
    const int outletCount = OutletCount();
    inputs.assign(std::max<std::size_t>(static_cast<std::size_t>(inletCount), MinimumPointerEntries), nullptr);
    outputs.assign(std::max<std::size_t>(static_cast<std::size_t>(outletCount), MinimumPointerEntries), nullptr);
    for (int i = 0; i < inletCount; ++i) {
        inputCopies.push_back(std::make_unique<MGSignal>(0.0f));
        inputs[static_cast<std::size_t>(i)] = inputCopies.back()->Data();
    }
    for (int i = 0; i < outletCount; ++i)
        outputs[static_cast<std::size_t>(i)] = OutletSignal(i).Data();
    const int count = GetParameterCount();
    // One flag per property, not per plug-in parameter, so Automate and TakeAutomated share the
    // table's bound.
    automated = std::make_unique<std::atomic<bool>[]>(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        MGDoubleProperty& p = properties.Parameter(i);
        p.Set(VstParameterValue(GetParameter(i)));
        // The changed bit is cleared after the plug-in's own value is stored, so the first
        // SendChangedParameters does not send that value straight back.
        p.TestAndClearChanged();
    }
    // Entered only once everything is built, so a callback that finds the processor sees its
    // pointers and flags ready.
    TheHostMap().Enter(effect, this);
}

VSTSignalProcessor::~VSTSignalProcessor()
{
    // Removed before the editor and the plug-in close, so callbacks made during those calls find
    // no processor.
    TheHostMap().Remove(effect);
    CloseEditor();
    Dispatch(VstClose);
}

std::intptr_t VSTSignalProcessor::Dispatch(VstDispatcherOpcode opcode, std::int32_t index, std::intptr_t value,
                                           void* ptr, float option)
{
    return effect->dispatcher(effect, opcode, index, value, ptr, option);
}

void VSTSignalProcessor::Reset()
{
    Dispatch(VstMainsChanged, 0, 0);
    Dispatch(VstMainsChanged, 0, 1);
    SendChangedParameters();
}

void VSTSignalProcessor::SendChangedParameters()
{
    const int count = GetParameterCount();
    for (int i = 0; i < count; ++i) {
        MGDoubleProperty& p = properties.Parameter(i);
        // Testing clears the bit, so each change is sent once; a property edited again after its
        // test is sent on the next call.
        if (p.TestAndClearChanged())
            SetParameter(i, p.Get());
    }
}

void VSTSignalProcessor::Process()
{
    // Sending parameters first makes edits made since the last block apply to this one.
    SendChangedParameters();
    for (std::size_t i = 0; i < inputCopies.size(); ++i)
        inputCopies[i]->Copy(InletSignal(static_cast<int>(i)));
    constexpr auto frames = static_cast<std::int32_t>(MGBlockSize);
    // Both the flag and the function pointer are checked. The replacing call writes every output,
    // so the outlets need no clearing.
    if ((effect->flags & VstFlagCanProcessReplacing) && effect->processReplacing) {
        effect->processReplacing(effect, inputs.data(), outputs.data(), frames);
        return;
    }
    // The older process call adds into its outputs, so the outlets are zeroed first; a plug-in
    // with neither call leaves them silent.
    for (int i = 0; i < OutletCount(); ++i)
        OutletSignal(i).Fill(0.0f);
    if (effect->process)
        effect->process(effect, inputs.data(), outputs.data(), frames);
}

float VSTSignalProcessor::GetParameter(int index) const
{
    return effect->getParameter ? effect->getParameter(effect, index) : 0.0f;
}

void VSTSignalProcessor::SetParameter(int index, double value)
{
    if (effect->setParameter)
        effect->setParameter(effect, index, VstParameterValue(value));
}

std::string VSTSignalProcessor::ParameterText(VstDispatcherOpcode opcode, int index, int length)
{
    std::array<char, TextBufferSize> buffer{};
    Dispatch(opcode, index, 0, buffer.data());
    // The length is capped at TextBufferSize - 1 so the terminator stays inside the buffer; with
    // length 8, "Cutoff Frequency" comes back as "Cutoff F".
    return TrimVstString(buffer.data(), std::min(length, static_cast<int>(TextBufferSize) - 1));
}

bool VSTSignalProcessor::GetEditorRect(VstEditorRect& rect)
{
    rect = {};
    VstEditorRect* given = nullptr;
    // The plug-in answers by storing a pointer to its own rectangle in given; that rectangle is
    // copied out, and a null leaves rect zeroed.
    Dispatch(VstEditGetRect, 0, 0, &given);
    if (!given)
        return false;
    rect = *given;
    return true;
}

void VSTSignalProcessor::OpenEditor(void* parentWindow)
{
    Dispatch(VstEditOpen, 0, 0, parentWindow);
    // The flag is set whatever the plug-in returns, so a later CloseEditor or the destructor still
    // sends VstEditClose.
    editorOpen = true;
}

void VSTSignalProcessor::CloseEditor()
{
    if (!editorOpen)
        return;
    editorOpen = false;
    Dispatch(VstEditClose);
}

void VSTSignalProcessor::IdleEditor()
{
    if (editorOpen)
        Dispatch(VstEditIdle);
}

void VSTSignalProcessor::Automate(int index, float reported)
{
    if (index < 0 || index >= GetParameterCount())
        return;
    const float value = effect->getParameter ? GetParameter(index) : reported;
    // The stored value comes from getParameter when the plug-in has it, so the reported display
    // value counts only without it.
    properties.Parameter(index).StoreUnchanged(VstParameterValue(value));
    // The per-parameter flag is stored before the summary flag, both with release order. A caller
    // whose TakeAutomation returns true then finds that parameter's flag set, unless it was
    // already taken.
    automated[static_cast<std::size_t>(index)].store(true, std::memory_order_release);
    anyAutomated.store(true, std::memory_order_release);
    if (owner)
        owner->ResetCurrentPreset();
}

bool VSTSignalProcessor::TakeAutomated(int index)
{
    if (index < 0 || index >= GetParameterCount())
        return false;
    // The exchange reads and clears in one step, so a mark set by a concurrent Automate is either
    // returned now or kept for the next call.
    return automated[static_cast<std::size_t>(index)].exchange(false, std::memory_order_acq_rel);
}
