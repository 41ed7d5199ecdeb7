/*
 * Shows a frameless tool-tip window of at most two lines beside an anchor rectangle. The window
 * never activates and lets mouse events through. ShowAt fills the fixed line buffer with
 * SplitLines and measures the line height. It then places the window on the screen that holds the
 * anchor's centre and shows it. SetText only refills the buffer and repaints in place, so the size
 * from the last ShowAt stays. paintEvent draws the frame, then one band per buffered line.
 */
#include "forms/value_hint_window.h"

#include "controls/canvas.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>

#include <algorithm>

namespace {

constexpr int Border = 1;  // the window's one-pixel frame

// Falls back to the primary screen, and to a fixed 1024×768 rectangle when there is no screen at
// all.
QRect ScreenAround(const QRect& anchor)
{
    QScreen* screen = QGuiApplication::screenAt(anchor.center());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
}

}  // namespace

PLValueHintWindow::PLValueHintWindow(QWidget* owner)
    : QWidget(owner, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus)
{
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setFont(QApplication::font("QStatusBar"));
    QPalette p = palette();
    p.setColor(QPalette::Window, p.color(QPalette::ToolTipBase));
    p.setColor(QPalette::WindowText, p.color(QPalette::ToolTipText));
    setPalette(p);
}

// Example: anchor (100,50,20,20), width 60, lineHeight 14, 2 lines, screen (0,0,1920,1080) gives w
// 66 and h 32, so the result is (120,50,66,32). With the anchor at x 1880 instead, 1900+66 passes
// 1920, so left becomes 1880-66-6 = 1808.
QRect PLValueHintWindow::Placement(const QRect& anchor, int width, int lineHeight, int lineCount, const QRect& screen)
{
    const int anchorRight = anchor.x() + anchor.width();
    const int w = width + 6;
    const int h = lineHeight * lineCount + 4;
    int left = anchorRight;
    int top = anchor.y();
    const int screenRight = screen.x() + screen.width();
    const int screenBottom = screen.y() + screen.height();
    if (top + h > screenBottom)
        top = screenBottom - h;
    if (left + w > screenRight)
        left = anchor.x() - w - 6;
    // The origin clamps come last, so on a screen too small for the window it starts at the
    // screen's corner even if it then passes the right or bottom edge.
    left = std::max(left, screen.x());
    top = std::max(top, screen.y());
    return QRect(left, top, w, h);
}

void PLValueHintWindow::SplitLines(const QString& text)
{
    // A CR ends a row and the character after it (the LF) is skipped; a
    // third row and characters past a row's end are dropped.
    for (QString& line : lines)
        line.clear();
    int row = 0;
    // Example: "a\r\nb" puts 'a' in row 0; the CR at index 1 skips index 2 and moves to row 1,
    // where 'b' goes, so lineCount is 2. A trailing CR still counts a second, empty row. Any
    // character after a CR is skipped, not only an LF.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == QLatin1Char('\r')) {
            ++i;
            // Stopping at MaxLines keeps the index within the two-row buffer.
            if (++row == MaxLines)
                break;
            continue;
        }
        QString& line = lines[static_cast<std::size_t>(row)];
        if (line.size() < MaxLineLength)
            line.append(c);
    }
    // After the break, row equals MaxLines, so row+1 would be 3 without the min.
    lineCount = std::min(row + 1, MaxLines);
}

void PLValueHintWindow::ShowAt(const QRect& anchor, const QString& text, int width)
{
    SplitLines(text);
    // The height is measured only here; SetText reuses it.
    lineHeight = QFontMetrics(font()).height();
    setGeometry(Placement(anchor, width, lineHeight, lineCount, ScreenAround(anchor)));
    show();
    raise();
    update();
}

void PLValueHintWindow::SetText(const QString& text)
{
    SplitLines(text);
    // repaint draws at once instead of queueing an update; a hidden window is not drawn.
    if (isVisible())
        repaint();
}

void PLValueHintWindow::Hide() { hide(); }

int PLValueHintWindow::TextWidth(const QString& text) const { return QFontMetrics(font()).horizontalAdvance(text); }

void PLValueHintWindow::paintEvent(QPaintEvent*)
{
    KVCanvas c(this, palette(), font());
    const QColor background = palette().color(QPalette::Window);
    const QColor ink = palette().color(QPalette::WindowText);
    c.SetPenColor(KVSysColor::WindowFrame);
    c.FrameRect(0, 0, width(), height());
    // The client area inside the frame, its left edge one pixel further in.
    const int left = Border + 1;
    const int right = width() - Border;
    for (int i = 0; i < lineCount; ++i) {
        const int top = Border + i * lineHeight;
        const int bottom = top + lineHeight;
        const QString& line = lines[static_cast<std::size_t>(i)];
        // Each band is filled with the background before its text is drawn over it.
        c.FillRect(left, top, right, bottom, background);
        c.TextOut(left, top, line, ink);
    }
    // Below the last band, down to the frame.
    const int used = Border + lineCount * lineHeight;
    // The first fill covers the area from the last band down to the frame; the second covers the
    // one-pixel column left of the bands.
    c.FillRect(Border, used, right, height() - Border, background);
    c.FillRect(Border, Border, left, used, background);
}
