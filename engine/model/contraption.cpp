/*
 * Ties a signal processor, owned or lent by a pool, to the patch model. Build makes the preset
 * slots, form state and controller table over the processor's property table, lists its properties
 * for change notices, names the instance and registers it with the factory; the destructor undoes
 * this. Property notices reach the editor either at once or as atomic flags that
 * DeliverDeferredRefresh later hands on. Presets are stored, recalled, cleared and moved through
 * the text clipboard under the graph lock, with sound-file names in their portable form. The same
 * value lists make up the contraption's record in a document.
 */
#include "engine/model/contraption.h"

#include "engine/model/contraption_editor.h"
#include "engine/model/contraption_form_state.h"
#include "engine/model/contraption_maker.h"
#include "engine/model/patch_document.h"
#include "engine/model/property_controller.h"
#include "soundfile/sound_file_paths.h"

#include <cctype>
#include <istream>
#include <locale>
#include <optional>
#include <ostream>
#include <sstream>

// --- services -------------------------------------------------------------

void MarkDocumentModified()
{
    // Without an open document there is nothing to mark.
    if (PLDocument* document = PLDocument::Instance())
        document->SetModified();
}

namespace {

// The clipboard of a program without the GUI: text kept in the process.
class InProcessClipboard final : public PLTextClipboard {
public:
    bool GetText(std::string& out) override
    {
        // Before any SetText there is no text to give: the caller gets false and out is left as it
        // was.
        if (!has)
            return false;
        out = text;
        return true;
    }
    void SetText(const std::string& in) override
    {
        text = in;
        has = true;
    }

private:
    std::string text;
    bool has = false;
};

PLTextClipboard* installedClipboard = nullptr;
// Atomic, so the handler can be set and read without a lock.
std::atomic<PLHelpHandler> helpHandler{nullptr};

}  // namespace

PLTextClipboard& PLGetTextClipboard()
{
    static InProcessClipboard own;
    // An installed clipboard takes precedence; installing null falls back to the process's own
    // text.
    return installedClipboard ? *installedClipboard : own;
}

void PLSetTextClipboard(PLTextClipboard* clipboard) { installedClipboard = clipboard; }

void PLSetHelpHandler(PLHelpHandler handler) { helpHandler.store(handler); }

PLHelpHandler PLGetHelpHandler() { return helpHandler.load(); }

// --- construction ---------------------------------------------------------

PLContraption::PLContraption(PLContraptionMaker* maker_, std::string_view requestedName,
                             std::unique_ptr<MGSignalProcessor> processor_)
    : maker(maker_), ownedProcessor(std::move(processor_)), processor(ownedProcessor.get())
{
    Build(requestedName);
}

PLContraption::PLContraption(PLContraptionMaker* maker_, std::string_view requestedName, MGSignalProcessor& lent)
    : maker(maker_), processor(&lent)
{
    Build(requestedName);
}

void PLContraption::Build(std::string_view requestedName)
{
    processor->owner = this;
    // On failure the owner is set back to null, so a lent processor is not left pointing at a
    // contraption that never finished. Only a fully built contraption is registered with the
    // factory.
    try {
        MGPropertyTable* table = processor->GetPropertyTable();
        for (auto& preset : presets)
            preset = std::make_unique<MGPreset>(table);
        formState = std::make_unique<TContraptionFormState>(this);
        controllerTable = std::make_unique<PLPropControllerTable>(this);
        const int count = table->GetPropertyCount();
        properties.reserve(static_cast<std::size_t>(count > 0 ? count : 0));
        for (int i = 0; i < count; ++i)
            properties.push_back(table->GetProperty(i));
        // propertyPending holds one flag per entry of properties, at the same index. With no
        // properties it stays null, and the loops over properties never touch it.
        if (count > 0)
            propertyPending = std::make_unique<std::atomic<bool>[]>(properties.size());
        name = maker->MakeInstanceName(this, requestedName);
    } catch (...) {
        processor->owner = nullptr;
        throw;
    }
    PLContraptionFactory::Instance().RegisterContraption(this);
}

void PLContraption::MarkModified() const
{
    if (PLDocument* holder = GetDocument())
        holder->SetModified();
}

