// A ring that hands values from one producer thread to one consumer thread
// without locks.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

namespace platform {

// A ring of a fixed number of slots, allocated once when it is made; it
// holds one value less than it has slots (a full ring never looks empty).
//
// Threads: one producer (Push) and one consumer (Front, PopFront, Pop,
// Clear) at a time; Count and Empty from either side. Each side writes only
// its own index, with release order, and reads the other's with acquire
// order, so the consumer sees a slot only once the producer has filled it,
// and the producer reuses a slot only once the consumer has let it go.
//
// Real-time contract: every operation is a few loads and stores; none
// allocates, locks or waits.
template <class T>
class SpscRing {
public:
    // count: slots, at least 2 (smaller counts give 2).
    explicit SpscRing(std::uint32_t count) : slotCount(count < 2 ? 2 : count), ring(std::make_unique<T[]>(slotCount)) {}
    SpscRing(const SpscRing&) = delete;
    SpscRing& operator=(const SpscRing&) = delete;

    // Producer: appends value; false (and nothing changes) when the ring is
    // full.
    bool Push(const T& value) noexcept
    {
        const std::uint32_t w = write.load(std::memory_order_relaxed);
        const std::uint32_t next = Next(w);
        if (next == read.load(std::memory_order_acquire))
            return false;
        ring[w] = value;
        write.store(next, std::memory_order_release);
        return true;
    }

    // Consumer: the oldest value, or null when the ring is empty. It stays in
    // place until PopFront or Clear.
    const T* Front() const noexcept
    {
        const std::uint32_t r = read.load(std::memory_order_relaxed);
        if (r == write.load(std::memory_order_acquire))
            return nullptr;
        return &ring[r];
    }
    // Consumer: lets the oldest value go (nothing when empty).
    void PopFront() noexcept
    {
        const std::uint32_t r = read.load(std::memory_order_relaxed);
        if (r != write.load(std::memory_order_acquire))
            read.store(Next(r), std::memory_order_release);
    }
    // Consumer: takes the oldest value; false when the ring is empty.
    bool Pop(T& value) noexcept
    {
        const T* front = Front();
        if (!front)
            return false;
        value = *front;
        PopFront();
        return true;
    }
    // Consumer: lets every value go that the producer had pushed by now.
    void Clear() noexcept { read.store(write.load(std::memory_order_acquire), std::memory_order_release); }

    // Values waiting (a snapshot; either side).
    std::uint32_t Count() const noexcept
    {
        const std::uint32_t w = write.load(std::memory_order_acquire);
        const std::uint32_t r = read.load(std::memory_order_acquire);
        return w >= r ? w - r : slotCount - r + w;
    }
    bool Empty() const noexcept { return Count() == 0; }
    // Slots of the ring; it holds Slots() - 1 values at most.
    std::uint32_t Slots() const noexcept { return slotCount; }

private:
    std::uint32_t Next(std::uint32_t index) const noexcept { return index + 1 == slotCount ? 0 : index + 1; }

    const std::uint32_t slotCount;                    // 2 or more; not "slots", which Qt defines as a macro
    std::unique_ptr<T[]> ring;                        // slots values
    alignas(64) std::atomic<std::uint32_t> read{0};   // next value to take; the consumer writes it
    alignas(64) std::atomic<std::uint32_t> write{0};  // next free slot; the producer writes it
};

}  // namespace platform
