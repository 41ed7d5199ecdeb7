// An editor of a closed two-dimensional path: a ring of control points
// through which a smooth curve passes. Points are dragged, inserted by a
// click on the curve, deleted with Ctrl+click; Shift+click picks the point
// the path text starts with; a press elsewhere drags the whole path.
#pragma once

#include "controls/control_events.h"

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QWidget>

#include <array>
#include <string>
#include <vector>

enum KVTrigSplineEditMode { emEdit, emMove };

// One control point: x to the right, y upwards, the client area spanning
// about -1..1 on both axes.
struct KVSplinePoint {
    float x;
    float y;
};

class KVTrigSplineEdit : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSamples = 256;          // samples of each curve segment
    static constexpr std::size_t kMinPoints = 3;  // fewest points of the ring

    explicit KVTrigSplineEdit(QWidget* parent = nullptr);

    // A number as the path text writes it: the general format with at most
    // 6 significant digits, fixed for 0.00001 <= |v| < 999999.5, else with
    // an exponent ("1.5E-6", "2E7").
    static QString FormatNumber(float v);
    // +1, -1 or 0: whether p -> q -> r turns counter-clockwise (y down), and
    // for collinear points whether r lies behind p (-1), beyond q (+1) or
    // on the segment (0).
    static int Turn(QPoint p, QPoint q, QPoint r);
    // Whether the segments a1-a2 and b1-b2 meet (touching counts).
    static bool SegmentsIntersect(QPoint a1, QPoint a2, QPoint b1, QPoint b2);

    // The blend weights B0..B3 of sample i (0..kSamples - 1) of a segment:
    // t = (float)(i / kSamples) * 1.5707963, c = cos t and s = sin t as
    // floats, B0 = c(c - 1)/2, B1 = s(s + 1)/2, B2 = c(c + 1)/2,
    // B3 = s(s - 1)/2. They add up to 1; at i = 0 all the weight is on B2.
    static std::array<float, 4> BlendWeights(int i);
    // Reads "x,y, x,y, ...": each x runs to the next comma, each y to the
    // comma after it or the end, and a comma after a y means another pair;
    // blanks around a number are skipped. False (and points left as they
    // were) on a number that is not one or not finite, or on an x without
    // its y.
    static bool ParsePoints(const std::string& text, std::vector<KVSplinePoint>& points);

    // The points from the current one on, in ring order: "x,y, x,y, ...".
    QString CommaText() const;
    // Replaces the points by the pairs in text, the first becoming current,
    // without raising OnChange. Text that is not a list of at least three
    // "x,y" pairs leaves the points as they are.
    void SetCommaText(const QString& text);
    KVTrigSplineEditMode EditMode() const { return editMode; }
    void SetEditMode(KVTrigSplineEditMode mode);
    // The number of control points.
    int SegmentCount() const { return static_cast<int>(points.size()); }

    const std::vector<KVSplinePoint>& Points() const { return points; }
    int CurrentPoint() const { return current; }
    // The point being dragged, -1 for none.
    int HeldPoint() const { return held; }
    // The pixel a path point maps to.
    QPoint ScreenPoint(const KVSplinePoint& p) const;
    // Sample k (0..255) of curve segment j, in path coordinates: it runs
    // from point j - 1 (k = 0) towards point j - 2, indexes modulo the count.
    KVSplinePoint Sample(int j, int k) const;
    // The first point whose 6 x 6 box around its pixel holds (x, y); -1 for none.
    int PointAt(int x, int y) const;
    // The first curve segment passing through the 9 x 9 box around (x, y); -1 for none.
    int SegmentAt(int x, int y) const;
    // The screen box of the points grown by 5 pixels, as left, top, right, bottom.
    int PathBoxLeft() const { return boxLeft; }
    int PathBoxTop() const { return boxTop; }
    int PathBoxRight() const { return boxRight; }
    int PathBoxBottom() const { return boxBottom; }
    // What the last render drew; null before the first.
    const QImage& BackBuffer() const { return backBuffer; }

    KVNotifyEvent OnChange;  // after every mouse release

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    bool Scaled() const { return scaleX > 0.0f && scaleY > 0.0f; }
    const KVSplinePoint& PointAtIndex(int i) const;
    void UpdateScale();
    void Render();
    void Show() { update(); }
    void ComputePathBox();

    QImage backBuffer;  // the last render; grows, never shrinks
    KVTrigSplineEditMode editMode = emEdit;
    std::vector<KVSplinePoint> points;                         // the ring, at least three points
    int current = 0;                                           // index of the point the text starts with
    float scaleX = 0.0f;                                       // pixels per path unit: (width - 3) * 0.5
    float scaleY = 0.0f;                                       // pixels per path unit: (height - 3) * 0.5
    int centreX = 0;                                           // pixel of path x = 0: trunc(width * 0.5)
    int centreY = 0;                                           // pixel of path y = 0: trunc(height * 0.5)
    int held = -1;                                             // index of the point being dragged, -1 none
    QPoint last;                                               // pointer at the press or the last move
    int boxLeft = 0, boxTop = 0, boxRight = 0, boxBottom = 0;  // path box, pixels
    std::array<std::array<float, kSamples>, 4> blend{};        // weights B0..B3 by sample
    bool captured = false;                                     // the left button went down here and is held
};
