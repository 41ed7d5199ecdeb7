#include "signal/zeroed_buffer.h"

#include <new>

#include <unistd.h>

MGZeroedFloats MGAllocateZeroed(std::size_t n)
{
    MGZeroedFloats p(static_cast<float*>(std::calloc(n ? n : 1, sizeof(float))));
    if (!p)
        throw std::bad_alloc();
    // One write per page brings the page in; the value is the one it has.
    static const std::size_t pageFloats = [] {
        const long page = ::sysconf(_SC_PAGESIZE);
        return page > 0 ? static_cast<std::size_t>(page) / sizeof(float) : 1024;
    }();
    volatile float* v = p.get();
    for (std::size_t i = 0; i < n; i += pageFloats)
        v[i] = 0.0f;
    return p;
}
