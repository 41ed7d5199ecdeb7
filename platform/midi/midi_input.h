// The MIDI input layer: the machine's MIDI input devices, opened one at a
// time, delivering three-byte MIDI messages on a driver thread.
//
// A caller lists the devices of a backend, opens one with a callback, starts
// it, and receives every channel message (controllers, program change,
// channel pressure, pitch bend, notes) and the system real-time and song
// position messages (clock 0xF8, start 0xFA, continue 0xFB, stop 0xFC, song
// position 0xF2) as status, data1 and data2, stamped with the milliseconds
// since Start. After Close returns no callback runs.
//
// Backends: the ALSA sequencer (alsa_midi_input.h) and the virtual input that
// tests feed (virtual_midi_input.h).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform {

// Result of every MIDI input operation; Ok is 0, every other code a failure
// with its own text (MidiErrorText).
enum class MidiResult : int {
    Ok = 0,
    Failed = 1,        // unspecified failure
    NoDevice = 2,      // the device does not exist or has gone
    DeviceBusy = 3,    // the device refuses another reader
    NotOpen = 4,       // the input has been closed
    NoMemory = 5,      // memory or system resources ran out
    BadParameter = 6,  // an argument is not valid (no callback)
    DriverError = 7,   // the MIDI system reported a failure
};

// The text of a result code: a sentence for every code above, and a generic
// text naming the number for any other.
std::string MidiErrorText(int code);
inline std::string MidiErrorText(MidiResult result) { return MidiErrorText(static_cast<int>(result)); }

// One three-byte MIDI message. Messages with fewer data bytes carry 0 in the
// unused ones.
struct MidiMessageBytes {
    std::uint8_t status = 0;  // 0x80..0xFF: message type (high nibble) and channel (low nibble) or system message
    std::uint8_t data1 = 0;   // 0..127
    std::uint8_t data2 = 0;   // 0..127

    bool operator==(const MidiMessageBytes&) const = default;
};

// What an open input reports.
struct MidiInputEvent {
    enum class Kind : std::uint8_t {
        Opened,   // the device has opened; time is the millisecond clock at that moment
        Message,  // a message arrived; time is ms since Start
        Failed,   // the device stopped working (unplugged); no messages follow
    };
    Kind kind = Kind::Message;
    MidiMessageBytes message;  // Message only
    std::uint32_t time = 0;    // see Kind
};

// Called for every event of an open input. Opened comes during Open, on the
// thread that opens; the others on the input's driver thread.
//
// Real-time contract: runs on the MIDI driver's thread. Queue or publish the
// message with constant work: no allocation, no waiting, no throwing, and no
// call back into the input.
using MidiInputCallback = void (*)(void* context, const MidiInputEvent& event) noexcept;

class MidiInputBackend;

// One input device as a backend lists it.
struct MidiInputDeviceInfo {
    std::string name;                     // shown in the device lists
    MidiInputBackend* backend = nullptr;  // the backend that opens it
    std::string id;                       // the backend's own name for it ("client:port")
};

// An open input device. Destroying it closes it.
class MidiInput {
public:
    virtual ~MidiInput() = default;
    MidiInput(const MidiInput&) = delete;
    MidiInput& operator=(const MidiInput&) = delete;

    // Delivers messages from now on; their times count from this call.
    virtual MidiResult Start() = 0;
    // Stops delivering messages (those that arrive meanwhile are dropped).
    virtual MidiResult Stop() = 0;
    // Releases the device. When it returns, no callback is running and none
    // will run. Never call it from the callback.
    virtual MidiResult Close() = 0;

protected:
    MidiInput() = default;
};

// A source of MIDI input devices.
class MidiInputBackend {
public:
    virtual ~MidiInputBackend() = default;
    // The devices in the system's order; empty (and no failure) where the
    // MIDI system is absent.
    virtual std::vector<MidiInputDeviceInfo> Devices() = 0;
    // Opens a listed device. On success input holds it, the callback has
    // received Opened, and the answer is Ok; otherwise input stays empty.
    virtual MidiResult Open(const MidiInputDeviceInfo& info, MidiInputCallback callback, void* context,
                            std::unique_ptr<MidiInput>& input) = 0;
};

// The machine's MIDI inputs: the ALSA sequencer's readable ports.
MidiInputBackend& SystemMidiInputs();

}  // namespace platform
