/*
 * Keeps the patch's nodes and wires as owned objects, with the selection lists holding plain
 * pointers into them. The scene is rendered into a back buffer and copied into a client-sized
 * window image, which PaintContents shows; an overlay buffer is the back buffer plus whatever is
 * being dragged or wired. A press picks one gesture by what it hits: dragging a node, wiring from
 * a port, or banding on empty space. Moves then update that gesture, and the release finishes it,
 * raises the handlers and recomputes the extent. Deletion goes through handlers that may refuse,
 * so callers must check the results.
 */
#include "controls/patcher_panel.h"

#include "controls/canvas.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cstdint>

// The widest extent of placed nodes, scrolled from one end to the other
// (with a client area of up to 65,536 pixels), stays within the nodes' range.
static_assert(std::int64_t{2} * KVPatcherPanel::MaxPlacement + 2 * KVPatcherNode::MaxSize + (1 << 16) <
              KVPatcherNode::MaxCoordinate);

namespace {

// Removes only the first match; an item not in the list leaves it unchanged.
template <typename T>
void EraseItem(std::vector<T*>& list, T* item)
{
    auto it = std::find(list.begin(), list.end(), item);
    if (it != list.end())
        list.erase(it);
}

}  // namespace

KVPatcherPanel::KVPatcherPanel(QWidget* parent) : KVScrollingCanvas(parent)
{
    // Delete and Ctrl+A arrive only with the keyboard focus, and StrongFocus lets a click or Tab
    // give it. Tracking on the viewport delivers moves with no button held, which drive the port
    // highlighting in Hover.
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setMouseTracking(true);
}

KVPatcherPanel::~KVPatcherPanel()
{
    // Wires go first because each attached wire's destructor removes itself from both nodes'
    // lists, so the nodes must still exist at that point.
    connections.clear();
    nodes.clear();
}

// ---- items -----------------------------------------------------------------

KVPatcherNode* KVPatcherPanel::AddNode(int x, int y, const QString& caption, int inlets, int outlets, void* nodeData)
{
    // The position is clamped before SetLeft/SetTop, so a node asked for at x = 2^29 sits at x =
    // 2^28.
    nodes.push_back(std::make_unique<KVPatcherNode>(this, caption, inlets, outlets));
    KVPatcherNode* node = nodes.back().get();
    node->Data = nodeData;
    node->SetLeft(std::clamp(x, -MaxPlacement, MaxPlacement));
    node->SetTop(std::clamp(y, -MaxPlacement, MaxPlacement));
    SelectNode(node);
    {
        // SelectNode has already made the back buffer if it was null, since DrawNode falls back to
        // Redraw. The node can therefore be painted straight into it without a full Render.
        KVCanvas c(&backBuffer, palette(), font());
        SetBufferPens(c);
        node->Paint(c, Active());
    }
    ShowBackBuffer();
    modified = true;
    return node;
}

KVPatcherConnection* KVPatcherPanel::AddConnection(KVPatcherNode* source, int outlet, KVPatcherNode* dest, int inlet)
{
    // Neither the port indexes nor duplicates are checked. A full Redraw follows because the new
    // wire may cross any node.
    connections.push_back(std::make_unique<KVPatcherConnection>(source, outlet, dest, inlet));
    KVPatcherConnection* c = connections.back().get();
    c->Attach();
    Redraw();
    modified = true;
    return c;
}

bool KVPatcherPanel::DeleteConnection(KVPatcherConnection* connection)
{
    // The handler is asked first, and modified is set even when it refuses. A pointer that is not
    // in the list returns false after the handler has already seen it.
    bool abort = false;
    if (OnDeleteConnection)
        OnDeleteConnection(this, connection, abort);
    modified = true;
    if (abort)
        return false;
    auto it = std::find_if(connections.begin(), connections.end(),
                           [connection](const auto& p) { return p.get() == connection; });
    if (it == connections.end())
        return false;
    // The wire leaves the selection before it is destroyed, so selectedConnections never holds a
    // freed pointer.
    if (connection->Selected)
        EraseItem(selectedConnections, connection);
    connections.erase(it);  // detaches it from both nodes
    return true;
}

