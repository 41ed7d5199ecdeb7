#include "forms/hidden_window_keys.h"

#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>

#include <array>
#include <cstdlib>
#include <cstring>

void PLReturnKeysFromHiddenWindow(QWidget& window)
{
    QWindow* const hidden = window.windowHandle();
    if (!hidden || hidden->isVisible() || QGuiApplication::focusWindow() != hidden)
        return;
    auto* const x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* const connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return;
    // A round trip: the server has hidden the window when it answers.
    xcb_get_input_focus_reply_t* const reply =
        xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr);
    if (!reply)
        return;
    const xcb_window_t focus = reply->focus;
    std::free(reply);
    if (focus == XCB_NONE || focus == static_cast<xcb_window_t>(hidden->winId()))
        return;
    for (QWindow* const shown : QGuiApplication::topLevelWindows()) {
        if (!shown->isVisible() || !shown->handle() || static_cast<xcb_window_t>(shown->winId()) != focus)
            continue;
        // The focus-in the server would have sent had the keyboard moved.
        // Should a real one be on its way, the second changes nothing.
        xcb_focus_in_event_t event{};
        event.response_type = XCB_FOCUS_IN;
        event.detail = XCB_NOTIFY_DETAIL_NONLINEAR;
        event.event = focus;
        event.mode = XCB_NOTIFY_MODE_NORMAL;
        std::array<char, 32> wire{};
        std::memcpy(wire.data(), &event, sizeof event);
        xcb_send_event(connection, 0, focus, XCB_EVENT_MASK_FOCUS_CHANGE, wire.data());
        xcb_flush(connection);
        return;
    }
}
