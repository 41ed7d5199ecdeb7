// What the tests under a window manager share: running the X display's
// tools, the skip where a test cannot run, the user's pointer and keys
// (MovePointer, LeftButton, Click, Drag, DragKnobDown, Key, Type), waiting
// for a condition, and looking at the display's windows.
//
// Windows are made and destroyed while a test looks: a splash or a dialog
// closes, a menu opens, a plug-in makes its windows. xdotool, xwininfo and
// xprop end at the first window that went away under them ("X Error of
// failed request: BadWindow") and report nothing found, as if there were
// no such window. So the tests look at windows through their own
// connection to the X server, where a request about a window that is gone
// answers for that window alone, and the look goes on without it:
//   WaitForWindow   a window of a caption, shown (the lookup to use);
//   WaitForNoWindow none of a caption shown any more;
//   ShownWindows, WindowInfo, WindowsInside, ShowsAt, WindowAt, Popups,
//   FocusWindow, HasFocus.
// A tool that only asks (xdotool search, xwininfo, xprop) is run again when
// it ended at such an error; one that acts (a click, a key) is not.
//
// Every wait is for a condition, never for a fixed time.
#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPoint>
#include <QProcess>
#include <QRect>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// Polls pass every 50 ms until it holds or timeout (ms) has passed.
inline bool WaitFor(const std::function<bool()>& pass, int timeout = 30000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout);
    while (!pass()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

// Whether a run of a tool of the X display only asks about the display, so
// that it can be run again.
inline bool OnlyAsks(const QString& program, const QStringList& args)
{
    if (program == QLatin1String("xwininfo"))
        return true;
    if (program == QLatin1String("xprop"))
        return !args.contains(QStringLiteral("-set")) && !args.contains(QStringLiteral("-remove"));
    if (program != QLatin1String("xdotool") || args.isEmpty())
        return false;
    static const QStringList questions = {
        QStringLiteral("search"),           QStringLiteral("getwindowfocus"),    QStringLiteral("getactivewindow"),
        QStringLiteral("getwindowname"),    QStringLiteral("getwindowgeometry"), QStringLiteral("getwindowpid"),
        QStringLiteral("getmouselocation"), QStringLiteral("get_num_desktops"),  QStringLiteral("version")};
    // (xdotool chains commands: "search ... windowactivate" acts.)
    static const QStringList acts = {QStringLiteral("mousemove"),
                                     QStringLiteral("click"),
                                     QStringLiteral("mousedown"),
                                     QStringLiteral("mouseup"),
                                     QStringLiteral("key"),
                                     QStringLiteral("keydown"),
                                     QStringLiteral("keyup"),
                                     QStringLiteral("type"),
                                     QStringLiteral("windowactivate"),
                                     QStringLiteral("windowfocus"),
                                     QStringLiteral("windowmap"),
                                     QStringLiteral("windowunmap"),
                                     QStringLiteral("windowmove"),
                                     QStringLiteral("windowsize"),
                                     QStringLiteral("windowraise"),
                                     QStringLiteral("windowkill"),
                                     QStringLiteral("windowminimize"),
                                     QStringLiteral("set_window"),
                                     QStringLiteral("set_desktop"),
                                     QStringLiteral("exec")};
    if (!questions.contains(args.front()))
        return false;
    for (const QString& a : args)
        if (acts.contains(a))
            return false;
    return true;
}

// Runs a tool of the X display; its standard output, trimmed, or nothing
// when it failed or took longer than timeout (ms). A tool that only asks is
// run again while it ends at an X error (a window went away under it).
inline std::optional<QString> RunTool(const QString& program, const QStringList& args, int timeout = 30000)
{
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        QProcess p;
        p.start(program, args);
        const qint64 left = std::max<qint64>(1, timeout - clock.elapsed());
        if (!p.waitForFinished(static_cast<int>(left))) {
            p.kill();
            p.waitForFinished();
            return std::nullopt;
        }
        if (p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0)
            return QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed();
        const bool xError = p.readAllStandardError().contains("X Error of failed request");
        if (!xError || !OnlyAsks(program, args) || clock.elapsed() >= timeout)
            return std::nullopt;
    }
}

// Runs xdotool; true when it succeeded.
inline bool Xdotool(const QStringList& args) { return RunTool(QStringLiteral("xdotool"), args).has_value(); }