bool KVPatcherPanel::DeleteNode(KVPatcherNode* node)
{
    // Each successful delete shrinks node->Connections through the wire's destructor. A refusal
    // must stop the loop, or the same wire would be offered forever.
    while (!node->Connections.empty()) {
        if (!DeleteConnection(node->Connections.back()))
            return false;
    }
    if (OnDeleteNode)
        OnDeleteNode(this, node);
    if (node->Selected)
        EraseItem(selectedNodes, node);
    // Hover and wire-drag pointers are cleared before the node is freed. A null wireNode makes
    // MouseUp create no connection.
    if (node == hoverNode) {
        hoverInlet = -1;
        hoverOutlet = -1;
        hoverNode = nullptr;
    }
    if (node == wireNode)
        wireNode = nullptr;  // a wire drag from it ends without a connection
    auto it = std::find_if(nodes.begin(), nodes.end(), [node](const auto& p) { return p.get() == node; });
    if (it != nodes.end())
        nodes.erase(it);
    modified = true;
    return true;
}

void KVPatcherPanel::DeleteAll()
{
    // The flags and lists are cleared up front, so the deletions below do not have to maintain the
    // selection.
    for (KVPatcherNode* n : selectedNodes)
        n->Selected = false;
    for (KVPatcherConnection* c : selectedConnections)
        c->Selected = false;
    selectedNodes.clear();
    selectedConnections.clear();
    // Last first; a node that a handler keeps is passed over.
    for (std::size_t i = nodes.size(); i > 0; --i) {
        if (i <= nodes.size())
            DeleteNode(nodes[i - 1].get());
    }
    Redraw();
}

void KVPatcherPanel::DeleteSelected()
{
    // The selection is copied because DeleteConnection erases from selectedConnections while the
    // loop runs. Each pointer is checked against the owned list before use, in case an earlier
    // deletion freed it.
    const std::vector<KVPatcherConnection*> wires = selectedConnections;
    for (KVPatcherConnection* c : wires) {
        const bool present =
            std::any_of(connections.begin(), connections.end(), [c](const auto& p) { return p.get() == c; });
        if (present)
            DeleteConnection(c);
    }
    // Same copy-and-check pattern as for the wires; deleting a node also removes its wires, so
    // selected wires are handled first.
    const std::vector<KVPatcherNode*> chosen = selectedNodes;
    for (KVPatcherNode* n : chosen) {
        const bool present = std::any_of(nodes.begin(), nodes.end(), [n](const auto& p) { return p.get() == n; });
        if (present)
            DeleteNode(n);
    }
    Redraw();
}

// ---- selection -------------------------------------------------------------

void KVPatcherPanel::SelectAll()
{
    // Only nodes are selected, never wires. One Redraw at the end replaces a DrawNode per node.
    ClearSelection();
    for (auto& n : nodes) {
        n->Selected = true;
        selectedNodes.push_back(n.get());
    }
    Redraw();
}

void KVPatcherPanel::ClearSelection()
{
    // Deselected nodes are repainted here, but wires are not. Callers Redraw when a wire's
    // selected look must go away.
    for (KVPatcherNode* n : selectedNodes) {
        n->Selected = false;
        DrawNode(n);
    }
    for (KVPatcherConnection* c : selectedConnections)
        c->Selected = false;
    selectedNodes.clear();
    selectedConnections.clear();
}

void KVPatcherPanel::SelectNode(KVPatcherNode* node)
{
    ClearSelection();
    node->Selected = true;
    DrawNode(node);
    selectedNodes.push_back(node);
}

// Nothing is drawn here; the caller redraws.
void KVPatcherPanel::SelectConnection(KVPatcherConnection* connection)
{
    ClearSelection();
    connection->Selected = true;
    selectedConnections.push_back(connection);
}

void KVPatcherPanel::AddNodeToSelection(KVPatcherNode* node)
{
    // The Selected check keeps each node in selectedNodes at most once.
    if (node->Selected)
        return;
    node->Selected = true;
    DrawNode(node);
    selectedNodes.push_back(node);
}

