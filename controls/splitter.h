// A thin panel against the edge of an aligned control, its target:
// dragging it with the left button shows a line that follows the pointer,
// and the release resizes the target within MinTargetSize..MaxTargetSize.
#pragma once

#include "controls/align_layout.h"
#include "controls/control_events.h"
#include "controls/scrolling_canvas.h"

#include <QColor>
#include <QMetaObject>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <cstdint>

// The kind of a panel's bevel.
enum TPanelBevel { bvNone, bvLowered, bvRaised, bvSpace };

// The splitter and its target are children of one window whose layout is a
// KVAlignLayout: the splitter takes the target's alignment and sits next to it.
class TWinSplit : public QWidget {
    Q_OBJECT
public:
    explicit TWinSplit(QWidget* parent = nullptr);
    ~TWinSplit() override;

    // The target to resize (not owned): one aligned left, right, top or
    // bottom; any other control, none, or the splitter itself leave it
    // without a target, aligned alNone.
    QWidget* TargetControl() const { return target; }
    void SetTargetControl(QWidget* c);
    // 0 .. MaxTargetSize: the smallest width (height) the target is given.
    std::uint32_t MinTargetSize() const { return minTargetSize; }
    void SetMinTargetSize(std::uint32_t v);
    // The largest width (height) the target is given; 0 for no limit.
    std::uint32_t MaxTargetSize() const { return maxTargetSize; }
    void SetMaxTargetSize(std::uint32_t v);
    TAlign Align() const { return KVAlignLayout::AlignOf(this); }
    // True when the target's width follows the drag (aligned left or right).
    bool ResizesWidth() const { return resizesWidth; }
    bool Dragging() const { return dragging; }
    // The line's displacement from the splitter, splitter coordinates; (0, 0) when idle.
    QPoint LinePosition() const { return linePosition; }
    // The drag line while it shows (a child of the splitter's parent), else null.
    const QWidget* LineWidget() const { return line && !line->isHidden() ? line.data() : nullptr; }

    // The panel around the splitter's face.
    TPanelBevel BevelInner() const { return bevelInner; }
    void SetBevelInner(TPanelBevel b);
    TPanelBevel BevelOuter() const { return bevelOuter; }
    void SetBevelOuter(TPanelBevel b);
    int BevelWidth() const { return bevelWidth; }
    void SetBevelWidth(int w);
    int BorderWidth() const { return borderWidth; }
    void SetBorderWidth(int w);
    TFormBorderStyle BorderStyle() const { return borderStyle; }
    void SetBorderStyle(TFormBorderStyle s);
    bool Ctl3D() const { return ctl3D; }
    void SetCtl3D(bool on);
    // The face colour; the parent's background while ParentColor is set.
    QColor Color() const;
    void SetColor(const QColor& c);
    bool ParentColor() const { return parentColor; }
    void SetParentColor(bool on);

    // Starts a drag when the splitter is on a window, has a target and is
    // aligned on the target's axis.
    virtual void StartSplitDrag();
    // Moves the line to (x, y) in splitter coordinates along the drag axis,
    // unless that would size the target outside its limits.
    virtual void TrackSplitDrag(int x, int y);
    // Ends the drag and gives the target the size the line shows.
    virtual void FinishSplitDrag();
    // The target size the line position gives, within the limits; clamped
    // tells whether the limits cut it.
    virtual int ComputeTargetSize(bool& clamped);

    KVNotifyEvent OnBeginSplit;  // a drag starts
    KVNotifyEvent OnMoveSplit;   // before each move of the line
    KVNotifyEvent OnEndSplit;    // a drag ends, before the target is resized

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    QWidget* Form() const;
    // Draws the line, or erases it when it shows: a second draw erases.
    void DrawLine();
    void TargetRemoved();

    QWidget* target = nullptr;  // not owned
    QMetaObject::Connection targetGone;
    bool resizesWidth = false;  // target aligned left or right: a vertical line
    bool dragging = false;
    QPoint linePosition;              // splitter coordinates, (0, 0) when idle
    std::uint32_t minTargetSize = 0;  // pixels
    std::uint32_t maxTargetSize = 0;  // pixels, 0 = no limit
    QPointer<QWidget> line;           // the drag line, a child of the parent while dragging
    TPanelBevel bevelInner = bvNone;
    TPanelBevel bevelOuter = bvRaised;
    int bevelWidth = 1;   // pixels per bevel
    int borderWidth = 0;  // pixels between the bevels
    TFormBorderStyle borderStyle = bsNone;
    bool ctl3D = true;  // a single border is drawn sunken
    QColor color;       // used when parentColor is off
    bool parentColor = true;
};
