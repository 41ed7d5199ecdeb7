// A contraption: one module of the patch, tying a processor to its maker,
// presets, controllers and editor state.
#pragma once

#include "signal/preset.h"
#include "signal/signal_processor.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class KVPatcherNode;
class PLContraptionEditor;
class PLContraptionMaker;
class PLDocument;
class PLPropControllerTable;
class TContraptionFormState;

// Holds the graph lock of a processor's signal context while in scope, or
// nothing when the processor is detached.
class PLGraphLockGuard {
public:
    explicit PLGraphLockGuard(MGDynSigPipe* pipe) : context(pipe ? pipe->GetContext() : nullptr)
    {
        if (context)
            context->lock.Lock();
    }
    ~PLGraphLockGuard()
    {
        if (context)
            context->lock.Unlock();
    }
    PLGraphLockGuard(const PLGraphLockGuard&) = delete;
    PLGraphLockGuard& operator=(const PLGraphLockGuard&) = delete;

private:
    MGDynSigContext* context;
};

// One placed module.
//
// Made only by a maker's Create, which registers it with the factory; the
// document takes it over (PLDocument owns its contraptions), attaches its
// processor to the graph and deletes it. Threads: the GUI thread, except
// what the property controllers call on the audio thread with the graph lock
// held (IsPresetStored, RecallPreset, MarkModified, and the deferred
// RefreshForm and NotifyPropertyChanged).
class PLContraption {
public:
    static constexpr int PresetCount = 20;  // preset slots 0..19

    // With a processor of its own. Sets the processor's owner, makes the
    // presets, the editor state and the controller table, takes a name from
    // the maker and registers with the factory. Throws
    // PLContraptionCreationError when the maker has no name left (the
    // processor goes with the half-made contraption).
    PLContraption(PLContraptionMaker* maker, std::string_view requestedName,
                  std::unique_ptr<MGSignalProcessor> processor);
    // The same with a processor lent by its keeper (a slot of the
    // input/output pool), which must outlive the contraption.
    PLContraption(PLContraptionMaker* maker, std::string_view requestedName, MGSignalProcessor& lent);
    // Unregisters, frees the name's number, closes the editor, deletes the
    // controller table and presets, then its own processor (which leaves its
    // graph). The caller holds the graph lock.
    virtual ~PLContraption();
    PLContraption(const PLContraption&) = delete;
    PLContraption& operator=(const PLContraption&) = delete;

    const std::string& GetName() const { return name; }
    PLContraptionMaker* GetMaker() const { return maker; }
    MGSignalProcessor* GetProcessor() const { return processor; }
    bool OwnsProcessor() const { return ownedProcessor != nullptr; }
    // The document that holds it (null until one takes it over); set by the
    // document.
    PLDocument* GetDocument() const { return document.load(std::memory_order_acquire); }
    void SetDocument(PLDocument* holder) { document.store(holder, std::memory_order_release); }
    // Marks the document that holds it modified (nothing outside a
    // document). Any thread: no lookup, no lock, no allocation.
    void MarkModified() const;
    PLPropControllerTable* GetControllerTable() const { return controllerTable.get(); }
    TContraptionFormState* GetFormState() const { return formState.get(); }

    int GetInletCount() const { return processor->InletCount(); }
    int GetOutletCount() const { return processor->OutletCount(); }
    // Connections arriving at all inlets together.
    int GetInputConnectionCount() const;
    // The n-th arriving connection: inlets in index order, each inlet's
    // sources in connection order. False for n out of range.
    bool GetInputConnection(int n, int& inlet, PLContraption*& source, int& sourceOutlet) const;

    void GetPatcherPosition(int& x, int& y) const;
    void SetPatcherPosition(int x, int y);

    // Editor window: a new one from the maker, owned by the caller (the
    // editor state), or null for a type without one.
    std::unique_ptr<PLContraptionEditor> CreateForm();
    bool HasForm() const;
    void ShowForm();
    // With now (GUI thread): tells the open editor at once. Without (any
    // thread): notes the property for the GUI's next refresh pass
    // (DeliverDeferredRefresh); allocation-free.
    void NotifyPropertyChanged(MGProperty* property, bool now);
    // The same for every binding of the editor.
    void RefreshForm(bool now);
    // GUI thread, from the refresh timer: hands the notes taken by the
    // deferred calls to the open editor (as not-now calls).
    void DeliverDeferredRefresh();
    void ShowHelp() const;

