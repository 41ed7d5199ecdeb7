// Small text routines of the document reader, shared by the record and
// clipboard readers, and the converter of version 0.5 documents.
#pragma once

#include <iosfwd>
#include <string>
#include <string_view>

// The longest word (type or instance name) the readers take.
inline constexpr std::size_t PLMaxWordLength = 1024;

// Skips white space (blank, tab, line ends, vertical tab, form feed), then
// reads one word: a double-quoted word up to its closing quote (which is
// consumed), or characters up to the next white space (left in the stream).
// A word longer than PLMaxWordLength, an unclosed quote or the end of the
// text fails the stream.
std::istream& ReadWord(std::istream& is, std::string& word);

// Reads one integer (MGReadInteger); a number outside the range of int
// fails the stream. False when no int was read.
bool ReadDocumentInt(std::istream& is, int& v);

// True when the two strings are equal up to the end of the shorter one (an
// empty string matches everything).
bool MatchesPrefix(std::string_view a, std::string_view b);

// Reads the rest of a line, whatever its length, and its line end ("\n";
// carriage returns before it are dropped). False at the end of the text
// (nothing read).
bool ReadDocumentLine(std::istream& is, std::string& line);
// Skips the rest of a line, whatever its length, and its line end.
void SkipDocumentLine(std::istream& is);

// Converts a version 0.5 document, read from is after its header line, into
// version 0.6 text in out: the value lists of SDelay, Flanger and Phaser
// records are rewritten, everything else is copied line for line. Only
// whole lines are written: a malformed list, a failed stream or the end of
// the text stops the conversion, and then no "end" line is written (the
// reader meets the end of the text before "end" and reports the damage).
// Returns whether the conversion reached the "end" line.
bool ConvertVersion05Document(std::istream& is, std::ostream& out);
// One version 0.5 SDelay value list into the 0.6 order; false on a
// malformed list.
bool ConvertSDelayValues05(std::istream& is, std::ostream& out);
// One version 0.5 Flanger or Phaser value list into the 0.6 form.
bool ConvertModulatorValues05(std::istream& is, std::ostream& out);
