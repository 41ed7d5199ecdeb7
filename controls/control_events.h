// Event types of the controls and the mouse bookkeeping they share.
#pragma once

#include <QMenu>
#include <QObject>
#include <QPoint>

#include <functional>

// Events take the object that raised them first.
using KVNotifyEvent = std::function<void(QObject* sender)>;
// A button pressed or released at (x, y) in the sender's client coordinates,
// with the modifier keys held at that moment.
using KVMouseEvent =
    std::function<void(QObject* sender, Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y)>;
// The pointer moved to (x, y).
using KVMouseMoveEvent = std::function<void(QObject* sender, Qt::KeyboardModifiers shift, int x, int y)>;
// A value control changed by the user: the new value.
using KVChangeEvent = std::function<void(QObject* sender, double val)>;

// Mouse capture and click detection of a control: a left press captures
// the mouse until the left button is released; a left press followed by a
// left release inside the control is a click. Other buttons never capture,
// so a right press that opens a popup menu (which takes its release) leaves
// the control free.
class KVMouseCapture {
public:
    void Press(Qt::MouseButton button)
    {
        if (button != Qt::LeftButton)
            return;
        captured = true;
        clickPending = true;
    }
    // Ends the capture on the left button; true when the release completes a click.
    bool Release(Qt::MouseButton button, bool inside)
    {
        if (button != Qt::LeftButton)
            return false;
        captured = false;
        if (!clickPending)
            return false;
        clickPending = false;
        return inside;
    }
    // A move with the left button up: its release went elsewhere, so the
    // capture is over.
    void Moved(Qt::MouseButtons buttons)
    {
        if (!buttons.testFlag(Qt::LeftButton)) {
            captured = false;
            clickPending = false;
        }
    }
    bool Captured() const { return captured; }

private:
    bool captured = false;      // the left button is held since a press in the control
    bool clickPending = false;  // the left button went down in the control
};

// Shows a control's popup menu, when it has one, at a screen point.
inline void KVShowPopupMenu(QMenu* menu, const QPoint& globalPos)
{
    if (menu)
        menu->popup(globalPos);
}