// Why a test that drives this process's windows under a window manager
// cannot run here: Qt is on no X display (not on the xcb platform), or
// there is no xdotool for a test that uses it; empty when it can run. The
// fixture's SetUp skips with it:
//   if (const std::string why = X11SkipReason(); !why.empty())
//       GTEST_SKIP() << why;
inline std::string X11SkipReason(bool usesXdotool = true)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return "needs an X display with a window manager (scripts/x11_tests.sh)";
    if (usesXdotool && !Xdotool({QStringLiteral("version")}))
        return "no xdotool";
    return {};
}

// ---- the user's pointer and keys -----------------------------------------------
// Keys go to the window that has the keyboard: a test waits until the window
// it types into has it (HasFocus).

// Moves the pointer to a point of the screen.
inline bool MovePointer(QPoint at)
{
    return Xdotool(
        {QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(at.x()), QString::number(at.y())});
}

// Presses (down) or lets go of the left button where the pointer is.
inline bool LeftButton(bool down)
{
    return Xdotool({down ? QStringLiteral("mousedown") : QStringLiteral("mouseup"), QStringLiteral("1")});
}

// Clicks a button (1 the left, 3 the right one) times at a point of the
// screen, 80 ms apart: 2 is a double-click.
inline bool Click(QPoint at, int times = 1, int button = 1)
{
    return Xdotool({QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(at.x()),
                    QString::number(at.y()), QStringLiteral("click"), QStringLiteral("--repeat"),
                    QString::number(times), QStringLiteral("--delay"), QStringLiteral("80"), QString::number(button)});
}

// Drags with the left button from one point of the screen to another: the
// button pressed at from, the pointer moved there in steps equal steps,
// each move waited for, and let go at to.
inline bool Drag(QPoint from, QPoint to, int steps)
{
    QStringList args = {QStringLiteral("mousemove"), QStringLiteral("--sync"),    QString::number(from.x()),
                        QString::number(from.y()),   QStringLiteral("mousedown"), QStringLiteral("1")};
    for (int step = 1; step <= steps; ++step) {
        const QPoint p = from + (to - from) * step / steps;
        args << QStringLiteral("mousemove") << QStringLiteral("--sync") << QString::number(p.x())
             << QString::number(p.y());
    }
    args << QStringLiteral("mouseup") << QStringLiteral("1");
    return Xdotool(args);
}

// Turns a knob at a point of the screen down as a hand does: pressed there
// and dragged 40 pixels down, 4 at a time and 50 ms apart, and let go
// 100 ms after the last step (some plug-ins' knobs take no single jump).
inline bool DragKnobDown(QPoint knob)
{
    QStringList args = {QStringLiteral("mousemove"), QStringLiteral("--sync"),    QString::number(knob.x()),
                        QString::number(knob.y()),   QStringLiteral("mousedown"), QStringLiteral("1")};
    for (int step = 1; step <= 10; ++step)
        args << QStringLiteral("sleep") << QStringLiteral("0.05") << QStringLiteral("mousemove")
             << QStringLiteral("--sync") << QString::number(knob.x()) << QString::number(knob.y() + 4 * step);
    args << QStringLiteral("sleep") << QStringLiteral("0.1") << QStringLiteral("mouseup") << QStringLiteral("1");
    return Xdotool(args);
}

// Presses keys as xdotool names them ("ctrl+s", "Return").
inline bool Key(const QString& keys) { return Xdotool({QStringLiteral("key"), keys}); }

// Types a text ("type" takes every word after it as text).
inline bool Type(const QString& text) { return Xdotool({QStringLiteral("type"), text}); }

// ---- the test's own connection to the X display ----------------------------------

// Opened on first use on the display of DISPLAY; null without one.
inline xcb_connection_t* TestDisplay()
{
    static xcb_connection_t* const connection = [] {
        xcb_connection_t* c = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(c)) {
            xcb_disconnect(c);
            return static_cast<xcb_connection_t*>(nullptr);
        }
        return c;
    }();
    return connection;
}

inline xcb_window_t TestDisplayRoot()
{
    return TestDisplay() ? xcb_setup_roots_iterator(xcb_get_setup(TestDisplay())).data->root : XCB_NONE;
}

