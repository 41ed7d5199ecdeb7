// a * b / c computed without intermediate overflow and rounded to the
// nearest integer (halves away from zero), as the drag arithmetic of the
// controls scales offsets between sizes.
#pragma once

#include <climits>
#include <cstdlib>

// -1 for a zero divisor or a result outside int.
inline int MulDiv(int a, int b, int c)
{
    if (c == 0)
        return -1;
    const long long n = static_cast<long long>(a) * b;
    long long q = n / c;
    const long long r = n % c;
    if (2 * std::llabs(r) >= std::llabs(static_cast<long long>(c)))
        q += (n < 0) != (c < 0) ? -1 : 1;
    if (q > INT_MAX || q < INT_MIN)
        return -1;
    return static_cast<int>(q);
}
