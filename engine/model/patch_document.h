// The patch document: the signal graph, its contraptions, the transport
// clock, and the document text.
#pragma once

#include "engine/model/contraption.h"
#include "engine/model/document_base.h"
#include "engine/model/document_dialogs.h"
#include "signal/signal_graph.h"

#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class PLContraptionMaker;
class PLDocument;

// What reading a patch fragment (PLDocument::ReadFragment) added to the
// patch, and what it could not read.
struct PLPastedFragment {
    struct Wire {
        PLContraption* source;
        int outlet;
        PLContraption* destination;
        int inlet;
    };
    std::vector<PLContraption*> made;      // in the order of their records
    std::vector<Wire> wires;               // the connections made, in the order of their lines
    std::vector<std::string> unavailable;  // the type of each record that made nothing for want of its type or a name
    // What could not be read (the line where the text is damaged or ends
    // before its "end" line) and the names given to more than one record,
    // in sentences, one a line; empty when everything was read.
    std::string report;
};

// What plays a document on another thread: the real-time engine. A document
// that is being played tells its player when it goes, before anything of it
// is destroyed.
class PLDocumentPlayer {
public:
    // The document stops being played: nothing of it is touched afterwards.
    // GUI thread.
    virtual void DetachDocument(PLDocument* document) = 0;

protected:
    ~PLDocumentPlayer() = default;
};

// The one open patch. Owns the signal graph, the application data and the
// contraptions (the factory keeps a list of them that it does not own).
//
// Threads: the GUI thread for everything but ProcessBlock and the clock
// accessors, which the real-time engine calls on the audio thread (and the
// WAVE export on the GUI thread). The graph lock (the context's MGMutex) is
// taken around every structural change and never while a dialog is shown.
class PLDocument final : public KVDocument {
public:
    // Makes the single document, or nothing (null) while one exists. The
    // caller owns it; dialogs stays the caller's; appData null: a headless
    // one.
    static std::unique_ptr<PLDocument> CreateInstance(PLDocumentDialogs* dialogs,
                                                      std::unique_ptr<PLDocAppData> appData = nullptr);
    // The single document, or null. GUI thread: the audio thread sees only
    // the document the engine was given (PLDocumentPlayer).
    static PLDocument* Instance() { return instance.load(std::memory_order_acquire); }

    PLDocument(PLDocumentDialogs* dialogs, std::unique_ptr<PLDocAppData> appData);
    // Detaches from its player first; then deletes every contraption (last
    // made first), the signal graph and the application data, and calls the
    // teardown (SetTeardown).
    ~PLDocument() override;

    // What the end of every document's destruction calls, after its
    // contraptions are gone: the input/output pool installs its own deletion
    // here when it is made, so the processors it lent go with the document
    // that used them. Null: nothing. GUI thread.
    using Teardown = void (*)();
    static void SetTeardown(Teardown done) { teardown = done; }

    // The player that plays this document now (null: none); the player sets
    // it when it takes the document and clears it when it lets it go.
    PLDocumentPlayer* GetPlayer() const { return player; }
    void SetPlayer(PLDocumentPlayer* playing) { player = playing; }

    MGDynSigContext* GetSignalContext() const { return context.get(); }
    PLDocAppData* GetAppData() const { return appData.get(); }

    // The palette: makers in registration order.
    int GetMakerCount() const;
    // False for an index out of range.
    bool GetMakerInfo(int index, const char*& typeName, const char*& category) const;
    bool CanCreateContraption(int index) const;
    // A new contraption with a generated name, attached to the graph; null
    // when the maker refuses. Marks modified when made.
    PLContraption* CreateContraptionByIndex(int index);
    // The same by type name with a requested name (clipboard paste).
    // Throws PLUnknownContraptionTypeError (graph lock released).
    PLContraption* CreateContraption(std::string_view typeName, std::string_view requestedName);
    // Reads one record into the graph (see PLContraptionFactory).
    PLContraption* ReadContraption(std::istream& is);
    // Deletes one contraption under the graph lock; marks modified.
    void DeleteContraption(PLContraption* contraption);
    // Adds the wire under the graph lock and marks modified; false (nothing
    // changes) for a missing contraption or a port it does not have.
    bool Connect(PLContraption* source, int outlet, PLContraption* destination, int inlet);
    void Disconnect(PLContraption* source, int outlet, PLContraption* destination, int inlet);
    int GetContraptionCount() const;
    PLContraption* GetContraption(int index) const;

    // Every processor back to its start state.
    void ResetAll();
    // One block: ticks every contraption's controllers (creation order),
    // then processes the graph and advances the clock.
    //
    // Real-time contract: audio thread (or the export), takes the graph lock
    // (re-entrant for the engine, which already holds it). No allocation, no
    // file access outside the processors that the design lets read files.
    void ProcessBlock();

