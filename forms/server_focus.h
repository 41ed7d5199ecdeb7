// The keyboard as the X server gives it. On X11 the application must take
// the window the server gives the keys to for its active window, and no
// other: keys reach the window the application takes for active, while
// the server delivers them, and focus events, only by its own record.
// Anywhere else (another window system) these do nothing.
#pragma once

class QApplication;
class QWidget;
class QWindow;

// Installed once for the application. Qt asks the window manager to activate
// a window with a message to the root window, receives that message itself,
// and takes the window for active at once, before the window manager has
// answered. Answered late, or refused (the window no longer takes the
// keyboard, or the user clicked another window meanwhile), that leaves the
// application and the server with two different windows, and every key
// typed goes to the one that does not have the keys. The message is
// therefore let through only when the server gives the keys to that
// window already; otherwise the window becomes active when the server says
// so. The focus events of a keyboard grab's start and end, which move no
// focus, are kept from the application too.
void PLFollowServerFocus(QApplication& app);

// The program's shown top-level window that holds the keyboard (the
// server's focus is the window or inside it), or null.
QWindow* PLServerFocusWindow();

// Tells the application that window has the keyboard, as the focus-in the
// server sends when the keyboard moves (a second one changes nothing).
void PLTellFocusIn(QWindow& window);

// Called after window was hidden: when the application still takes it for
// the window with the keys while the server gave them to another of the
// program's windows, that window is told.
void PLReturnKeysFromHiddenWindow(QWidget& window);
