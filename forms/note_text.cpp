#include "forms/note_text.h"

#include "signal/number_text.h"

#include <cctype>
#include <climits>
#include <cmath>

namespace {

constexpr const char* NoteNames[12] = {"c", "c#", "d", "d#", "e", "f", "f#", "g", "g#", "a", "a#", "b"};
constexpr double NoteZeroEighthReciprocal = 0.9784975170625504;  // 1 / 1.021975
constexpr double Log2OfE = 1.4426950420544162;                   // 1 / ln 2
constexpr double ExactTolerance = 0.0005;                        // relative

// "%.10g" with its exponent written the class library's way: "E", a sign
// only when negative, no leading zeros ("1e-05" -> "1E-5", "1e+20" -> "1E20").
std::string GeneralText(double x)
{
    std::string s = MGFormatGeneral(x, 10);
    const std::size_t e = s.find('e');
    if (e == std::string::npos)
        return s;
    std::string exponent = s.substr(e + 1);
    std::string sign;
    if (!exponent.empty() && (exponent[0] == '+' || exponent[0] == '-')) {
        if (exponent[0] == '-')
            sign = "-";
        exponent.erase(0, 1);
    }
    const std::size_t digits = exponent.find_first_not_of('0');
    exponent = digits == std::string::npos ? "0" : exponent.substr(digits);
    return s.substr(0, e) + "E" + sign + exponent;
}

}  // namespace

std::string FormatFixed(double x, int n)
{
    std::string s = GeneralText(x);
    const std::size_t point = s.find('.');
    if (point == std::string::npos)
        return s + ".00";
    // Keep at most n of the digits that follow the point, and what comes
    // after them (an exponent).
    std::size_t end = point + 1;
    while (end < s.size() && std::isdigit(static_cast<unsigned char>(s[end])))
        ++end;
    const std::size_t keep = point + 1 + static_cast<std::size_t>(n > 0 ? n : 0);
    if (keep < end)
        s.erase(keep, end - keep);
    return s;
}

std::string FormatSeconds(double x) { return FormatFixed(x, 2) + " (sec)"; }

std::string NoteName(int n)
{
    if (n < 0)
        return {};
    return NoteNames[n % 12] + std::to_string(n / 12);
}

double NoteFrequency(int n) { return std::pow(2.0, n * (1.0 / 12.0) + 3.0) * PLNoteZeroEighth; }

int FrequencyToNote(double f)
{
    if (!(f > 0.0))
        return 0;
    const double note = (std::log(f * NoteZeroEighthReciprocal) * Log2OfE - 3.0) * 12.0 + 0.5;
    if (!(note < static_cast<double>(INT_MAX)))
        return INT_MAX;
    return static_cast<int>(note);  // toward zero; the log keeps it far above INT_MIN
}

int FrequencyToNoteExact(double f, bool& exact)
{
    const int note = FrequencyToNote(f);
    exact = std::fabs(NoteFrequency(note) - f) < ExactTolerance * f;
    return note;
}
