/*
 * Tests platform::ConditionVariable across threads. Each wait, whether ended by NotifyOne, by
 * NotifyAll inside WaitFor's timeout, or by WaitUntil's deadline passing, must come back with the
 * mutex held again. HeldElsewhere checks ownership by asking a separate thread to try_lock the
 * mutex. Waiters loop on the ready flag, so a spurious wakeup only waits again.
 */
#include "platform/threads/mutex.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using platform::ConditionVariable;
using platform::LockGuard;
using platform::Mutex;
using namespace std::chrono_literals;

namespace {

struct Shared {
    Mutex mutex;
    ConditionVariable changed;
    bool ready GUARDED_BY(mutex) = false;
};

// Whether another thread finds the mutex taken.
bool HeldElsewhere(Mutex& mutex)
{
    bool taken = false;
    // The probe runs on its own thread because try_lock on the owning thread says nothing about
    // that thread's hold. A won lock is released at once, so the mutex is left as it was found.
    std::thread probe([&] {
        if (mutex.try_lock())
            mutex.unlock();
        else
            taken = true;
    });
    probe.join();
    return taken;
}

}  // namespace

// Every wait returns with the mutex held again, however it ends.
TEST(ConditionVariableThreads, WaitIsWokenByANotifyAndReturnsHoldingTheMutex)
{
    Shared shared;
    std::thread notifier([&] {
        // The sleep usually lets the main thread reach Wait first, so the notify wakes a real
        // sleeper; the ready flag covers the case where it does not.
        std::this_thread::sleep_for(10ms);
        LockGuard guard(shared.mutex);
        shared.ready = true;
        shared.changed.NotifyOne();
    });
    {
        LockGuard guard(shared.mutex);
        while (!shared.ready)
            shared.changed.Wait(shared.mutex);
        EXPECT_TRUE(HeldElsewhere(shared.mutex));
    }
    notifier.join();
    // With the guard's scope closed and the notifier joined, no thread holds the mutex, so the
    // probe must win it.
    EXPECT_FALSE(HeldElsewhere(shared.mutex));
}

TEST(ConditionVariableThreads, WaitForAnswersTrueWhenNotifiedBeforeTheTimeout)
{
    Shared shared;
    std::thread notifier([&] {
        LockGuard guard(shared.mutex);
        shared.ready = true;
        shared.changed.NotifyAll();
    });
    {
        LockGuard guard(shared.mutex);
        while (!shared.ready)
            ASSERT_TRUE(shared.changed.WaitFor(shared.mutex, 10s));
        EXPECT_TRUE(HeldElsewhere(shared.mutex));
    }
    notifier.join();
}

TEST(ConditionVariableThreads, WaitUntilAnswersFalseOnceTheDeadlineHasPassed)
{
    Shared shared;
    LockGuard guard(shared.mutex);
    const auto deadline = ConditionVariable::Clock::now() + 20ms;
    while (shared.changed.WaitUntil(shared.mutex, deadline)) {
        // woken for no reason: nobody notifies
    }
    EXPECT_GE(ConditionVariable::Clock::now(), deadline);
    EXPECT_TRUE(HeldElsewhere(shared.mutex));
    // With nobody notifying, a 1ms wait must answer false and still leave the mutex held.
    EXPECT_FALSE(shared.changed.WaitFor(shared.mutex, 1ms));
    EXPECT_TRUE(HeldElsewhere(shared.mutex));
}
