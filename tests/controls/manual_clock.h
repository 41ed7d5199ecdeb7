// A clock for the GUI tests: while one exists, the controls' timers run on
// it, and time moves only when the test calls Advance.
#pragma once

#include "controls/control_timer.h"

#include <algorithm>
#include <vector>

class ManualClock {
public:
    ManualClock()
    {
        previous = KVControlTimer::SetFactory([this] { return std::make_unique<Timer>(this); });
    }
    ~ManualClock()
    {
        KVControlTimer::SetFactory(previous);
        for (Timer* t : timers)
            t->clock = nullptr;
    }
    ManualClock(const ManualClock&) = delete;
    ManualClock& operator=(const ManualClock&) = delete;

    // Milliseconds since the clock was made.
    long long Now() const { return now; }

    // Moves time on by ms, running every tick that falls due on the way in
    // time order (timers due together in the order they were made).
    void Advance(long long ms)
    {
        const long long end = now + ms;
        for (;;) {
            Timer* next = nullptr;
            for (Timer* t : timers)
                if (t->active && t->due <= end && (!next || t->due < next->due))
                    next = t;
            if (!next)
                break;
            now = next->due;
            next->due += next->interval;
            if (next->OnTimer)
                next->OnTimer();  // may start, stop or destroy any timer
        }
        now = end;
    }

    // Timers that exist and are running.
    int ActiveTimers() const
    {
        return static_cast<int>(std::count_if(timers.begin(), timers.end(), [](Timer* t) { return t->active; }));
    }

private:
    struct Timer : KVControlTimer {
        explicit Timer(ManualClock* c) : clock(c) { clock->timers.push_back(this); }
        ~Timer() override
        {
            if (clock)
                clock->timers.erase(std::find(clock->timers.begin(), clock->timers.end(), this));
        }
        void Start(int intervalMs) override
        {
            interval = std::max(intervalMs, 1);
            due = (clock ? clock->now : 0) + interval;
            active = true;
        }
        void Stop() override { active = false; }
        bool IsActive() const override { return active; }
        int Interval() const override { return interval; }

        ManualClock* clock;
        bool active = false;
        int interval = 0;
        long long due = 0;
    };

    std::vector<Timer*> timers;
    long long now = 0;
    KVControlTimer::Factory previous;
};
