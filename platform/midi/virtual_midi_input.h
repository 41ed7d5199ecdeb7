// Virtual MIDI inputs for tests: named devices that deliver exactly the
// messages the test sends, with the timestamps the test gives.
//
// Send runs the callback on the calling thread (the test's thread stands in
// for the driver's), under the device's lock, so Close waits for a delivery
// in progress and no callback runs after Close.
#pragma once

#include "platform/clock.h"
#include "platform/midi/midi_input.h"
#include "platform/threads/mutex.h"

namespace platform {

class VirtualMidiInput;

class VirtualMidiInputBackend : public MidiInputBackend {
public:
    // One device per name; Opened events are stamped with clock's milliseconds.
    explicit VirtualMidiInputBackend(std::vector<std::string> deviceNames, TimeSource& clock = SystemTimeSource());
    ~VirtualMidiInputBackend() override;

    std::vector<MidiInputDeviceInfo> Devices() override EXCLUDES(mutex);
    MidiResult Open(const MidiInputDeviceInfo& info, MidiInputCallback callback, void* context,
                    std::unique_ptr<MidiInput>& input) override EXCLUDES(mutex);

    // Delivers a message from device `device` (index into the names), stamped
    // timestamp ms since Start. False, and nothing is delivered, unless that
    // device is open and started.
    bool Send(int device, std::uint8_t status, std::uint8_t data1, std::uint8_t data2, std::uint32_t timestamp)
        EXCLUDES(mutex);
    // Reports the device as failed to its reader (the Failed event).
    bool SendFailure(int device) EXCLUDES(mutex);
    // Makes opening that device answer result (Ok = open normally again).
    void SetOpenResult(int device, MidiResult result) EXCLUDES(mutex);

    bool IsOpen(int device) const EXCLUDES(mutex);
    bool IsStarted(int device) const EXCLUDES(mutex);

private:
    friend class VirtualMidiInput;
    struct Slot {
        std::string name;
        MidiResult openResult = MidiResult::Ok;
        VirtualMidiInput* input = nullptr;  // the open input, null when closed
        bool started = false;
        MidiInputCallback callback = nullptr;
        void* context = nullptr;
    };

    TimeSource* clock;
    mutable Mutex mutex;                        // held while a callback runs
    std::vector<Slot> slots GUARDED_BY(mutex);  // one per device name
};

}  // namespace platform
