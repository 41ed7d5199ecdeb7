// The small window that shows the value of a knob or slider while it is
// dragged: one or two lines beside the control, above every window, never
// taking the focus.
#pragma once

#include <QRect>
#include <QString>
#include <QWidget>

#include <array>

class PLValueHintWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr int MaxLines = 2;        // rows of the line buffer
    static constexpr int MaxLineLength = 49;  // characters a row holds

    // Hidden until ShowAt. The status-bar font, info colours.
    explicit PLValueHintWindow(QWidget* owner = nullptr);

    // The window's place for an anchor (the dragged control on the screen),
    // a text area width pixels wide and lineCount lines of lineHeight: right
    // of the anchor, top aligned with it; moved up to end at the screen's
    // bottom, flipped to the anchor's left (6 pixels further) when it would
    // pass the right edge, and never left of or above the screen's origin.
    static QRect Placement(const QRect& anchor, int width, int lineHeight, int lineCount, const QRect& screen);

    // Splits text into its lines (CR LF between two), sizes the window for
    // them and shows it beside anchor (screen coordinates).
    void ShowAt(const QRect& anchor, const QString& text, int width);
    // New lines, repainted where the window stands (no move, no resize).
    void SetText(const QString& text);
    // Takes the window off the screen.
    void Hide();
    // Width of text in the window's font, pixels.
    int TextWidth(const QString& text) const;

    int LineCount() const { return lineCount; }
    QString Line(int i) const { return i >= 0 && i < lineCount ? lines[static_cast<std::size_t>(i)] : QString(); }
    int LineHeight() const { return lineHeight; }

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    void SplitLines(const QString& text);

    std::array<QString, MaxLines> lines;  // each at most MaxLineLength characters
    int lineCount = 1;                    // rows in use, 1 or 2
    int lineHeight = 0;                   // text height in the window's font, pixels
};
