// The program's shortcuts over a foreign window embedded in one of ours (a
// plug-in's own editor window, on X11).
//
// X gives a key to the window under the pointer when that window asks for
// keys and lies inside the window that has the keyboard focus. So while the
// pointer rests on a plug-in's window after a click into it, Ctrl+S and the
// program's other shortcuts would go to the plug-in alone; and a plug-in
// that takes the keyboard focus for itself leaves the program inactive,
// where no shortcut works. Users expect the program's shortcuts to work
// over a plug-in, as other hosts pass them on, and plain keys to stay with
// the plug-in.
//
// So the program asks for the keys of the foreign windows too (each client
// selects events of a window for itself, the plug-in keeps its own): a key
// pressed with Ctrl or Alt is handed on as a key of the host window, which
// the program handles as any key of its own (the plug-in sees the key as
// well); other keys are left to the plug-in. When the keyboard focus goes
// into the host window or any window in it (a window the plug-in made a
// moment ago included, which the program may not watch yet), the focus
// goes back to the program's window, whose keys the plug-in still gets
// while the pointer is on it.
//
// The foreign windows' owner reads their events on its own connection to
// the X server, and only when asked to (a plug-in when its editor is
// idled). A key or a click the program handles would then overtake what
// the user did in the foreign window just before (a knob dragged, then
// Ctrl+S) whenever the program is late with its events, as on a busy
// machine. So before the program handles a key or a mouse button pressed
// in any of its windows, or a key handed on, the owner is asked to catch
// up (SetCatchUp).
//
// The foreign windows take their own mouse buttons, and only one client may
// ask for a window's button presses, so the program does not hear of a
// click into them; yet a click into an editor brings it to the front. So
// the program holds a passive grab of the host window's buttons, as window
// managers do for click-to-raise: a press in the host's window or in any
// window inside it (and only where it is not covered by another window)
// stops the pointer and comes to the program first, which tells its
// handler (SetPressed) and lets the server deliver the press again as if
// there were no grab, to the window the pointer is on.
#pragma once

#include <QAbstractNativeEventFilter>
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <set>

struct xcb_connection_t;

// GUI thread. Lives while the foreign windows are embedded.
class PLEmbeddedWindowKeys final : public QAbstractNativeEventFilter {
public:
    // host: the native widget whose window holds the foreign windows.
    // Does nothing when the program does not run on X11.
    explicit PLEmbeddedWindowKeys(QWidget* host);
    ~PLEmbeddedWindowKeys() override;
    PLEmbeddedWindowKeys(const PLEmbeddedWindowKeys&) = delete;
    PLEmbeddedWindowKeys& operator=(const PLEmbeddedWindowKeys&) = delete;

    // What lets the foreign windows' owner handle the events it has been
    // sent (a plug-in editor's idle call); called on the GUI thread before
    // the program handles a key or a mouse button press, never from inside
    // itself. Windows made meanwhile are watched after it.
    void SetCatchUp(std::function<void()> catchUp);
    // What the program does when a mouse button (left, middle or right) is
    // pressed anywhere in the host's window, a foreign window's part
    // included; the press then goes on to the window under the pointer.
    // Without a handler no button is grabbed.
    void SetPressed(std::function<void()> pressed);

    // Watches the windows in the host's window that are not watched yet,
    // with all windows inside them; windows made in a watched window later
    // are watched as they come.
    void WatchChildren();
    // The foreign windows watched.
    std::size_t WatchedCount() const { return watched.size(); }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    void Watch(std::uint32_t window);
    void FocusHost();
    void CatchUp();
    // Holds or lets go of the passive grab of the host's buttons.
    void GrabButtons(bool grab);

    QPointer<QWidget> host;
    xcb_connection_t* connection = nullptr;  // Qt's; null off X11
    std::uint32_t hostWindow = 0;
    std::uint8_t inputOpcode = 0;     // the X input extension's, through which Qt has the mouse; 0 without it
    std::set<std::uint32_t> watched;  // the foreign windows, by id
    std::function<void()> catchUp;
    bool catchingUp = false;  // inside catchUp
    std::function<void()> pressed;
    bool grabbing = false;           // the host's buttons are grabbed
    std::uint32_t replayedTime = 0;  // the server time of the press last delivered again
};