PLContraption::~PLContraption()
{
    PLContraptionFactory::Instance().UnregisterContraption(this);
    maker->ReleaseInstanceName(this);
    // The helpers built over the processor's property table are destroyed before the processor is.
    formState.reset();
    controllerTable.reset();
    for (auto& preset : presets)
        preset.reset();
    if (ownedProcessor)
        ownedProcessor.reset();
    else if (processor->owner == this)
        processor->owner = nullptr;
}

// --- connections and position ---------------------------------------------

int PLContraption::GetInputConnectionCount() const
{
    // Sums the sources over all inlets; GetInputConnection indexes the same flat list.
    int count = 0;
    for (int i = 0; i < processor->InletCount(); ++i)
        count += static_cast<int>(processor->GetInlet(i).sources.size());
    return count;
}

bool PLContraption::GetInputConnection(int n, int& inlet, PLContraption*& source, int& sourceOutlet) const
{
    if (n < 0)
        return false;
    // n counts across inlets in order. With 2 sources on inlet 0 and 3 on inlet 1, n = 3 gives
    // inlet 1, source 1; n = 5 or more gives false.
    for (int i = 0; i < processor->InletCount(); ++i) {
        const auto& sources = processor->GetInlet(i).sources;
        if (n < static_cast<int>(sources.size())) {
            inlet = i;
            source = sources[n].pipe->owner;
            sourceOutlet = sources[n].outlet;
            return true;
        }
        n -= static_cast<int>(sources.size());
    }
    return false;
}

void PLContraption::GetPatcherPosition(int& x, int& y) const
{
    x = formState->GetNodeLeft();
    y = formState->GetNodeTop();
}

void PLContraption::SetPatcherPosition(int x, int y) { formState->SetNodePosition(x, y); }

// --- editor ---------------------------------------------------------------

std::unique_ptr<PLContraptionEditor> PLContraption::CreateForm() { return maker->CreateForm(this); }

bool PLContraption::HasForm() const { return maker->HasEditor(); }

void PLContraption::ShowForm() { formState->ShowForm(); }

void PLContraption::NotifyPropertyChanged(MGProperty* property, bool now)
{
    PLContraptionEditor* form = formState->GetForm();
    // With no form open nothing is noted, so nothing is pending when a form opens.
    if (!form)
        return;
    if (now) {
        form->PropertyChanged(property, true);
        return;
    }
    // Note the property by its index, without touching the window or the
    // property table.
    for (std::size_t i = 0; i < properties.size(); ++i)
        if (properties[i] == property) {
            // This release store pairs with the acquire-release exchange in
            // DeliverDeferredRefresh.
            propertyPending[i].store(true, std::memory_order_release);
            return;
        }
    // A property that is not in the list falls back to a full refresh.
    refreshAllPending.store(true, std::memory_order_release);
}

void PLContraption::RefreshForm(bool now)
{
    PLContraptionEditor* form = formState->GetForm();
    if (!form)
        return;
    if (now)
        form->RefreshBindings(true);
    else
        refreshAllPending.store(true, std::memory_order_release);
}

void PLContraption::DeliverDeferredRefresh()
{
    PLContraptionEditor* form = formState->GetForm();
    // Every flag is exchanged to false, even with no form or a full refresh due, so stale notices
    // are not delivered later. Single notices are skipped when a full refresh covers them.
    const bool all = refreshAllPending.exchange(false, std::memory_order_acq_rel);
    for (std::size_t i = 0; i < properties.size(); ++i)
        if (propertyPending[i].exchange(false, std::memory_order_acq_rel) && form && !all)
            form->PropertyChanged(properties[i], false);
    if (form && all)
        form->RefreshBindings(false);
}

void PLContraption::ShowHelp() const { maker->ShowHelp(); }

// --- presets --------------------------------------------------------------

