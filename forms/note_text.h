// Numbers and musical notes as the editors show them: fixed decimals cut
// (not rounded), seconds, note names and the frequencies of note numbers.
#pragma once

#include <string>

// Note 0 sounds at 8 x this (8.1758 Hz); note n at 2^(n / 12 + 3) x this.
inline constexpr double PLNoteZeroEighth = 1.021975;

// x in the general number format with up to 10 significant digits ("."
// always; exponents as "1E-5", "1E20"); a fraction is cut after its n-th
// digit, and a text without "." (a whole number or an exponent form) gets
// ".00" whatever n is: 440 -> "440.00", 261.6255653 -> "261.62" at n = 2.
std::string FormatFixed(double x, int n);
// FormatFixed(x, 2) + " (sec)": 12.3456 -> "12.34 (sec)".
std::string FormatSeconds(double x);
// "c" .. "b" by n mod 12, then the octave n / 12: 49 -> "c#4", 69 -> "a5".
// A negative n names no note: "".
std::string NoteName(int n);
// 2^(n / 12 + 3) x 1.021975 Hz: 0 -> 8.1758, 69 -> 440.00006.
double NoteFrequency(int n);
// The nearest note number of a frequency, truncated toward zero after
// adding 0.5: 440 -> 69, 5 -> -8. A frequency that is not above 0 (or not
// a number) gives the lowest note, 0.
int FrequencyToNote(double f);
// FrequencyToNote(f), with exact set when NoteFrequency of it lies within
// 0.0005 x f of f (strictly).
int FrequencyToNoteExact(double f, bool& exact);
