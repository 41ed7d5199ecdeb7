/*
 * Draws a bar of sunken, fixed-width panels laid left to right with PanelGap pixels between them.
 * It can also draw a sizing grip in the bottom right corner. Panels are added once with AddPanel
 * and then addressed by index. FrameRect derives every panel's place from the widths of the panels
 * before it, and PanelRect, paintEvent and SetPanelText all rely on it. Text panels are painted
 * here. Owner-drawn panels are painted through the OnDrawPanel callback.
 */
#include "app/main_window/status_bar.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWindow>

namespace {

constexpr int GripSize = 12;  // pixels of the sizing grip's square

// Dark top and left edges with light bottom and right edges make the box look pressed in; the
// light lines start one pixel in so they leave the dark corners as they are.
void SunkenFrame(QPainter& p, const QRect& r, const QPalette& palette)
{
    p.setPen(palette.color(QPalette::Dark));
    p.drawLine(r.left(), r.top(), r.right(), r.top());
    p.drawLine(r.left(), r.top(), r.left(), r.bottom());
    p.setPen(palette.color(QPalette::Light));
    p.drawLine(r.left() + 1, r.bottom(), r.right(), r.bottom());
    p.drawLine(r.right(), r.top() + 1, r.right(), r.bottom());
}

}  // namespace

TStatusBar::TStatusBar(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("StatusBar"));
    // The palette fills the background before paintEvent, so paintEvent draws only frames, text
    // and the grip.
    setAutoFillBackground(true);
    setFixedHeight(DesignedHeight);
}

int TStatusBar::AddPanel(int width, TPanelStyle style)
{
    // Text starts empty; callers fill it later through SetPanelText with the returned index.
    panels.push_back({width, QString(), style});
    update();
    return PanelCount() - 1;
}

void TStatusBar::SetPanelText(int index, const QString& text)
{
    // at() throws std::out_of_range for an index that was never added.
    TStatusPanel& panel = panels.at(static_cast<std::size_t>(index));
    // An unchanged text causes no repaint.
    if (panel.Text == text)
        return;
    panel.Text = text;
    // Only this panel's frame is repainted, not the whole bar.
    update(FrameRect(index));
}

// Each panel starts after the widths and gaps of all earlier panels. With widths 50 and 80, panel
// 1 starts at x = 50 + 2 = 52. At the designed height of 19 it spans y 2 to 18.
QRect TStatusBar::FrameRect(int index) const
{
    int x = 0;
    for (int i = 0; i < index; ++i)
        x += panels[static_cast<std::size_t>(i)].Width + PanelGap;
    return QRect(x, PanelGap, panels.at(static_cast<std::size_t>(index)).Width, height() - PanelGap);
}

// Shrinks the frame by one pixel on each side so text and owner drawing stay off the frame lines.
QRect TStatusBar::PanelRect(int index) const { return FrameRect(index).adjusted(1, 1, -1, -1); }

bool TStatusBar::SizeGripShown() const
{
    // window() is the top-level widget above the bar; the grip is drawn only while that window is
    // in its normal state.
    const QWidget* w = window();
    return w && w->isWindow() && !w->isMaximized() && !w->isFullScreen();
}

QSize TStatusBar::sizeHint() const { return QSize(200, DesignedHeight); }

void TStatusBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QPalette& pal = palette();
    for (int i = 0; i < PanelCount(); ++i) {
        const QRect frame = FrameRect(i);
        SunkenFrame(p, frame, pal);
        const QRect inside = PanelRect(i);
        const TStatusPanel& panel = panels[static_cast<std::size_t>(i)];
        if (panel.Style == psOwnerDraw) {
            if (OnDrawPanel) {
                // save/restore and the clip keep the callback's pen, brush and drawing from
                // leaking into the rest of the bar. With no callback the panel stays an empty
                // frame.
                p.save();
                p.setClipRect(inside);
                OnDrawPanel(this, p, i, inside);
                p.restore();
            }
            continue;
        }
        p.setPen(pal.color(QPalette::ButtonText));
        // The text sits 2 pixels from the left edge and is vertically centred on a single line.
        p.drawText(inside.adjusted(2, 0, -1, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, panel.Text);
    }
    if (SizeGripShown()) {
        // Three diagonal ridges in the bottom right corner.
        const int r = width() - 1;
        const int b = height() - 1;
        for (int k = 0; k < 3; ++k) {
            // With d = 3, 7 and 11, each ridge is one light line with two dark lines beside it,
            // each one pixel nearer the corner.
            const int d = 3 + 4 * k;
            p.setPen(pal.color(QPalette::Light));
            p.drawLine(r - d, b, r, b - d);
            p.setPen(pal.color(QPalette::Dark));
            p.drawLine(r - d + 1, b, r, b - d + 1);
            p.drawLine(r - d + 2, b, r, b - d + 2);
        }
    }
}

void TStatusBar::mousePressEvent(QMouseEvent* e)
{
    // A press on the grip sizes the window from its bottom right corner.
    if (e->button() == Qt::LeftButton && SizeGripShown() &&
        QRect(width() - GripSize, height() - GripSize, GripSize, GripSize).contains(e->position().toPoint())) {
        // The window system carries out the resize. The press is accepted even if there is no
        // native window.
        if (QWindow* handle = window()->windowHandle())
            handle->startSystemResize(Qt::BottomEdge | Qt::RightEdge);
        e->accept();
        return;
    }
    // Presses outside the grip go to the base class as usual.
    QWidget::mousePressEvent(e);
}
