// A small push button that is flat until the pointer is over it: raised
// while hot, sunken while pressed, and latched down by code when asked
// (sunken, its face and caption in the colours of selected items).
#pragma once

#include "controls/control_events.h"

#include <QRect>
#include <QString>
#include <QWidget>

class KVFlatButton : public QWidget {
    Q_OBJECT
public:
    // The mouse state.
    enum State : unsigned char {
        Normal = 0,          // the pointer is elsewhere
        Hot = 1,             // the pointer is over the button
        Pressed = 2,         // the left button is held, the pointer inside
        PressedOutside = 3,  // the left button is held, the pointer outside
    };

    explicit KVFlatButton(QWidget* parent = nullptr);

    // The pointer is inside at 0 < x <= width and 0 < y <= height.
    static bool Inside(int x, int y, int width, int height);
    // The state a pointer move inside or outside leads to.
    static State NextState(State s, bool inside);
    // Where the caption is centred: the client area inset by 2, one pixel
    // lower for a caption starting with "r", moved by (1, 1) when sunk.
    static QRect TextRect(int width, int height, const QString& caption, bool sunk);

    // Latches the button down or releases it; the hot state is then taken
    // again from where the pointer is.
    void SetDown(bool down);
    bool Latched() const { return latched; }
    State MouseState() const { return state; }
    // Whether the button tracks the pointer with the mouse capture.
    bool MouseCaptured() const { return captured; }
    QString Caption() const { return caption; }
    void SetCaption(const QString& text);
    // The system cancelled mouse tracking (a menu or dialog took over, the
    // button was hidden or disabled): capture released, state normal.
    void CancelMode();

    KVNotifyEvent OnClick;     // a left press and release inside
    KVNotifyEvent OnDblClick;  // a left double click
    KVMouseEvent OnMouseDown;
    KVMouseMoveEvent OnMouseMove;
    KVMouseEvent OnMouseUp;

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void hideEvent(QHideEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    bool Inside(QPoint p) const { return Inside(p.x(), p.y(), width(), height()); }
    void Press(QMouseEvent* e);
    void MouseMoved(Qt::KeyboardModifiers shift, QPoint p, bool inside);

    State state = Normal;
    bool latched = false;       // held down by SetDown
    bool captured = false;      // follows the pointer out of the button
    bool clickPending = false;  // a left press waits for its release
    QString caption;
};
