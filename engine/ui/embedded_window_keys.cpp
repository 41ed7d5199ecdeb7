#include "engine/ui/embedded_window_keys.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QWindow>

#include <xcb/xcb.h>
#include <xcb/xinput.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <utility>
#include <vector>

namespace {

// What the program asks of each foreign window: its keys, its focus changes
// and the windows made and destroyed in it.
constexpr std::uint32_t WatchedEvents = XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_KEY_RELEASE |
    XCB_EVENT_MASK_FOCUS_CHANGE | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;

// The modifiers of the program's shortcuts: Ctrl and Alt.
constexpr std::uint16_t ShortcutModifiers = XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1;

// The pointer's buttons whose press is a click: the left, middle and right
// ones (not the wheel's).
bool IsClickButton(std::uint32_t button) { return button >= 1 && button <= 3; }

xcb_connection_t* X11Connection()
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

struct FreeReply {
    void operator()(void* p) const { std::free(p); }
};
template <class T>
using Reply = std::unique_ptr<T, FreeReply>;

xcb_window_t RootOf(xcb_connection_t* connection)
{
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    return screen ? screen->root : XCB_NONE;
}

// The windows in window, bottom to top; none where it is gone.
std::vector<xcb_window_t> ChildrenOf(xcb_connection_t* connection, xcb_window_t window)
{
    const Reply<xcb_query_tree_reply_t> tree(
        xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr));
    if (!tree)
        return {};
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    return std::vector<xcb_window_t>(children, children + xcb_query_tree_children_length(tree.get()));
}

// The windows the pointer is in now, from the root down to the deepest: at
// each level the child the server takes the pointer to be in (the topmost
// there, by its input shape). Empty where the pointer is on another screen.
std::vector<xcb_window_t> WindowsUnderPointer(xcb_connection_t* connection, xcb_window_t root)
{
    std::vector<xcb_window_t> chain;
    // (A tree deeper than this is no tree of windows.)
    for (xcb_window_t w = root; w != XCB_NONE && chain.size() < 64;) {
        const Reply<xcb_query_pointer_reply_t> reply(
            xcb_query_pointer_reply(connection, xcb_query_pointer(connection, w), nullptr));
        if (!reply)
            break;
        if (!reply->same_screen)
            return {};
        chain.push_back(w);
        w = reply->child;
    }
    return chain;
}

// The window that has the keyboard focus and the windows it lies in, up to
// the root: empty where the focus is on no window (none, or the pointer's
// root), or the windows are gone meanwhile.
std::vector<xcb_window_t> WindowsOfFocus(xcb_connection_t* connection)
{
    const Reply<xcb_get_input_focus_reply_t> focus(
        xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    constexpr xcb_window_t pointerRoot = 1;
    std::vector<xcb_window_t> chain;
    if (!focus || focus->focus == XCB_NONE || focus->focus == pointerRoot)
        return chain;
    for (xcb_window_t w = focus->focus; w != XCB_NONE && chain.size() < 64;) {
        chain.push_back(w);
        const Reply<xcb_query_tree_reply_t> tree(
            xcb_query_tree_reply(connection, xcb_query_tree(connection, w), nullptr));
        if (!tree)
            return {};
        w = tree->root == w ? XCB_NONE : tree->parent;
    }
    return chain;
}

// Whether the keyboard focus is on window or on a window inside it.
bool FocusIsInside(xcb_connection_t* connection, xcb_window_t window)
{
    const std::vector<xcb_window_t> chain = WindowsOfFocus(connection);
    return std::find(chain.begin(), chain.end(), window) != chain.end();
}

// The raw presses of the pointer's buttons, wherever on the screen: the X
// input extension (version 2.1 on, which Qt asks for) sends them to every
// client that selects them on the root window, and they hold nothing up.
// Asked for on Qt's connection while anything listens, and kept from Qt,
// which has no use for them; each press is handed to every listener. A
// press carries no place: where the pointer was is known from the crossing
// events that came before it, in the order the server sent them (a look at
// the pointer now would find where it went since, as when the program was
// busy).
class RawPresses final : public QAbstractNativeEventFilter {
public:
    using Listener = std::function<void()>;

    static void Listen(const void* key, xcb_connection_t* connection, std::uint8_t inputOpcode, Listener listener)
    {
        RawPresses& presses = Instance();
        if (presses.listeners.empty()) {
            presses.connection = connection;
            presses.inputOpcode = inputOpcode;
            presses.Select(true);
            QCoreApplication::instance()->installNativeEventFilter(&presses);
        }
        presses.listeners[key] = std::move(listener);
    }

    static void Stop(const void* key)
    {
        RawPresses& presses = Instance();
        if (presses.listeners.erase(key) == 0 || !presses.listeners.empty())
            return;
        presses.Select(false);
        if (QCoreApplication::instance())
            QCoreApplication::instance()->removeNativeEventFilter(&presses);
    }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override
    {
        if (eventType != "xcb_generic_event_t")
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7f) != XCB_GE_GENERIC)
            return false;
        const auto* generic = reinterpret_cast<const xcb_ge_generic_event_t*>(event);
        if (generic->extension != inputOpcode || generic->event_type != XCB_INPUT_RAW_BUTTON_PRESS)
            return false;
        const auto* press = reinterpret_cast<const xcb_input_raw_button_press_event_t*>(event);
        if (IsClickButton(press->detail)) {
            // (A listener may stop listening, or another start, meanwhile.)
            const std::map<const void*, Listener> now = listeners;
            for (const auto& [key, listener] : now)
                if (listeners.count(key))
                    listener();
        }
        return true;
    }

