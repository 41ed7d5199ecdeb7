// What the sample players (drum machine, loop player) share about their
// files: how the last load of a file property went, whether an editor marks
// the file as not playing, and the reading of a loaded table at a position.
#pragma once

#include "platform/mgopt.h"
#include "signal/function_table.h"
#include "signal/property.h"

#include <atomic>
#include <cstdint>

// The outcome of a player's last load of one file property. Written by the
// processor inside Process, read by editors on the GUI thread.
enum class PLSampleLoad : std::uint8_t {
    None,    // nothing loaded yet (no block has run since the player was made)
    Loaded,  // the file was read (a file of no frames plays silence)
    Failed,  // the name is empty, the file is missing, unreadable, not PCM of 8 or
             // 16 bits, or too large to hold in memory: the player is silent
};

// Whether an editor marks a file name as one that does not play (the drum
// machine's " !", the loop player's exclamation icon): the name does not
// resolve to an existing file, or the last load of the property failed and
// the property has not changed since (a change is loaded at the next block).
// GUI thread; looks the file up.
bool PLSampleFileMarked(const MGCStringProperty& file, const std::atomic<PLSampleLoad>& lastLoad);

// The linear interpolation of table at position, 0 <= position < length
// (length <= the table's count): MGInterpLookup at the position as a float.
// Past 2^24 frames a float position can round up beyond length; there the
// whole frame and its fraction are taken from the double instead.
inline float PLLookupSample(const MGFunctionTable& table, double position, std::uint32_t length)
{
    constexpr std::uint32_t exactFloats = 1u << 24;
    if (length <= exactFloats)
        return MGInterpLookup(table.Entries(), static_cast<float>(position));
    const auto i = static_cast<std::uint32_t>(position);
    const float frac = static_cast<float>(position - i);
    const float a = table[i];
    return a + (table[i + 1] - a) * frac;
}
