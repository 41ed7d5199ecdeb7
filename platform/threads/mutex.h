// Locks that the thread-safety analysis knows: a mutex, a re-entrant mutex,
// the guards that hold them for a scope, and a condition variable that waits
// on a held mutex.
#pragma once

#include "platform/threads/thread_annotations.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace platform {

class ConditionVariable;

// std::mutex as a capability: fields it guards say GUARDED_BY(it).
class CAPABILITY("mutex") Mutex {
public:
    void lock() ACQUIRE() { mutex.lock(); }
    void unlock() RELEASE() { mutex.unlock(); }
    bool try_lock() TRY_ACQUIRE(true) { return mutex.try_lock(); }

private:
    friend class ConditionVariable;  // waits on the native mutex
    std::mutex mutex;
};

// std::recursive_mutex as a capability. A thread that holds it may take it
// again; the analysis counts that as one hold.
class CAPABILITY("mutex") RecursiveMutex {
public:
    void lock() ACQUIRE() { mutex.lock(); }
    void unlock() RELEASE() { mutex.unlock(); }
    bool try_lock() TRY_ACQUIRE(true) { return mutex.try_lock(); }

private:
    std::recursive_mutex mutex;
};

// Holds a lock from construction to destruction; Unlock and Lock let it go
// and take it again in between.
template <class M>
class SCOPED_CAPABILITY LockGuard {
public:
    explicit LockGuard(M& mutex_) ACQUIRE(mutex_) : mutex(mutex_) { mutex.lock(); }
    ~LockGuard() RELEASE()
    {
        if (held)
            mutex.unlock();
    }
    LockGuard(const LockGuard&) = delete;
    LockGuard& operator=(const LockGuard&) = delete;

    void Unlock() RELEASE()
    {
        mutex.unlock();
        held = false;
    }
    void Lock() ACQUIRE()
    {
        mutex.lock();
        held = true;
    }

private:
    M& mutex;
    bool held = true;  // the lock is held by this guard
};

// std::condition_variable on a Mutex the caller holds. Every wait lets the
// mutex go while it sleeps and holds it again when it returns, also when it
// wakes for no reason: callers loop on their condition with the lock held,
// so the analysis sees every read of a guarded field.
class ConditionVariable {
public:
    using Clock = std::chrono::steady_clock;

    ConditionVariable() = default;
    ConditionVariable(const ConditionVariable&) = delete;
    ConditionVariable& operator=(const ConditionVariable&) = delete;

    // Sleeps until notified (or woken spuriously).
    void Wait(Mutex& mutex) REQUIRES(mutex)
    {
        Adopted native(mutex);
        condition.wait(native.lock);
    }
    // Sleeps until notified (or woken spuriously) or until the deadline;
    // false when it returns because the deadline has passed.
    bool WaitUntil(Mutex& mutex, Clock::time_point deadline) REQUIRES(mutex)
    {
        Adopted native(mutex);
        return condition.wait_until(native.lock, deadline) == std::cv_status::no_timeout;
    }
    // WaitUntil now + timeout.
    template <class Rep, class Period>
    bool WaitFor(Mutex& mutex, std::chrono::duration<Rep, Period> timeout) REQUIRES(mutex)
    {
        return WaitUntil(mutex, Clock::now() + std::chrono::duration_cast<Clock::duration>(timeout));
    }

    void NotifyOne() noexcept { condition.notify_one(); }
    void NotifyAll() noexcept { condition.notify_all(); }

private:
    // The caller's hold on the native mutex, lent to the wait and given back
    // (still held) when the wait returns or throws.
    struct Adopted {
        explicit Adopted(Mutex& mutex) : lock(mutex.mutex, std::adopt_lock) {}
        ~Adopted() { lock.release(); }
        Adopted(const Adopted&) = delete;
        Adopted& operator=(const Adopted&) = delete;
        std::unique_lock<std::mutex> lock;
    };

    std::condition_variable condition;
};

}  // namespace platform
