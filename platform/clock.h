// Millisecond clock of the audio and MIDI layers.
#pragma once

#include <atomic>
#include <cstdint>

namespace platform {

// Milliseconds of CLOCK_MONOTONIC, wrapping at 2^32 (about 49.7 days).
// Compare two readings only through MillisecondsElapsed / MillisecondsBefore.
std::uint32_t Milliseconds();

// Nanoseconds of CLOCK_MONOTONIC: the high-resolution counter.
std::uint64_t MonotonicNanoseconds();

// b - a as a signed difference: correct across the wrap of the 32-bit clock
// for readings less than 2^31 ms apart.
inline std::int32_t MillisecondsElapsed(std::uint32_t a, std::uint32_t b) { return static_cast<std::int32_t>(b - a); }

// Whether reading a lies before reading b.
inline bool MillisecondsBefore(std::uint32_t a, std::uint32_t b) { return MillisecondsElapsed(a, b) > 0; }

// The earlier of two readings (by signed difference).
inline std::uint32_t MillisecondsEarlier(std::uint32_t a, std::uint32_t b) { return MillisecondsBefore(b, a) ? b : a; }

// A time base of the audio and MIDI layers: the millisecond clock that device
// completions and play times are stamped with, and a high-resolution counter
// for measuring processing time. The system's reads CLOCK_MONOTONIC; tests
// supply one they drive themselves.
//
// Real-time contract: every reading may be taken on any thread, including
// audio and driver threads; none blocks or allocates.
class TimeSource {
public:
    virtual ~TimeSource() = default;
    // Milliseconds, wrapping at 2^32; compare by signed difference.
    virtual std::uint32_t Milliseconds() = 0;
    // The counter in ticks of CounterFrequency.
    virtual std::uint64_t Counter() = 0;
    // Counter ticks per second; 0 = there is no counter (use Milliseconds).
    virtual std::uint64_t CounterFrequency() = 0;
};

// CLOCK_MONOTONIC: platform::Milliseconds and a nanosecond counter.
TimeSource& SystemTimeSource();

// A time base that stands still until the test moves it. Milliseconds are
// the microseconds / 1000 (wrapping at 2^32); the counter counts microseconds.
class ManualTimeSource : public TimeSource {
public:
    std::uint32_t Milliseconds() override
    {
        return static_cast<std::uint32_t>(micros.load(std::memory_order_acquire) / 1000u);
    }
    std::uint64_t Counter() override { return micros.load(std::memory_order_acquire); }
    std::uint64_t CounterFrequency() override { return 1000000u; }

    // Sets the clock to ms milliseconds (microseconds ms * 1000).
    void SetMilliseconds(std::uint32_t ms) { micros.store(std::uint64_t{ms} * 1000u, std::memory_order_release); }
    void AdvanceMilliseconds(std::uint32_t ms) { AdvanceMicroseconds(std::uint64_t{ms} * 1000u); }
    void AdvanceMicroseconds(std::uint64_t us) { micros.fetch_add(us, std::memory_order_acq_rel); }

private:
    std::atomic<std::uint64_t> micros{0};  // microseconds since the test's zero
};

}  // namespace platform
