// The outline a tool window drag shows on the desktop: a ring of four thin
// frameless top-level windows that stay above every other window, painted
// with a 50 % checker of black and white pixels anchored at the screen's
// origin, so the ring shows on any background.
#pragma once

#include <QRect>
#include <QWidget>

#include <array>
#include <memory>

class KVDesktopOutline {
public:
    KVDesktopOutline();
    ~KVDesktopOutline();
    KVDesktopOutline(const KVDesktopOutline&) = delete;
    KVDesktopOutline& operator=(const KVDesktopOutline&) = delete;

    // Shows the ring of rect (screen coordinates) thickness pixels wide in
    // place of the ring shown before; an empty rect hides it.
    void Show(const QRect& rect, int thickness);
    void Hide();

    bool Visible() const { return visible; }
    QRect Rect() const { return rect; }
    int Thickness() const { return thickness; }
    // The ring's windows: top, bottom, left, right.
    std::array<const QWidget*, 4> Pieces() const;

private:
    std::array<std::unique_ptr<QWidget>, 4> pieces;
    bool visible = false;
    QRect rect;
    int thickness = 0;
};