void KVPatcherPanel::AddConnectionToSelection(KVPatcherConnection* connection)
{
    if (connection->Selected)
        return;
    connection->Selected = true;
    selectedConnections.push_back(connection);
}

void KVPatcherPanel::RemoveNodeFromSelection(KVPatcherNode* node)
{
    if (!node->Selected)
        return;
    node->Selected = false;
    DrawNode(node);
    EraseItem(selectedNodes, node);
}

void KVPatcherPanel::RemoveConnectionFromSelection(KVPatcherConnection* connection)
{
    connection->Selected = false;
    EraseItem(selectedConnections, connection);
}

int KVPatcherPanel::NodeAtPoint(int x, int y) const
{
    // Scans from the front, so this finds the bottommost node under the point. MouseDown and Hover
    // scan from the end instead and find the topmost.
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        int port;
        if (nodes[i]->HitTest(x, y, port) != nrOutside)
            return static_cast<int>(i);
    }
    return -1;
}

// ---- drawing ---------------------------------------------------------------

void KVPatcherPanel::SetBufferPens(KVCanvas& c)
{
    c.SetPenColor(KVSysColor::WindowFrame);
    c.SetBrushColor(KVSysColor::Window);
}

void KVPatcherPanel::EnsureBuffers()
{
    // Both sizes are at least 1 so an empty client area still gets a valid image. The buffers are
    // only reallocated when too small, and reallocation discards their contents, so a Render must
    // follow.
    const int w = std::max(ClientWidth(), 1);
    const int h = std::max(ClientHeight(), 1);
    if (backBuffer.isNull() || backBuffer.width() < w || backBuffer.height() < h) {
        backBuffer = QImage(w, h, QImage::Format_RGB32);
        overlay = QImage(w, h, QImage::Format_RGB32);
        backBuffer.fill(KVSystemColor(palette(), KVSysColor::Window));
        overlay.fill(KVSystemColor(palette(), KVSysColor::Window));
    }
}

void KVPatcherPanel::Render(bool skipSelected)
{
    EnsureBuffers();
    KVCanvas c(&backBuffer, palette(), font());
    SetBufferPens(c);
    // Only the client rectangle is cleared, since the back buffer may be larger than the client.
    c.FillRect(0, 0, ClientWidth(), ClientHeight(), c.Sys(KVSysColor::Window));
    const bool active = Active();
    for (auto& n : nodes) {
        // Wires get skipSelected too; Draw leaves out any wire with a selected end, matching the
        // nodes left out here.
        if (!(skipSelected && n->Selected))
            n->Paint(c, active);
    }
    for (auto& w : connections)
        w->Draw(c, skipSelected, active);
}

void KVPatcherPanel::ShowImage(const QImage& image)
{
    const int w = std::max(ClientWidth(), 1);
    const int h = std::max(ClientHeight(), 1);
    // The window image always matches the client size. Drawing a larger back buffer at the origin
    // clips it to that size.
    if (windowImage.size() != QSize(w, h))
        windowImage = QImage(w, h, QImage::Format_RGB32);
    {
        QPainter p(&windowImage);
        p.drawImage(0, 0, image);
    }
    viewport()->update();
}

void KVPatcherPanel::ShowBackBuffer()
{
    if (backBuffer.isNull())
        Render(false);
    ShowImage(backBuffer);
}

void KVPatcherPanel::Redraw()
{
    Render(false);
    ShowBackBuffer();
}

void KVPatcherPanel::DrawNode(KVPatcherNode* node)
{
    // Painting the node into both images avoids copying the whole back buffer. A stale-sized
    // window image is rebuilt from the back buffer instead.
    if (backBuffer.isNull()) {
        Redraw();
        return;
    }
    const bool active = Active();
    {
        KVCanvas c(&backBuffer, palette(), font());
        SetBufferPens(c);
        node->Paint(c, active);
    }
    if (windowImage.size() != QSize(std::max(ClientWidth(), 1), std::max(ClientHeight(), 1))) {
        ShowBackBuffer();
        return;
    }
    {
        KVCanvas c(&windowImage, palette(), font());
        SetBufferPens(c);
        node->Paint(c, active);
    }
    viewport()->update();
}

