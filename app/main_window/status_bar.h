// The main window's status bar: a row of sunken panels of fixed widths along
// the bottom edge, each showing a text or drawn by its owner, with a sizing
// grip at the right end while the window is not maximized.
#pragma once

#include <QColor>
#include <QRect>
#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

class QPainter;

class TStatusBar : public QWidget {
    Q_OBJECT
public:
    // The panel's face is drawn by OnDrawPanel instead of showing its text.
    enum TPanelStyle { psText, psOwnerDraw };

    struct TStatusPanel {
        int Width = 50;  // pixels, the frame included
        QString Text;
        TPanelStyle Style = psText;
    };

    // Draws panel index (an owner-drawn one) into rect, status bar
    // coordinates, inside its frame.
    using TDrawPanelEvent = std::function<void(TStatusBar* sender, QPainter& painter, int index, const QRect& rect)>;

    static constexpr int DesignedHeight = 19;  // pixels
    static constexpr int PanelGap = 2;         // pixels between two panels

    explicit TStatusBar(QWidget* parent = nullptr);

    // Appends a panel; returns its index.
    int AddPanel(int width, TPanelStyle style = psText);
    int PanelCount() const { return static_cast<int>(panels.size()); }
    const TStatusPanel& Panel(int index) const { return panels.at(static_cast<std::size_t>(index)); }
    // Sets the text and repaints the panel when it changed.
    void SetPanelText(int index, const QString& text);
    // The inside of panel index's frame, status bar coordinates.
    QRect PanelRect(int index) const;
    // The grip shows while the window is not maximized.
    bool SizeGripShown() const;

    TDrawPanelEvent OnDrawPanel;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;

private:
    QRect FrameRect(int index) const;

    std::vector<TStatusPanel> panels;
};
