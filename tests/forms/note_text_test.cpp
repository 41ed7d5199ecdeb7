/*
 * Checks the text and pitch helpers: FormatFixed cuts a number to n decimals rather than rounding
 * it, NoteName names a note number by pitch and octave, and NoteFrequency and FrequencyToNote
 * convert between note numbers and hertz. Each table case is streamed into its failure message so
 * a failing row names itself.
 */
#include "forms/note_text.h"

#include <gtest/gtest.h>

// Worked cut: 261.6255653 at 2 decimals keeps "261.62" where rounding would give "261.63", and
// 12345678901.0 switches to exponent form instead of printing eleven whole digits.
TEST(NoteTextTest, FixedDecimalsAreCutNotRounded)
{
    const struct {
        double x;
        int n;
        const char* text;
    } cases[] = {
        {440, 2, "440.00"},
        {261.6255653, 2, "261.62"},
        {0.5, 2, "0.5"},      // shorter fractions stay
        {2, 3, "2.00"},       // a whole number gets ".00", whatever n
        {-1.999, 1, "-1.9"},  // cut toward zero
        {0.00001, 2, "1E-5.00"},
        {1.23456e-7, 2, "1.23E-7"},  // the fraction's digits cut, the exponent kept
        {12345678901.0, 2, "1.23E10"},
        {0.0001, 3, "0.000"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatFixed(c.x, c.n), c.text) << c.x;
    // FormatSeconds uses the same two-decimal cut and then appends the " (sec)" suffix, so 12.3456
    // becomes "12.34".
    EXPECT_EQ(FormatSeconds(12.3456), "12.34 (sec)");
    EXPECT_EQ(FormatSeconds(3), "3.00 (sec)");
}

// The octave is the note number divided by 12 and the pitch is the remainder: 49 is 4 × 12 + 1, so
// "c#4", and 127 is 10 × 12 + 7, so "g10". Negative numbers have no name.
TEST(NoteTextTest, NotesAreNamedByPitchAndOctave)
{
    const struct {
        int n;
        const char* name;
    } cases[] = {{0, "c0"}, {12, "c1"}, {23, "b1"}, {49, "c#4"}, {69, "a5"}, {127, "g10"}, {-1, ""}, {-12, ""}};
    for (const auto& c : cases)
        EXPECT_EQ(NoteName(c.n), c.name) << c.n;
}

TEST(NoteTextTest, NotesAndFrequencies)
{
    EXPECT_NEAR(NoteFrequency(0), 8.1758, 1e-4);
    EXPECT_NEAR(NoteFrequency(60), 261.6256, 1e-4);
    // A 1e-5 tolerance is needed because note 69 comes out at 440.00006 Hz and not at exactly 440.
    EXPECT_NEAR(NoteFrequency(69), 440.00006, 1e-5);
    const struct {
        double f;
        int note;
    } cases[] = {
        {440, 69}, {441, 69}, {16, 12}, {8.0, 0}, {5.0, -8},  // -8.01 toward zero
        {0.0, 0},  {-440, 0},                                 // no frequency: the lowest note
    };
    for (const auto& c : cases)
        EXPECT_EQ(FrequencyToNote(c.f), c.note) << c.f;
    // NaN follows the same rule as zero and negative input and maps to note 0, which NoteName then
    // names "c0".
    EXPECT_EQ(FrequencyToNote(std::numeric_limits<double>::quiet_NaN()), 0);
    EXPECT_EQ(NoteName(FrequencyToNote(-1.0)), "c0");

    // The exact flag is an out-parameter and is overwritten on every call. 440 counts as exact
    // even though NoteFrequency(69) differs from it in the fifth decimal, while 439 and 441 return
    // the same note with the flag cleared.
    bool exact = false;
    EXPECT_EQ(FrequencyToNoteExact(440, exact), 69);
    EXPECT_TRUE(exact);
    EXPECT_EQ(FrequencyToNoteExact(441, exact), 69);
    EXPECT_FALSE(exact);
    EXPECT_EQ(FrequencyToNoteExact(439, exact), 69);
    EXPECT_FALSE(exact);
    EXPECT_EQ(FrequencyToNoteExact(0.0, exact), 0);
    EXPECT_FALSE(exact);
}
