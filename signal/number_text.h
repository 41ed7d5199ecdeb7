// Numbers as text, always with "." as the decimal separator, whatever the
// process locale: documents, value lists and display texts all go through
// these.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>

// printf "%.{precision}g": "0.5", "440", "1e-05", "1.23457e+08" at 6.
std::string MGFormatGeneral(double value, int precision = 6);
// printf "%.{precision}f", with a leading "+" for non-negative values when
// plusSign is set ("%+.2f").
std::string MGFormatFixed(double value, int precision, bool plusSign = false);
// printf "%{width}d": right-aligned decimal.
std::string MGFormatInt(long long value, int width = 0);

// Writes value as "%g" with precision 6.
std::ostream& MGWriteNumber(std::ostream& os, double value);

// The 32-bit float nearest value, as "%g" with the fewest significant
// digits (6 at least) whose text reads back, within the float's range, as
// that float: what a value
// that ends as a float (a hosted plug-in's parameter) is written as, so
// that it comes back exactly ("0.33333334", where 6 digits would give
// 0.333333, a float below 1/3). The text depends on the float alone, so a
// value read back from it is written the same way again. A float that 6
// digits give back keeps its 6-digit text ("0.5", "1e-05"); a value beyond
// the float's range (or so small that its float is 0), or not a number, is
// written as a double with 6 digits.
std::string MGFormatSingle(double value);

// Skips white space, then reads a decimal number: optional sign, digits,
// optional fraction, optional exponent; also "inf" and "nan" as written for
// such values. Stops at the first character that does not belong to the
// number and leaves it in the stream. On failure the stream's fail bit is set
// and value is unchanged.
std::istream& MGReadNumber(std::istream& is, double& value);
// The same for a decimal integer (optional sign, digits) that fits 64 bits.
std::istream& MGReadInteger(std::istream& is, long long& value);

// Parses a whole text as a number (no surrounding blanks); false when the
// text is not exactly one number.
bool MGParseNumber(const char* first, const char* last, double& value);
