// The real-time engine: connects the patch to the wave devices and the MIDI
// inputs. It maps the input/output pool's slots onto device channel pairs,
// opens the wave stream, runs the document's blocks from the stream's output
// thread, keeps meter snapshots for the main window, chases an incoming MIDI
// clock and plays sound-file previews.
#pragma once

#include "engine/model/patch_document.h"
#include "engine/realtime/midi_sync.h"
#include "engine/realtime/preview_player.h"
#include "engine/realtime/wave_stream.h"
#include "platform/threads/spsc_ring.h"
#include "signal/sample_block.h"
#include "soundfile/wave_format.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class PLIOContraptionPool;
class PLSoundIn;
class PLMidiControlServer;
class PLSettingsStore;

// What the engine has to tell a window. The audio side never calls into the
// GUI: it queues these, and the GUI takes them on its timer
// (TRealTimeEngine::TakeMessage).
inline constexpr unsigned PLSyncLockedMessage = 1024;   // MIDI clock sync locked (main window)
inline constexpr unsigned PLSyncLostMessage = 1025;     // MIDI clock sync lost (main window)
inline constexpr unsigned PLPreviewEndedMessage = 957;  // a preview played to its end (the window that started it)

struct TRealTimeEngineMessage {
    std::uintptr_t window = 0;  // the window it is for; 0 = the main window
    unsigned message = 0;       // PLSyncLockedMessage, PLSyncLostMessage or PLPreviewEndedMessage
};

// Peak levels of one stereo slot: linear, 1.0 = full scale.
struct MeterPeakPair {
    float left = 0.0f;   // >= 0
    float right = 0.0f;  // >= 0
};

// What the main window's meters and clock display show for one moment.
struct MeterSnapshot {
    MeterPeakPair inputPeaks[8];   // per input slot (0 SoundIn, 1..7 AuxIn1..7)
    MeterPeakPair outputPeaks[8];  // per output slot (0 SoundOut, 1..7 AuxOut1..7)
    int clockPosition = 0;         // transport position, ticks (24 per beat), truncated
    double tempo = 100.0;          // beats per minute
    bool syncLocked = false;       // the transport follows an incoming MIDI clock
    std::uint32_t dueTime = 0;     // ms on the stream's clock when this moment is heard
};

// One per program (the global RealTimeEngine). Settings, audio, preview and
// MIDI operations belong to the GUI thread; ProcessBuffer,
// ProcessPreviewBuffer and ChaseSync run on the stream's output thread.
//
// The engine plays the document it is given (AttachDocument) and reaches it
// and its input/output pool only through that: the audio thread makes no
// global lookup. The document detaches itself before it goes.
//
// Lock order: the wave stream's lock, then the graph lock, then the MIDI
// control server's lock. The GUI thread exchanges data with the callbacks
// only under the stream lock (the document, preview, block hook, the meter
// ring's read side); flags shared without the lock are atomics.
class TRealTimeEngine final : public PLDocumentPlayer {
public:
    static constexpr int kSlots = 8;                                   // input and output slots
    static constexpr double SubBlockMilliseconds = 5.804988662131519;  // 256 frames at 44,100 Hz
    static constexpr int MeterRingSize = 60;                           // snapshots, 2.8 s of audio
    static constexpr int SnapshotInterval = 8;                         // sub-blocks between snapshots
    static constexpr int MaxChaseSubBlocks = 64;                       // sub-blocks the chase plans at most
    static constexpr float PeakDecay = 0.5952381138f;                  // meter fall per sub-block
    static constexpr int MaxPreviewChannels = 16;                      // channels a preview opens on its own

