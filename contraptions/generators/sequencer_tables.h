// What the bassline and the arpeggiator share: the note frequency table,
// the folding of note numbers into it, and their saw and square wavetables.
#pragma once

#include "signal/function_table.h"

#include <cstdint>

// Entries of the wavetables of the sequencer voices.
inline constexpr std::uint32_t PLSequencerTableSize = 1024;

// The frequency of MIDI note n (0..127): 440 x 2^((n - 69) / 12) Hz, as a
// float (entry 69 is 440 Hz, entry 0 8.1758 Hz).
float PLNoteFrequency(int n);

// A note number brought into 0..127 by whole octaves: 12 is taken off a
// note above 127 until it is 127 or below, and added to a note below 0 until
// it is 0 or above (documents may hold any signed byte, and the
// arpeggiator's sums any int).
int PLFoldNote(std::int64_t n);

// The saw wavetable (PLSequencerTableSize entries): a falling ramp from 1.05
// over the first eighth, a ramp from 0 to -0.7 up to entry 512, silence
// after it, plus a sine of amplitude 0.27; guard = entry 0.
void PLFillSawTable(MGFunctionTable& table);
// The square wavetable: the odd harmonics 1 .. 339 at amplitude 1 / h,
// normalised to a peak of 0.55; guard = entry 0. The sum is made once per
// run and copied.
void PLFillSquareTable(MGFunctionTable& table);
