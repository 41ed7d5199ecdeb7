/*
 * Lays out docked tool windows in rows along one edge of the parent, sizes the dock to fit those
 * rows, and paints its colour, tiled background and bound lines. ArrangeBars does the layout in
 * passes. It sorts the bars by row and position, compacts the rows, gives each full-size bar a row
 * of its own, slides back rows that overflow, and then places each bar and refits the dock.
 * BeginUpdate/EndUpdate, loading and destruction all defer an arrangement by setting
 * arrangePending. Bars join and leave the layout only through AddRemoveBar, which rearranges and
 * then raises OnInsertRemoveBar.
 */
#include "controls/toolbars/edge_dock.h"

#include "controls/align_layout.h"
#include "controls/canvas.h"
#include "controls/invalid_operation.h"
#include "controls/toolbars/sort_list.h"
#include "controls/toolbars/tool_window.h"

#include <QContextMenuEvent>
#include <QPainter>

#include <algorithm>
#include <climits>

namespace {

// Pixels added across a row to its thickness: the bars' docked border of
// 2 on each side.
const int rowBorder = 4;
// The thinnest a row is measured.
const int minRowThickness = 8;
// Pixels at each end of a row band in which a drop opens a new row.
const int newRowZone = 5;

// This runs in the constructor's initializer list, so a bad parent is rejected before the QWidget
// base is built. A null parent passes, since qobject_cast of null yields null.
QWidget* CheckedDockParent(QWidget* parent)
{
    if (qobject_cast<TCustomToolWindow*>(parent) || qobject_cast<TEdgeDock*>(parent))
        throw EInvalidOperation("A TEdgeDock control cannot be placed inside a tool window or another TEdgeDock");
    return parent;
}

TAlign AlignFor(TDockPosition p)
{
    switch (p) {
    case dpTop: return alTop;
    case dpBottom: return alBottom;
    case dpLeft: return alLeft;
    case dpRight: return alRight;
    }
    // Reached only for a value outside the four enumerators.
    return alTop;
}

template <class T>
int ThreeWay(T a, T b)
{
    return a < b ? -1 : a > b ? 1 : 0;
}

// Bars by row, then by position.
int CompareBars(TCustomToolWindow* const& a, TCustomToolWindow* const& b, int)
{
    const int byRow = ThreeWay(a->DockRow(), b->DockRow());
    return byRow != 0 ? byRow : ThreeWay(a->DockPos(), b->DockPos());
}

// Floor division for tile corners left of or above the origin.
int FloorDiv(int a, int b)
{
    // C++ division truncates toward zero, so a negative quotient with a remainder is lowered by
    // one: FloorDiv(-20, 16) gives q = -1, remainder -4, signs differ, so the result is -2.
    const int q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// Raises a bar's internal bounds lock while the dock places it.
class BoundsLock {
public:
    // A counter rather than a flag, so nested locks stack; the destructor lowers it even when
    // setGeometry throws.
    explicit BoundsLock(int& lock) : counter(lock) { ++counter; }
    ~BoundsLock() { --counter; }
    BoundsLock(const BoundsLock&) = delete;
    BoundsLock& operator=(const BoundsLock&) = delete;

private:
    int& counter;
};

}  // namespace

TEdgeDock::TEdgeDock(QWidget* parent, TDockPosition pos)
    : QWidget(CheckedDockParent(parent)), position(pos), align(AlignFor(pos))
{
    // Without a KVAlignLayout on the parent, the caller places the dock.
    if (auto* layout = parent ? qobject_cast<KVAlignLayout*>(parent->layout()) : nullptr)
        layout->AddWidget(this, align);
    // No bars are listed yet, so this only sets the dock's thickness to 0, or 1 with FixAlign.
    ArrangeBars();
}

TEdgeDock::~TEdgeDock()
{
    // The bars leave while the dock is still whole.
    destroying = true;
    for (QObject* child : children()) {
        if (auto* bar = qobject_cast<TCustomToolWindow*>(child))
            delete bar;
    }
}

void TEdgeDock::Loaded()
{
    // Clearing loading first lets this ArrangeBars run the arrangement that was deferred while
    // loading.
    loading = false;
    ArrangeBars();
}

// ---- properties --------------------------------------------------------------

void TEdgeDock::SetAllowDrag(bool b)
{
    if (b == allowDrag)
        return;
    allowDrag = b;
    // The grip comes or goes: every bar's frame and client area change.
    BeginUpdate();
    // Iterates a copy, so changes made to bars during a Rearrange do not disturb the loop.
    for (TCustomToolWindow* bar : std::vector<TCustomToolWindow*>(bars))
        bar->Rearrange();
    arrangePending = true;
    EndUpdate();
    RepaintBars();
}

void TEdgeDock::SetBackground(const QImage& image)
{
    // No equality check: every call drops the transparent cache and repaints.
    background = image;
    BackgroundChanged();
}

void TEdgeDock::SetBackgroundOnToolbars(bool b)
{
    if (b == backgroundOnToolbars)
        return;
    backgroundOnToolbars = b;
    RepaintBars();
}

void TEdgeDock::SetBackgroundTransparent(bool b)
{
    if (b == backgroundTransparent)
        return;
    backgroundTransparent = b;
    // Without a background there is no tile to rebuild.
    if (HasBackground())
        BackgroundChanged();
}

void TEdgeDock::SetBoundLines(TDockBoundLines lines)
{
    if (lines == boundLines)
        return;
    boundLines = lines;
    // The frame changed: the client area moved inside the dock.
    ArrangeBars();
    update();
}

QColor TEdgeDock::Color() const { return color.isValid() ? color : KVSystemColor(palette(), KVSysColor::BtnFace); }

void TEdgeDock::SetColor(const QColor& c)
{
    // The cache is dropped before the colour changes. The next Tile call rebuilds it and reads the
    // new Color.
    BackgroundChanged();
    color = c;
    update();
}

void TEdgeDock::SetFixAlign(bool b)
{
    if (b == fixAlign)
        return;
    fixAlign = b;
    ArrangeBars();
}

void TEdgeDock::SetPosition(TDockPosition p)
{
    if (p == position)
        return;
    // Any child widget blocks the change, not only docked bars.
    for (QObject* child : children()) {
        if (child->isWidgetType())
            throw EInvalidOperation("Cannot change Position of a TEdgeDock if it already contains controls");
    }
    position = p;
    align = AlignFor(p);
    if (KVAlignLayout* layout = KVAlignLayout::Of(this))
        layout->SetAlign(this, align);
    ArrangeBars();
}

// ---- arrangement -------------------------------------------------------------

void TEdgeDock::EndUpdate()
{
    // An EndUpdate with no matching BeginUpdate is ignored.
    if (arrangeLock <= 0)
        return;
    --arrangeLock;
    if (arrangeLock == 0 && arrangePending)
        ArrangeBars();
}

int TEdgeDock::Length(const TCustomToolWindow* bar) const
{
    return Kind() == dkHorizontal ? bar->width() : bar->height();
}

QRect TEdgeDock::ClientRect() const
{
    // Each bound line takes one pixel from its side: a 100x30 dock with top and bottom lines has
    // the client QRect(0, 1, 100, 28).
    const int l = boundLines & DockBoundLines({blLeft}) ? 1 : 0;
    const int t = boundLines & DockBoundLines({blTop}) ? 1 : 0;
    const int r = boundLines & DockBoundLines({blRight}) ? 1 : 0;
    const int b = boundLines & DockBoundLines({blBottom}) ? 1 : 0;
    return QRect(l, t, width() - l - r, height() - t - b);
}

void TEdgeDock::ArrangeBars()
{
    // The request is remembered, and the next arrangement that runs covers it.
    if (arrangeLock > 0 || loading || destroying) {
        arrangePending = true;
        return;
    }
    // Calls that re-enter ArrangeBars while the lock is held, such as from the resizeEvent the
    // dock's own setGeometry can send, only set arrangePending. The destructor then discards that
    // flag, so the dock's own resize does not start a second arrangement.
    struct Lock {
        TEdgeDock* dock;
        explicit Lock(TEdgeDock* d) : dock(d) { ++dock->arrangeLock; }
        ~Lock()
        {
            --dock->arrangeLock;
            dock->arrangePending = false;
        }
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;
    } lock(this);

    raise();
    const bool horizontal = Kind() == dkHorizontal;
    // An empty dock keeps its length along the edge and takes a thickness of 0, or 1 with
    // fixAlign, measured as the raw widget size.
    if (bars.empty()) {
        const int thickness = fixAlign ? 1 : 0;
        FitToRows(false, horizontal ? width() : thickness, horizontal ? thickness : height());
        return;
    }

    // Sorting lets each row below be walked in position order.
    SortList(bars, &CompareBars, 0);
    if (limitToOneRow) {
        for (TCustomToolWindow* b : bars)
            b->dockRow = 0;
    }
    // Run after the forced row 0 and before the row loop, so the row indices in use start at 0.
    CompactRows();

    // A full-size bar keeps its row alone; bars follow each other along a row.
    for (int r = 0; r <= LastRow(); ++r) {
        int pos = 0;
        for (TCustomToolWindow* b : bars) {
            if (b->dockRow != r)
                continue;
            // Every other bar in this row or a later one moves down one row, so the full-size bar
            // is left alone in row r.
            if (b->fullSize && CountOthersInRow(r, b) > 0) {
                for (TCustomToolWindow* other : bars) {
                    if (other != b && other->dockRow >= r)
                        ++other->dockRow;
                }
            }
            // A bar starts no earlier than the end of the bar before it: at pos 0 with width 40, a
            // following bar at 20 moves to 40.
            b->dockPos = std::max(b->dockPos, pos);
            pos = b->dockPos + Length(b);
        }
    }

    // Measured only after the rows are final, so one thickness is stored per row in use.
    MeasureRows();

    // A row longer than the dock slides back by its overflow.
    const int extent = horizontal ? ClientWidth() : ClientHeight();
    for (int r = 0; r < static_cast<int>(rowThicknesses.size()); ++r) {
        for (std::size_t i = 0; i < bars.size(); ++i) {
            TCustomToolWindow* b = bars[i];
            if (b->dockRow != r)
                continue;
            if (b->fullSize) {
                b->dockPos = 0;
                continue;
            }
            // Scans back from the end to the row's last bar. Every bar in the row shifts by that
            // bar's overflow, so the whole row slides together.
            for (std::size_t k = bars.size(); k-- > i;) {
                const TCustomToolWindow* last = bars[k];
                if (last->dockRow != r)
                    continue;
                const int end = last->dockPos + Length(last);
                // With an extent of 300 and bars at 0 (width 100) and 220 (width 120), the end is
                // 340 and the overflow 40, giving -40 and 180. The next pass clamps these to 0 and
                // 180, and the gap absorbs the overflow.
                if (end > extent) {
                    b->dockPos -= end - extent;
                    break;
                }
            }
        }
    }

    // Placement, row after row; a bar slid before 0 is pushed back.
    const QPoint origin = ClientRect().topLeft();
    int across = 0;
    for (int r = 0; r < static_cast<int>(rowThicknesses.size()); ++r) {
        // Each band is the row's measured thickness plus the border: a 22-pixel row takes 26
        // pixels across.
        const int t = rowThicknesses[static_cast<std::size_t>(r)] + rowBorder;
        int pos = 0;
        for (TCustomToolWindow* b : bars) {
            if (b->dockRow != r)
                continue;
            b->dockPos = std::max(b->dockPos, pos);
            {
                // The bar's lock is raised only while the dock sets its geometry.
                BoundsLock placing(b->internalBoundsLock);
                if (horizontal)
                    b->setGeometry(origin.x() + b->dockPos, origin.y() + across,
                                   b->fullSize ? ClientWidth() : b->width(), t);
                else
                    b->setGeometry(origin.x() + across, origin.y() + b->dockPos, t,
                                   b->fullSize ? ClientHeight() : b->height());
            }
            pos = b->dockPos + Length(b);
        }
        across += t;
    }

    // The length along the edge is the client length and the thickness is the sum of the bands;
    // FitToRows adds the bound-line frame back.
    FitToRows(true, horizontal ? ClientWidth() : across, horizontal ? across : ClientHeight());
}

void TEdgeDock::FitToRows(bool clientSizes, int w, int h)
{
    if (clientSizes) {
        w += width() - ClientWidth();
        h += height() - ClientHeight();
    }
    // The edge the dock lies against stays fixed. A bottom dock at y 400 with height 30 that is
    // asked for height 50 moves to y 380. Any other alignment leaves the geometry unchanged.
    switch (align) {
    case alTop:
    case alLeft: setGeometry(x(), y(), w, h); break;
    case alBottom: setGeometry(x(), y() + height() - h, w, h); break;
    case alRight: setGeometry(x() + width() - w, y(), w, h); break;
    default: break;
    }
}

void TEdgeDock::MeasureRows()
{
    // Every row starts at minRowThickness and widens to its thickest bar. A negative row is
    // skipped, and with no bars the list is empty.
    rowThicknesses.assign(static_cast<std::size_t>(LastRow() + 1), minRowThickness);
    for (const TCustomToolWindow* b : bars) {
        if (b->dockRow < 0)
            continue;
        int& t = rowThicknesses[static_cast<std::size_t>(b->dockRow)];
        t = std::max(t, b->GetBarThickness(Kind()));
    }
}

int TEdgeDock::RowThickness(int row, const TCustomToolWindow* bar) const
{
    if (row >= 0 && row < static_cast<int>(rowThicknesses.size()))
        return rowThicknesses[static_cast<std::size_t>(row)];
    // The fallback is for rows beyond the last measurement, as the drag loop may ask.
    return bar ? bar->GetBarThickness(Kind()) : 0;
}

int TEdgeDock::LastRow() const
{
    // Starting at -1 means that bars with a negative row never raise the result.
    int last = -1;
    for (const TCustomToolWindow* b : bars)
        last = std::max(last, b->dockRow);
    return last;
}

void TEdgeDock::CompactRows()
{
    int last = LastRow();
    for (int r = 0; r <= last; ++r) {
        const bool used =
            std::any_of(bars.begin(), bars.end(), [r](const TCustomToolWindow* b) { return b->dockRow == r; });
        if (used)
            continue;
        // An empty row is closed by moving every later bar up one row.
        for (TCustomToolWindow* b : bars) {
            if (b->dockRow > r)
                --b->dockRow;
        }
        --last;
    }
}

int TEdgeDock::DropRow(int across, bool& newRowBefore) const
{
    const int last = LastRow();
    int top = 0;
    for (int i = 0;; ++i) {
        // Each band has three zones. Its first newRowZone pixels open a new row before it, and its
        // middle joins it. Its last newRowZone pixels fall to the next pass and open a row before
        // the next band. With 26-pixel bands: across 3 opens before row 0, 15 joins row 0, and 24
        // opens before row 1.
        if (across <= top + newRowZone) {
            newRowBefore = true;
            return i;
        }
        // Past the last row, the drop goes to one new row after all the others, so the loop always
        // ends.
        if (i > last) {
            newRowBefore = false;
            return i;
        }
        const int bottom = top + RowThickness(i, nullptr) + rowBorder;
        if (across <= bottom - newRowZone) {
            newRowBefore = false;
            return i;
        }
        top = bottom;
    }
}

void TEdgeDock::OpenRow(int row)
{
    for (TCustomToolWindow* b : bars) {
        if (b->dockRow >= row)
            ++b->dockRow;
    }
}

int TEdgeDock::CountOthersInRow(int row, const TCustomToolWindow* bar) const
{
    return static_cast<int>(std::count_if(
        bars.begin(), bars.end(), [row, bar](const TCustomToolWindow* b) { return b != bar && b->dockRow == row; }));
}

void TEdgeDock::AddRemoveBar(bool inserting, TCustomToolWindow* bar, bool barVisible)
{
    const auto it = std::find(bars.begin(), bars.end(), bar);
    // During destruction the list is only kept in step: there is no arrangement and no event.
    if (destroying) {
        if (it != bars.end())
            bars.erase(it);
        return;
    }
    bool changed = false;
    if (inserting) {
        // Erasing first keeps a bar listed at most once. An inserted bar that is not visible is
        // only taken out of the list, with no arrangement or event.
        if (it != bars.end())
            bars.erase(it);
        if (barVisible) {
            bars.push_back(bar);
            changed = true;
        }
    } else if (it != bars.end()) {
        bars.erase(it);
        changed = true;
    }
    if (!changed)
        return;
    // The dock is arranged before the bar's own Rearrange and before the event is raised.
    ArrangeBars();
    bar->Rearrange();
    if (OnInsertRemoveBar)
        OnInsertRemoveBar(this, inserting, bar);
}

// ---- drawing -----------------------------------------------------------------

const QImage& TEdgeDock::Tile() const
{
    // An opaque tile is drawn directly from the stored image.
    if (!backgroundTransparent)
        return background;
    if (transparentCache.isNull()) {
        const QImage source = background.convertToFormat(QImage::Format_RGB32);
        // The bottom-left pixel's colour is the transparent key; every exactly equal pixel takes
        // Color. The cache lasts until BackgroundChanged drops it.
        const QRgb transparent = source.pixel(0, source.height() - 1);
        const QRgb fill = Color().rgb();
        transparentCache = source;
        for (int y = 0; y < source.height(); ++y) {
            for (int x = 0; x < source.width(); ++x) {
                if (source.pixel(x, y) == transparent)
                    transparentCache.setPixel(x, y, fill);
            }
        }
    }
    return transparentCache;
}

void TEdgeDock::PaintBackground(QPainter& p, const QRect& clipRect, QPoint tileOrigin, const QRect& excludeRect) const
{
    if (!HasBackground() || clipRect.isEmpty())
        return;
    const QImage& tile = Tile();
    p.save();
    QRegion clip(clipRect);
    if (!excludeRect.isEmpty())
        clip -= QRegion(excludeRect);
    p.setClipRegion(clip);
    const int tw = tile.width(), th = tile.height();
    // This is the first tile corner at or before the clip's left edge on the grid anchored at
    // tileOrigin. With tileOrigin.x() 20, tile width 16 and clip left 0, FloorDiv(-20, 16) = -2,
    // so x0 = -12.
    const int x0 = tileOrigin.x() + FloorDiv(clipRect.left() - tileOrigin.x(), tw) * tw;
    const int y0 = tileOrigin.y() + FloorDiv(clipRect.top() - tileOrigin.y(), th) * th;
    // Uses x + width rather than QRect::right(), which lies one pixel inside the rectangle.
    for (int x = x0; x < clipRect.x() + clipRect.width(); x += tw) {
        for (int y = y0; y < clipRect.y() + clipRect.height(); y += th)
            p.drawImage(x, y, tile);
    }
    p.restore();
}

QPoint TEdgeDock::TileOriginIn(const QWidget* w) const
{
    // A dock without a parent anchors the tiles at its own origin.
    const QWidget* anchor = parentWidget() ? parentWidget() : this;
    return w->mapFrom(anchor, QPoint(0, 0));
}

void TEdgeDock::RepaintBars()
{
    update();
    for (TCustomToolWindow* b : bars)
        b->QueueDockedFrameRepaint();
}

void TEdgeDock::BackgroundChanged()
{
    transparentCache = QImage();
    RepaintBars();
}

void TEdgeDock::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QRect client = ClientRect();
    // The colour fills the bound-line pixels too, while the background is tiled only over the
    // client area.
    p.fillRect(rect(), Color());
    if (HasBackground())
        PaintBackground(p, client, TileOriginIn(this));
    // An empty dock draws no bound lines, although ClientRect still reserves their pixels.
    if (bars.empty())
        return;
    // The bound lines: shaded at the top and left, lit at the bottom and right.
    const QPalette& pal = palette();
    const QColor shadow = KVSystemColor(pal, KVSysColor::BtnShadow);
    const QColor highlight = KVSystemColor(pal, KVSysColor::BtnHighlight);
    if (boundLines & DockBoundLines({blTop}))
        p.fillRect(QRect(0, 0, width(), 1), shadow);
    if (boundLines & DockBoundLines({blLeft}))
        p.fillRect(QRect(0, 0, 1, height()), shadow);
    if (boundLines & DockBoundLines({blBottom}))
        p.fillRect(QRect(0, height() - 1, width(), 1), highlight);
    if (boundLines & DockBoundLines({blRight}))
        p.fillRect(QRect(width() - 1, 0, 1, height()), highlight);
}

void TEdgeDock::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    // A new size changes the client extent, so the rows are slid and placed again.
    ArrangeBars();
    // OnResize is held back while loading; the arrangement still runs or is deferred.
    if (!loading && OnResize)
        OnResize(this);
}

void TEdgeDock::moveEvent(QMoveEvent* e)
{
    QWidget::moveEvent(e);
    if (HasBackground())
        RepaintBars();  // the tiles' anchor moved
}

void TEdgeDock::changeEvent(QEvent* e)
{
    QWidget::changeEvent(e);
    // A palette change alters Color whenever no colour is set, so the transparent tile is rebuilt.
    if (e->type() == QEvent::PaletteChange && HasBackground())
        BackgroundChanged();
}

void TEdgeDock::contextMenuEvent(QContextMenuEvent* e) { KVShowPopupMenu(popupMenu, e->globalPos()); }