    // The device registry and MIDI backend must outlive the engine; server
    // null means the program's MIDI control server. Makes the stream and the
    // two MIDI inputs and picks the first listed device for SoundIn and
    // SoundOut. Sets the global RealTimeEngine when it is null.
    explicit TRealTimeEngine(platform::WaveDeviceRegistry& devices = platform::SystemWaveDevices(),
                             platform::MidiInputBackend& midi = platform::SystemMidiInputs(),
                             PLMidiControlServer* server = nullptr);
    // Stops preview and audio (errors swallowed), lets the document go and
    // closes the MIDI inputs.
    ~TRealTimeEngine();
    TRealTimeEngine(const TRealTimeEngine&) = delete;
    TRealTimeEngine& operator=(const TRealTimeEngine&) = delete;

    // --- the document (GUI thread) ------------------------------------------

    // Plays document from now on (null: nothing, the devices get silence),
    // with the input/output pool (PLIOContraptionPool::Instance, made here
    // if it is not yet). Both change under the stream lock, so the output
    // thread sees the old pair or the new one. The document learns its
    // player (PLDocument::SetPlayer) and detaches itself before it goes.
    // Restart audio afterwards (RestartIfIOChanged) when it runs.
    void AttachDocument(PLDocument* document);
    // Stops playing document when it is the one attached.
    void DetachDocument(PLDocument* document) override;
    // The document played now, or null. GUI thread.
    PLDocument* AttachedDocument() const { return GuiDocument(); }

    // --- settings (GUI thread) ---------------------------------------------

    // Reads the "WaveStream" and "MidiAndSync" keys when they exist. Values
    // that are missing or out of range keep the current setting: device
    // indices outside the lists choose none, buffer sizes other than 2048,
    // 4096, ... 65536 bytes give 16384, counts outside 2..8 give 4.
    void RealTimeEngineCreate(PLSettingsStore& store);
    // Stops any preview, closes the stream (errors swallowed), then writes
    // both keys back.
    void RealTimeEngineDestroy(PLSettingsStore& store);

    KVWaveStream& WaveStream() { return stream; }
    const KVWaveStream& WaveStream() const { return stream; }
    // The stream lock as the analysis names it in the callbacks' REQUIRES:
    // a caller that stands in for the output thread holds it around them.
    platform::RecursiveMutex& StreamLock() RETURN_CAPABILITY(stream.LockCapability())
    {
        return stream.LockCapability();
    }
    // Device list index per slot 0..7 (0 = none). The setters store 0 for an
    // index outside the stream's device list; the settings dialog restarts
    // audio afterwards.
    int InDevice(int slot) const;
    void SetInDevice(int slot, int listIndex);
    int OutDevice(int slot) const;
    void SetOutDevice(int slot, int listIndex);

    // --- audio (GUI thread) -------------------------------------------------

    // Maps the slots in use onto devices and opens the stream when an output
    // is in use. Where no chosen device opens (none chosen, or the choice
    // fails to open), the silent device stands in, so the patch runs on any
    // machine; FallbackReason then says why. An EWaveInError or
    // EWaveOutError that no fallback cures passes to the caller; audio then
    // stays off. True.
    bool StartAudio();
    // Closes the stream and clears audio enabled; true. A failed close
    // passes to the caller (audio is off all the same).
    bool StopAudio();
    bool IsAudioEnabled() const { return audioEnabled; }
    bool CanEnableAudio() const { return true; }
    // After a change that may add or remove an input or output contraption,
    // or switch the sound input between device and file: restarts audio
    // when the slots in use differ from those of the last start.
    void RestartIfIOChanged();
    // Output slot 0 (SoundOut) is in use.
    bool HasSoundOut() const;
    // Why the silent device plays in place of the chosen devices since the
    // last StartAudio or StartPreview; empty when the chosen devices play.
    const std::string& FallbackReason() const { return fallbackReason; }

    // The newest snapshot whose sound has started to play (a copy).
    MeterSnapshot GetDisplaySnapshot();
    // Whether a dropout (underrun or overload) happened since the last call.
    bool TakeDropoutFlag() { return dropout.exchange(false, std::memory_order_acq_rel); }
    // A function the output thread calls once per sub-block, before the
    // patch's block; empty for none. Set under the stream lock.
    void SetBlockHook(std::function<void()> hook);

