// Virtual MIDI inputs for tests: named devices that deliver exactly the
// messages the test sends, with the timestamps the test gives.
//
// Send runs the callback on the calling thread (the test's thread stands in
// for the driver's), under the device's lock, so Close waits for a delivery
// in progress and no callback runs after Close.
#pragma once

#include "platform/clock.h"
#include "platform/midi/midi_input.h"

#include <mutex>

namespace platform {

class VirtualMidiInput;

class VirtualMidiInputBackend : public MidiInputBackend {
public:
    // One device per name; Opened events are stamped with clock's milliseconds.
    explicit VirtualMidiInputBackend(std::vector<std::string> deviceNames, TimeSource& clock = SystemTimeSource());
    ~VirtualMidiInputBackend() override;

    std::vector<MidiInputDeviceInfo> Devices() override;
    MidiResult Open(const MidiInputDeviceInfo& info, MidiInputCallback callback, void* context,
                    std::unique_ptr<MidiInput>& input) override;

    // Delivers a message from device `device` (index into the names), stamped
    // timestamp ms since Start. False, and nothing is delivered, unless that
    // device is open and started.
    bool Send(int device, std::uint8_t status, std::uint8_t data1, std::uint8_t data2, std::uint32_t timestamp);
    // Reports the device as failed to its reader (the Failed event).
    bool SendFailure(int device);
    // Makes opening that device answer result (Ok = open normally again).
    void SetOpenResult(int device, MidiResult result);

    bool IsOpen(int device) const;
    bool IsStarted(int device) const;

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
    mutable std::mutex mutex;  // guards the slots; held while a callback runs
    std::vector<Slot> slots;
};

}  // namespace platform
