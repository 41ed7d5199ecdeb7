// The two-thumb slider of the editors: a lower thumb for Value0 and an upper
// thumb for Value1 on one track, dragged together or apart.
#pragma once

#include "controls/control_events.h"
#include "controls/value_control.h"

#include <QImage>

#include <functional>
#include <vector>

enum KVRangeSliderOrientation { rsHorizontal, rsVertical };
enum KVRangeSliderScale { rscLinear = kvLinearScale, rscLogarithmic = kvLogarithmicScale, rscOctave = kvOctaveScale };

class KVCanvas;

// A rectangle by its corners, right and bottom exclusive.
struct KVRangeRect {
    int left, top, right, bottom;
    bool operator==(const KVRangeRect&) const = default;
};

// The two parts of the track that show the thumbs: where each is copied
// from in the strip and to in the control, and the two fix-ups.
struct KVRangeThumbLayout {
    KVRangeRect lowerSrc, lowerDst;  // the part showing the lower thumb
    KVRangeRect upperSrc, upperDst;  // the part showing the upper thumb
    bool corner;                     // the fix-up pixel at the far end is drawn
    bool edge;                       // the row (column) by the track's edge is drawn
    bool operator==(const KVRangeThumbLayout&) const = default;
};

// Which thumbs a drag moves: +1 with the pointer, -1 against it, 0 not.
struct KVRangeMotion {
    int upper;
    int lower;
};

class KVRangeSlider : public KVValueControl {
    Q_OBJECT
public:
    using RangeChangeEvent = std::function<void(QObject* sender, double val0, double val1)>;

    explicit KVRangeSlider(QWidget* parent = nullptr);

    // The layout for a control W by H with tick bands (ts = 1) or without.
    static KVRangeThumbLayout Layout(int W, int H, int ts, bool vertical, double p0, double p1);
    // What a press at p pixels along a track of travel t hits: 1 the upper
    // thumb, 2 the lower one, 0 neither.
    static int GrabAt(double p, int t, double p0, double p1);
    static KVRangeMotion Motion(int grab, bool shift, bool alt);
    // One drag step of D (a position change) applied to the positions, with
    // the thumbs kept within 0..1 and from crossing.
    static void Step(double& p0, double& p1, double D, KVRangeMotion m);

    double GetValue0() const { return ValueAt(position0); }
    double GetValue1() const { return ValueAt(position1); }
    void SetValue0(double v);
    void SetValue1(double v);
    double Position0() const { return position0; }
    double Position1() const { return position1; }
    void SetScale(KVRangeSliderScale s) { ChangeScale(s); }
    using KVValueControl::EndTicks;
    using KVValueControl::SetEndTicks;
    int Orientation() const { return orientation; }
    void SetOrientation(KVRangeSliderOrientation o);
    // The ticks a paint draws, by pixel along the travel.
    std::vector<KVTickMark> TickMarks() const { return TrackTickMarks(Length() - 16); }
    int Grab() const { return grabbed; }
    const KVRangeThumbLayout& CurrentLayout() const { return layout; }
    bool UpperPressed() const { return upperPressed; }
    bool LowerPressed() const { return lowerPressed; }

    RangeChangeEvent OnChange;  // the user dragged: Value0, then Value1
    KVNotifyEvent OnClick;
    KVMouseEvent OnMouseDown;
    KVMouseMoveEvent OnMouseMove;
    KVMouseEvent OnMouseUp;
    QMenu* PopupMenu = nullptr;  // shown on a right click (not owned)

protected:
    std::vector<double> Values() const override { return {GetValue0(), GetValue1()}; }
    void SetValues(const std::vector<double>& values) override;
    void ShowPositions() override;
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;

private:
    bool Vertical() const { return orientation == rsVertical; }
    int TS() const { return TickStyle() != tsNone ? 1 : 0; }
    int Length() const { return Vertical() ? height() : width(); }
    QSize StripSize() const;
    void BuildStrips();
    void UpdateThumbs(bool upper, bool lower, bool forced);
    void DrawThumbs(bool upper, bool lower);
    void HighlightThumbs(Qt::KeyboardModifiers mods);
    void ModifierKey(QKeyEvent* e, bool down);

    double position0 = 0.0;  // lower thumb, 0 bottom (left) .. 1 top (right)
    double position1 = 0.0;  // upper thumb, 0..1
    int orientation = rsVertical;
    QPoint lastPoint;             // pointer at the last press or drag step
    int grabbed = 0;              // 0 neither thumb, 1 upper, 2 lower
    KVRangeThumbLayout layout{};  // the parts of the track last drawn
    QImage strip;                 // groove and normal thumb, twice the track long less 7
    QImage pressedStrip;          // the same with the pressed thumb face
    bool upperPressed = false;    // the upper thumb is drawn pressed
    bool lowerPressed = false;    // the lower thumb is drawn pressed
    KVMouseCapture mouse;
};