    // The next message for a window; false when none is waiting. GUI thread.
    bool TakeMessage(TRealTimeEngineMessage& message);

    // --- preview (GUI thread) -----------------------------------------------

    // Plays a WAVE file: mixed into running audio, or on its own on the
    // mapped output devices (at most 16 channels) while audio is off. info
    // null: read from the file. When it has played to its end,
    // PLPreviewEndedMessage is queued for window. A file that is not a
    // readable WAVE starts nothing: false, with the reason in failure.
    // EWaveOutError from opening the devices passes to the caller.
    bool StartPreview(std::uintptr_t window, const char* path, const SoundfileFormatInfo* info,
                      std::string* failure = nullptr);
    // Ends the preview (closing the stream when it was opened for it).
    void StopPreview();
    bool IsPreviewOnly() const { return previewOnly; }

    // --- MIDI (GUI thread) --------------------------------------------------

    bool CanEnableMidiControllers() const;
    bool IsMidiControllersEnabled() const { return midiControllersEnabled.load(std::memory_order_acquire); }
    // Opens the controllers input with its messages going to the MIDI
    // control server; true. A device that fails to open throws EMidiInError
    // and MIDI controllers stay off.
    bool EnableMidiControllers();
    bool DisableMidiControllers();
    bool CanChaseSync() const;
    bool IsChaseSyncEnabled() const { return chaseSyncEnabled.load(std::memory_order_acquire); }
    // Opens the sync input (or the controllers input when both name one
    // device); true. EMidiInError as EnableMidiControllers.
    bool EnableChaseSync();
    bool DisableChaseSync();
    // New device indices (-1 = none) from the settings dialog: an input
    // whose device changes is switched off, changed and switched on again
    // if it was on; both are when they share a device before or after. A
    // failure to reopen throws the first EMidiInError after trying both.
    void SetMidiDevices(int controllersIndex, int syncIndex);
    // Milliseconds the chased clock runs behind the incoming MIDI clock.
    double GetSyncOffset() const { return syncOffset.load(std::memory_order_acquire); }
    void SetSyncOffset(double ms) { syncOffset.store(ms, std::memory_order_release); }
    bool IsSyncLocked() const { return syncLocked.load(std::memory_order_acquire); }

    KVMidiIn& ControllersInput() { return controllersIn; }
    KVMidiIn& SyncInput() { return syncIn; }

    // --- callbacks (output thread) ------------------------------------------

    // The stream's OnProcess while audio runs: per 256-frame sub-block,
    // dispatches MIDI control one buffer late, converts the inputs into the
    // pool's input signals, runs the document's block and converts the
    // output signals into the device pairs; then mixes a preview in.
    //
    // Real-time contract: output thread, stream lock held; takes the graph
    // lock for the whole buffer. Allocates nothing, touches no file except
    // through the processors and the preview stream that the design lets
    // read files; no exception escapes.
    void ProcessBuffer(KVWaveStream& sender, const std::int16_t* const* inputs, std::int16_t* const* outputs,
                       int frames, std::uint32_t playTime) noexcept REQUIRES(stream.LockCapability());
    // The stream's OnProcess while only a preview plays. Same contract.
    void ProcessPreviewBuffer(KVWaveStream& sender, const std::int16_t* const* inputs, std::int16_t* const* outputs,
                              int frames, std::uint32_t playTime) noexcept REQUIRES(stream.LockCapability());
    // Follows the incoming MIDI clock: locks, starts and stops the
    // document's transport, and plans the samples per tick of every
    // sub-block of this buffer. Buffers of fewer than 2 or more than 64
    // sub-blocks get no plan. Output thread, graph lock held.
    void ChaseSync(int frames, std::uint32_t playTime) REQUIRES(stream.LockCapability());

