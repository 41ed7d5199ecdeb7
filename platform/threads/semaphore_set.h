// A set of eight counting semaphores with a wait for all of a chosen subset
// at once: the completion counting of the wave stream.
#pragma once

#include "platform/threads/mutex.h"

#include <cstdint>

namespace platform {

class SemaphoreSet {
public:
    static constexpr int kSize = 8;       // semaphores in a set
    static constexpr int kMaxCount = 32;  // highest count a semaphore holds

    enum class WaitResult {
        Acquired,  // every semaphore of the mask was taken once
        TimedOut,  // the time-out passed with one of them at 0; none was taken
        Failed,    // an empty mask: there is nothing to wait for
    };

    // Every count starts at 0.
    SemaphoreSet() = default;
    SemaphoreSet(const SemaphoreSet&) = delete;
    SemaphoreSet& operator=(const SemaphoreSet&) = delete;

    // Raises semaphore index (0..7) by count. False, and nothing changes, when
    // that would pass kMaxCount or index is out of range.
    // Real-time contract: callable from driver callbacks; takes a mutex for a
    // few instructions, never waits otherwise, never allocates.
    bool Release(int index, int count = 1) EXCLUDES(mutex);

    // Waits until every semaphore whose bit is set in mask (bit i = semaphore
    // i) is above 0, then lowers each by one, all at once. timeoutMs 0 tests
    // without waiting; a negative time-out waits without limit.
    WaitResult WaitAll(std::uint32_t mask, int timeoutMs) EXCLUDES(mutex);

    // Takes every count of semaphore index (sets it to 0).
    void Drain(int index) EXCLUDES(mutex);

    // The count of semaphore index (for tests and diagnostics).
    int Count(int index) const EXCLUDES(mutex);

private:
    bool AllAvailable(std::uint32_t mask) const REQUIRES(mutex);

    mutable Mutex mutex;
    ConditionVariable released;                // a count was raised
    int counts[kSize] GUARDED_BY(mutex) = {};  // 0..kMaxCount each
};

}  // namespace platform
