// A form with the four docks of a main window around a client pane, and
// toolbars of 23 x 22 buttons and separators to put in them; mouse and key
// events for drags, sent where a drag's mouse grab would send them.
#pragma once

#include "controls/align_layout.h"
#include "controls/toolbars/dock_toolbar.h"
#include "controls/toolbars/edge_dock.h"
#include "controls/toolbars/toolbar_button.h"
#include "tests/controls/controls_test_support.h"

#include <QTest>

#include <string>
#include <vector>

// The form's screen position in the tests (the offscreen screen is 800 x 800).
inline constexpr QPoint formOrigin{100, 100};

class DockingForm : public QWidget {
public:
    DockingForm()
    {
        setWindowTitle(QStringLiteral("Docking form"));
        layout = new KVAlignLayout(this);
        top = MakeDock(dpTop, "TopDock");
        bottom = MakeDock(dpBottom, "BottomDock");
        left = MakeDock(dpLeft, "LeftDock");
        right = MakeDock(dpRight, "RightDock");
        pane = new QWidget(this);
        layout->AddWidget(pane, alClient);
        setGeometry(QRect(formOrigin, QSize(500, 400)));
    }

    // Shown and active; false when the window system never activated it.
    [[nodiscard]] bool ShowActive()
    {
        show();
        activateWindow();
        return QTest::qWaitForWindowActive(this);
    }

    TEdgeDock* MakeDock(TDockPosition p, const char* name)
    {
        auto* d = new TEdgeDock(this, p);
        d->setObjectName(QString::fromLatin1(name));
        return d;
    }

    KVAlignLayout* layout;
    TEdgeDock* top;
    TEdgeDock* bottom;
    TEdgeDock* left;
    TEdgeDock* right;
    QWidget* pane;
};

// A toolbar in parent (a dock, a form or none) with buttons 23 x 22, a
// separator after each count of groups' buttons: {3, 2} makes three
// buttons, a separator, two buttons.
inline TDockToolbar* MakeToolbar(QWidget* parent, const char* name, std::vector<int> groups = {3, 2})
{
    auto* t = new TDockToolbar();
    t->setObjectName(QString::fromLatin1(name));
    t->SetCaption(QString::fromLatin1(name));
    for (std::size_t g = 0; g < groups.size(); ++g) {
        if (g > 0)
            (new TDockToolbarSep(t))->show();
        for (int i = 0; i < groups[g]; ++i)
            (new TDockToolbarButton(t))->show();
    }
    if (parent)
        t->SetParent(parent);
    QCoreApplication::sendPostedEvents();
    return t;
}

// Where a drag's events go: the widget holding the mouse, else w.
inline QWidget* MouseTarget(QWidget* w)
{
    QWidget* grabber = QWidget::mouseGrabber();
    return grabber ? grabber : w;
}

// A left-button drag through screen points, events sent as the window
// system sends them: the press to w, the rest to the mouse's holder.
inline void PressAt(QWidget* w, QPoint global, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    Press(w, w->mapFromGlobal(global), Qt::LeftButton, mods);
}
inline void MoveTo(QWidget* w, QPoint global, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QWidget* t = MouseTarget(w);
    Move(t, t->mapFromGlobal(global), Qt::LeftButton, mods);
}
inline void ReleaseAt(QWidget* w, QPoint global, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QWidget* t = MouseTarget(w);
    Release(t, t->mapFromGlobal(global), Qt::LeftButton, mods);
}
inline void KeyTo(QWidget* w, int key, QEvent::Type type = QEvent::KeyPress)
{
    QWidget* grabber = QWidget::keyboardGrabber();
    Key(grabber ? grabber : w, key, Qt::NoModifier, {}, type);
}

// The records of a tool window's dock-change events, in order.
struct DockEventLog {
    std::vector<std::string> events;
    void Watch(TCustomToolWindow* w)
    {
        w->OnDockChanging = [this](QObject*) { events.push_back("changing"); };
        w->OnDockChangingEx = [this](QObject*, TEdgeDock* d) { events.push_back("changingEx " + Name(d)); };
        w->OnRecreating = [this](QObject*) { events.push_back("recreating"); };
        w->OnDockChangingHidden = [this, w](QObject*, TEdgeDock* d) {
            events.push_back("changingHidden " + Name(d) + (w->isHidden() ? " hidden" : " shown") +
                             (d && d->ArrangeLock() > 0 ? " locked" : ""));
        };
        w->OnMove = [this](QObject*) { events.push_back("move"); };
        w->OnRecreated = [this](QObject*) { events.push_back("recreated"); };
        w->OnDockChanged = [this](QObject*) { events.push_back("changed"); };
    }
    static std::string Name(const TEdgeDock* d) { return d ? d->objectName().toStdString() : "none"; }
};