namespace {

bool ValidSlot(int i) { return i >= 0 && i < PLContraption::PresetCount; }

// Whether a property of the table names a sound file.
bool NamesSoundfiles(MGPropertyTable& table)
{
    // Walks the table's preset indexes from NextPresetIndex(-1) until a negative index ends them.
    for (int i = table.NextPresetIndex(-1); i >= 0; i = table.NextPresetIndex(i))
        if (table.GetPropertyInfo(i)->soundfileName)
            return true;
    return false;
}

// A copy of the processor's current values, or of a stored preset's over
// its table, in which every sound-file name has its portable form, found
// in the naming pass of the copy. The values are copied under the graph
// lock (a MIDI preset recall writes them on the audio thread); the files
// are looked up without it.
std::unique_ptr<MGPreset> PortableValues(MGSignalProcessor& processor, const MGPreset* preset,
                                         PLSoundfileNaming& naming)
{
    MGPropertyTable* table = processor.GetPropertyTable();
    auto copy = std::make_unique<MGPreset>(table);
    {
        PLGraphLockGuard guard(&processor);
        copy->Store();
        // A stored preset's values are copied over the current ones pairwise, up to the shorter of
        // the two clone lists.
        if (preset)
            for (std::size_t k = 0; k < copy->Clones().size() && k < preset->Clones().size(); ++k)
                copy->Clones()[k]->Assign(*preset->Clones()[k]);
    }
    // The clones follow the table's preset indexes in order, so index walks alongside them. Only
    // non-empty string clones of sound-file properties are renamed.
    int index = table->NextPresetIndex(-1);
    for (const auto& clone : copy->Clones()) {
        if (index < 0)
            break;
        if (table->GetPropertyInfo(index)->soundfileName && clone->Kind() == MGCStringKind) {
            auto* name = static_cast<MGCStringProperty*>(clone.get());
            if (name->HasText())
                name->Set(naming.Portable(name->Get()).c_str());
        }
        index = table->NextPresetIndex(index);
    }
    return copy;
}

}  // namespace

MGPreset* PLContraption::GetPreset(int i) const { return ValidSlot(i) ? presets[i].get() : nullptr; }

void PLContraption::ResetCurrentPreset()
{
    currentPreset.store(-1, std::memory_order_relaxed);
    MarkModified();
}

bool PLContraption::IsPresetStored(int i) const { return ValidSlot(i) && presets[i]->IsStored(); }

void PLContraption::StorePreset(int i)
{
    if (!ValidSlot(i))
        return;
    {
        PLGraphLockGuard guard(processor);
        presets[i]->Store();
    }
    currentPreset.store(i, std::memory_order_relaxed);
    MarkModified();
}

void PLContraption::RecallPreset(int i)
{
    // Recalling the current preset again does nothing, so PropertiesChanged is not rerun; for
    // SoundOut, a rerun would reopen the file and stop the transport.
    if (!ValidSlot(i) || i == currentPreset.load(std::memory_order_relaxed))
        return;
    {
        // Under the graph lock, so that a text property changes hands there
        // and a MIDI recall never meets a preset being stored.
        PLGraphLockGuard guard(processor);
        presets[i]->Recall();
        processor->PropertiesChanged();
    }
    currentPreset.store(i, std::memory_order_relaxed);
    MarkModified();
}

void PLContraption::ClearPreset(int i)
{
    if (!ValidSlot(i))
        return;
    {
        PLGraphLockGuard guard(processor);
        presets[i]->Clear();
    }
    int expected = i;
    // The current preset is forgotten only when it is the slot being cleared.
    currentPreset.compare_exchange_strong(expected, -1, std::memory_order_relaxed);
    MarkModified();
}

std::string PLContraption::GetPresetText(int i) const { return PresetText(i, nullptr); }

std::string PLContraption::PresetText(int i, std::size_t* tooLong) const
{
    if (tooLong)
        *tooLong = 0;
    if (!ValidSlot(i))
        return {};
    std::unique_ptr<MGPreset> portable;
    // Only a stored preset over a table that names sound files needs the portable copy; any other
    // is written as it is.
    if (presets[i]->IsStored() && NamesSoundfiles(*processor->GetPropertyTable())) {
        PLSoundfileNaming naming = PLSoundfileNaming::OfOpenDocument();
        portable = PortableValues(*processor, presets[i].get(), naming);
    }
    const MGPreset& values = portable ? *portable : *presets[i];
    // tooLong gets the length of the first text over MaxReadLength, or stays 0.
    if (tooLong)
        for (const auto& clone : values.Clones())
            if ((*tooLong = PLTooLongTextLength(clone.get())) != 0)
                break;
    std::ostringstream os;
    // The classic locale makes numbers come out the same whatever the global locale is, matching
    // the readers in PastePreset.
    os.imbue(std::locale::classic());
    os << "preset: " << maker->GetTypeName() << ' ' << values;
    return os.str();
}