inline xcb_atom_t TestDisplayAtom(const char* name)
{
    static std::map<std::string, xcb_atom_t> atoms;
    const auto known = atoms.find(name);
    if (known != atoms.end())
        return known->second;
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        TestDisplay(), xcb_intern_atom(TestDisplay(), 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : XCB_NONE;
    std::free(reply);
    return atoms[name] = atom;
}

// The reply of a request, or null when the request failed (a window that is
// gone); the error is taken here, so it reaches no one else.
template <typename Reply, typename Cookie>
Reply* TestDisplayReply(Reply* (*reply)(xcb_connection_t*, Cookie, xcb_generic_error_t**), Cookie cookie)
{
    xcb_generic_error_t* error = nullptr;
    Reply* r = reply(TestDisplay(), cookie, &error);
    std::free(error);
    return r;
}

// Every window below top, parents before their children; a window destroyed
// while the tree is read is left out with its children. The requests of one
// level of the tree go out together.
inline std::vector<xcb_window_t> WindowsBelow(xcb_window_t top)
{
    std::vector<xcb_window_t> all;
    if (!TestDisplay())
        return all;
    std::vector<xcb_window_t> level{top};
    while (!level.empty()) {
        std::vector<xcb_query_tree_cookie_t> cookies;
        for (xcb_window_t w : level)
            cookies.push_back(xcb_query_tree(TestDisplay(), w));
        std::vector<xcb_window_t> next;
        for (const xcb_query_tree_cookie_t& cookie : cookies) {
            xcb_query_tree_reply_t* tree = TestDisplayReply(xcb_query_tree_reply, cookie);
            if (!tree)
                continue;
            const xcb_window_t* children = xcb_query_tree_children(tree);
            next.insert(next.end(), children, children + xcb_query_tree_children_length(tree));
            std::free(tree);
        }
        all.insert(all.end(), next.begin(), next.end());
        level = std::move(next);
    }
    return all;
}

// What the tests ask of a window.
struct XWindowFacts {
    xcb_window_t id = XCB_NONE;
    bool viewable = false;          // mapped, and all its ancestors
    bool overrideRedirect = false;  // left alone by the window manager (menus, tool tips)
    QRect rect;                     // its area on the screen
    QString name;                   // its title
    std::uint32_t pid = 0;          // the process that made it, 0 when it does not say
    std::vector<xcb_atom_t> types;  // its window types, as it asks the window manager
};

// The facts of windows; a window that is gone is left out.
inline std::vector<XWindowFacts> LookAtWindows(const std::vector<xcb_window_t>& windows)
{
    std::vector<XWindowFacts> facts;
    xcb_connection_t* c = TestDisplay();
    if (!c)
        return facts;
    const xcb_window_t root = TestDisplayRoot();
    const xcb_atom_t netName = TestDisplayAtom("_NET_WM_NAME");
    const xcb_atom_t netPid = TestDisplayAtom("_NET_WM_PID");
    const xcb_atom_t netType = TestDisplayAtom("_NET_WM_WINDOW_TYPE");
    struct Asked {
        xcb_get_window_attributes_cookie_t attributes;
        xcb_get_geometry_cookie_t geometry;
        xcb_translate_coordinates_cookie_t place;
        xcb_get_property_cookie_t netName, name, pid, type;
    };
    std::vector<Asked> asked;
    asked.reserve(windows.size());
    for (xcb_window_t w : windows)
        asked.push_back({xcb_get_window_attributes(c, w), xcb_get_geometry(c, w),
                         xcb_translate_coordinates(c, w, root, 0, 0),
                         xcb_get_property(c, 0, w, netName, XCB_GET_PROPERTY_TYPE_ANY, 0, 1024),
                         xcb_get_property(c, 0, w, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, 1024),
                         xcb_get_property(c, 0, w, netPid, XCB_ATOM_CARDINAL, 0, 1),
                         xcb_get_property(c, 0, w, netType, XCB_ATOM_ATOM, 0, 32)});
    const auto text = [](xcb_get_property_reply_t* p) {
        return p
            ? QString::fromUtf8(static_cast<const char*>(xcb_get_property_value(p)), xcb_get_property_value_length(p))
            : QString();
    };
    for (std::size_t i = 0; i < windows.size(); ++i) {
        const Asked& a = asked[i];
        xcb_get_window_attributes_reply_t* attributes = TestDisplayReply(xcb_get_window_attributes_reply, a.attributes);
        xcb_get_geometry_reply_t* geometry = TestDisplayReply(xcb_get_geometry_reply, a.geometry);
        xcb_translate_coordinates_reply_t* place = TestDisplayReply(xcb_translate_coordinates_reply, a.place);
        xcb_get_property_reply_t* netNameText = TestDisplayReply(xcb_get_property_reply, a.netName);
        xcb_get_property_reply_t* nameText = TestDisplayReply(xcb_get_property_reply, a.name);
        xcb_get_property_reply_t* pid = TestDisplayReply(xcb_get_property_reply, a.pid);
        xcb_get_property_reply_t* type = TestDisplayReply(xcb_get_property_reply, a.type);
        if (attributes && geometry && place) {
            XWindowFacts f;
            f.id = windows[i];
            f.viewable = attributes->map_state == XCB_MAP_STATE_VIEWABLE;
            f.overrideRedirect = attributes->override_redirect != 0;
            f.rect = QRect(place->dst_x, place->dst_y, geometry->width, geometry->height);
            f.name = text(netNameText);
            if (f.name.isEmpty())
                f.name = text(nameText);
            if (pid && xcb_get_property_value_length(pid) == 4)
                f.pid = *static_cast<const std::uint32_t*>(xcb_get_property_value(pid));
            if (type) {
                const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(type));
                f.types.assign(atoms, atoms + xcb_get_property_value_length(type) / 4);
            }
            facts.push_back(std::move(f));
        }
        for (void* r : {static_cast<void*>(attributes), static_cast<void*>(geometry), static_cast<void*>(place),
                        static_cast<void*>(netNameText), static_cast<void*>(nameText), static_cast<void*>(pid),
                        static_cast<void*>(type)})
            std::free(r);
    }
    return facts;
}

