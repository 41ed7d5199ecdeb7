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
// click into them; yet a click into an editor brings it to the front. A
// passive grab of the host's buttons would hear of it first, but a grab
// that stops the pointer until the program lets it go on stops every
// program's clicks while this one is busy or stopped (in a debugger, on a
// long save). So the program asks the X input extension for the raw presses
// of the pointer's buttons, which every client may ask for and which hold
// nothing up, and follows the pointer into and out of the host's window by
// the crossing events the server sends it in order with them: a press while
// the pointer is in the host's window or in any window inside it (and only
// where no other window covers it) is told to its handler (SetPressed),
// however late the program takes it. The press itself goes to the window
// under the pointer as if the program were not there.
#pragma once

#include <QAbstractNativeEventFilter>
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <set>
#include <vector>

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
    // included. Without a handler the presses are not asked for.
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
    // The pointer entered or left the host's window (detail: the X
    // server's, which says whether it went into a window inside it).
    void Crossed(bool entered, std::uint8_t detail);
    // A button was pressed somewhere.
    void Pressed();

    QPointer<QWidget> host;
    xcb_connection_t* connection = nullptr;  // Qt's; null off X11
    std::uint32_t hostWindow = 0;
    std::uint8_t inputOpcode = 0;     // the X input extension's, through which Qt has the mouse; 0 without it
    std::set<std::uint32_t> watched;  // the foreign windows, by id
    std::function<void()> catchUp;
    bool catchingUp = false;  // inside catchUp
    std::function<void()> pressed;
    bool pointerInHost = false;  // in the host's window or a window inside it, as the events so far say
};