void KVPatcherPanel::PaintContents(QPainter& painter)
{
    if (backBuffer.isNull())
        Render(false);
    // After a resize the window image is rebuilt from the back buffer before it is shown.
    if (windowImage.size() != QSize(std::max(ClientWidth(), 1), std::max(ClientHeight(), 1))) {
        windowImage = QImage(std::max(ClientWidth(), 1), std::max(ClientHeight(), 1), QImage::Format_RGB32);
        QPainter p(&windowImage);
        p.drawImage(0, 0, backBuffer);
    }
    painter.drawImage(0, 0, windowImage);
}

void KVPatcherPanel::ScrollContents(int dx, int dy)
{
    // Scrolling moves the nodes rather than a viewport origin: every node shifts by (dx, dy), wire
    // ends are recomputed and the extent shifts by the same amount. The static_assert keeps these
    // shifts inside SetLeft's limit.
    if (!nodes.empty()) {
        for (auto& n : nodes) {
            n->SetLeft(n->Left() + dx);
            n->SetTop(n->Top() + dy);
        }
        for (auto& w : connections)
            w->UpdateEndPoints();
        SetExtent(ExtentLeft() + dx, ExtentTop() + dy, ExtentRight() + dx, ExtentBottom() + dy);
    }
    Redraw();
}

// The extent is rebuilt from the actual node positions once scrolling stops.
void KVPatcherPanel::ScrollFinished() { UpdateExtent(); }

void KVPatcherPanel::UpdateExtent()
{
    if (nodes.empty()) {
        SetExtent(0, 0, 0, 0);
    } else {
        // Seeded from the first node. A single node at (10,20)-(60,50) gives the extent
        // (7,17,63,53).
        int l = nodes[0]->Left(), t = nodes[0]->Top(), r = nodes[0]->Right(), b = nodes[0]->Bottom();
        for (auto& n : nodes) {
            l = std::min(l, n->Left());
            t = std::min(t, n->Top());
            r = std::max(r, n->Right());
            b = std::max(b, n->Bottom());
        }
        SetExtent(l - 3, t - 3, r + 3, b + 3);
    }
    Redraw();
}

QRect KVPatcherPanel::BandRect() const
{
    // The corners are normalised so the band can be dragged in any direction: start (50,40) and
    // end (10,70) give QRect(10,40,40,30).
    const int l = std::min(bandStart.x(), bandEnd.x());
    const int r = std::max(bandStart.x(), bandEnd.x());
    const int t = std::min(bandStart.y(), bandEnd.y());
    const int b = std::max(bandStart.y(), bandEnd.y());
    return QRect(l, t, r - l, b - t);
}

void KVPatcherPanel::OutlineBand()
{
    if (windowImage.isNull())
        return;
    const QRect r = BandRect();
    KVCanvas c(&windowImage, palette(), font());
    // XOR drawing of the same frame twice restores the pixels. MouseMove therefore outlines once
    // to erase the old band and once to draw the new one, and MouseUp erases it.
    c.SetXorMode(true);
    c.SetPenColor(KVColorFromBGR(0x808080));
    c.FrameRect(r.left(), r.top(), r.left() + r.width(), r.top() + r.height());
    viewport()->update();
}

// ---- mouse and keys --------------------------------------------------------

void KVPatcherPanel::mousePressEvent(QMouseEvent* e)
{
    // The press is recorded so that the release can tell whether it completes a click.
    mouse.Press(e->button());
    const QPoint p = e->position().toPoint();
    MouseDown(e->button(), e->modifiers(), p.x(), p.y());
}

void KVPatcherPanel::mouseDoubleClickEvent(QMouseEvent* e)
{
    // Focus is sampled before the handler runs to see whether the handler moves it away.
    const bool hadFocus = hasFocus();
    if (e->button() == Qt::LeftButton && OnDblClick)
        OnDblClick(this);
    // The first click gave the panel the keys; a handler that handed them
    // on (to the editor it opened) keeps them there.
    const bool handedOn = hadFocus && !hasFocus();
    mouse.Press(e->button());
    const QPoint p = e->position().toPoint();
    // The second press of a double click runs the normal press logic but does not take the focus
    // back from an editor the handler focused.
    MouseDown(e->button(), e->modifiers(), p.x(), p.y(), !handedOn);
}