std::string PLContraption::CopyPreset(int i)
{
    if (!ValidSlot(i))
        return {};
    std::size_t tooLong = 0;
    const std::string text = PresetText(i, &tooLong);
    // An empty result means the text went to the clipboard; otherwise the reason is returned and
    // the clipboard is left alone.
    if (tooLong)
        return PLTooLongTextReason(*this, tooLong);
    PLGetTextClipboard().SetText(text);
    return {};
}

std::string PLContraption::CutPreset(int i)
{
    if (!ValidSlot(i))
        return {};
    std::string refused = CopyPreset(i);
    // The slot is cleared only when the copy was made.
    if (refused.empty())
        ClearPreset(i);
    return refused;
}

bool PLContraption::IsPresetTextForType(std::string_view text) const
{
    constexpr std::string_view lead = "preset: ";
    if (text.substr(0, lead.size()) != lead)
        return false;
    const std::string_view type = maker->GetTypeName();
    std::string_view rest = text.substr(lead.size());
    if (rest.substr(0, type.size()) != type)
        return false;
    rest.remove_prefix(type.size());
    // The type word ends at blank space; a value list follows.
    auto blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    if (rest.empty() || !blank(rest.front()))
        return false;
    while (!rest.empty() && blank(rest.front()))
        rest.remove_prefix(1);
    // For example, "preset: SoundOut { ... }" is accepted for SoundOut, while "preset: SoundOutX
    // {...}" is not, because the type word must end at blank space. The list must start with '{'
    // and contain a '}'.
    return !rest.empty() && rest.front() == '{' && rest.find('}') != std::string_view::npos;
}

bool PLContraption::CanPastePreset() const
{
    std::string text;
    return PLGetTextClipboard().GetText(text) && IsPresetTextForType(text);
}

std::string PLContraption::PastePreset(int i)
{
    if (!ValidSlot(i))
        return {};
    std::string text;
    if (!PLGetTextClipboard().GetText(text) || !IsPresetTextForType(text))
        return {};
    // Offset 8 is the length of "preset: ", so this finds the blank after the type word;
    // IsPresetTextForType has already made sure there is one.
    const std::string list = text.substr(text.find_first_of(" \t\r\n\v\f", 8));
    // A list that does not read changes nothing: try it on a scratch preset.
    {
        MGPreset scratch(presets[i]->GetTable());
        std::istringstream trial(list);
        trial.imbue(std::locale::classic());
        // A read that fails here leaves the slot untouched. Only a list that reads in full is read
        // again, into the real preset, under the graph lock.
        trial >> scratch;
        if (trial.fail())
            return "The preset on the clipboard could not be read; preset " + std::to_string(i + 1) + " of \"" + name +
                "\" has been left as it was.";
    }
    {
        PLGraphLockGuard guard(processor);
        std::istringstream is(list);
        is.imbue(std::locale::classic());
        is >> *presets[i];
    }
    int expected = i;
    // After a paste into the current slot, its values no longer match what was recalled.
    currentPreset.compare_exchange_strong(expected, -1, std::memory_order_relaxed);
    MarkModified();
    return {};
}

std::size_t PLTooLongTextLength(const MGProperty* property)
{
    if (!property || property->Kind() != MGCStringKind)
        return 0;
    const char* text = static_cast<const MGCStringProperty*>(property)->Get();
    const std::size_t length = text ? std::char_traits<char>::length(text) : 0;
    // Only a text longer than the reader accepts gives its length; a null or short text gives 0.
    return length > MGCStringProperty::MaxReadLength ? length : 0;
}