private:
    static RawPresses& Instance()
    {
        static RawPresses presses;
        return presses;
    }

    // Selects the raw presses of the master devices on the root window, or
    // selects nothing of them again. (Qt's own selections there are for all
    // devices, a mask of its own that this leaves as it is.)
    void Select(bool select)
    {
        struct {
            xcb_input_event_mask_t header;
            std::uint32_t mask;
        } selection{{XCB_INPUT_DEVICE_ALL_MASTER, 1},
                    select ? std::uint32_t{XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS} : 0u};
        xcb_input_xi_select_events(connection, RootOf(connection), 1, &selection.header);
        xcb_flush(connection);
    }

    xcb_connection_t* connection = nullptr;
    std::uint8_t inputOpcode = 0;
    std::map<const void*, Listener> listeners;
};

// The focus events that tell where the focus went: not those of the window
// under the pointer while the focus is on none of the program's (or on the
// pointer's root), nor those of a keyboard grab's start and end (a menu, a
// drag), which move no focus, nor those another client sent.
bool MovesFocus(const xcb_focus_in_event_t& focus)
{
    return (focus.response_type & 0x80) == 0 &&
        (focus.mode == XCB_NOTIFY_MODE_NORMAL || focus.mode == XCB_NOTIFY_MODE_WHILE_GRABBED) &&
        focus.detail != XCB_NOTIFY_DETAIL_POINTER && focus.detail != XCB_NOTIFY_DETAIL_POINTER_ROOT &&
        focus.detail != XCB_NOTIFY_DETAIL_NONE;
}

// Whether the window of a focus-in event with this detail itself has the
// focus, rather than a window inside it.
bool FocusedItself(std::uint8_t detail)
{
    return detail == XCB_NOTIFY_DETAIL_ANCESTOR || detail == XCB_NOTIFY_DETAIL_INFERIOR ||
        detail == XCB_NOTIFY_DETAIL_NONLINEAR;
}

}  // namespace

// Where the keys of one top-level window that holds foreign windows go:
// its focus proxy, and the foreign window a click gave the keys to, if
// any. Shared by the hosts in the window; lives while one of them does.
//
// The window manager gives the keys to a window that asks for them
// (WM_HINTS' input field) by setting the focus on it, on every click into
// it too, which would put the focus back on the top-level window after
// each click, and give every key typed before the program moved it on to
// the window under the pointer. So while the proxy lives, the top-level
// window asks the window manager to be told instead (WM_TAKE_FOCUS, which
// Qt asks for on every window), and gives the focus where its keys are.
class PLTopLevelKeys final : public QAbstractNativeEventFilter {
public:
    // The one of the top-level window, made for its first host.
    static std::shared_ptr<PLTopLevelKeys> Of(xcb_connection_t* connection, QWindow* window, std::uint8_t inputOpcode)
    {
        const auto top = static_cast<xcb_window_t>(window->winId());
        std::weak_ptr<PLTopLevelKeys>& slot = Registry()[top];
        std::shared_ptr<PLTopLevelKeys> keys = slot.lock();
        if (!keys) {
            keys = std::make_shared<PLTopLevelKeys>(connection, window, inputOpcode);
            slot = keys;
        }
        return keys;
    }