// ---- windows ------------------------------------------------------------------

// A window of the X display: its id (as xdotool and xwininfo take it),
// where its client area lies on the screen, and whether the window manager
// leaves it alone (menus).
struct XWindow {
    QString id;
    QRect rect;
    bool popup = false;
};

inline XWindow ToXWindow(const XWindowFacts& f) { return {QString::number(f.id), f.rect, f.overrideRedirect}; }

// A window by its id; nothing when it is gone.
inline std::optional<XWindow> WindowInfo(const QString& id)
{
    const std::vector<XWindowFacts> facts = LookAtWindows({static_cast<xcb_window_t>(id.toULong(nullptr, 0))});
    if (facts.empty())
        return std::nullopt;
    return ToXWindow(facts.front());
}

// The windows shown now whose title matches caption (a regular expression;
// case does not matter, as for xdotool's search), in the order of the
// display's tree.
inline std::vector<XWindow> ShownWindows(const QString& caption)
{
    std::vector<XWindow> found;
    const QRegularExpression match(caption, QRegularExpression::CaseInsensitiveOption);
    for (const XWindowFacts& f : LookAtWindows(WindowsBelow(TestDisplayRoot())))
        if (f.viewable && match.match(f.name).hasMatch())
            found.push_back(ToXWindow(f));
    return found;
}

// The window of that caption (a regular expression), waited for until it
// is shown and ready says it is as wanted (at most timeout ms). The lookup
// to use for a window of the program under test.
inline std::optional<XWindow> WaitForWindow(const QString& caption, int timeout = 30000,
                                            const std::function<bool(const XWindow&)>& ready = nullptr)
{
    std::optional<XWindow> found;
    WaitFor(
        [&] {
            for (const XWindow& w : ShownWindows(caption))
                if (!ready || ready(w)) {
                    found = w;
                    return true;
                }
            return false;
        },
        timeout);
    return found;
}

// Waits until no window of that caption is shown (at most timeout ms).
inline bool WaitForNoWindow(const QString& caption, int timeout = 30000)
{
    return WaitFor([&] { return TestDisplay() && ShownWindows(caption).empty(); }, timeout);
}

