// Where the keys are, and where they go back to: the application's one
// record of the widget of each window that had the keys last, and the rules
// that give the keys back when what held them goes away for a while. GUI
// thread only.
//
// - A window's last widget with the keys stays its widget while the window
//   is inactive, behind a dialog or disabled. Qt forgets it when the window
//   is disabled (a disabled widget loses the focus, and the window's record
//   with it), and a window disabled and enabled again while active is never
//   activated anew, so nothing would give the keys back: they would reach
//   the window itself and its shortcuts (Ctrl+A, Delete) instead of the box
//   the user was typing in. So a window that becomes active, or is enabled
//   while active, with no widget that takes the keys, gives them to that
//   widget, or where it cannot take them (gone, hidden, disabled), to the
//   window's resting place.
// - A part of a window (an editor in its pane) closed or hidden with the
//   keys in it gives them to its window's resting place (the patcher),
//   where the user sees them, never to a control of another part, as Qt's
//   next widget in the tab chain would.
// - After a modal window ends, the window that was active below it is
//   active again: where the X server already gives the keys to a window of
//   the program, the application is only told of it (server_focus.h).
// - A modal window's text boxes' completion lists close with it.
#pragma once

class QApplication;
class QWidget;

// Installed once for the application (PLSetUpApplication does).
void PLInstallKeyboardFocus(QApplication& app);

// The widget of window that takes the keys where a part of the window closes
// with them, or where the window's last widget with the keys can no longer
// take them; none (the default) leaves such keys to Qt.
void PLSetKeysRestingPlace(QWidget& window, QWidget* place);

// Makes widget a part of its window: closed or hidden with the keys in it,
// it gives them to the window's resting place.
void PLMarkKeysPart(QWidget& widget);

// The widget of window that had the keys last and still takes them, else
// its resting place when that takes them; null when neither does.
QWidget* PLKeysReturnTo(const QWidget& window);