    // Transport clock and tempo; each field is read and written indivisibly.
    void StartClock() { context->ClockRunning.store(true, std::memory_order_relaxed); }
    void StopClock() { context->ClockRunning.store(false, std::memory_order_relaxed); }
    bool IsClockRunning() const { return context->ClockRunning.load(std::memory_order_relaxed); }
    double GetSamplesPerTick() const { return context->SamplesPerTick.load(std::memory_order_relaxed); }
    // Does not mark modified (the MIDI clock chase sets it).
    void SetSamplesPerTick(double samplesPerTick)
    {
        context->SamplesPerTick.store(samplesPerTick, std::memory_order_relaxed);
    }
    // Beats per minute.
    double GetTempo() const;
    // Beats per minute (positive); marks modified.
    void SetTempo(double beatsPerMinute);
    double GetClockPosition() const { return context->ClockPosition.load(std::memory_order_relaxed); }
    void SetClockPosition(double ticks) { context->ClockPosition.store(ticks, std::memory_order_relaxed); }

    // Deletes every contraption (last made first) under the graph lock,
    // stops the clock at 0 with tempo 120.
    void Clear() override;
    // The document file (document_text.cpp), and the folder of its sound
    // files (that of the file a link at the path leads to,
    // platform::LinkedFile, which writing replaces keeping the link):
    // reading makes the file's folder the document's
    // (SetSoundfileDocumentDirectory) once the old patch is gone, and the
    // file each name read finds there the document's files
    // (SetSoundfileDocumentFiles); writing gives every sound-file name (of
    // the contraptions and their stored presets) the form a document in
    // the file's folder stores for the file it means, all in one naming
    // pass (PLSoundfileNaming::Rebase), makes that folder and those files
    // the document's, and puts all back when the file cannot be written.
    // New, and the document's end, leave no folder and no files.
    bool Read(const char* path, bool& cleared) override;
    bool Write(const char* path) override;

    // The document text itself: Read and Write without the file (and
    // without touching the folder).
    bool ReadText(std::string_view text, bool& cleared);
    std::string WriteText();
    // Adds a patch fragment (the clipboard's text: "contraptions:" and
    // "connections:" sections up to "end", without the header line) to the
    // patch, read by the document's own reader: a record is read whole,
    // whatever line ends its quoted texts hold, and reading stops at a
    // record or line it cannot read, which the report names by its line;
    // other sections are skipped. The connections name the records; the
    // contraptions are named as their types allow. The contraptions and
    // connections made enter into as they are made (so into holds them
    // also when something throws). Marks modified when anything was added;
    // shows nothing but what a maker has to say.
    void ReadFragment(std::string_view text, PLPastedFragment& into);
    // Why these contraptions cannot be written as text that reads back
    // whole: the sentence that names the first holding a text (itself or in
    // a stored preset) longer than the reader takes, with its length; empty
    // when none does. Takes the graph lock.
    std::string TooLongTextReason(const std::vector<PLContraption*>& which);
    // A message box through the document's dialogs (nothing without them).
    void ShowMessage(const std::string& text, const std::string& caption);

protected:
    void OnNew() override;

private:
    // ReadText; soundfileFolder (null: none) becomes the document's folder
    // once the old patch is cleared.
    bool ReadText(std::string_view text, bool& cleared, const std::string* soundfileFolder);
    // Reading the document text, step by step (document_text.cpp).
    struct TextReading;
    // The header line; a version 0.5 document is converted. False (after
    // its message) for a text that is not a document this program reads.
    bool ReadHeader(TextReading& reading);
    // The sections up to the "end" line, each by its own step.
    void ReadSections(TextReading& reading);
    void ReadTempoSection(TextReading& reading);
    void ReadContraptionsSection(TextReading& reading);
    void ReadConnectionsSection(TextReading& reading);
    void ReadControllersSection(TextReading& reading);
    // Reports what could not be read; true when everything was.
    bool ReportReading(const TextReading& reading);
    // The sentences that say what reading could not do, one a line; empty
    // when it did everything.
    static std::string ReadingReport(const TextReading& reading);

    // Takes a new contraption over: attaches its processor to the graph and
    // appends it. Caller holds the graph lock. Null stays null.
    PLContraption* Adopt(std::unique_ptr<PLContraption> made);
    // Deletes one contraption under the graph lock; false when it is not
    // this document's.
    bool Remove(PLContraption* contraption);
    void DeleteAllContraptions();
    // Shows what a maker left for the user (PLContraptionMaker::TakeMessages);
    // the caller holds no graph lock. Null: nothing.
    void ReportMakerMessages(PLContraptionMaker* maker);
    // Prepares the maker outside the graph lock, makes the contraption
    // under it with make (which answers what the factory made) and adopts
    // it, then reports the maker's messages. Null: nothing was made.
    template <class Make>
    PLContraption* CreatePrepared(PLContraptionMaker* maker, Make make);

    static std::atomic<PLDocument*> instance;
    static inline Teardown teardown = nullptr;  // GUI thread

    PLDocumentDialogs* dialogs;                // not owned
    std::unique_ptr<MGDynSigContext> context;  // the graph; its lock is the graph lock
    std::unique_ptr<PLDocAppData> appData;     // the application's sections
    // The contraptions in creation order; changed under the graph lock, read
    // by ProcessBlock under it.
    std::vector<std::unique_ptr<PLContraption>> contraptions;
    PLDocumentPlayer* player = nullptr;  // plays this document now; not owned
};

// The tempo of a new document, beats per minute.
inline constexpr double PLDefaultTempo = 120.0;
// The tempos a document may set when it is read, beats per minute.
inline constexpr double PLMinimumTempo = 1.0;
inline constexpr double PLMaximumTempo = 1000.0;
