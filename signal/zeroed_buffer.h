// Zero-filled float arrays for delay lines and combs, cleared once.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <memory>

struct MGZeroedDeleter {
    void operator()(float* p) const { std::free(p); }
};

// n floats, all 0.0f, owned.
using MGZeroedFloats = std::unique_ptr<float[], MGZeroedDeleter>;

// Allocates n zeroed floats; throws std::bad_alloc when there is no memory.
// A large array comes from the system as fresh zeroed pages, which calloc
// does not clear a second time; each page is then written once, so that it
// is in memory before the audio thread reads or writes it (the audio thread
// takes no page fault for it). Not for the audio thread.
MGZeroedFloats MGAllocateZeroed(std::size_t n);
