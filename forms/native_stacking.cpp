#include "forms/native_stacking.h"

#include <QGuiApplication>
#include <QWidget>

#include <xcb/xcb.h>

#include <array>
#include <cstdint>
#include <vector>

void PLStackNativeChildren(QWidget& parent)
{
    auto* const x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* const connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return;
    // Qt's order: the children list, bottom first. Children of one widget
    // have their windows in the window of one native ancestor, so they are
    // siblings in the server too.
    std::vector<xcb_window_t> windows;
    for (QObject* o : parent.children()) {
        auto* const w = qobject_cast<QWidget*>(o);
        if (w && !w->isWindow() && w->testAttribute(Qt::WA_NativeWindow) && w->internalWinId())
            windows.push_back(static_cast<xcb_window_t>(w->internalWinId()));
    }
    // Each directly above the one before it: the server leaves a window
    // that is there already where it is, unexposed.
    for (std::size_t i = 1; i < windows.size(); ++i) {
        const std::array<std::uint32_t, 2> values{windows[i - 1], XCB_STACK_MODE_ABOVE};
        xcb_configure_window(connection, windows[i], XCB_CONFIG_WINDOW_SIBLING | XCB_CONFIG_WINDOW_STACK_MODE,
                             values.data());
    }
    if (windows.size() > 1)
        xcb_flush(connection);
}
