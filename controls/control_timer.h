// The timers the controls run on (hot tracking, repeat clicks, animation
// frames). Controls make them through KVControlTimer::Create, so a test can
// put a clock of its own in place of Qt's timers and step time instead of
// waiting.
#pragma once

#include <functional>
#include <memory>

class KVControlTimer {
public:
    virtual ~KVControlTimer() = default;

    // Ticks every intervalMs milliseconds (at least 1), the first tick one
    // interval from now; starting a running timer starts its count again.
    virtual void Start(int intervalMs) = 0;
    virtual void Stop() = 0;
    virtual bool IsActive() const = 0;
    // The interval of the last Start, milliseconds; 0 before the first.
    virtual int Interval() const = 0;

    std::function<void()> OnTimer;  // called on the GUI thread at every tick

    using Factory = std::function<std::unique_ptr<KVControlTimer>()>;
    // A new stopped timer from the installed factory (Qt's timers by default).
    static std::unique_ptr<KVControlTimer> Create();
    // Installs a factory, or Qt's timers again for an empty one; answers the
    // factory it replaces. Timers made before keep running on their own clock.
    static Factory SetFactory(Factory factory);
};
