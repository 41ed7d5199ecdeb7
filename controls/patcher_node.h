// The items of the patch view: a box per module with inlets on its top edge
// and outlets on its bottom edge, and a straight wire per connection from an
// outlet to an inlet.
#pragma once

#include <QPoint>
#include <QRect>
#include <QString>

#include <vector>

class KVCanvas;
class KVPatcherConnection;
class KVPatcherPanel;

// What a point on a node hits.
enum KVNodeRegion {
    nrOutside = 0,  // not on the node
    nrBody = 1,     // the box, or a port band beyond the last port
    nrInlet = 2,    // an inlet socket in the top 6 rows
    nrOutlet = 3,   // an outlet plug in the bottom 5 rows
};

class KVPatcherNode {
public:
    // The rectangle starts as (0, 0, 0, 0); no data, not selected.
    KVPatcherNode(KVPatcherPanel* owner, const QString& caption, int inletCount, int outletCount);
    ~KVPatcherNode() = default;
    KVPatcherNode(const KVPatcherNode&) = delete;
    KVPatcherNode& operator=(const KVPatcherNode&) = delete;

    // The view's coordinates stay within +-MaxCoordinate pixels, and a node
    // is at most MaxSize pixels wide and high, so that every sum and
    // difference of the view's geometry (extent, anchors, wires, scrolling)
    // fits in an int; SetLeft and SetTop stop at the limit.
    static constexpr int MaxCoordinate = (1 << 30) - (1 << 24);
    static constexpr int MaxSize = 1 << 20;

    KVPatcherPanel* Owner() const { return owner; }
    const QString& Caption() const { return caption; }
    int InletCount() const { return inletCount; }
    int OutletCount() const { return outletCount; }

    int Left() const { return left; }
    int Top() const { return top; }
    int Right() const { return right; }
    int Bottom() const { return bottom; }
    QRect Rect() const { return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1)); }
    // Moves the node, keeping its width (height); x and y are limited to
    // +-MaxCoordinate.
    void SetLeft(int x);
    void SetTop(int y);

    // Right = Left + max(text width + 14, max(inlets, outlets) * 20 + 4),
    // Bottom = Top + text height + 14; each size at most MaxSize.
    void UpdateSize(int textWidth, int textHeight);
    // The region at (x, y) and, for a port band, the port index
    // (x - Left - 2) / 20.
    int HitTest(int x, int y, int& port) const;
    // True when the node and the rectangle (right and bottom exclusive)
    // overlap by at least one pixel both ways.
    bool Intersects(const QRect& r) const;

    // Draws the node, measuring it first with the canvas font. A selected
    // node shows in the caption colours of an active title bar when active
    // (the panel has the keyboard focus), of an inactive one otherwise.
    void Paint(KVCanvas& canvas, bool active);
    void HighlightInlet(KVCanvas& canvas, int i, bool on);
    void HighlightOutlet(KVCanvas& canvas, int j, bool active, bool on);

    std::vector<KVPatcherConnection*> Connections;  // wires ending here (not owned)
    void* Data = nullptr;                           // the module this node stands for
    bool Selected = false;

private:
    KVPatcherPanel* owner;  // the panel that holds the node
    QString caption;        // text shown in the box
    int inletCount;         // ports on the top edge, 0 or more
    int outletCount;        // ports on the bottom edge, 0 or more
    // The rectangle in the panel's client coordinates, right and bottom exclusive.
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

// Where wires end: inlet i sits above the top edge, outlet j on the bottom edge.
QPoint InletAnchor(const KVPatcherNode& node, int i);
QPoint OutletAnchor(const KVPatcherNode& node, int j);

class KVPatcherConnection {
public:
    // Unselected and not attached.
    KVPatcherConnection(KVPatcherNode* source, int sourceOutlet, KVPatcherNode* dest, int destInlet);
    // An attached connection leaves both nodes' lists.
    ~KVPatcherConnection();
    KVPatcherConnection(const KVPatcherConnection&) = delete;
    KVPatcherConnection& operator=(const KVPatcherConnection&) = delete;

    KVPatcherNode* SourceNode() const { return sourceNode; }
    KVPatcherNode* DestNode() const { return destNode; }
    int SourceOutlet() const { return sourceOutlet; }
    int DestInlet() const { return destInlet; }
    QPoint StartPoint() const { return start; }
    QPoint EndPoint() const { return end; }
    bool Attached() const { return attached; }

    // Enters the connection in the source's and the destination's lists and
    // computes its end points; once only.
    void Attach();
    void UpdateEndPoints();
    bool HitTest(int x, int y) const;
    // Draws the wire in the canvas's pen. skip: leave it out when either
    // node is selected. A selected wire is drawn 2 pixels wide, in the
    // inactive caption colour when not active (the panel has not the focus).
    void Draw(KVCanvas& canvas, bool skip, bool active) const;

    bool Selected = false;

private:
    KVPatcherNode* sourceNode;  // node whose outlet the wire leaves (not owned)
    KVPatcherNode* destNode;    // node whose inlet the wire enters (not owned)
    int sourceOutlet;           // outlet index, 0 at the left
    int destInlet;              // inlet index, 0 at the left
    QPoint start;               // outlet anchor of the source
    QPoint end;                 // inlet anchor of the destination
    bool attached = false;      // in both nodes' Connections
};