    // --- the current mapping (GUI thread, or tests) -------------------------

    // Stream slot of a pool slot (-1 = not opened) and the offset of its
    // channel pair on the device.
    int InputStreamSlot(int slot) const { return ValidSlot(slot) ? input.layout.streamSlot[slot] : -1; }
    int InputPairOffset(int slot) const { return ValidSlot(slot) ? input.layout.pairOffset[slot] : 0; }
    int OutputStreamSlot(int slot) const { return ValidSlot(slot) ? output.layout.streamSlot[slot] : -1; }
    int OutputPairOffset(int slot) const { return ValidSlot(slot) ? output.layout.pairOffset[slot] : 0; }
    // The output slot at position i of the processing order.
    int OutputOrder(int i) const { return i >= 0 && i < kSlots ? outOrder[i] : -1; }
    int IdlePairCount() const { return idlePairCount; }
    // Samples per tick planned for sub-block k of the last buffer (0 when
    // none was planned).
    double PlannedSamplesPerTick(int k) const { return k >= 0 && k < plannedSubBlocks ? samplesPerTickTable[k] : 0.0; }

private:
    // The slot layout StartAudio derives for one direction.
    struct Mapping {
        Mapping();
        // Pool slots a and b play on the same pair of the same device.
        bool SharesPair(int a, int b) const { return streamSlot[a] == streamSlot[b] && pairOffset[a] == pairOffset[b]; }

        int device[kSlots] = {};      // per stream slot: device list index, 0 = none
        int channels[kSlots] = {};    // per stream slot: channels opened, 0 = none
        int streamSlot[kSlots] = {};  // per pool slot: stream slot, -1 = none
        int pairOffset[kSlots] = {};  // per pool slot: first channel of its pair
        int used = 0;                 // stream slots used
    };
    // One direction's slots: the user's choice of device per pool slot, the
    // slots in use and the layout the last StartAudio opened.
    struct Slots {
        int choice[kSlots] = {};  // device list index per pool slot, 0 = none (InDevice, OutDevice)
        bool inUse[kSlots] = {};  // pool slots in use at the last StartAudio
        Mapping layout;           // what StartAudio opened
    };

    static bool ValidSlot(int slot) { return slot >= 0 && slot < kSlots; }
    static void MapSlots(const int devices[kSlots], const bool inUse[kSlots], const KVWaveStream& stream, bool isOutput,
                         Mapping& mapping);
    bool InputSlotInUse(int slot) const;
    bool OutputSlotInUse(int slot) const;
    void RecordSlotsInUse();
    void ApplyMappings(const Mapping& in, const Mapping& out);
    void OpenAudio();
    bool SharedMidiDevice() const;
    KVMidiIn& SyncSource();
    void Post(std::uintptr_t window, unsigned message) noexcept;
    void Process(const std::int16_t* const* inputs, std::int16_t* const* outputs, int frames, std::uint32_t playTime)
        REQUIRES(stream.LockCapability());
    // The steps of one sub-block whose frames start at f (output thread,
    // graph lock held): the devices' input into the pool's input slots, the
    // output slots into the devices' pairs, and a meter snapshot every few
    // sub-blocks.
    void ReadInputs(const std::int16_t* const* inputs, int f, PLSoundIn* soundIn) REQUIRES(stream.LockCapability());
    void WriteOutputs(std::int16_t* const* outputs, int f) REQUIRES(stream.LockCapability());
    void TakeSnapshot(int k, std::uint32_t playTime, bool locked) REQUIRES(stream.LockCapability());
    void MixPreview(std::int16_t* const* outputs, int frames, bool add) REQUIRES(stream.LockCapability());
    // The steps of a preview that plays while audio is off: the preview
    // installed with the stream closed, its channels mapped onto the chosen
    // output devices (else the silent device), the stream opened for it.
    bool StartPreviewOnItsOwn(std::uintptr_t window, std::unique_ptr<PLPreviewPlayer::Stream> file, int fileChannels,
                              std::string* failure);
    bool MapPreviewOutputs(int channels);
    void OpenPreviewStream(int channels);
    // The silent device's entry in the stream's output list; 0 when absent.
    int SilentOutput() const;
    // The document and its pool as the GUI thread reads them: the GUI thread
    // alone writes them, so its reads need no lock.
    PLDocument* GuiDocument() const NO_THREAD_SAFETY_ANALYSIS { return document; }
    PLIOContraptionPool* GuiPool() const NO_THREAD_SAFETY_ANALYSIS { return pool; }
    void ClosePreviewOnlyStream();
    // Stops any preview and closes the stream, errors swallowed; audio is
    // off afterwards.
    void ShutDownAudio() noexcept;

