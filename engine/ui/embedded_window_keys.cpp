#include "engine/ui/embedded_window_keys.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <utility>

namespace {

// What the program asks of each foreign window: its keys, its focus changes
// and the windows made and destroyed in it.
constexpr std::uint32_t WatchedEvents = XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_KEY_RELEASE |
    XCB_EVENT_MASK_FOCUS_CHANGE | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;

// The modifiers of the program's shortcuts: Ctrl and Alt.
constexpr std::uint16_t ShortcutModifiers = XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1;

// The X input extension (version 2), through which Qt takes the mouse: its
// name, and the type of its button press event.
constexpr char InputExtension[] = "XInputExtension";
constexpr std::uint16_t InputButtonPress = 4;

xcb_connection_t* X11Connection()
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

}  // namespace

PLEmbeddedWindowKeys::PLEmbeddedWindowKeys(QWidget* host_) : host(host_), connection(X11Connection())
{
    if (!connection)
        return;
    hostWindow = static_cast<std::uint32_t>(host_->winId());
    const xcb_query_extension_cookie_t cookie =
        xcb_query_extension(connection, static_cast<std::uint16_t>(std::strlen(InputExtension)), InputExtension);
    if (xcb_query_extension_reply_t* input = xcb_query_extension_reply(connection, cookie, nullptr)) {
        if (input->present)
            inputOpcode = input->major_opcode;
        std::free(input);
    }
    QCoreApplication::instance()->installNativeEventFilter(this);
}

PLEmbeddedWindowKeys::~PLEmbeddedWindowKeys()
{
    GrabButtons(false);
    if (connection && QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

void PLEmbeddedWindowKeys::SetCatchUp(std::function<void()> catchUp_) { catchUp = std::move(catchUp_); }

void PLEmbeddedWindowKeys::SetPressed(std::function<void()> pressed_)
{
    pressed = std::move(pressed_);
    GrabButtons(static_cast<bool>(pressed));
}

void PLEmbeddedWindowKeys::GrabButtons(bool grab)
{
    if (!connection || grab == grabbing)
        return;
    grabbing = grab;
    // The left, middle and right buttons with any modifiers; the pointer
    // stops at a press until the program lets it go on (synchronous), the
    // keyboard does not. A host window already gone has let its grab go
    // with it: the error is taken here.
    for (std::uint8_t button = 1; button <= 3; ++button) {
        const xcb_void_cookie_t cookie = grab
            ? xcb_grab_button_checked(connection, 0, hostWindow, XCB_EVENT_MASK_BUTTON_PRESS, XCB_GRAB_MODE_SYNC,
                                      XCB_GRAB_MODE_ASYNC, XCB_NONE, XCB_NONE, button, XCB_MOD_MASK_ANY)
            : xcb_ungrab_button_checked(connection, button, hostWindow, XCB_MOD_MASK_ANY);
        if (xcb_generic_error_t* error = xcb_request_check(connection, cookie))
            std::free(error);
    }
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
    case XCB_BUTTON_PRESS: {
        auto* press = reinterpret_cast<xcb_button_press_event_t*>(event);
        if (grabbing && press->event == hostWindow && press->time != replayedTime) {
            // The grab: the press goes on to the window under the pointer at
            // once (the pointer waits for this), then the handler runs. The
            // press delivered again comes with the same time; when it comes
            // here (the host's own part, without the input extension) it is
            // the program's own.
            replayedTime = press->time;
            xcb_allow_events(connection, XCB_ALLOW_REPLAY_POINTER, press->time);
            // A round trip: once the server answers, it has sent the press
            // on, so a key the program handles next (after a catch-up)
            // comes after the press, as the user made them.
            std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
            if (const std::function<void()> handler = pressed)
                handler();
            return true;
        }
        // (Without the input extension: the program's own windows only, as
        // the foreign windows' buttons are their owner's.)
        CatchUp();
        break;
    }
    case XCB_GE_GENERIC: {
        const auto* generic = reinterpret_cast<xcb_ge_generic_event_t*>(event);
        if (inputOpcode && generic->extension == inputOpcode && generic->event_type == InputButtonPress)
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