    // Makes the proxy, gives it the focus where the top-level window has
    // it, and has the window manager tell the window when it gets the keys.
    PLTopLevelKeys(xcb_connection_t* connection_, QWindow* window_, std::uint8_t inputOpcode_)
        : connection(connection_), window(window_), top(static_cast<xcb_window_t>(window_->winId())),
          proxy(xcb_generate_id(connection_)), inputOpcode(inputOpcode_), protocols(Atom("WM_PROTOCOLS")),
          takeFocus(Atom("WM_TAKE_FOCUS"))
    {
        const std::uint32_t events =
            XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_KEY_RELEASE | XCB_EVENT_MASK_FOCUS_CHANGE;
        xcb_create_window(connection, 0, proxy, top, -1, -1, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT,
                          XCB_CW_EVENT_MASK, &events);
        xcb_map_window(connection, proxy);
        toldOfKeys = AsksToBeTold();
        if (toldOfKeys)
            takesKeys = SetInputHint(false);
        focusInside = FocusIsInside(connection, top);
        QCoreApplication::instance()->installNativeEventFilter(this);
        Refocus(XCB_CURRENT_TIME);
    }

    // The window takes the keys from the window manager again, as it did;
    // the focus on the proxy goes to the window, and the proxy with it.
    ~PLTopLevelKeys() override
    {
        if (QCoreApplication::instance())
            QCoreApplication::instance()->removeNativeEventFilter(this);
        if (toldOfKeys)
            SetInputHint(takesKeys);
        const std::vector<xcb_window_t> focus = WindowsOfFocus(connection);
        if (!focus.empty() && focus.front() == proxy)
            xcb_set_input_focus(connection, XCB_INPUT_FOCUS_PARENT, top, XCB_CURRENT_TIME);
        xcb_destroy_window(connection, proxy);
        xcb_flush(connection);
        const auto it = Registry().find(top);
        if (it != Registry().end() && it->second.expired())
            Registry().erase(it);
    }

    PLTopLevelKeys(const PLTopLevelKeys&) = delete;
    PLTopLevelKeys& operator=(const PLTopLevelKeys&) = delete;

    // The foreign window a click gave the keys to; none while the program
    // has them.
    xcb_window_t KeysWith() const { return keysWith; }

    // The keys to a foreign window clicked into: it gets the focus (at
    // once, or when the top-level window gets it), unless the focus is in
    // it already (its owner took it on the click).
    void ToForeign(xcb_window_t foreign, bool focusedAlready)
    {
        keysWith = foreign;
        if (!focusedAlready)
            Refocus(XCB_CURRENT_TIME);
    }

    // A foreign window gone or no longer embedded: where it had the keys,
    // the program has them. (The focus goes back with the next focus event:
    // the server gives it to the window's parent.)
    void Forget(xcb_window_t foreign)
    {
        if (keysWith == foreign)
            keysWith = XCB_NONE;
    }

