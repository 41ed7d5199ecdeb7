/*
 * Turns MIDI result codes into user-facing text and supplies the process-wide system backend. That
 * backend is the ALSA sequencer backend.
 */
#include "platform/midi/midi_input.h"

#include "platform/midi/alsa_midi_input.h"

#include <charconv>

namespace platform {

std::string MidiErrorText(int code)
{
    // Only the listed enumerators return early. Any other integer falls out of the switch to the
    // numeric text below.
    switch (static_cast<MidiResult>(code)) {
    case MidiResult::Ok: return "The operation completed successfully.";
    case MidiResult::Failed: return "The MIDI input failed for an unknown reason.";
    case MidiResult::NoDevice: return "The MIDI input device does not exist or is no longer connected.";
    case MidiResult::DeviceBusy: return "The MIDI input device is in use.";
    case MidiResult::NotOpen: return "The MIDI input device is not open.";
    case MidiResult::NoMemory: return "There is not enough memory or system resources for the MIDI input.";
    case MidiResult::BadParameter: return "A setting passed to the MIDI input is not valid.";
    case MidiResult::DriverError: return "The MIDI system reported an error.";
    }
    char digits[16];
    // Sixteen chars hold any int in decimal. For example, code 42 yields "Unknown MIDI input error
    // 42."
    const auto end = std::to_chars(digits, digits + sizeof digits, code).ptr;
    return "Unknown MIDI input error " + std::string(digits, end) + ".";
}

MidiInputBackend& SystemMidiInputs()
{
    // This is a function-local static, so it is built on the first call with the default clock.
    // Every later call returns that same backend.
    static AlsaMidiInputBackend sequencer;
    return sequencer;
}

}  // namespace platform
