// Locks that the thread-safety analysis knows: a mutex, a re-entrant mutex
// and the guards that hold them for a scope.
#pragma once

#include "platform/threads/thread_annotations.h"

#include <mutex>

namespace platform {

// std::mutex as a capability: fields it guards say GUARDED_BY(it).
class CAPABILITY("mutex") Mutex {
public:
    void lock() ACQUIRE() { mutex.lock(); }
    void unlock() RELEASE() { mutex.unlock(); }
    bool try_lock() TRY_ACQUIRE(true) { return mutex.try_lock(); }
    // For a condition variable (std::condition_variable_any) waiting on it.
    std::mutex& Native() { return mutex; }

private:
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

}  // namespace platform
