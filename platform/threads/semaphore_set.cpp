/*
 * Keeps eight counts under one mutex. Release raises a count and wakes every sleeping WaitAll.
 * WaitAll sleeps on the condition variable until each masked count is above 0, then lowers them
 * all within the same hold, so other threads never see part of a take.
 */
#include "platform/threads/semaphore_set.h"

#include <chrono>

namespace platform {

bool SemaphoreSet::Release(int index, int count)
{
    if (index < 0 || index >= kSize || count < 0)
        return false;
    {
        LockGuard lock(mutex);
        // Checked before adding, so a refused release changes nothing: 30 + 3 passes 32 and
        // returns false.
        if (counts[index] + count > kMaxCount)
            return false;
        counts[index] += count;
    }
    // All waiters are woken because each may wait on a different mask.
    released.NotifyAll();
    return true;
}

bool SemaphoreSet::AllAvailable(std::uint32_t mask) const
{
    for (int i = 0; i < kSize; ++i)
        if ((mask & (1u << i)) && counts[i] == 0)
            return false;
    return true;
}

SemaphoreSet::WaitResult SemaphoreSet::WaitAll(std::uint32_t mask, int timeoutMs)
{
    // Bits above 7 are dropped: a mask of 0x100 becomes 0 and fails.
    mask &= (1u << kSize) - 1u;
    if (mask == 0)
        return WaitResult::Failed;
    const auto deadline = ConditionVariable::Clock::now() + std::chrono::milliseconds(timeoutMs);
    LockGuard lock(mutex);
    while (!AllAvailable(mask)) {
        if (timeoutMs < 0)
            released.Wait(mutex);
        else if (!released.WaitUntil(mutex, deadline) && !AllAvailable(mask))
            return WaitResult::TimedOut;
    }
    for (int i = 0; i < kSize; ++i)
        if (mask & (1u << i))
            --counts[i];
    return WaitResult::Acquired;
}

void SemaphoreSet::Drain(int index)
{
    if (index < 0 || index >= kSize)
        return;
    LockGuard lock(mutex);
    counts[index] = 0;
}

int SemaphoreSet::Count(int index) const
{
    if (index < 0 || index >= kSize)
        return 0;
    LockGuard lock(mutex);
    return counts[index];
}

}  // namespace platform