    // While the focus is in the top-level window: it goes where the keys
    // are, the proxy or the foreign window clicked into (as of time, the
    // server's, when the change is due to an event).
    void Refocus(xcb_timestamp_t time)
    {
        if (!focusInside)
            return;
        if (keysWith == XCB_NONE) {
            xcb_set_input_focus(connection, XCB_INPUT_FOCUS_PARENT, proxy, time);
            xcb_flush(connection);
            return;
        }
        // (A window its owner has destroyed meanwhile answers with an
        // error, taken here so that it is not reported: the focus then goes
        // where the server sends it, and from there to the proxy.)
        const xcb_void_cookie_t cookie =
            xcb_set_input_focus_checked(connection, XCB_INPUT_FOCUS_PARENT, keysWith, time);
        if (xcb_generic_error_t* error = xcb_request_check(connection, cookie)) {
            std::free(error);
            keysWith = XCB_NONE;
        }
    }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override
    {
        if (eventType != "xcb_generic_event_t")
            return false;
        auto* event = static_cast<xcb_generic_event_t*>(message);
        switch (event->response_type & 0x7f) {
        case XCB_FOCUS_IN:
        case XCB_FOCUS_OUT: {
            // (Focus-in and focus-out events share one layout.)
            auto* focus = reinterpret_cast<xcb_focus_in_event_t*>(event);
            if (focus->event == proxy) {
                // The proxy's focus is the top-level window's for Qt.
                focus->event = top;
                break;
            }
            if (focus->event != top || !MovesFocus(*focus))
                break;
            if ((event->response_type & 0x7f) == XCB_FOCUS_OUT) {
                // Out of the window, not into a window inside it.
                if (focus->detail != XCB_NOTIFY_DETAIL_INFERIOR)
                    focusInside = false;
                break;
            }
            focusInside = true;
            // Given to the window itself (by a client that set it there, or
            // where a window inside it that had the focus went): on where
            // the keys are.
            if (FocusedItself(focus->detail))
                Refocus(XCB_CURRENT_TIME);
            break;
        }
        case XCB_CLIENT_MESSAGE: {
            // The window manager gives the window the keys: they go where
            // they are, unless a modal window keeps them (Qt passes them on
            // to it).
            const auto* given = reinterpret_cast<const xcb_client_message_event_t*>(event);
            if (given->window != top || given->type != protocols || given->format != 32 ||
                given->data.data32[0] != takeFocus)
                break;
            if (QWindow* const modal = QGuiApplication::modalWindow(); modal && modal != window)
                break;
            focusInside = true;
            Refocus(given->data.data32[1]);
            break;
        }
        case XCB_PROPERTY_NOTIFY: {
            // Qt writes the window's hints anew (its flags changed): it is
            // still told of the keys.
            const auto* changed = reinterpret_cast<const xcb_property_notify_event_t*>(event);
            if (toldOfKeys && changed->window == top && changed->atom == XCB_ATOM_WM_HINTS &&
                changed->state == XCB_PROPERTY_NEW_VALUE && SetInputHint(false))
                takesKeys = true;
            break;
        }
        case XCB_KEY_PRESS:
        case XCB_KEY_RELEASE: {
            // The proxy's keys are the top-level window's. (Key press and
            // release events share one layout.)
            auto* key = reinterpret_cast<xcb_key_press_event_t*>(event);
            if (key->event == proxy) {
                key->event = top;
                key->child = XCB_NONE;
            }
            break;
        }
        case XCB_BUTTON_PRESS: {
            // (Without the input extension.)
            const auto* press = reinterpret_cast<const xcb_button_press_event_t*>(event);
            if (IsClickButton(press->detail) && OfThisWindow(press->event))
                ToProgram(press->time);
            break;
        }
        case XCB_GE_GENERIC: {
            const auto* generic = reinterpret_cast<const xcb_ge_generic_event_t*>(event);
            if (!inputOpcode || generic->extension != inputOpcode || generic->event_type != XCB_INPUT_BUTTON_PRESS)
                break;
            // The pointer's own press (its master device's). A press in a
            // foreign window reaches a window of the program above it too,
            // as the press of the device it came from (a slave device),
            // where no one in between asks for those.
            const auto* press = reinterpret_cast<const xcb_input_button_press_event_t*>(event);
            if (press->deviceid != press->sourceid && IsClickButton(press->detail) && OfThisWindow(press->event))
                ToProgram(press->time);
            break;
        }
        default: break;
        }
        return false;
    }

private:
    static std::map<xcb_window_t, std::weak_ptr<PLTopLevelKeys>>& Registry()
    {
        static std::map<xcb_window_t, std::weak_ptr<PLTopLevelKeys>> registry;
        return registry;
    }

