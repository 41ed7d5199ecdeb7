// The patch view: nodes and wires on a scrolling canvas, drawn through a back
// buffer, selected, moved, wired and deleted with the mouse and keyboard.
#pragma once

#include "controls/patcher_node.h"
#include "controls/scrolling_canvas.h"

#include <QImage>

#include <functional>
#include <memory>
#include <vector>

class KVCanvas;

class KVPatcherPanel : public KVScrollingCanvas {
    Q_OBJECT
public:
    using NodeEvent = std::function<void(QObject* sender, KVPatcherNode* node)>;
    using ConnectionEvent = std::function<void(QObject* sender, KVPatcherConnection* connection, bool& abort)>;

    explicit KVPatcherPanel(QWidget* parent = nullptr);
    ~KVPatcherPanel() override;

    // A node is placed within +-MaxPlacement pixels: a position further out
    // (a far node in a document) is shown at that limit. Scrolling from one
    // end of the widest extent to the other then keeps every node within
    // KVPatcherNode::MaxCoordinate.
    static constexpr int MaxPlacement = 1 << 28;

    // A new node at (x, y), each within +-MaxPlacement, selected alone and
    // drawn; sets Modified.
    KVPatcherNode* AddNode(int x, int y, const QString& caption, int inlets, int outlets, void* nodeData);
    // A new attached wire; sets Modified. Duplicates are not refused.
    KVPatcherConnection* AddConnection(KVPatcherNode* source, int outlet, KVPatcherNode* dest, int inlet);
    // Offers the wire to OnDeleteConnection and removes it unless refused;
    // true when removed. Sets Modified either way. No redraw.
    bool DeleteConnection(KVPatcherConnection* connection);
    // Deletes the node's wires (last first), raises OnDeleteNode and removes
    // the node; true when removed. A node whose wire a handler refuses to
    // delete stays, with its remaining wires. Sets Modified. No redraw.
    bool DeleteNode(KVPatcherNode* node);
    void DeleteAll();
    void DeleteSelected();
    void SelectAll();
    void ClearSelection();
    void SelectNode(KVPatcherNode* node);
    void SelectConnection(KVPatcherConnection* connection);
    void AddNodeToSelection(KVPatcherNode* node);
    void AddConnectionToSelection(KVPatcherConnection* connection);
    void RemoveNodeFromSelection(KVPatcherNode* node);
    void RemoveConnectionFromSelection(KVPatcherConnection* connection);

    KVPatcherNode* Nodes(int i) const { return nodes[static_cast<std::size_t>(i)].get(); }
    int NodeCount() const { return static_cast<int>(nodes.size()); }
    KVPatcherConnection* Connections(int i) const { return connections[static_cast<std::size_t>(i)].get(); }
    int ConnectionCount() const { return static_cast<int>(connections.size()); }
    KVPatcherNode* SelectedNodes(int i) const { return selectedNodes[static_cast<std::size_t>(i)]; }
    int SelectedNodeCount() const { return static_cast<int>(selectedNodes.size()); }
    KVPatcherConnection* SelectedConnections(int i) const { return selectedConnections[static_cast<std::size_t>(i)]; }
    int SelectedConnectionCount() const { return static_cast<int>(selectedConnections.size()); }
    // Index of the first node in list order under (x, y), -1 for none.
    int NodeAtPoint(int x, int y) const;

    // Redraws the back buffer; skipSelected leaves out the selected nodes
    // and their wires (they are drawn on the overlay while dragged).
    void Render(bool skipSelected);
    // Render(false) and show the back buffer.
    void Redraw();
    // The extent from the nodes, widened by 3, then Redraw.
    void UpdateExtent();

    bool Modified() const { return modified; }
    void SetModified(bool m) { modified = m; }

    // What the window shows (the panel draws into it, then repaints).
    const QImage& WindowImage() const { return windowImage; }
    const QImage& BackBuffer() const { return backBuffer; }
    // Hover state: the node under the pointer and its highlighted port (-1 none).
    KVPatcherNode* HoverNode() const { return hoverNode; }
    int HoverInlet() const { return hoverInlet; }
    int HoverOutlet() const { return hoverOutlet; }
    bool Dragging() const { return dragging; }
    bool Wiring() const { return wiring; }
    bool Banding() const { return banding; }

    // A wire released on a valid port; the connection is not attached yet,
    // abort frees it.
    ConnectionEvent OnCreateConnection;
    // Before a wire is removed; abort keeps it.
    ConnectionEvent OnDeleteConnection;
    // After a node's wires are deleted, before the node goes.
    NodeEvent OnDeleteNode;
    // After a drag that moved, once per selected node, in selection order.
    NodeEvent OnMoveNode;
    KVNotifyEvent OnClick;
    KVNotifyEvent OnDblClick;
    KVMouseEvent OnMouseDown;
    KVMouseMoveEvent OnMouseMove;
    KVMouseEvent OnMouseUp;

protected:
    void PaintContents(QPainter& painter) override;
    void ScrollContents(int dx, int dy) override;
    void ScrollFinished() override;

    void mousePressEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;

private:
    // takeFocus: an unfocused panel takes the keys.
    void MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y, bool takeFocus = true);
    void MouseMove(Qt::KeyboardModifiers shift, int x, int y);
    void MouseUp(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);
    void Hover(int x, int y);
    void UnhighlightHover(KVCanvas& canvas);
    void EnsureBuffers();
    static void SetBufferPens(KVCanvas& canvas);
    void ShowBackBuffer();
    void ShowImage(const QImage& image);
    // Draws a node on the window and in the back buffer.
    void DrawNode(KVPatcherNode* node);
    void OutlineBand();
    QRect BandRect() const;
    bool Active() const { return hasFocus(); }
    bool GestureUnderWay() const { return dragging || wiring || banding; }

    std::vector<std::unique_ptr<KVPatcherNode>> nodes;              // drawing order, last topmost
    std::vector<std::unique_ptr<KVPatcherConnection>> connections;  // attached wires
    KVPatcherNode* hoverNode = nullptr;  // under the pointer at the last hover test; the dragged node
    bool dragging = false;
    QPoint lastPoint;                                       // pointer at the last press or move, client coordinates
    int hoverInlet = -1;                                    // highlighted inlet of hoverNode, -1 none
    int hoverOutlet = -1;                                   // highlighted outlet of hoverNode, -1 none
    QImage backBuffer;                                      // the scene; never shrinks
    QImage overlay;                                         // back buffer plus what is being dragged or wired
    QImage windowImage;                                     // what the window shows, client size
    std::vector<KVPatcherNode*> selectedNodes;              // selection order
    std::vector<KVPatcherConnection*> selectedConnections;  // selection order
    bool wiring = false;
    bool moved = false;
    bool banding = false;
    QPoint bandStart;                   // where the band drag began
    QPoint bandEnd;                     // the pointer's corner of the band
    QPoint wireAnchor;                  // anchor of the port a wire drag began at
    int wirePort = -1;                  // that port's index
    bool wireFromOutlet = false;        // that port is an outlet
    KVPatcherNode* wireNode = nullptr;  // that port's node; null once deleted
    bool modified = false;
    KVMouseCapture mouse;
};