    // Presets; i outside 0..19 does nothing (IsPresetStored: false).
    int GetCurrentPreset() const { return currentPreset.load(std::memory_order_relaxed); }
    void ResetCurrentPreset();
    bool IsPresetStored(int i) const;
    void StorePreset(int i);
    // Nothing when i is current; otherwise recalls the slot's values (none
    // for an empty slot), runs PropertiesChanged under the graph lock and
    // makes i current.
    void RecallPreset(int i);
    void ClearPreset(int i);
    // Puts the preset text of slot i on the clipboard. A slot holding a
    // text the document reader would refuse (PLTooLongTextLength) is not
    // copied: the clipboard keeps what it holds, and the answer is the
    // sentence that says why (PLTooLongTextReason). Empty when copied.
    std::string CopyPreset(int i);
    // CopyPreset, then ClearPreset; a slot that was not copied is kept.
    std::string CutPreset(int i);
    bool CanPastePreset() const;
    // Reads the clipboard's preset text (CanPastePreset) into slot i. A text
    // whose value list does not read changes nothing, and the answer is the
    // sentence that says so; empty when pasted, and when the clipboard holds
    // no preset text of this type.
    std::string PastePreset(int i);
    // The preset clipboard text of slot i: "preset: <type> { ... }", its
    // sound-file names in the form a text carried to another document holds
    // (PLSoundfileNameForm::Portable).
    std::string GetPresetText(int i) const;
    // Whether text is a preset text of this contraption's type: "preset:",
    // one blank, the type name exactly, blank space and a value list.
    bool IsPresetTextForType(std::string_view text) const;
    MGPreset* GetPreset(int i) const;

    // Pointer to the patcher node; only the main window sets and reads it.
    KVPatcherNode* PatcherNode = nullptr;

private:
    // GetPresetText; tooLong (null: not asked) takes the length of the
    // first text of the values written that the reader would refuse, 0
    // when none.
    std::string PresetText(int i, std::size_t* tooLong) const;

    friend std::istream& ReadContraptionBody(std::istream& is, PLContraption& contraption, bool openEditor);

    // Sets up everything but the processor (the constructors' common part).
    void Build(std::string_view requestedName);

    PLContraptionMaker* maker;                          // the type; not owned
    std::atomic<PLDocument*> document{nullptr};         // the document that holds it; not owned
    std::unique_ptr<TContraptionFormState> formState;   // node position, editor, editor position
    std::unique_ptr<MGSignalProcessor> ownedProcessor;  // the processor, when it is this contraption's own
    MGSignalProcessor* processor;                       // the processor, own or lent; never null
    std::unique_ptr<PLPropControllerTable> controllerTable;
    std::string name;  // unique among live contraptions
    std::array<std::unique_ptr<MGPreset>, PresetCount> presets;
    std::atomic<int> currentPreset{-1};  // 0..19, -1 = none

    // Deferred editor notes, set on any thread, taken on the GUI thread.
    std::atomic<bool> refreshAllPending{false};
    std::vector<MGProperty*> properties;                   // the processor's properties by index
    std::unique_ptr<std::atomic<bool>[]> propertyPending;  // one per property index
};

// How a text names the sound files of a contraption's values (the
// properties registered as sound-file names, its own and its presets'):
// Stored as the document stores them; Portable as a text that leaves the
// document (the clipboard) carries them, the full path of each file a name
// finds for the open document (PortableSoundfileName), so that the text
// means the same files in a document in another folder or in another run
// of the program. Reading takes either form.
enum class PLSoundfileNameForm { Stored, Portable };

// Writes the contraption's record (without the leading tab and line end).
// tooLong (null: not asked) takes the length of the first text of the
// values written (its own and its stored presets', in the form written)
// that the document reader would refuse (PLTooLongTextLength), 0 when none.
std::ostream& WriteContraptionRecord(std::ostream& os, PLContraption& contraption,
                                     PLSoundfileNameForm names = PLSoundfileNameForm::Stored,
                                     std::size_t* tooLong = nullptr);
// Reads a record after its type and name words: processor state, presets,
// the "{ }" literal and the editor state. An editor that the record says was
// open is opened, unless openEditor is false (a caller holding the graph
// lock opens it after releasing the lock).
std::istream& ReadContraptionBody(std::istream& is, PLContraption& contraption, bool openEditor = true);

// A text that the document reader would refuse (longer than
// MGCStringProperty::MaxReadLength, the longest it reads back whole) is
// never written: the length of a text property's text when it is that
// long; 0 for a shorter text and for any other property.
std::size_t PLTooLongTextLength(const MGProperty* property);
// The length of the first text contraption c holds, itself or in a stored
// preset, that the reader would refuse (as above); 0 when none is that
// long. Graph lock held (a MIDI preset recall writes texts on the audio
// thread).
std::size_t PLTooLongTextLength(PLContraption& c);
// The sentence that says contraption c holds a text of length characters,
// more than a document keeps.
std::string PLTooLongTextReason(const PLContraption& c, std::size_t length);

// Marks the single document modified (nothing when there is none). GUI
// thread; code that has a contraption uses its MarkModified.
void MarkDocumentModified();

// The clipboard of plain text that preset copy and paste use. The GUI
// installs the system clipboard; otherwise an in-process one is used.
class PLTextClipboard {
public:
    virtual ~PLTextClipboard() = default;
    // The clipboard's text; false when it holds none.
    virtual bool GetText(std::string& text) = 0;
    virtual void SetText(const std::string& text) = 0;
};
PLTextClipboard& PLGetTextClipboard();
// Installs a clipboard (null: back to the in-process one). Not owned.
void PLSetTextClipboard(PLTextClipboard* clipboard);

// Shows the help topic of a contraption type: the page of its help context,
// or, for a type without one (0), the page of its type name. The GUI
// installs one. Null: help is not shown.
using PLHelpHandler = void (*)(int helpContext, const char* typeName);
void PLSetHelpHandler(PLHelpHandler handler);
PLHelpHandler PLGetHelpHandler();