    xcb_atom_t Atom(const char* name) const
    {
        const Reply<xcb_intern_atom_reply_t> atom(xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr));
        return atom ? atom->atom : XCB_NONE;
    }

    // Whether the window asks the window manager to be told when it gets
    // the keys (WM_TAKE_FOCUS among its protocols).
    bool AsksToBeTold() const
    {
        if (protocols == XCB_NONE || takeFocus == XCB_NONE)
            return false;
        const Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
            connection, xcb_get_property(connection, 0, top, protocols, XCB_ATOM_ATOM, 0, 32), nullptr));
        if (!reply || reply->format != 32)
            return false;
        const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
        const int count = xcb_get_property_value_length(reply.get()) / 4;
        return std::find(atoms, atoms + count, takeFocus) != atoms + count;
    }

    // Sets the input field of the window's hints (WM_HINTS: flags, input,
    // then seven fields the window keeps), where it is not so already; the
    // field as it was (true where it was not set: the window manager then
    // gives the window the keys).
    bool SetInputHint(bool input)
    {
        constexpr std::uint32_t InputHint = 1;  // the flag of the input field
        std::uint32_t hints[9] = {};
        const Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
            connection, xcb_get_property(connection, 0, top, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 0, 9), nullptr));
        if (reply && reply->format == 32) {
            const int count = std::min(9, xcb_get_property_value_length(reply.get()) / 4);
            std::copy_n(static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get())), count, hints);
        }
        const bool was = !(hints[0] & InputHint) || hints[1] != 0;
        if ((hints[0] & InputHint) && was == input)
            return was;
        hints[0] |= InputHint;
        hints[1] = input ? 1 : 0;
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, top, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 32, 9, hints);
        xcb_flush(connection);
        return was;
    }

    // A click into a window of the program in the top-level window: the
    // keys to the program.
    void ToProgram(xcb_timestamp_t time)
    {
        keysWith = XCB_NONE;
        Refocus(time);
    }

    // Whether a window is the top-level window or a window of the program
    // inside it.
    bool OfThisWindow(xcb_window_t id) const
    {
        if (id == top)
            return true;
        for (QWindow* w : QGuiApplication::allWindows()) {
            if (!w->handle() || static_cast<xcb_window_t>(w->winId()) != id)
                continue;
            while (w->parent())
                w = w->parent();
            return w == window;
        }
        return false;
    }

    xcb_connection_t* connection;
    QPointer<QWindow> window;  // the top-level window
    xcb_window_t top;          // its X window
    xcb_window_t proxy;
    std::uint8_t inputOpcode;
    xcb_atom_t protocols;  // WM_PROTOCOLS
    xcb_atom_t takeFocus;  // WM_TAKE_FOCUS
    // The window has the window manager tell it when it gets the keys; it
    // had it give them to it before (and will again).
    bool toldOfKeys = false;
    bool takesKeys = true;
    xcb_window_t keysWith = XCB_NONE;
    // The focus is on the top-level window or a window inside it, as the
    // focus events say.
    bool focusInside = false;
};

PLEmbeddedWindowKeys::PLEmbeddedWindowKeys(QWidget* host_) : host(host_), connection(X11Connection())
{
    if (!connection)
        return;
    hostWindow = static_cast<std::uint32_t>(host_->winId());
    // The X input extension (version 2), through which Qt takes the mouse.
    if (const xcb_query_extension_reply_t* input = xcb_get_extension_data(connection, &xcb_input_id);
        input && input->present)
        inputOpcode = input->major_opcode;
    QCoreApplication::instance()->installNativeEventFilter(this);
    if (host_->focusPolicy() == Qt::NoFocus)
        host_->setFocusPolicy(Qt::ClickFocus);
    // (The top-level window's own X window, made where it has none yet.)
    host_->window()->winId();
    topLevel = PLTopLevelKeys::Of(connection, host_->window()->windowHandle(), inputOpcode);
}

PLEmbeddedWindowKeys::~PLEmbeddedWindowKeys()
{
    RawPresses::Stop(this);
    if (!connection)
        return;
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
    for (const std::uint32_t window : watched)
        topLevel->Forget(window);
    if (FocusIsInside(connection, hostWindow))
        topLevel->Refocus(XCB_CURRENT_TIME);
}

void PLEmbeddedWindowKeys::SetCatchUp(std::function<void()> catchUp_) { catchUp = std::move(catchUp_); }