void KVPatcherPanel::mouseMoveEvent(QMouseEvent* e)
{
    const QPoint p = e->position().toPoint();
    MouseMove(e->modifiers(), p.x(), p.y());
}

void KVPatcherPanel::mouseReleaseEvent(QMouseEvent* e)
{
    const QPoint p = e->position().toPoint();
    // OnClick fires before MouseUp's own handling, only when the capture reports a click with the
    // release inside the viewport.
    if (mouse.Release(e->button(), viewport()->rect().contains(p)) && OnClick)
        OnClick(this);
    MouseUp(e->button(), e->modifiers(), p.x(), p.y());
}

void KVPatcherPanel::MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y, bool takeFocus)
{
    // Every press resets the movement and band state, whatever gesture it starts.
    lastPoint = QPoint(x, y);
    moved = false;
    banding = false;
    const bool hadFocus = hasFocus();
    if (!hadFocus && takeFocus)
        setFocus(Qt::MouseFocusReason);

    KVPatcherNode* node = nullptr;
    int region = nrOutside;
    int port = 0;
    // The topmost node is hit-tested first, and the hit node moves to the end of the list, so it
    // draws on top from now on. This reorders Nodes(i).
    for (std::size_t i = nodes.size(); i > 0; --i) {
        region = nodes[i - 1]->HitTest(x, y, port);
        if (region != nrOutside) {
            std::unique_ptr<KVPatcherNode> hit = std::move(nodes[i - 1]);
            nodes.erase(nodes.begin() + static_cast<std::ptrdiff_t>(i - 1));
            nodes.push_back(std::move(hit));
            node = nodes.back().get();
            break;
        }
    }
    const bool withShift = shift.testFlag(Qt::ShiftModifier);

    if (node) {
        // Shift-click toggles a node, but never removes the last selected one: with {A} selected,
        // shift-clicking A leaves A selected.
        if (button == Qt::LeftButton && withShift) {
            if (node->Selected && selectedNodes.size() > 1)
                RemoveNodeFromSelection(node);
            else
                AddNodeToSelection(node);
        } else if (button == Qt::LeftButton && region == nrBody) {
            // A node already selected keeps the whole selection, which moves together.
            if (!node->Selected)
                SelectNode(node);
            hoverNode = node;
            hoverInlet = -1;
            hoverOutlet = -1;
            // The selected nodes and their wires are left out of the back buffer; MouseMove draws
            // them onto a fresh overlay at each step.
            Render(true);
            dragging = true;
        } else if (button == Qt::LeftButton) {
            // The region here is an inlet or an outlet. A Redraw is needed only when selected
            // wires were shown, because ClearSelection does not repaint wires.
            const bool hadWires = !selectedConnections.empty();
            ClearSelection();
            wireFromOutlet = region == nrOutlet;
            wireAnchor = wireFromOutlet ? OutletAnchor(*node, port) : InletAnchor(*node, port);
            wirePort = port;
            wireNode = node;
            wiring = true;
            if (hadWires)
                Redraw();
        } else if (button == Qt::RightButton && !withShift) {
            if (!node->Selected)
                SelectNode(node);
        }
    } else {
        KVPatcherConnection* wire = nullptr;
        // The first wire in list order under the point wins.
        for (auto& c : connections) {
            if (c->HitTest(x, y)) {
                wire = c.get();
                break;
            }
        }
        if (wire) {
            if (button == Qt::LeftButton && withShift) {
                if (wire->Selected)
                    RemoveConnectionFromSelection(wire);
                else
                    AddConnectionToSelection(wire);
            } else {
                SelectConnection(wire);
            }
            Redraw();
        } else if (button != Qt::LeftButton) {
            ClearSelection();
        } else {
            // A press that only brought the focus keeps the old selection; the band's first move
            // then recomputes it.
            banding = true;
            if (hadFocus) {
                ClearSelection();
                Redraw();
            }
            bandStart = bandEnd = QPoint(x, y);
        }
    }
    // The handler runs after the panel's own handling, so it sees the new selection.
    if (OnMouseDown)
        OnMouseDown(this, button, shift, x, y);
}

