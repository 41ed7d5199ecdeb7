// The value controls move only while the left button that pressed them is
// held: a right click whose popup menu takes the release leaves them free.
#include "controls/knob.h"
#include "controls/range_slider.h"
#include "controls/slider.h"
#include "tests/controls/controls_test_support.h"

#include <QContextMenuEvent>
#include <QMenu>

#include <functional>
#include <memory>

namespace {

// One value control under test: the widget, how many OnChange it raised
// and what it shows now.
struct ControlUnderTest {
    std::unique_ptr<QWidget> widget;
    int changes = 0;
    std::function<double()> value;
};

using Maker = std::function<void(ControlUnderTest&)>;

void MakeSlider(ControlUnderTest& c)
{
    auto* s = new KVDWSlider;
    s->resize(24, 111);
    s->SetValue(0.5);
    s->OnChange = [&c](QObject*, double) { ++c.changes; };
    c.value = [s] { return s->GetValue(); };
    c.widget.reset(s);
}

void MakeRangeSlider(ControlUnderTest& c)
{
    auto* s = new KVRangeSlider;
    s->resize(24, 116);
    s->SetValue0(0.25);
    s->SetValue1(0.75);
    s->OnChange = [&c](QObject*, double, double) { ++c.changes; };
    c.value = [s] { return s->GetValue0() + 10 * s->GetValue1(); };
    c.widget.reset(s);
}

void MakeKnob(ControlUnderTest& c)
{
    auto* k = new KVDWKnob;
    k->resize(40, 40);
    k->SetValue(0.5);
    k->OnChange = [&c](QObject*, double) { ++c.changes; };
    c.value = [k] { return k->GetValue(); };
    c.widget.reset(k);
}

void SetPopupMenu(QWidget* w, QMenu* menu)
{
    if (auto* s = qobject_cast<KVDWSlider*>(w))
        s->PopupMenu = menu;
    else if (auto* r = qobject_cast<KVRangeSlider*>(w))
        r->PopupMenu = menu;
    else if (auto* k = qobject_cast<KVDWKnob*>(w))
        k->PopupMenu = menu;
}

const std::pair<const char*, Maker> controls[] = {
    {"slider", MakeSlider},
    {"range slider", MakeRangeSlider},
    {"knob", MakeKnob},
};

}  // namespace

TEST(ValueControlCapture, RightClickPopupLeavesTheControlFree)
{
    for (const auto& [name, make] : controls) {
        SCOPED_TRACE(name);
        ControlUnderTest c;
        make(c);
        QWidget* w = c.widget.get();
        QMenu menu;
        menu.addAction("Set Value...");
        SetPopupMenu(w, &menu);
        const double before = c.value();

        // The right press opens the popup, which takes the release.
        Press(w, QPoint(12, 50), Qt::RightButton);
        QContextMenuEvent open(QContextMenuEvent::Mouse, QPoint(12, 50), w->mapToGlobal(QPoint(12, 50)));
        QCoreApplication::sendEvent(w, &open);
        EXPECT_TRUE(menu.isVisible());
        menu.close();

        // Hovering afterwards with no button down changes nothing.
        for (int y : {40, 20, 5, 90})
            Move(w, QPoint(12, y), Qt::NoButton);
        EXPECT_EQ(c.changes, 0);
        EXPECT_EQ(c.value(), before);

        // A right press and release, then a left drag: only the drag moves it.
        Press(w, QPoint(12, 50), Qt::RightButton);
        Move(w, QPoint(12, 30), Qt::RightButton);
        Release(w, QPoint(12, 30), Qt::RightButton);
        EXPECT_EQ(c.changes, 0);
        Press(w, QPoint(12, 50));
        Move(w, QPoint(12, 45));
        EXPECT_EQ(c.changes, 1);
        EXPECT_NE(c.value(), before);
        Release(w, QPoint(12, 45));
    }
}

TEST(ValueControlCapture, ALostLeftReleaseEndsTheDrag)
{
    for (const auto& [name, make] : controls) {
        SCOPED_TRACE(name);
        ControlUnderTest c;
        make(c);
        QWidget* w = c.widget.get();
        Press(w, QPoint(12, 50));
        Move(w, QPoint(12, 45));
        ASSERT_EQ(c.changes, 1);
        const double dragged = c.value();
        // The release went to another window; the next move has no button down.
        Move(w, QPoint(12, 20), Qt::NoButton);
        Move(w, QPoint(12, 10), Qt::NoButton);
        EXPECT_EQ(c.changes, 1);
        EXPECT_EQ(c.value(), dragged);
    }
}