void PLEmbeddedWindowKeys::SetPressed(std::function<void()> pressed_)
{
    pressed = std::move(pressed_);
    if (!connection || !inputOpcode)
        return;
    if (!pressed) {
        RawPresses::Stop(this);
        return;
    }
    // Where the pointer is now; the crossing events tell from here on.
    const std::vector<xcb_window_t> underPointer = WindowsUnderPointer(connection, RootOf(connection));
    const auto at = std::find(underPointer.begin(), underPointer.end(), hostWindow);
    pointerInHost = at != underPointer.end();
    pointerInForeign = pointerInHost && at + 1 != underPointer.end();
    RawPresses::Listen(this, connection, inputOpcode, [this] { Pressed(); });
}

void PLEmbeddedWindowKeys::Crossed(bool entered, std::uint8_t detail)
{
    // Into the host's window, or into a window inside it (from elsewhere,
    // or from the host's window: an inferior, still in the host's window),
    // or out of it.
    static_assert(int{XCB_NOTIFY_DETAIL_INFERIOR} == int{XCB_INPUT_NOTIFY_DETAIL_INFERIOR} &&
                  int{XCB_NOTIFY_DETAIL_VIRTUAL} == int{XCB_INPUT_NOTIFY_DETAIL_VIRTUAL} &&
                  int{XCB_NOTIFY_DETAIL_NONLINEAR_VIRTUAL} == int{XCB_INPUT_NOTIFY_DETAIL_NONLINEAR_VIRTUAL});
    if (entered) {
        pointerInHost = true;
        pointerInForeign = detail == XCB_NOTIFY_DETAIL_VIRTUAL || detail == XCB_NOTIFY_DETAIL_NONLINEAR_VIRTUAL;
    } else if (detail == XCB_NOTIFY_DETAIL_INFERIOR) {
        pointerInForeign = true;
    } else {
        pointerInHost = pointerInForeign = false;
    }
}

void PLEmbeddedWindowKeys::Pressed()
{
    if (!pointerInHost)
        return;
    if (pointerInForeign)
        GiveKeysToForeignWindow();
    if (const std::function<void()> handler = pressed)
        handler();
}

void PLEmbeddedWindowKeys::GiveKeysToForeignWindow()
{
    if (!topLevel)
        return;
    // The host's window that holds a window, among its own (the foreign
    // windows' outermost); none for a window elsewhere.
    const auto outermost = [this](const std::vector<xcb_window_t>& chain) -> xcb_window_t {
        const auto at = std::find(chain.begin(), chain.end(), hostWindow);
        return at == chain.end() || at == chain.begin() ? XCB_NONE : *(at - 1);
    };
    // The focus in a foreign window already: its owner took it on the
    // click, for that window or another of its own.
    if (const xcb_window_t focused = outermost(WindowsOfFocus(connection)); focused != XCB_NONE) {
        topLevel->ToForeign(focused, true);
        TakeProgramsFocus();
        return;
    }
    // The window the pointer is in, or, where it has gone since (the
    // program took the press late), the topmost of the host's windows.
    const Reply<xcb_query_pointer_reply_t> pointer(
        xcb_query_pointer_reply(connection, xcb_query_pointer(connection, hostWindow), nullptr));
    xcb_window_t clicked = pointer && pointer->same_screen ? pointer->child : XCB_NONE;
    if (!watched.count(clicked)) {
        const std::vector<xcb_window_t> children = ChildrenOf(connection, hostWindow);
        const auto topmost =
            std::find_if(children.rbegin(), children.rend(), [this](xcb_window_t w) { return watched.count(w) > 0; });
        clicked = topmost == children.rend() ? XCB_NONE : *topmost;
    }
    if (clicked == XCB_NONE)
        return;
    topLevel->ToForeign(clicked, false);
    TakeProgramsFocus();
}

void PLEmbeddedWindowKeys::TakeProgramsFocus()
{
    if (host)
        host->setFocus(Qt::MouseFocusReason);
}

void PLEmbeddedWindowKeys::FocusCame(std::uint32_t window, std::uint8_t detail)
{
    if (!topLevel)
        return;
    const bool hostItself = window == hostWindow && FocusedItself(detail);
    // Into a foreign window of the host while one of them has the keys:
    // their owner moves the focus among its windows.
    if (!hostItself && watched.count(topLevel->KeysWith()))
        return;
    // Else it goes back where the keys are: a plug-in that takes the focus
    // without a click gets none.
    topLevel->Refocus(XCB_CURRENT_TIME);
}