// Whether the screen shows that window, or a window inside it, at the
// point: the topmost window shown there on the screen holds it.
inline bool ShowsAt(const QString& id, QPoint at)
{
    if (!TestDisplay())
        return false;
    xcb_query_tree_reply_t* tree =
        TestDisplayReply(xcb_query_tree_reply, xcb_query_tree(TestDisplay(), TestDisplayRoot()));
    if (!tree)
        return false;
    // The top-level windows, from the bottom of the stack to its top.
    const xcb_window_t* children = xcb_query_tree_children(tree);
    const std::vector<xcb_window_t> stack(children, children + xcb_query_tree_children_length(tree));
    std::free(tree);
    const std::vector<XWindowFacts> facts = LookAtWindows(stack);
    const auto window = static_cast<xcb_window_t>(id.toULong(nullptr, 0));
    for (auto top = facts.rbegin(); top != facts.rend(); ++top) {
        if (!top->viewable || !top->rect.contains(at))
            continue;
        if (top->id == window)
            return true;
        const std::vector<xcb_window_t> inside = WindowsBelow(top->id);
        return std::find(inside.begin(), inside.end(), window) != inside.end();
    }
    return false;
}

// The window a click at the point goes to: the topmost window shown there
// on the screen, in it the topmost of its windows shown there, and so on
// down; empty where none is shown.
inline QString WindowAt(QPoint at)
{
    xcb_window_t found = XCB_NONE;
    xcb_window_t parent = TestDisplayRoot();
    while (TestDisplay() && parent != XCB_NONE) {
        xcb_query_tree_reply_t* tree = TestDisplayReply(xcb_query_tree_reply, xcb_query_tree(TestDisplay(), parent));
        if (!tree)
            break;
        // Its windows, from the bottom of the stack to its top.
        const xcb_window_t* children = xcb_query_tree_children(tree);
        const std::vector<xcb_window_t> stack(children, children + xcb_query_tree_children_length(tree));
        std::free(tree);
        const std::vector<XWindowFacts> facts = LookAtWindows(stack);
        const auto top = std::find_if(facts.rbegin(), facts.rend(),
                                      [&](const XWindowFacts& f) { return f.viewable && f.rect.contains(at); });
        parent = top == facts.rend() ? XCB_NONE : top->id;
        if (parent != XCB_NONE)
            found = parent;
    }
    return found == XCB_NONE ? QString() : QString::number(found);
}

// The windows shown inside a window (its children, theirs, ...).
inline std::vector<XWindow> WindowsInside(const QString& id)
{
    std::vector<XWindow> inside;
    for (const XWindowFacts& f : LookAtWindows(WindowsBelow(static_cast<xcb_window_t>(id.toULong(nullptr, 0)))))
        if (f.viewable)
            inside.push_back(ToXWindow(f));
    return inside;
}

// The menus (and other popups, such as completion lists) the process
// shows; not its tool tips.
inline std::vector<XWindow> Popups(qint64 pid)
{
    std::vector<XWindow> popups;
    const xcb_atom_t toolTip = TestDisplayAtom("_NET_WM_WINDOW_TYPE_TOOLTIP");
    for (const XWindowFacts& f : LookAtWindows(WindowsBelow(TestDisplayRoot()))) {
        if (!f.viewable || !f.overrideRedirect || f.pid != static_cast<std::uint32_t>(pid) || f.rect.width() <= 1)
            continue;
        if (std::find(f.types.begin(), f.types.end(), toolTip) == f.types.end())
            popups.push_back(ToXWindow(f));
    }
    return popups;
}

// The window that has the keyboard focus, as the X server says (0 for none,
// 1 for the window under the pointer).
inline unsigned long FocusWindow()
{
    if (!TestDisplay())
        return 0;
    xcb_get_input_focus_reply_t* focus =
        TestDisplayReply(xcb_get_input_focus_reply, xcb_get_input_focus(TestDisplay()));
    const unsigned long window = focus ? focus->focus : 0;
    std::free(focus);
    return window;
}

// Whether the keyboard focus is on that window or on a window inside it.
inline bool HasFocus(const QString& id)
{
    const auto window = static_cast<xcb_window_t>(id.toULong(nullptr, 0));
    auto w = static_cast<xcb_window_t>(FocusWindow());
    while (w != XCB_NONE && w != 1 && w != TestDisplayRoot()) {
        if (w == window)
            return true;
        xcb_query_tree_reply_t* tree = TestDisplayReply(xcb_query_tree_reply, xcb_query_tree(TestDisplay(), w));
        w = tree ? tree->parent : XCB_NONE;
        std::free(tree);
    }
    return false;
}
