/*
 * Reads CLOCK_MONOTONIC as wrapping 32-bit milliseconds and as 64-bit nanoseconds, and serves both
 * through one process-wide TimeSource whose counter ticks in nanoseconds.
 */
#include "platform/clock.h"

#include <time.h>

namespace platform {

std::uint32_t Milliseconds()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    const auto ms = static_cast<std::uint64_t>(ts.tv_sec) * 1000u + static_cast<std::uint64_t>(ts.tv_nsec) / 1000000u;
    // Keeps the low 32 bits: a reading of 4294967296 ms wraps to 0.
    return static_cast<std::uint32_t>(ms);
}

std::uint64_t MonotonicNanoseconds()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::uint64_t>(ts.tv_sec) * 1000000000u + static_cast<std::uint64_t>(ts.tv_nsec);
}

namespace {

class SystemClock final : public TimeSource {
public:
    std::uint32_t Milliseconds() override { return platform::Milliseconds(); }
    std::uint64_t Counter() override { return MonotonicNanoseconds(); }
    std::uint64_t CounterFrequency() override { return 1000000000u; }
};

}  // namespace

TimeSource& SystemTimeSource()
{
    // Built once, on first call, and shared by every caller.
    static SystemClock clock;
    return clock;
}

}  // namespace platform
