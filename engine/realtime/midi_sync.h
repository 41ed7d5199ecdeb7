// MIDI input for the real-time engine: one input device whose channel
// messages go to a message closure and whose MIDI clock, song position,
// start, continue and stop keep a clock record that the audio thread reads
// without locking.
#pragma once

#include "platform/midi/midi_input.h"
#include "platform/threads/seqlock_double_buffer.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

// A MIDI input device that failed to open: the MIDI layer's text for the
// code, and the code itself.
class EMidiInError : public std::runtime_error {
public:
    explicit EMidiInError(int code);
    int Code() const { return code; }

private:
    int code;  // a platform::MidiResult value
};

// The incoming MIDI clock as the last clock or position message left it.
struct MidiSyncState {
    std::int32_t clockCount = -1;  // song position in MIDI clocks (24 per quarter note); -1 right after a Start
    std::uint32_t time = 0;        // ms on the MIDI input's clock of the last clock or position message
    double tempo = 120.0;          // beats per minute, finite and > 0
};

// What the controllers input calls for every channel message: a function and
// its object, set and read as one.
//
// Real-time contract: runs on the MIDI driver's thread; constant work, no
// allocation, no lock, no throwing.
struct KVMidiMessageClosure {
    void (*code)(void* object, std::uint8_t status, std::uint8_t data1, std::uint8_t data2) noexcept = nullptr;
    void* object = nullptr;
};

// One MIDI input device of a backend's list, opened on demand.
//
// Threads: the GUI thread opens, closes and configures it. The driver's
// thread runs MidiInProc, which alone writes the clock record (a
// platform::SeqLockDoubleBuffer: the inactive copy filled, then made active)
// and calls the closure. The audio thread reads the record through
// GetSyncState. Nothing here blocks the driver or the audio thread.
class KVMidiIn {
public:
    // Clocks of the interval ring the tempo is estimated from.
    static constexpr int IntervalCount = 48;

    // Lists the backend's devices (which must outlive the input). Device
    // index 0, or -1 when the backend lists none.
    explicit KVMidiIn(platform::MidiInputBackend& backend = platform::SystemMidiInputs());
    // Closes the input.
    ~KVMidiIn();
    KVMidiIn(const KVMidiIn&) = delete;
    KVMidiIn& operator=(const KVMidiIn&) = delete;

    // When closed and a device is chosen: resets the clock record (count -1,
    // time 0, the default tempo), opens and starts the device. True, also
    // when there is nothing to do (open already, or no device). A device
    // that fails to open or start throws EMidiInError and stays closed.
    bool Open();
    // When open: stops delivery and releases the device; the clock stops.
    void Close();
    // Close when open, else Open.
    void Toggle();

    // False unless open with the clock running; otherwise the active copy's
    // tempo (bpm), clock count and time (ms). reserved is always 0.
    // Real-time contract: any thread; no lock, no allocation.
    bool GetSyncState(double& tempo, int& clockCount, int& reserved, std::uint32_t& time) const;
    // Open, and a Start or Continue came after the last Stop.
    bool IsClockRunning() const { return IsOpen() && clockRunning.load(std::memory_order_acquire); }
    bool IsOpen() const { return open.load(std::memory_order_acquire); }

    // The names of the listed devices, in the backend's order.
    const std::vector<std::string>& DeviceNames() const { return deviceNames; }
    int DeviceCount() const { return deviceCount; }
    // The chosen device: an index into DeviceNames, -1 = none. Setting an
    // index outside -1..DeviceCount()-1 chooses none. Change it only while
    // the input is closed (an open input keeps its device until Close).
    int DeviceIndex() const { return deviceIndex.load(std::memory_order_acquire); }
    void SetDeviceIndex(int index);
    // Tempo before any estimate, and the pace of the intervals missing from
    // the ring, bpm: 120.0.
    double DefaultTempo() const { return defaultTempo; }

    // The closure for channel messages; null for none. The closure object
    // must stay valid until it is replaced and the input is closed.
    void SetOnMessage(const KVMidiMessageClosure* closure) { onMessage.store(closure, std::memory_order_release); }
    const KVMidiMessageClosure* OnMessage() const { return onMessage.load(std::memory_order_acquire); }

    // The driver callback: channel messages to the closure, clock and
    // transport messages into the clock record.
    // Real-time contract: MIDI driver thread; constant work per message, no
    // lock, no allocation.
    static void MidiInProc(void* instance, const platform::MidiInputEvent& event) noexcept;

private:
    void Message(std::uint8_t status, std::uint8_t data1, std::uint8_t data2, std::uint32_t stamp) noexcept;
    void Clock(std::uint32_t stamp) noexcept;
    // Makes a new clock record the one readers see.
    void Publish(std::int32_t count, std::uint32_t time, double tempo) noexcept;
    MidiSyncState Active() const { return record.Read(); }

    platform::MidiInputBackend* backend;                 // where the devices come from
    std::atomic<bool> open{false};                       // a device is open and started
    int deviceCount = 0;                                 // devices listed at construction
    std::vector<std::string> deviceNames;                // their names
    std::vector<platform::MidiInputDeviceInfo> devices;  // parallel to the names
    std::atomic<int> deviceIndex{0};                     // chosen device, -1 = none
    double defaultTempo = 120.0;                         // bpm
    std::unique_ptr<platform::MidiInput> input;          // the open device, null when closed
    std::atomic<std::uint32_t> openTime{0};              // clock ms when the device reported open

    // Written by the driver thread only (and by Open before the device starts).
    std::int32_t intervals[IntervalCount] = {};  // ms between consecutive clocks, > 0
    int intervalIndex = 0;                       // next ring entry, 0..47
    int intervalsStored = 0;                     // entries stored since the last Start, Continue or Stop
    std::uint32_t lastClockStamp = 0;            // driver ms (since start) of the last clock
    int clocksSinceStart = 0;                    // clocks since the last Start, Continue or Stop

    std::atomic<bool> clockRunning{false};                        // between Start or Continue and Stop
    platform::SeqLockDoubleBuffer<MidiSyncState> record;          // the clock record
    std::atomic<const KVMidiMessageClosure*> onMessage{nullptr};  // channel messages; null = none
};
