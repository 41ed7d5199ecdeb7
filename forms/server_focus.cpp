#include "forms/server_focus.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

xcb_connection_t* Connection()
{
    auto* const x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

struct FreeReply {
    void operator()(void* p) const { std::free(p); }
};
template <class T>
using Reply = std::unique_ptr<T, FreeReply>;

// The window the server gives the keys to (none, the pointer's root and
// the root itself are no window of the program).
xcb_window_t ServerFocus(xcb_connection_t* connection)
{
    const Reply<xcb_get_input_focus_reply_t> reply(
        xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    return reply ? reply->focus : XCB_NONE;
}

// The parent of a window, or none at the root (or where the window is gone).
xcb_window_t ParentOf(xcb_connection_t* connection, xcb_window_t window)
{
    const Reply<xcb_query_tree_reply_t> tree(
        xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr));
    if (!tree || tree->root == window)
        return XCB_NONE;
    return tree->parent;
}

QWindow* ShownTopLevel(xcb_window_t id)
{
    for (QWindow* const w : QGuiApplication::topLevelWindows()) {
        if (w->isVisible() && w->handle() && static_cast<xcb_window_t>(w->winId()) == id)
            return w;
    }
    return nullptr;
}

// The program's shown top-level window at or above the server's focus.
QWindow* FocusedTopLevel(xcb_connection_t* connection)
{
    constexpr xcb_window_t pointerRoot = 1;
    xcb_window_t w = ServerFocus(connection);
    if (w == pointerRoot)
        return nullptr;
    for (; w != XCB_NONE; w = ParentOf(connection, w)) {
        if (QWindow* const top = ShownTopLevel(w))
            return top;
    }
    return nullptr;
}

// Owned by the application (a filter removes itself when destroyed).
class ActivationRequests final : public QObject, public QAbstractNativeEventFilter {
public:
    ActivationRequests(QObject* owner, xcb_connection_t* connection_, xcb_atom_t activeWindow_)
        : QObject(owner), connection(connection_), activeWindow(activeWindow_)
    {
    }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override
    {
        if (type != "xcb_generic_event_t")
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        const std::uint8_t kind = event->response_type & 0x7f;
        if (kind == XCB_FOCUS_IN || kind == XCB_FOCUS_OUT) {
            // A keyboard grab's start and end (a toolbar dragged, a menu)
            // move no focus: the keys go to the grabbing window while it
            // lasts, and back where they were after. Taken for a focus
            // change, the grabbing window would become active, and, a
            // floating toolbar, hand the activation to its form, moving the
            // keys there for good.
            const auto* focus = reinterpret_cast<const xcb_focus_in_event_t*>(event);
            return focus->mode == XCB_NOTIFY_MODE_GRAB || focus->mode == XCB_NOTIFY_MODE_UNGRAB;
        }
        if (kind != XCB_CLIENT_MESSAGE)
            return false;
        const auto* request = reinterpret_cast<const xcb_client_message_event_t*>(event);
        if (request->type != activeWindow || request->format != 32)
            return false;
        QWindow* const asked = ShownTopLevel(request->window);
        // Kept from the application unless the server agrees.
        return asked && FocusedTopLevel(connection) != asked;
    }

private:
    xcb_connection_t* connection;
    xcb_atom_t activeWindow;
};

}  // namespace

void PLFollowServerFocus(QApplication& app)
{
    xcb_connection_t* const connection = Connection();
    if (!connection)
        return;
    static constexpr char name[] = "_NET_ACTIVE_WINDOW";
    const Reply<xcb_intern_atom_reply_t> atom(
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, sizeof name - 1, name), nullptr));
    if (!atom)
        return;
    app.installNativeEventFilter(new ActivationRequests(&app, connection, atom->atom));
}

QWindow* PLServerFocusWindow()
{
    xcb_connection_t* const connection = Connection();
    return connection ? FocusedTopLevel(connection) : nullptr;
}

void PLTellFocusIn(QWindow& window)
{
    xcb_connection_t* const connection = Connection();
    if (!connection || !window.handle())
        return;
    const auto id = static_cast<xcb_window_t>(window.winId());
    xcb_focus_in_event_t event{};
    event.response_type = XCB_FOCUS_IN;
    event.detail = XCB_NOTIFY_DETAIL_NONLINEAR;
    event.event = id;
    event.mode = XCB_NOTIFY_MODE_NORMAL;
    std::array<char, 32> wire{};
    std::memcpy(wire.data(), &event, sizeof event);
    xcb_send_event(connection, 0, id, XCB_EVENT_MASK_FOCUS_CHANGE, wire.data());
    xcb_flush(connection);
}

void PLReturnKeysFromHiddenWindow(QWidget& window)
{
    QWindow* const hidden = window.windowHandle();
    if (!hidden || hidden->isVisible() || QGuiApplication::focusWindow() != hidden)
        return;
    // A round trip: the server has hidden the window when it answers.
    if (QWindow* const focused = PLServerFocusWindow())
        PLTellFocusIn(*focused);
}