void PLEmbeddedWindowKeys::WatchChildren()
{
    if (!connection || !host)
        return;
    for (const xcb_window_t child : ChildrenOf(connection, hostWindow))
        Watch(child);
}

void PLEmbeddedWindowKeys::Watch(std::uint32_t window)
{
    if (!watched.insert(window).second)
        return;
    // A window the plug-in has destroyed meanwhile answers with an error,
    // taken here so that it is not reported.
    const xcb_void_cookie_t cookie =
        xcb_change_window_attributes_checked(connection, window, XCB_CW_EVENT_MASK, &WatchedEvents);
    if (xcb_generic_error_t* error = xcb_request_check(connection, cookie)) {
        std::free(error);
        watched.erase(window);
        return;
    }
    for (const xcb_window_t child : ChildrenOf(connection, window))
        Watch(child);
}

void PLEmbeddedWindowKeys::CatchUp()
{
    if (!catchUp || catchingUp)
        return;
    catchingUp = true;
    catchUp();
    catchingUp = false;
    WatchChildren();
}

bool PLEmbeddedWindowKeys::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    if (eventType != "xcb_generic_event_t" || !host)
        return false;
    auto* event = static_cast<xcb_generic_event_t*>(message);
    switch (event->response_type & 0x7f) {
    case XCB_ENTER_NOTIFY:
    case XCB_LEAVE_NOTIFY: {
        // (Enter and leave events share one layout.)
        const auto* crossing = reinterpret_cast<const xcb_enter_notify_event_t*>(event);
        if (crossing->event == hostWindow)
            Crossed((event->response_type & 0x7f) == XCB_ENTER_NOTIFY, crossing->detail);
        break;
    }
    case XCB_KEY_PRESS:
    case XCB_KEY_RELEASE: {
        // Key press and release events share one layout.
        auto* key = reinterpret_cast<xcb_key_press_event_t*>(event);
        const bool foreign = watched.count(key->event) > 0;
        const bool shortcut = (key->state & ShortcutModifiers) != 0;
        if (foreign && shortcut) {
            // Handed on as a key of the host window.
            key->event = hostWindow;
            key->child = XCB_NONE;
        }
        if ((event->response_type & 0x7f) == XCB_KEY_PRESS && (!foreign || shortcut))
            CatchUp();
        break;
    }
    case XCB_BUTTON_PRESS:
        // (Without the input extension: the program's own windows only, as
        // the foreign windows' buttons are their owner's.)
        CatchUp();
        break;
    case XCB_GE_GENERIC: {
        const auto* generic = reinterpret_cast<const xcb_ge_generic_event_t*>(event);
        if (inputOpcode && generic->extension == inputOpcode &&
            (generic->event_type == XCB_INPUT_ENTER || generic->event_type == XCB_INPUT_LEAVE)) {
            // (Enter and leave events share one layout.)
            const auto* crossing = reinterpret_cast<const xcb_input_enter_event_t*>(event);
            if (crossing->event == hostWindow)
                Crossed(generic->event_type == XCB_INPUT_ENTER, crossing->detail);
        }
        if (inputOpcode && generic->extension == inputOpcode && generic->event_type == XCB_INPUT_BUTTON_PRESS)
            CatchUp();
        break;
    }
    case XCB_FOCUS_IN: {
        // The host's window hears of the focus going into it or into any
        // window inside it, a watched window of its own coming.
        const auto* focus = reinterpret_cast<const xcb_focus_in_event_t*>(event);
        if ((focus->event == hostWindow || watched.count(focus->event)) && MovesFocus(*focus))
            FocusCame(focus->event, focus->detail);
        break;
    }
    case XCB_CREATE_NOTIFY: {
        auto* created = reinterpret_cast<xcb_create_notify_event_t*>(event);
        if (watched.count(created->parent))
            Watch(created->window);
        break;
    }
    case XCB_DESTROY_NOTIFY: {
        const xcb_window_t gone = reinterpret_cast<xcb_destroy_notify_event_t*>(event)->window;
        if (watched.erase(gone) && topLevel)
            topLevel->Forget(gone);
        break;
    }
    default: break;
    }
    return false;
}