    // 1. the stream
    KVWaveStream stream;
    // The document played and its input/output pool: not owned; written by
    // the GUI thread under the stream lock, read by the output thread under
    // it (and by the GUI thread: GuiDocument, GuiPool).
    PLDocument* document GUARDED_BY(stream.LockCapability()) = nullptr;
    PLIOContraptionPool* pool GUARDED_BY(stream.LockCapability()) = nullptr;
    // 2. flags
    bool audioEnabled = false;  // GUI thread
    std::atomic<bool> midiControllersEnabled{false};
    std::atomic<bool> chaseSyncEnabled{false};
    // 3. peaks (output thread; copied into snapshots)
    MeterPeakPair inputPeaks[kSlots];
    MeterPeakPair outputPeaks[kSlots];
    // 4.-5. the meter ring: written by the output thread, read under the stream lock
    MeterSnapshot meterRing[MeterRingSize];
    int readIndex GUARDED_BY(stream.LockCapability()) = 0;  // entry shown last, 0..59
    int writeIndex = 0;                                     // entry written last, 0..59
    int countdown = 0;                                      // sub-blocks to the next snapshot
    // 6. dropouts since the main window last looked
    std::atomic<bool> dropout{false};
    // 7.-10. the slots of each direction, and the output side's extras
    // (rebuilt by StartAudio)
    Slots input;
    Slots output;
    int outOrder[kSlots] = {};                 // output processing order: slot numbers
    int idlePairCount = 0;                     // pairs of opened devices that no slot uses
    int idlePairStreamSlot[kSlots * 32] = {};  // per idle pair: its stream slot
    int idlePairOffset[kSlots * 32] = {};      // per idle pair: its first channel
    // 11. sums of outputs that share one device pair
    MGSignal sumLeft{0.0f};
    MGSignal sumRight{0.0f};
    // 12. the block hook (under the stream lock)
    std::function<void()> blockHook GUARDED_BY(stream.LockCapability());
    // 13. MIDI inputs
    KVMidiIn controllersIn;
    KVMidiIn syncIn;
    PLMidiControlServer* server;             // where controller messages go
    KVMidiMessageClosure controllerClosure;  // to server, stamped on the stream's clock
    // 14. sync state
    std::atomic<double> syncOffset{0.0};                 // ms
    std::atomic<bool> syncLocked{false};                 // written by the output thread
    double samplesPerTickTable[MaxChaseSubBlocks] = {};  // output thread
    int plannedSubBlocks = 0;                            // entries of the table planned for this buffer
    // 15. preview
    bool previewOnly = false;                                           // the stream is open for the preview alone
    PLPreviewPlayer previewPlayer GUARDED_BY(stream.LockCapability());  // the file played and whom to tell

    std::string fallbackReason;  // GUI thread

    // Messages for the GUI: the output thread pushes, the GUI thread takes.
    static constexpr std::uint32_t MessageSlots = 32;
    platform::SpscRing<TRealTimeEngineMessage> messages{MessageSlots};
};

// The program's engine (null before it is made).
extern TRealTimeEngine* RealTimeEngine;