void KVPatcherPanel::MouseMove(Qt::KeyboardModifiers shift, int x, int y)
{
    // moved is set by any move, even one with no button held; each press resets it.
    moved = true;
    if (dragging) {
        EnsureBuffers();
        // Offsets are taken from the previous event, so each move shifts the nodes by the
        // increment only.
        const int dx = x - lastPoint.x();
        const int dy = y - lastPoint.y();
        {
            // The overlay restarts from the back buffer, which lacks the dragged nodes, and then
            // the dragged nodes and their wires are drawn at their new places in active colours.
            QPainter p(&overlay);
            p.drawImage(0, 0, backBuffer);
        }
        {
            KVCanvas c(&overlay, palette(), font());
            SetBufferPens(c);
            for (KVPatcherNode* n : selectedNodes) {
                n->SetLeft(n->Left() + dx);
                n->SetTop(n->Top() + dy);
                n->Paint(c, true);
            }
            for (KVPatcherNode* n : selectedNodes) {
                for (KVPatcherConnection* w : n->Connections) {
                    w->UpdateEndPoints();
                    w->Draw(c, false, true);
                }
            }
        }
        ShowImage(overlay);
        lastPoint = QPoint(x, y);
        if (!selectedNodes.empty())
            modified = true;
        return;
    }

    lastPoint = QPoint(x, y);
    if (banding) {
        OutlineBand();  // erase the old band
        bandEnd = QPoint(x, y);
        const QRect band = BandRect();
        // Every node is re-tested against the whole band. Shrinking the band back off a node
        // therefore deselects it.
        for (auto& n : nodes) {
            if (n->Intersects(band))
                AddNodeToSelection(n.get());
            else
                RemoveNodeFromSelection(n.get());
        }
        OutlineBand();
    } else {
        Hover(x, y);
    }
    // Hover has just drawn the target port's highlight into the back buffer, so the overlay copy
    // carries it under the rubber-band line from the anchor.
    if (wiring) {
        EnsureBuffers();
        {
            QPainter p(&overlay);
            p.drawImage(0, 0, backBuffer);
        }
        {
            KVCanvas c(&overlay, palette(), font());
            SetBufferPens(c);
            c.Line(wireAnchor.x(), wireAnchor.y(), x, y);
        }
        ShowImage(overlay);
    }
    if (OnMouseMove)
        OnMouseMove(this, shift, x, y);
}

void KVPatcherPanel::UnhighlightHover(KVCanvas& c)
{
    if (!hoverNode)
        return;
    if (hoverInlet != -1)
        hoverNode->HighlightInlet(c, hoverInlet, false);
    else if (hoverOutlet != -1)
        hoverNode->HighlightOutlet(c, hoverOutlet, Active(), false);
}

