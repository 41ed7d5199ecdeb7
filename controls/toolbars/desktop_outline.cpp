/*
 * Draws a rectangle's outline on screen as four top-level windows, one per side, so the inside
 * stays uncovered. Show creates the pieces on first use, splits the rectangle into four strips and
 * places a piece on each. Hide hides them and clears the stored rect and thickness.
 */
#include "controls/toolbars/desktop_outline.h"

#include <QImage>
#include <QPainter>

#include <algorithm>

namespace {

// One side of the ring.
class OutlinePiece : public QWidget {
public:
    // The flags and attributes keep a piece from taking input, focus or activation, so the window
    // being dragged keeps the mouse.
    OutlinePiece()
        : QWidget(nullptr,
                  Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowTransparentForInput |
                      Qt::WindowDoesNotAcceptFocus)
    {
        setAttribute(Qt::WA_ShowWithoutActivating);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_OpaquePaintEvent);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        // Pixels whose screen x + y is even are black, the others white.
        static const QImage checker = [] {
            QImage img(8, 8, QImage::Format_RGB32);
            for (int y = 0; y < 8; ++y)
                for (int x = 0; x < 8; ++x)
                    img.setPixel(x, y, (x + y) % 2 == 0 ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
            return img;
        }();
        QPainter p(this);
        QBrush brush(checker);
        const QPoint at = mapToGlobal(QPoint(0, 0));
        // Shifting the brush by the piece's global position puts pattern pixel (0,0) on the screen
        // origin, so the four strips form one continuous checker; a piece at x = 3 starts its fill
        // with pattern column 3.
        brush.setTransform(QTransform::fromTranslate(-at.x(), -at.y()));
        p.fillRect(rect(), brush);
    }
};

}  // namespace

KVDesktopOutline::KVDesktopOutline() = default;

KVDesktopOutline::~KVDesktopOutline() = default;

void KVDesktopOutline::Show(const QRect& r, int t)
{
    if (r.isEmpty() || t <= 0) {
        Hide();
        return;
    }
    for (auto& piece : pieces) {
        if (!piece)
            piece = std::make_unique<OutlinePiece>();
    }
    // Strips are clamped for small rectangles: with height 5 and t = 4, bar is 3, so top and
    // bottom overlap by one row, and inner is 0, so the side pieces are empty and get hidden
    // below.
    const int inner = std::max(r.height() - 2 * t, 0);
    const int bar = std::min(t, (r.height() + 1) / 2);
    const std::array<QRect, 4> parts = {
        QRect(r.x(), r.y(), r.width(), bar),
        QRect(r.x(), r.y() + r.height() - bar, r.width(), bar),
        QRect(r.x(), r.y() + t, std::min(t, r.width()), inner),
        QRect(r.x() + r.width() - std::min(t, r.width()), r.y() + t, std::min(t, r.width()), inner),
    };
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        QWidget* piece = pieces[i].get();
        if (parts[i].isEmpty()) {
            piece->hide();
            continue;
        }
        piece->setGeometry(parts[i]);
        if (piece->isHidden())
            piece->show();  // shown on top of every other window
        // A piece that moved has a new screen offset, so it repaints to re-anchor the checker.
        piece->update();
    }
    visible = true;
    rect = r;
    thickness = t;
}

void KVDesktopOutline::Hide()
{
    for (auto& piece : pieces) {
        if (piece)
            piece->hide();
    }
    visible = false;
    rect = QRect();
    thickness = 0;
}

std::array<const QWidget*, 4> KVDesktopOutline::Pieces() const
{
    // The entries are null until the first Show.
    return {pieces[0].get(), pieces[1].get(), pieces[2].get(), pieces[3].get()};
}
