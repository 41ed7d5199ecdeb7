/*
 * Builds the tables the bassline and arpeggiator voices read: a 128-entry note frequency table,
 * the folding of any note into it, and the saw and square wavetables. The frequency and square
 * tables are function-local statics, built once on first use and reused.
 */
#include "contraptions/generators/sequencer_tables.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

const std::array<float, 128>& NoteFrequencies()
{
    static const std::array<float, 128> table = [] {
        std::array<float, 128> t{};
        for (int n = 0; n < 128; ++n)
            t[static_cast<std::size_t>(n)] = static_cast<float>(440.0 * std::pow(2.0, (n - 69) / 12.0));
        return t;
    }();
    return table;
}

}  // namespace

float PLNoteFrequency(int n) { return NoteFrequencies()[static_cast<std::size_t>(PLFoldNote(n))]; }

int PLFoldNote(std::int64_t n)
{
    // Ceiling division moves the note in one step. Example: 130 gives (130 - 127 + 11) / 12 = 1
    // octave, so 118. Likewise -1 gives 1 octave up, so 11.
    if (n > 127)
        n -= 12 * ((n - 127 + 11) / 12);
    else if (n < 0)
        n += 12 * ((-n + 11) / 12);
    return static_cast<int>(n);
}

void PLFillSawTable(MGFunctionTable& table)
{
    float* e = table.Entries();
    for (std::uint32_t i = 0; i < PLSequencerTableSize; ++i) {
        if (i < 128)
            e[i] = static_cast<float>(1.05 * (1.0 - i / 128.0));
        else if (i <= 512)
            e[i] = static_cast<float>(-0.7 * (i - 128.0) / 384.0);
        else
            e[i] = 0.0f;
    }
    // The sine is added after the piecewise shape, across every entry.
    table.AddSine(1.0f, 0.27f, 0.0f, 0.0f);
}

void PLFillSquareTable(MGFunctionTable& table)
{
    static const MGFunctionTable square = [] {
        MGFunctionTable t(PLSequencerTableSize);
        for (int h = 1; h <= 339; h += 2)
            t.AddSine(static_cast<float>(h), 1.0f / static_cast<float>(h), 0.0f, 0.0f);
        t.Normalize(0.55f);
        return t;
    }();
    // The copy takes PLSequencerTableSize + 1 entries, guard included, so the destination must
    // hold that many.
    std::copy_n(square.Entries(), PLSequencerTableSize + 1, table.Entries());
}
