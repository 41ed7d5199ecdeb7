/*
 * Makes the controls' timers. Create asks the factory kept in a function-local static and, when
 * that factory is empty, makes a QTimer-based timer whose timeout calls OnTimer if it is set.
 * SetFactory swaps the kept factory.
 */
#include "controls/control_timer.h"

#include <QTimer>

#include <utility>

namespace {

// A timer on Qt's event loop.
class KVQtTimer : public KVControlTimer {
public:
    KVQtTimer()
    {
        timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            if (OnTimer)
                OnTimer();
        });
    }
    void Start(int intervalMs) override
    {
        // An interval below 1, such as 0 or -5, is stored and started as 1 ms, so Interval reports
        // what really runs.
        interval = intervalMs < 1 ? 1 : intervalMs;
        timer.start(interval);
    }
    void Stop() override { timer.stop(); }
    bool IsActive() const override { return timer.isActive(); }
    int Interval() const override { return interval; }

private:
    QTimer timer;
    int interval = 0;  // milliseconds
};

KVControlTimer::Factory& InstalledFactory()
{
    static KVControlTimer::Factory factory;
    return factory;
}

}  // namespace

std::unique_ptr<KVControlTimer> KVControlTimer::Create()
{
    const Factory& factory = InstalledFactory();
    if (factory)
        return factory();
    return std::make_unique<KVQtTimer>();
}

KVControlTimer::Factory KVControlTimer::SetFactory(Factory factory)
{
    return std::exchange(InstalledFactory(), std::move(factory));
}