void KVPatcherPanel::Hover(int x, int y)
{
    KVPatcherNode* node = nullptr;
    int region = nrOutside;
    int port = 0;
    // Finds the topmost node without reordering, unlike MouseDown.
    for (std::size_t i = nodes.size(); i > 0; --i) {
        region = nodes[i - 1]->HitTest(x, y, port);
        if (region != nrOutside) {
            node = nodes[i - 1].get();
            break;
        }
    }
    // While wiring, highlights go into the back buffer, from which the overlay is rebuilt.
    // Otherwise they go straight into the window image.
    if (wiring)
        EnsureBuffers();
    else if (windowImage.isNull())
        ShowBackBuffer();
    {
        KVCanvas c(wiring ? &backBuffer : &windowImage, palette(), font());
        SetBufferPens(c);
        if (!node || region == nrBody) {
            UnhighlightHover(c);
            hoverInlet = -1;
            hoverOutlet = -1;
            hoverNode = nullptr;
        } else {
            // A wire only ends on a port of the other kind on another node;
            // the hovered port is always one that a release would connect to.
            const bool inlet = region == nrInlet;
            // A drag begun at an outlet (wireFromOutlet true) accepts only an inlet, and only on
            // another node. With no drag, every port is valid.
            const bool valid = !wiring || (wireFromOutlet == inlet && node != wireNode);
            if (!valid) {
                UnhighlightHover(c);
                hoverInlet = -1;
                hoverOutlet = -1;
            } else if (inlet && (port != hoverInlet || node != hoverNode)) {
                UnhighlightHover(c);
                node->HighlightInlet(c, port, true);
                hoverInlet = port;
                hoverOutlet = -1;
            } else if (!inlet && (port != hoverOutlet || node != hoverNode)) {
                UnhighlightHover(c);
                node->HighlightOutlet(c, port, Active(), true);
                hoverOutlet = port;
                hoverInlet = -1;
            }
            // hoverNode is set even for an invalid port, with both indexes at -1. MouseUp then
            // needs an index of at least 0 to connect.
            hoverNode = node;
        }
    }
    // During wiring, MouseMove's ShowImage repaints instead.
    if (!wiring)
        viewport()->update();
}

void KVPatcherPanel::MouseUp(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y)
{
    if (dragging) {
        // A click without a drag keeps the selection as the press left it,
        // so a double click on one of several selected nodes reaches all.
        Render(false);
        dragging = false;
        if (moved && OnMoveNode) {
            // The selection is copied because a handler may change it while being called.
            const std::vector<KVPatcherNode*> movedNodes = selectedNodes;
            for (KVPatcherNode* n : movedNodes)
                OnMoveNode(this, n);
        }
    } else if (wiring) {
        std::unique_ptr<KVPatcherConnection> wire;
        // Both ports must exist on their nodes, and on two different nodes.
        if (wireNode && hoverNode && hoverNode != wireNode && wirePort >= 0) {
            if (wireFromOutlet && hoverInlet >= 0 && wirePort < wireNode->OutletCount() &&
                hoverInlet < hoverNode->InletCount())
                wire = std::make_unique<KVPatcherConnection>(wireNode, wirePort, hoverNode, hoverInlet);
            else if (!wireFromOutlet && hoverOutlet >= 0 && hoverOutlet < hoverNode->OutletCount() &&
                     wirePort < wireNode->InletCount())
                wire = std::make_unique<KVPatcherConnection>(hoverNode, hoverOutlet, wireNode, wirePort);
        }
        if (wire) {
            bool abort = false;
            if (OnCreateConnection)
                OnCreateConnection(this, wire.get(), abort);
            if (!abort) {
                wire->Attach();
                connections.push_back(std::move(wire));
                Render(false);
            }
        }
        // Showing the back buffer removes the rubber-band line from the window.
        ShowBackBuffer();
        wiring = false;
    } else if (banding) {
        OutlineBand();
        banding = false;
    }
    if (OnMouseUp)
        OnMouseUp(this, button, shift, x, y);
    // Every release ends with the extent recomputed and a full redraw, after OnMouseUp.
    UpdateExtent();
}

void KVPatcherPanel::keyPressEvent(QKeyEvent* e)
{
    // Deleting or selecting everything waits until a mouse gesture is over.
    if (e->key() == Qt::Key_Delete) {
        // The key is accepted even when it is held back during a gesture, so it does not pass to
        // the parent.
        if (!GestureUnderWay())
            DeleteSelected();
        e->accept();
        return;
    }
    if (e->key() == Qt::Key_A && e->modifiers().testFlag(Qt::ControlModifier)) {
        if (!GestureUnderWay())
            SelectAll();
        e->accept();
        return;
    }
    // Other keys are ignored and go on to the parent widget.
    e->ignore();
}

void KVPatcherPanel::focusInEvent(QFocusEvent* e)
{
    KVScrollingCanvas::focusInEvent(e);
    // Selection colours depend on whether the panel has the focus, so the scene is redrawn in the
    // new colours.
    Redraw();
}

void KVPatcherPanel::focusOutEvent(QFocusEvent* e)
{
    KVScrollingCanvas::focusOutEvent(e);
    Redraw();
}
