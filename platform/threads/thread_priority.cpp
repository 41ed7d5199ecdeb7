#include "platform/threads/thread_priority.h"

#include <algorithm>
#include <cstring>

#include <pthread.h>
#include <sched.h>

namespace platform {

namespace {

// FIFO priority of the audio threads: above ordinary real-time helpers,
// below the system's own interrupt and watchdog threads.
constexpr int kTimeCriticalFifoPriority = 70;

}  // namespace

bool SetCurrentThreadPriority(ThreadPriority priority)
{
    sched_param param{};
    if (priority == ThreadPriority::TimeCritical) {
        const int low = sched_get_priority_min(SCHED_FIFO);
        const int high = sched_get_priority_max(SCHED_FIFO);
        param.sched_priority = std::clamp(kTimeCriticalFifoPriority, low, high);
        return pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) == 0;
    }
    param.sched_priority = 0;
    pthread_setschedparam(pthread_self(), SCHED_OTHER, &param);
    return true;
}

void SetCurrentThreadName(std::string_view name)
{
    char text[16] = {};
    std::memcpy(text, name.data(), std::min<std::size_t>(name.size(), sizeof text - 1));
    pthread_setname_np(pthread_self(), text);
}

}  // namespace platform