std::size_t PLTooLongTextLength(PLContraption& c)
{
    MGPropertyTable* table = c.GetProcessor()->GetPropertyTable();
    // Current values are checked first, then each stored preset; the first text that is too long
    // ends the search.
    for (int i = 0; table && i < table->GetPropertyCount(); ++i)
        if (const std::size_t length = PLTooLongTextLength(table->GetProperty(i)))
            return length;
    for (int slot = 0; slot < PLContraption::PresetCount; ++slot) {
        const MGPreset* preset = c.GetPreset(slot);
        if (!preset || !preset->IsStored())
            continue;
        for (const auto& clone : preset->Clones())
            if (const std::size_t length = PLTooLongTextLength(clone.get()))
                return length;
    }
    return 0;
}

std::string PLTooLongTextReason(const PLContraption& c, std::size_t length)
{
    return "\"" + c.GetName() + "\" holds a text of " + std::to_string(length) +
        " characters; a document keeps texts of at most " + std::to_string(MGCStringProperty::MaxReadLength) + ".";
}

// --- record ---------------------------------------------------------------

std::ostream& WriteContraptionRecord(std::ostream& os, PLContraption& contraption, PLSoundfileNameForm names,
                                     std::size_t* tooLong)
{
    MGSignalProcessor& processor = *contraption.GetProcessor();
    // The portable names are written through copies of the values, whose
    // value lists are the same text as the processor's and presets' own.
    const bool portable = names == PLSoundfileNameForm::Portable && NamesSoundfiles(*processor.GetPropertyTable());
    std::optional<PLSoundfileNaming> naming;  // one pass for the record's names
    if (portable)
        naming.emplace(PLSoundfileNaming::OfOpenDocument());
    // The first text too long for the reader among the values written.
    if (tooLong)
        *tooLong = 0;
    // check keeps the first nonzero length and ignores the rest.
    auto check = [tooLong](const MGPreset& values) {
        for (const auto& clone : values.Clones())
            if (tooLong && *tooLong == 0)
                *tooLong = PLTooLongTextLength(clone.get());
    };
    // The record is: type, tab, name, tab, the values, tab, the PresetCount presets in braces
    // separated by ", ", an empty "{ }", the form state and a closing tab. ReadContraptionBody
    // reads it back from the values on.
    os << contraption.GetMaker()->GetTypeName() << '\t' << contraption.GetName() << '\t';
    if (portable) {
        const std::unique_ptr<MGPreset> values = PortableValues(processor, nullptr, *naming);
        check(*values);
        os << *values;
    } else {
        // Written as the contraption holds them, its presets' too.
        if (tooLong) {
            // Taken under the graph lock, since a MIDI preset recall may write the values
            // meanwhile.
            PLGraphLockGuard guard(&processor);
            *tooLong = PLTooLongTextLength(contraption);
        }
        processor.WriteState(os);
    }
    os << '\t' << "{ ";
    for (int i = 0; i < PLContraption::PresetCount; ++i) {
        if (i > 0)
            os << ", ";
        const MGPreset& preset = *contraption.GetPreset(i);
        if (portable && preset.IsStored()) {
            const std::unique_ptr<MGPreset> values = PortableValues(processor, &preset, *naming);
            check(*values);
            os << *values;
        } else {
            os << preset;
        }
    }
    os << " }"
       << "{ }";
    contraption.GetFormState()->Write(os);
    return os << '\t';
}

std::istream& ReadContraptionBody(std::istream& is, PLContraption& contraption, bool openEditor)
{
    contraption.GetProcessor()->ReadState(is);
    // Values just read no longer match any recalled preset.
    contraption.currentPreset.store(-1, std::memory_order_relaxed);
    char c = 0;
    // The two characters read are '{' and then either '}' for an empty list or the start of the
    // first preset, which is put back.
    if (!is || !(is >> c) || !(is >> c))
        return is;
    if (c != '}') {
        is.putback(c);
        // Stops early once the stream fails, leaving the later presets as they were.
        for (int i = 0; i < PLContraption::PresetCount && is; ++i) {
            is >> *contraption.presets[i];
            is >> c;  // ',' between presets, '}' after the last
        }
    }
    // Reads the empty "{ }" written after the presets.
    if (!(is >> c >> c))  // "{ }"
        return is;
    return contraption.GetFormState()->Read(is, openEditor);
}
