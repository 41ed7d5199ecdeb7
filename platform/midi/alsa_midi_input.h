// MIDI input through the ALSA sequencer: every readable port of another
// client is an input device; opening one subscribes our own port to it.
// Where the sequencer is absent (no /dev/snd/seq) the list is empty.
#pragma once

#include "platform/clock.h"
#include "platform/midi/midi_input.h"

namespace platform {

class AlsaMidiInputBackend : public MidiInputBackend {
public:
    // Opened events are stamped with clock's milliseconds.
    explicit AlsaMidiInputBackend(TimeSource& clock_ = SystemTimeSource()) : clock(&clock_) {}

    std::vector<MidiInputDeviceInfo> Devices() override;
    MidiResult Open(const MidiInputDeviceInfo& info, MidiInputCallback callback, void* context,
                    std::unique_ptr<MidiInput>& input) override;

private:
    TimeSource* clock;
};

// A sequencer event as the mapping needs it, free of ALSA's types.
struct SequencerEvent {
    enum class Type {
        Controller,       // 7-bit control change: param 0..127, value 0..127
        Controller14,     // 14-bit control change: param 0..31 (MSB number), value 0..16383
        ProgramChange,    // value 0..127
        ChannelPressure,  // value 0..127
        PitchBend,        // value -8192..8191, 0 = centre
        NoteOn,           // note, velocity
        NoteOff,          // note, velocity
        Clock,
        Start,
        Continue,
        Stop,
        SongPosition,  // value: MIDI beats (sixteenth notes) 0..16383
        Other,         // anything else: no message
    };
    Type type = Type::Other;
    std::uint8_t channel = 0;   // 0..15
    unsigned param = 0;         // controller number
    int value = 0;              // see Type
    std::uint8_t note = 0;      // 0..127
    std::uint8_t velocity = 0;  // 0..127
};

// The three-byte messages an event becomes: none, one, or two for a 14-bit
// controller (its MSB on the controller number, then its LSB on number + 32).
// Answers how many were written to out.
int MidiMessagesFromSequencerEvent(const SequencerEvent& event, MidiMessageBytes out[2]);

}  // namespace platform
