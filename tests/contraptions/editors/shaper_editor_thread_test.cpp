// The waveshaper's editor writes the weights of one drawing step under the
// graph lock, so a block, which runs under the same lock, never sees half
// of a drawn line.
#include "tests/contraptions/editors/editors_test_support.h"

#include "contraptions/effects/shaper.h"
#include "contraptions/effects/shaper_editor.h"
#include "platform/threads/mutex.h"

#include <atomic>
#include <cmath>
#include <thread>

TEST_F(EditorTest, ABlockNeverSeesHalfADrawnLine)
{
    PLContraption* c = Make("Shaper");
    auto* processor = static_cast<PLShaper*>(c->GetProcessor());
    MGDynSigContext* graph = processor->GetContext();
    ASSERT_NE(graph, nullptr);
    auto* s = Open<TShaperForm>(c);
    ASSERT_NE(s, nullptr);
    QWidget* box = s->HarmonicsPaintBox;
    const int span = s->Baseline() - s->Margin();
    auto at = [&](int bar, int rise) { return QPoint(s->BarX(bar), s->Baseline() - rise); };

    // Flat at the height of the first press, so every step leaves a line:
    // each one draws from the pointer's end to the other end's weight.
    const int rise = span / 2;
    for (MGDoubleProperty& w : processor->Weight)
        w.Set(static_cast<double>(rise) / span);

    std::atomic<bool> stop{false};
    std::atomic<int> looks{0};
    std::atomic<int> broken{0};
    std::thread audio([&] {
        while (!stop.load()) {
            {
                platform::LockGuard<MGMutex> block(graph->lock);
                const double step = processor->Weight[1].Get() - processor->Weight[0].Get();
                for (int i = 2; i < PLShaper::WeightCount; ++i)
                    if (std::fabs(processor->Weight[i].Get() - processor->Weight[i - 1].Get() - step) > 1e-9) {
                        broken.fetch_add(1);
                        break;
                    }
                looks.fetch_add(1);
            }
            std::this_thread::yield();
        }
    });

    // Back and forth between the first and the last bar with Shift and Ctrl,
    // at a new height each time.
    SendMouse(box, QEvent::MouseButtonPress, at(0, rise), Qt::LeftButton, Qt::LeftButton,
              Qt::ShiftModifier | Qt::ControlModifier);
    for (int step = 1; step <= 400; ++step)
        SendMouse(box, QEvent::MouseMove, at(step % 2 ? 27 : 0, step % span), Qt::NoButton, Qt::LeftButton,
                  Qt::ShiftModifier | Qt::ControlModifier);
    SendMouse(box, QEvent::MouseButtonRelease, at(0, 0), Qt::LeftButton, Qt::NoButton);
    stop = true;
    audio.join();

    EXPECT_GT(looks.load(), 0);
    EXPECT_EQ(broken.load(), 0);
    // The last step drew from the first bar.
    EXPECT_DOUBLE_EQ(processor->Weight[0].Get(), static_cast<double>(400 % span) / span);
}
