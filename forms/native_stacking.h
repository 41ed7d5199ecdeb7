// The stacking of sibling widgets that have windows of their own.
//
// Qt draws a widget without a window of its own (an alien widget) in its
// nearest ancestor's window, under that window's native child windows, and
// stacks native siblings in the window system when it creates their
// windows (each new window on top) and when raise() moves a widget that is
// not already on top. Once a foreign window is embedded (a plug-in's editor)
// the editor windows around it have windows of their own, made in whatever
// order Qt made them, so the window system may stack them otherwise than
// Qt paints them: a window then shows blank where Qt left its picture to
// the sibling it takes to be on top, and takes the clicks meant for that
// sibling.
#pragma once

class QWidget;

// Stacks the native windows of parent's child widgets in the window system
// in Qt's order, the last child on top; alien children are left as they
// are. Only windows out of place move, so nothing is redrawn when the
// order holds. Off X11 nothing is done (there Qt's stacking is the one
// shown).
void PLStackNativeChildren(QWidget& parent);
