// The keyboard after a window is hidden.
#pragma once

class QWidget;

// Called after window was hidden. A window manager's request that a window
// take the keyboard, answered while the window was being hidden, leaves the
// application taking the hidden window for the one with the keys while the
// X server left them with another of the program's windows; that window
// is then never told that it has them back, and every key typed goes to
// the hidden window. When that is so, the window that has the keyboard is
// told. Anywhere else (another window system, the keyboard with the hidden
// window or with no window of the program) nothing is done.
void PLReturnKeysFromHiddenWindow(QWidget& window);
