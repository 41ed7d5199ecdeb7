// The toolbar: a tool window that lays out its child controls (toolbar
// buttons, separators, any other control) in one line along its dock and,
// floating, wraps them into rows at a width the user picks by dragging the
// window's frame. Separators split the controls into groups; a group stays
// on one row when a floating toolbar wraps, and the separator that ends a
// wrapped row turns into a horizontal line.
//
// Children are made with the toolbar as their parent and shown; a child
// added later is laid out after every existing one. GUI thread only.
#pragma once

#include "controls/toolbars/tool_window.h"

#include <QSize>
#include <QWidget>

#include <cstdint>
#include <optional>
#include <vector>

class TDockToolbarSep;

// The length of a separator along its toolbar's line, in pixels: 1 to the
// largest 32-bit integer; the separator's setters raise smaller values to 1.
using TToolbarSepSize = std::int32_t;
constexpr TToolbarSepSize kMinToolbarSepSize = 1;

// How a toolbar orders its children (see GetOrderOptions).
struct TToolbarOrderOptions {
    bool SortAfterLoad = true;   // after loading, the order follows the children's positions
    bool SortInDesigner = true;  // asked for; there is no form designer
};

class TCustomDockToolbar : public TCustomToolWindow {
    Q_OBJECT
public:
    // With a parent (a dock or a form) the toolbar docks or floats at once.
    explicit TCustomDockToolbar(QWidget* parent = nullptr);
    ~TCustomDockToolbar() override;

    // The wrap width of the floating client area, pixels; 0: no wrapping.
    int FloatRightX() const { return floatRightX; }
    void SetFloatRightX(int x);

    // A group of children between separators, from the last layout that
    // moved them.
    struct TGroup {
        int SumWidth = 0;  // of the group's items but its separator
        int SumHeight = 0;
        std::vector<QWidget*> Items;  // the separator ending the group last
    };
    // A row break at a group boundary: the new row's position across the
    // toolbar and whether the separator ending the row above is Blank.
    struct TLineBreak {
        std::int16_t Across = 0;
        std::uint8_t Blank = 0;
    };
    // The state of a frame drag, while one runs.
    struct TResizeState {
        int ResizeHitTest = HTNOWHERE;
        std::vector<QSize> PossibleSizes;  // outer sizes the layout can take, sorted descending
        int NewRightX = 0;
        bool Changed = false;
        bool WasInside = false;
        int SnapDistance = 0;
    };

    const std::vector<TGroup>& Groups() const { return groups; }
    const std::vector<TLineBreak>& LineBreaks() const { return lineBreaks; }
    const std::vector<QWidget*>& ChildOrder() const { return childOrder; }
    const std::optional<TResizeState>& ResizeState() const { return resizeState; }
    TToolbarOrderOptions OrderOptions() const { return orderOptions; }

    // a before b: by position across the kind's axis, or by child order.
    int Compare(const QWidget* a, const QWidget* b, bool byPosition, TDockKind kind) const;

    bool IsSeparatorChild(const QWidget* child) const override;
    int GetBarThickness(TDockKind kind) const override;
    QSize GetMinimumSize() const override { return QSize(0, 0); }
    TToolWindowSizeOptions GetSizeOptions() const override;
    void OrderChildren() override;
    QSize ArrangeControls(bool canMove, TDockKind previousKind, TEdgeDock* dockingTo) override;
    void StartResizeDrag(int hitTest) override;
    void FinishResizeDrag(bool accepted) override;
    void TrackResizeDrag(TRect& newRect, const TRect& origRect, QPoint cursor) override;
    void LoadExtraPosition(TPositionReadIntProc readInt, TPositionReadStringProc readString, void* extraData) override;
    void SaveExtraPosition(TPositionWriteIntProc writeInt, TPositionWriteStringProc writeString,
                           void* extraData) override;
    virtual TToolbarOrderOptions GetOrderOptions() const;

protected:
    void paintEvent(QPaintEvent* e) override;
    bool event(QEvent* e) override;

private:
    void BuildGroups(std::vector<TGroup>& into, TDockKind previousKind);
    // The outer sizes the floating layout can take, narrowest width per
    // height, sorted descending by width (or by height).
    void CollectPossibleSizes(bool byHeight, int low);

    TToolbarOrderOptions orderOptions;
    int floatRightX = 0;
    std::optional<TResizeState> resizeState;
    std::vector<TGroup> groups;
    std::vector<TLineBreak> lineBreaks;
    std::vector<QWidget*> childOrder;  // the children in layout order
};

// The same toolbar; the class windows create.
class TDockToolbar : public TCustomDockToolbar {
    Q_OBJECT
public:
    using TCustomDockToolbar::TCustomDockToolbar;
};

// The separator between groups of a toolbar: a gap with an etched line
// across the toolbar's line (unless Blank).
class TDockToolbarSep : public QWidget {
    Q_OBJECT
public:
    // Only a toolbar (or none) may hold a separator; anything else raises
    // EInvalidOperation "TDockToolbarSep can only be placed on a TDockToolbar".
    explicit TDockToolbarSep(QWidget* parent = nullptr);

    bool Blank() const { return blank; }
    void SetBlank(bool b);
    // The length along a horizontal or floating toolbar, and along a
    // vertical one; 1 or more.
    TToolbarSepSize SizeHorz() const { return sizeHorz; }
    void SetSizeHorz(TToolbarSepSize size);
    TToolbarSepSize SizeVert() const { return sizeVert; }
    void SetSizeVert(TToolbarSepSize size);

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;

private:
    TCustomDockToolbar* Toolbar() const;

    bool blank = false;
    TToolbarSepSize sizeHorz = 6;  // pixels, >= 1
    TToolbarSepSize sizeVert = 6;  // pixels, >= 1
};
