#include "controls/patterned_scroll_box.h"

#include <QChildEvent>
#include <QEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdint>

QImage KVPaneTile()
{
    constexpr int kWidth = 380, kHeight = 95;
    QImage tile(kWidth, kHeight, QImage::Format_RGB32);
    // A slate brick with a faint grain: two pixels of mortar along the top
    // and left, lit on the inside; shaded along the bottom and right.
    const QColor mortar(58, 63, 71), lit(118, 126, 138), shade(74, 80, 90), face(92, 99, 110);
    std::uint32_t seed = 0x5EEDu;
    for (int y = 0; y < kHeight; ++y) {
        auto* row = reinterpret_cast<QRgb*>(tile.scanLine(y));
        for (int x = 0; x < kWidth; ++x) {
            QColor c = face;
            if (x < 2 || y < 2)
                c = mortar;
            else if (x == 2 || y == 2)
                c = lit;
            else if (x == kWidth - 1 || y == kHeight - 1)
                c = shade;
            seed = seed * 1103515245u + 12345u;
            const int grain = static_cast<int>((seed >> 16) & 7u) - 3;
            row[x] = qRgb(std::clamp(c.red() + grain, 0, 255), std::clamp(c.green() + grain, 0, 255),
                          std::clamp(c.blue() + grain, 0, 255));
        }
    }
    return tile;
}

TPatternedScrollBox::TPatternedScrollBox(QWidget* parent) : QScrollArea(parent), content(new QWidget)
{
    setWidgetResizable(false);
    setWidget(content);
    // The tiles show through the content.
    content->setAutoFillBackground(false);
    content->installEventFilter(this);
    viewport()->installEventFilter(this);
    viewport()->setBackgroundRole(QPalette::Window);
    // Scrolling and resizing expose only new parts of the pattern.
    viewport()->setAttribute(Qt::WA_StaticContents);
    UpdateRange();
}

TPatternedScrollBox::~TPatternedScrollBox() = default;

std::vector<QPoint> TPatternedScrollBox::TilePositions(QPoint origin, int tw, int th, float shiftPercent, int clientW,
                                                       int clientH)
{
    std::vector<QPoint> at;
    if (tw <= 0 || th <= 0)
        return at;
    double s = std::trunc(tw * (static_cast<double>(shiftPercent) * 0.01));
    if (!std::isfinite(s))
        s = 0.0;
    if (s < 0.0 || s > tw) {
        s = std::fmod(s, static_cast<double>(tw));
        if (s < 0.0)
            s += tw;
    }
    const int shift = static_cast<int>(s);
    // Each row starts shift pixels right of the row above, wrapped back by a
    // tile when it would start right of the left edge.
    auto nextRow = [&](int x) {
        const int next = x + shift;
        return next > 0 ? next - tw : next;
    };
    // The first row and column that reach into the client area; rows above
    // it are skipped with their shifts, so the bond stays on the content.
    int x = origin.x();
    int y = origin.y();
    while (y + th < 0) {
        y += th;
        x = nextRow(x);
    }
    while (x + tw < 0)
        x += tw;
    while (y < clientH) {
        const int next = nextRow(x);
        for (; x < clientW; x += tw)
            at.emplace_back(x, y);
        x = next;
        y += th;
    }
    return at;
}

QPoint TPatternedScrollBox::ScrollOrigin() const { return content->pos(); }

void TPatternedScrollBox::SetTile(const QImage& picture)
{
    tile = QPixmap::fromImage(picture);
    viewport()->update();
}

void TPatternedScrollBox::SetTileShiftPercent(float percent)
{
    tileShiftPercent = percent;
    viewport()->update();
}

void TPatternedScrollBox::PaintTiles(QPainter& painter)
{
    if (tile.isNull())
        return;
    const QSize client = viewport()->size();
    for (const QPoint& p :
         TilePositions(ScrollOrigin(), tile.width(), tile.height(), tileShiftPercent, client.width(), client.height()))
        painter.drawPixmap(p, tile);
}

void TPatternedScrollBox::paintEvent(QPaintEvent* e)
{
    if (tile.isNull() || tile.width() <= 0 || tile.height() <= 0) {
        QScrollArea::paintEvent(e);
        return;
    }
    QPainter painter(viewport());
    PaintTiles(painter);
}

void TPatternedScrollBox::UpdateRange()
{
    if (updatingRange)
        return;
    updatingRange = true;
    const QRect children = content->childrenRect();
    const QSize client = viewport()->size();
    const QSize size(std::max(client.width(), children.right() + 1), std::max(client.height(), children.bottom() + 1));
    if (size != content->size())
        content->resize(size);
    updatingRange = false;
}

bool TPatternedScrollBox::eventFilter(QObject* watched, QEvent* e)
{
    switch (e->type()) {
    case QEvent::ChildAdded:
        if (watched == content) {
            if (QObject* child = static_cast<QChildEvent*>(e)->child(); child->isWidgetType())
                child->installEventFilter(this);
        }
        UpdateRange();
        break;
    case QEvent::ChildRemoved:
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
        if (watched != content || e->type() == QEvent::ChildRemoved)
            UpdateRange();
        break;
    default: break;
    }
    return QScrollArea::eventFilter(watched, e);
}
