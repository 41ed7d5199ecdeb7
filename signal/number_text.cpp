#include "signal/number_text.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <istream>
#include <limits>
#include <ostream>
#include <string_view>
#include <system_error>

std::string MGFormatGeneral(double value, int precision)
{
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, precision);
    return std::string(buf, r.ptr);
}

std::string MGFormatFixed(double value, int precision, bool plusSign)
{
    char buf[400];
    char* first = buf;
    if (plusSign && !std::signbit(value))
        *first++ = '+';
    const auto r = std::to_chars(first, buf + sizeof buf, value, std::chars_format::fixed, precision);
    if (r.ec != std::errc())
        return plusSign ? "+inf" : "inf";
    return std::string(buf, r.ptr);
}

std::string MGFormatInt(long long value, int width)
{
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, value);
    std::string s(buf, r.ptr);
    if (static_cast<int>(s.size()) < width)
        s.insert(0, static_cast<std::size_t>(width) - s.size(), ' ');
    return s;
}

std::ostream& MGWriteNumber(std::ostream& os, double value) { return os << MGFormatGeneral(value, 6); }

namespace {

// The value of single's first digits decimal digits, the rest cut off
// (toward zero).
double TowardZero(float single, int digits)
{
    // 41 significant digits: the 39 of the largest floats, exactly.
    char text[64];
    const auto r = std::to_chars(text, text + sizeof text, double{single}, std::chars_format::scientific, 40);
    const std::string_view all(text, static_cast<std::size_t>(r.ptr - text));
    const std::size_t exponent = all.find('e');
    // Sign, the first digit and the point, then digits - 1 more.
    const std::size_t kept = all.find('.') + static_cast<std::size_t>(digits);
    const std::string cut = std::string(all.substr(0, std::min(kept, exponent))) + std::string(all.substr(exponent));
    double value = 0.0;
    MGParseNumber(cut.data(), cut.data() + cut.size(), value);
    return value;
}

}  // namespace

std::string MGFormatSingle(double value)
{
    // Only a double within the float's range may become a float; one so
    // small that its float is 0 is kept as it is too.
    constexpr double largest = std::numeric_limits<float>::max();
    if (!(std::fabs(value) <= largest))
        return MGFormatGeneral(value, 6);
    // The text is made from the float alone, so the value read back from it
    // (another double, the same float) is written as the same text again.
    const auto single = static_cast<float>(value);
    if (single == 0.0f && value != 0.0)
        return MGFormatGeneral(value, 6);
    auto readsBack = [single](const std::string& text) {
        double back = 0.0;
        return MGParseNumber(text.data(), text.data() + text.size(), back) && std::fabs(back) <= largest &&
            static_cast<float>(back) == single;
    };
    // The fewest digits that give the float back, as "%g" with them (and 6
    // at least): the float's shortest decimal form.
    char digits[32];
    const auto r = std::to_chars(digits, digits + sizeof digits, single, std::chars_format::scientific);
    int count = 0;
    for (const char* c = digits; c < r.ptr && *c != 'e'; ++c)
        count += std::isdigit(static_cast<unsigned char>(*c)) ? 1 : 0;
    double shortest = single;
    MGParseNumber(digits, r.ptr, shortest);
    const int fewest = std::max(count, 6);
    for (int precision = fewest; precision <= 9; ++precision) {
        std::string text = MGFormatGeneral(precision == fewest ? shortest : double{single}, precision);
        if (readsBack(text))
            return text;
        // The nearest digits of the largest floats (3.4028235e+38) lie
        // beyond the float's range; the same number of digits cut toward
        // zero lie within it.
        if (std::fabs(double{single}) == largest) {
            text = MGFormatGeneral(TowardZero(single, precision), precision);
            if (readsBack(text))
                return text;
        }
    }
    // The float's own 9 digits read back as that float (but for the
    // largest, found above).
    return MGFormatGeneral(single, 9);
}

namespace {

// Collects the characters of a number from the stream into buf: the longest
// prefix that can still be a number. Returns the length (0 when nothing).
std::size_t CollectNumber(std::istream& is, char* buf, std::size_t cap, bool integer)
{
    std::size_t n = 0;
    // peek() on a stream already at its end would set the fail bit.
    auto peek = [&]() -> int { return is.eof() ? std::char_traits<char>::eof() : is.peek(); };
    auto take = [&]() {
        const int c = is.get();
        if (n < cap)
            buf[n] = static_cast<char>(c);
        ++n;
    };
    int c = peek();
    if (c == '+' || c == '-') {
        take();
        c = peek();
    }
    if (!integer && (c == 'i' || c == 'n')) {
        // "inf" or "nan", as the formatter writes non-finite values
        const char* word = (c == 'i') ? "inf" : "nan";
        for (int k = 0; k < 3; ++k) {
            if (peek() != word[k])
                return 0;
            take();
        }
        return n;
    }
    bool digits = false;
    while (std::isdigit(peek())) {
        take();
        digits = true;
    }
    if (integer)
        return digits ? n : 0;
    if (peek() == '.') {
        take();
        while (std::isdigit(peek())) {
            take();
            digits = true;
        }
    }
    if (!digits)
        return 0;
    c = peek();
    if (c == 'e' || c == 'E') {
        // An exponent needs digits: "1e" fails (one character of put-back
        // cannot return both characters to the stream).
        take();
        c = peek();
        if (c == '+' || c == '-') {
            take();
            c = peek();
        }
        if (!std::isdigit(c))
            return 0;
        while (std::isdigit(peek()))
            take();
    }
    return n;
}

}  // namespace

bool MGParseNumber(const char* first, const char* last, double& value)
{
    if (first == last)
        return false;
    const char* p = first;
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = (*p == '-');
        ++p;
    }
    // After the sign: digits or a point, or exactly "inf" / "nan".
    const std::string_view rest(p, static_cast<std::size_t>(last - p));
    if (rest == "inf" || rest == "nan") {
        const double v = (rest == "inf") ? HUGE_VAL : std::nan("");
        value = negative ? -v : v;
        return true;
    }
    if (p == last || !(std::isdigit(static_cast<unsigned char>(*p)) || *p == '.'))
        return false;
    double v = 0.0;
    const auto r = std::from_chars(p, last, v, std::chars_format::general);
    // Out of the range of a double (a hand-edited "1e999") fails too.
    if (r.ec != std::errc())
        return false;
    if (r.ptr != last)
        return false;
    value = negative ? -v : v;
    return true;
}

std::istream& MGReadNumber(std::istream& is, double& value)
{
    std::istream::sentry guard(is);  // skips white space
    if (!guard)
        return is;
    char buf[128];
    const std::size_t n = CollectNumber(is, buf, sizeof buf, false);
    double v = 0.0;
    if (n == 0 || n > sizeof buf || !MGParseNumber(buf, buf + n, v)) {
        is.setstate(std::ios::failbit);
        return is;
    }
    value = v;
    return is;
}

std::istream& MGReadInteger(std::istream& is, long long& value)
{
    std::istream::sentry guard(is);
    if (!guard)
        return is;
    char buf[32];
    const std::size_t n = CollectNumber(is, buf, sizeof buf, true);
    if (n == 0 || n > sizeof buf) {
        is.setstate(std::ios::failbit);
        return is;
    }
    const char* p = buf;
    if (*p == '+')
        ++p;
    long long v = 0;
    const auto r = std::from_chars(p, buf + n, v);
    if (r.ec != std::errc() || r.ptr != buf + n) {
        is.setstate(std::ios::failbit);
        return is;
    }
    value = v;
    return is;
}
