// A value that one thread rewrites and others read without locks: two
// sequence-locked copies, of which the writer fills the inactive one and then
// makes it active.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace platform {

// T is copied in and out as bytes, so it must be trivially copyable.
//
// Threads: one writer at a time (Write, Reset); any number of readers
// (Read). Every byte of a copy is held in atomic words: the writer makes the
// copy's sequence odd, stores the words (each store releasing the odd
// sequence) and makes the sequence even again; a reader that loads a word of
// a newer write therefore finds the sequence changed and reads again. A
// reader never waits for the writer: while the writer fills one copy, the
// other is there to read.
//
// Real-time contract: Write and Read are a few dozen loads and stores; Read
// repeats only when a write lands during it. Neither allocates, locks or
// waits.
template <class T>
class SeqLockDoubleBuffer {
    static_assert(std::is_trivially_copyable_v<T>, "copied as bytes");

public:
    explicit SeqLockDoubleBuffer(const T& initial = T()) noexcept { Reset(initial); }
    SeqLockDoubleBuffer(const SeqLockDoubleBuffer&) = delete;
    SeqLockDoubleBuffer& operator=(const SeqLockDoubleBuffer&) = delete;

    // Writer: fills the inactive copy with value and makes it the active one.
    void Write(const T& value) noexcept
    {
        const int next = 1 - active.load(std::memory_order_relaxed);
        copies[next].Store(value);
        active.store(next, std::memory_order_release);
    }
    // Writer: both copies hold value, copy 0 active.
    void Reset(const T& value) noexcept
    {
        copies[0].Store(value);
        copies[1].Store(value);
        active.store(0, std::memory_order_release);
    }
    // Any thread: the value of the last Write (or Reset) that completed.
    // Successive reads on one thread never go back to an older value.
    T Read() const noexcept
    {
        for (;;) {
            T value;
            const int a = active.load(std::memory_order_acquire);
            // A copy may already hold the next write before it is made
            // active; such a value is taken only once it is published, so
            // that a later read of the other copy cannot go back.
            if (copies[a].Load(value) && active.load(std::memory_order_acquire) == a)
                return value;
        }
    }

private:
    static constexpr std::size_t Words = (sizeof(T) + sizeof(std::uint64_t) - 1) / sizeof(std::uint64_t);

    struct Copy {
        std::atomic<std::uint32_t> sequence{0};  // odd while the writer stores the words
        std::atomic<std::uint64_t> words[Words] = {};

        void Store(const T& value) noexcept
        {
            std::uint64_t bytes[Words] = {};
            std::memcpy(bytes, &value, sizeof(T));
            const std::uint32_t s = sequence.load(std::memory_order_relaxed);
            sequence.store(s + 1, std::memory_order_relaxed);
            for (std::size_t i = 0; i < Words; ++i)
                words[i].store(bytes[i], std::memory_order_release);
            sequence.store(s + 2, std::memory_order_release);
        }
        // False when the copy changed while it was read.
        bool Load(T& value) const noexcept
        {
            const std::uint32_t before = sequence.load(std::memory_order_acquire);
            if (before & 1u)
                return false;
            std::uint64_t bytes[Words];
            for (std::size_t i = 0; i < Words; ++i)
                bytes[i] = words[i].load(std::memory_order_acquire);
            if (sequence.load(std::memory_order_relaxed) != before)
                return false;
            std::memcpy(&value, bytes, sizeof(T));
            return true;
        }
    };

    Copy copies[2];
    std::atomic<int> active{0};  // the copy readers take, 0 or 1
};

}  // namespace platform
