// Small helpers the program's windows share.
#pragma once

#include <QFont>
#include <QLabel>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QWidget>

class QTabWidget;

// Shows the hourglass while in scope, also when the work in it throws.
class PLWaitCursor {
public:
    PLWaitCursor();
    ~PLWaitCursor();
    PLWaitCursor(const PLWaitCursor&) = delete;
    PLWaitCursor& operator=(const PLWaitCursor&) = delete;
};

// The text as a floating-point number, blanks around it ignored; text that
// is no finite number raises std::runtime_error "'<text>' is not a valid
// floating point value".
double PLTextToFloat(const QString& text);

// The text of a one-line box that edits a value of minimum..maximum, taken
// once the typing is done (Return, Enter, or the focus leaving the box).
struct PLTypedNumber {
    bool number = false;  // the text is a finite number, blanks around it allowed
    double value = 0.0;   // that number kept to minimum..maximum
    bool kept = false;    // the number lay beyond minimum..maximum
};
PLTypedNumber PLFinishTypedNumber(const QString& text, double minimum, double maximum);

// Gives every tab of the page control the same size, in pixels.
void PLSetTabSize(QTabWidget& pages, int width, int height);

// Moves a window so that its client area is centred on the primary screen.
void PLCentreOnScreen(QWidget& window);

// The font of the program's dialogs and editors: "MS Sans Serif", 11 pixels.
QFont PLFormFont();

// A label with its top-left at (x, y), sized to its caption.
QLabel* PLMakeLabel(QWidget* parent, int x, int y, const QString& caption = QString());

// Sets a label's caption and sizes the label to it.
void PLSetCaption(QLabel* label, const QString& caption);

// The windows are laid out for the narrow design font; a wider installed
// family can push a caption into the control beside it. Shrinks the label's
// font a pixel at a time, down to PLSmallestCaptionPixels, until its caption
// is at most width pixels wide. The label's geometry stays.
inline constexpr int PLSmallestCaptionPixels = 9;
void PLFitCaption(QLabel* label, int width);

// (left, top) moved, as far as needed, so that a window of the given size
// that starts there ends within the screen area and starts no earlier.
QPoint PLKeepOnScreen(int left, int top, QSize size, const QRect& screen);
