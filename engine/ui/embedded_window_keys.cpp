#include "engine/ui/embedded_window_keys.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include <xcb/xcb.h>
#include <xcb/xinput.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <utility>

namespace {

// What the program asks of each foreign window: its keys, its focus changes
// and the windows made and destroyed in it.
constexpr std::uint32_t WatchedEvents = XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_KEY_RELEASE |
    XCB_EVENT_MASK_FOCUS_CHANGE | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;

// The modifiers of the program's shortcuts: Ctrl and Alt.
constexpr std::uint16_t ShortcutModifiers = XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1;

xcb_connection_t* X11Connection()
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

// The windows the pointer is in now, from the root down to the deepest: at
// each level the child the server takes the pointer to be in (the topmost
// there, by its input shape). Empty where the pointer is on another screen.
std::vector<xcb_window_t> WindowsUnderPointer(xcb_connection_t* connection, xcb_window_t root)
{
    std::vector<xcb_window_t> chain;
    // (A tree deeper than this is no tree of windows.)
    for (xcb_window_t w = root; w != XCB_NONE && chain.size() < 64;) {
        xcb_query_pointer_reply_t* reply =
            xcb_query_pointer_reply(connection, xcb_query_pointer(connection, w), nullptr);
        if (!reply)
            break;
        const bool sameScreen = reply->same_screen;
        const xcb_window_t child = reply->child;
        std::free(reply);
        if (!sameScreen)
            return {};
        chain.push_back(w);
        w = child;
    }
    return chain;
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
        // The left, middle and right buttons; not the wheel's.
        const auto* press = reinterpret_cast<const xcb_input_raw_button_press_event_t*>(event);
        if (press->detail >= 1 && press->detail <= 3) {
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

    xcb_window_t Root() const
    {
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
        return screen ? screen->root : XCB_NONE;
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
        xcb_input_xi_select_events(connection, Root(), 1, &selection.header);
        xcb_flush(connection);
    }

    xcb_connection_t* connection = nullptr;
    std::uint8_t inputOpcode = 0;
    std::map<const void*, Listener> listeners;
};

}  // namespace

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
}

PLEmbeddedWindowKeys::~PLEmbeddedWindowKeys()
{
    RawPresses::Stop(this);
    if (connection && QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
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
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    const std::vector<xcb_window_t> underPointer = WindowsUnderPointer(connection, root);
    pointerInHost = std::find(underPointer.begin(), underPointer.end(), hostWindow) != underPointer.end();
    RawPresses::Listen(this, connection, inputOpcode, [this] { Pressed(); });
}

void PLEmbeddedWindowKeys::Crossed(bool entered, std::uint8_t detail)
{
    // Into the host's window, or into a window inside it from there (an
    // inferior: still in the host's window).
    constexpr std::uint8_t inferior = XCB_NOTIFY_DETAIL_INFERIOR;
    static_assert(inferior == XCB_INPUT_NOTIFY_DETAIL_INFERIOR);
    if (entered)
        pointerInHost = true;
    else if (detail != inferior)
        pointerInHost = false;
}

void PLEmbeddedWindowKeys::Pressed()
{
    if (!pointerInHost)
        return;
    if (const std::function<void()> handler = pressed)
        handler();
}

void PLEmbeddedWindowKeys::WatchChildren()
{
    if (!connection || !host)
        return;
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(connection, xcb_query_tree(connection, hostWindow), nullptr);
    if (!tree)
        return;
    const xcb_window_t* children = xcb_query_tree_children(tree);
    const int count = xcb_query_tree_children_length(tree);
    for (int i = 0; i < count; ++i)
        Watch(children[i]);
    std::free(tree);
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
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr);
    if (!tree)
        return;
    const xcb_window_t* children = xcb_query_tree_children(tree);
    const int count = xcb_query_tree_children_length(tree);
    for (int i = 0; i < count; ++i)
        Watch(children[i]);
    std::free(tree);
}

void PLEmbeddedWindowKeys::FocusHost()
{
    if (!host)
        return;
    const auto top = static_cast<xcb_window_t>(host->window()->winId());
    xcb_set_input_focus(connection, XCB_INPUT_FOCUS_PARENT, top, XCB_CURRENT_TIME);
    xcb_flush(connection);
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
        const auto* generic = reinterpret_cast<xcb_ge_generic_event_t*>(event);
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
        // The host's window hears of the focus going into any window inside
        // it, a watched window of its own coming. Not the focus events of
        // the window under the pointer, nor those of a grab's start and end
        // (menus).
        auto* focus = reinterpret_cast<xcb_focus_in_event_t*>(event);
        if ((focus->event == hostWindow || watched.count(focus->event)) && focus->mode == XCB_NOTIFY_MODE_NORMAL &&
            focus->detail != XCB_NOTIFY_DETAIL_POINTER && focus->detail != XCB_NOTIFY_DETAIL_POINTER_ROOT &&
            focus->detail != XCB_NOTIFY_DETAIL_NONE)
            FocusHost();
        break;
    }
    case XCB_CREATE_NOTIFY: {
        auto* created = reinterpret_cast<xcb_create_notify_event_t*>(event);
        if (watched.count(created->parent))
            Watch(created->window);
        break;
    }
    case XCB_DESTROY_NOTIFY: watched.erase(reinterpret_cast<xcb_destroy_notify_event_t*>(event)->window); break;
    default: break;
    }
    return false;
}
