// A fixed pool of voices (grains): a free stack and a compact active list.
#pragma once

#include <cstddef>
#include <memory>

// Hands out and takes back the voices of an array that the owner keeps; the
// allocator holds pointers only. Every voice is either in the active list
// (positions 0..activeCount - 1) or on the free stack (0..freeTop), so
// activeCount + freeTop + 1 == capacity.
//
// Iteration over the active voices, as the owners write it in their block code:
//   for (pool.cursor = 0; pool.cursor < pool.activeCount; ++pool.cursor) {
//       T* v = pool.activeList[pool.cursor];
//       ... when v has finished: pool.ReleaseCurrent();
//   }
// A voice acquired during an iteration sits at the cursor and is handled at once.
//
// Real-time safe: only the constructor allocates.
template <typename T>
struct MGVoiceAllocator {
    int capacity;                     // number of voices, >= 0
    int activeCount = 0;              // voices in the active list, 0..capacity
    int freeTop;                      // index of the top of the free stack; -1 when empty
    std::unique_ptr<T*[]> freeStack;  // one array of 2 * capacity pointers; this is its first half
    T** activeList;                   // the second half of that array
    int cursor = 0;                   // position in the active list of the voice being handled

    // The last voice of the array is handed out first.
    MGVoiceAllocator(T* voices, int count)
        : capacity(count > 0 ? count : 0), freeTop(capacity - 1),
          freeStack(new T*[2 * static_cast<std::size_t>(capacity)]()), activeList(freeStack.get() + capacity)
    {
        for (int i = 0; i < capacity; ++i)
            freeStack[i] = &voices[i];
    }

    // The pointers alias the owned array; the allocator stays where it is built.
    MGVoiceAllocator(const MGVoiceAllocator&) = delete;
    MGVoiceAllocator& operator=(const MGVoiceAllocator&) = delete;

    // The voice on top of the free stack, appended to the active list with
    // the cursor on it; nullptr when every voice is active.
    T* Acquire()
    {
        if (activeCount >= capacity)
            return nullptr;
        cursor = activeCount;
        T* voice = freeStack[freeTop--];
        activeList[activeCount++] = voice;
        return voice;
    }

    // Returns the voice at the cursor to the free stack and moves the last
    // active voice into its place; the cursor steps back so that the
    // iteration's next step visits the moved voice. Does nothing when the
    // cursor is not on an active voice.
    void ReleaseCurrent()
    {
        if (cursor < 0 || cursor >= activeCount)
            return;
        freeStack[++freeTop] = activeList[cursor];
        activeList[cursor] = activeList[activeCount - 1];
        --activeCount;
        --cursor;
    }

    // Every active voice back on the free stack, the last one first, so the
    // voice that stood first in the active list ends on top.
    void ReleaseAll()
    {
        while (activeCount > 0)
            freeStack[++freeTop] = activeList[--activeCount];
    }
};
