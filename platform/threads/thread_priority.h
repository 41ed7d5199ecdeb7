// Scheduling priority and names of the threads the audio and MIDI layers
// create.
#pragma once

#include <string_view>

namespace platform {

// The two levels the audio threads switch between.
enum class ThreadPriority {
    Normal,        // the ordinary time-sharing policy
    TimeCritical,  // real-time FIFO scheduling, where the system grants it
};

// Moves the calling thread to the priority. TimeCritical asks for SCHED_FIFO;
// where the system refuses (no privilege, no real-time budget), the thread
// silently keeps normal priority and the answer is false. Normal always
// succeeds. Real-time safe: one system call, no allocation.
bool SetCurrentThreadPriority(ThreadPriority priority);

// Names the calling thread for debuggers and system tools (at most 15
// characters are kept).
void SetCurrentThreadName(std::string_view name);

}  // namespace platform
