// The keyboard around a foreign window embedded in one of ours (a plug-in's
// own editor window, on X11): where the keys go, and the program's
// shortcuts over it.
//
// X gives a key to the window under the pointer when that window asks for
// keys and lies inside the window that has the keyboard focus. With the
// focus on the program's top-level window, a plug-in's window inside it
// would take every key typed while the pointer rests on it, whichever box
// of the program shows the keys: a number typed into a box would go to the
// plug-in, and the arrow keys would turn its controls. So, as hosts of
// other programs' windows do (the focus proxy of the XEmbed protocol),
// while the program has the keys the X focus is on a window of the
// program's own that holds no foreign window: a 1 x 1 input-only window in
// the top-level window, out of sight at (-1, -1), whose keys and focus
// events the program takes for the top-level window's. The keys then go to
// the program's widget that has them, wherever the pointer is.
//
// A click into a foreign window gives it the focus, and with it the keys
// wherever the pointer is, until a click into any other part of the
// top-level window gives them back to the program; activated anew (after a
// dialog, or from another program), the window gives them where they were.
// Among the program's widgets the host widget takes the focus meanwhile,
// so that no box shows it. A plug-in that takes the focus for itself
// without a click (on opening its window, say) is given none: the focus
// goes back where the keys are.
//
// While a foreign window has the keys, the program's shortcuts still work:
// the program asks for the keys of the foreign windows too (each client
// selects events of a window for itself, the plug-in keeps its own), and a
// key pressed with Ctrl or Alt is handed on as a key of the host window,
// which the program handles as any key of its own (the plug-in sees the
// key as well); other keys are left to the plug-in.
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
// click into them; yet a click into one gives it the keys and brings its
// editor to the front. A passive grab of the host's buttons would hear of
// it first, but a grab that stops the pointer until the program lets it go
// on stops every program's clicks while this one is busy or stopped (in a
// debugger, on a long save). So the program asks the X input extension for
// the raw presses of the pointer's buttons, which every client may ask for
// and which hold nothing up, and follows the pointer into and out of the
// host's window, and into and out of the windows inside it, by the crossing
// events the server sends it in order with them: a press while the pointer
// is in the host's window or in any window inside it (and only where no
// other window covers it) is told to its handler (SetPressed), however late
// the program takes it, and a press in a window inside it gives that
// window the keys. The press itself goes to the window under the pointer
// as if the program were not there.
#pragma once

#include <QAbstractNativeEventFilter>
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <set>

struct xcb_connection_t;

class PLTopLevelKeys;

// GUI thread. Lives while the foreign windows are embedded.
class PLEmbeddedWindowKeys final : public QAbstractNativeEventFilter {
public:
    // host: the native widget whose window holds the foreign windows; it
    // takes the focus by a click where it took none. Does nothing when the
    // program does not run on X11.
    explicit PLEmbeddedWindowKeys(QWidget* host);
    // A foreign window of the host that has the keys gives them back to the
    // program.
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
    // included (after a press in a foreign window has given it the keys).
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
    void CatchUp();
    // The pointer entered or left the host's window (detail: the X
    // server's, which says whether it went into or came from a window
    // inside it).
    void Crossed(bool entered, std::uint8_t detail);
    // A button was pressed somewhere.
    void Pressed();
    // A press in a window inside the host's: the foreign window there gets
    // the keys, unless one of the host's foreign windows has them already.
    void GiveKeysToForeignWindow();
    // The host widget takes the focus among the program's widgets, so that
    // no box of the program shows it while a foreign window has the keys,
    // and so that the keys come back there after a dialog.
    void TakeProgramsFocus();
    // The focus went into the host's window or a window inside it (window:
    // the one told; detail: the X server's).
    void FocusCame(std::uint32_t window, std::uint8_t detail);

    QPointer<QWidget> host;
    xcb_connection_t* connection = nullptr;  // Qt's; null off X11
    std::uint32_t hostWindow = 0;
    std::uint8_t inputOpcode = 0;     // the X input extension's, through which Qt has the mouse; 0 without it
    std::set<std::uint32_t> watched;  // the foreign windows, by id
    std::function<void()> catchUp;
    bool catchingUp = false;  // inside catchUp
    std::function<void()> pressed;
    // Where the pointer is, as the events so far say: in the host's window
    // or a window inside it; in a window inside it.
    bool pointerInHost = false;
    bool pointerInForeign = false;
    // The keyboard of the top-level window, shared with the other hosts in
    // it.
    std::shared_ptr<PLTopLevelKeys> topLevel;
};
