// The frame a tool window draws around its client area: docked, a
// two-pixel border and a grip; floating, a raised frame, a small caption
// and a close button. Its geometry, hit testing and painting.
#include "controls/canvas.h"
#include "controls/marlett_glyphs.h"
#include "controls/toolbars/tool_window.h"

#include <QPainter>

namespace {

// Docked border on every side, pixels.
const int dockedBorder = 2;

// The grip's width by style.
int GripSize(TDragHandleStyle s)
{
    switch (s) {
    case dhDouble: return 9;
    case dhSingle: return 6;
    case dhNone: return 0;
    }
    // Reached only for a value outside the three cases; it adds no grip.
    return 0;
}

// (l, t) to (r, b), right and bottom exclusive.
QRect Edges(int l, int t, int r, int b) { return QRect(l, t, r - l, b - t); }

}  // namespace

// ---- geometry ----------------------------------------------------------------

QSize TCustomToolWindow::NonClientSize(TDockKind kind) const
{
    // The grip is added on the axis that faces the dock's edge, whatever AllowDrag says. For
    // example, dhDouble on a horizontal dock gives (2*2 + 9, 2*2) = (13, 4). A floating window has
    // a frame on all four sides and a caption on top.
    const int grip = GripSize(dragHandleStyle);
    switch (kind) {
    case dkFloating: return QSize(2 * FrameWidth(), 2 * FrameWidth() + CaptionHeight());
    case dkHorizontal: return QSize(2 * dockedBorder + grip, 2 * dockedBorder);
    case dkVertical: return QSize(2 * dockedBorder, 2 * dockedBorder + grip);
    }
    return QSize();
}

// A null dock means floating: the client starts below the frame and caption. Otherwise the grip is
// counted only when the dock allows dragging. It sits left of the client on a horizontal dock and
// above it on a vertical one. For example, dhSingle on a horizontal dock gives (2 + 6, 2) = (8,
// 2).
QPoint TCustomToolWindow::ClientOriginFor(const TEdgeDock* dock) const
{
    if (!dock)
        return QPoint(FrameWidth(), FrameWidth() + CaptionHeight());
    const int grip = dock->AllowDrag() ? GripSize(dragHandleStyle) : 0;
    return dock->Kind() == dkHorizontal ? QPoint(dockedBorder + grip, dockedBorder)
                                        : QPoint(dockedBorder, dockedBorder + grip);
}

int TCustomToolWindow::ClientWidth() const
{
    // The left side comes from the client origin and the right side is the docked border or the
    // frame width. For example, a docked horizontal window 100 wide with a dhDouble grip: 100 - 11
    // - 2 = 87.
    return width() - ClientOrigin().x() - (dockedTo ? dockedBorder : FrameWidth());
}

int TCustomToolWindow::ClientHeight() const
{
    return height() - ClientOrigin().y() - (dockedTo ? dockedBorder : FrameWidth());
}

// Coordinates are relative to (0, 0) unless adjustForFrame moves them to (FrameWidth, FrameWidth)
// in window space. The height is CaptionHeight()-1, which leaves one row under the caption.
// Dropping the close button trims exactly the button's width, so the two rectangles meet without
// overlap.
QRect TCustomToolWindow::CaptionRect(bool adjustForFrame, bool withoutCloseButton) const
{
    int right = ClientWidth();
    if (withoutCloseButton)
        right -= CaptionHeight() - 1;
    QRect r = Edges(0, 0, right, CaptionHeight() - 1);
    if (adjustForFrame)
        r.translate(FrameWidth(), FrameWidth());
    return r;
}

QRect TCustomToolWindow::CloseButtonRect(bool adjustForFrame) const
{
    const int right = ClientWidth();
    // A square of side CaptionHeight()-1 at the right end of the caption band. For example, with
    // ClientWidth 120 and CaptionHeight 12 it runs from x 109 to 120 (exclusive), 11 by 11.
    QRect r = Edges(right - CaptionHeight() + 1, 0, right, CaptionHeight() - 1);
    if (adjustForFrame)
        r.translate(FrameWidth(), FrameWidth());
    return r;
}

THitTest TCustomToolWindow::HitTest(QPoint p) const
{
    if (!rect().contains(p))
        return HTNOWHERE;
    if (!Floating())
        return HTCLIENT;  // the border and the grip drag the window
    // The checks run in order: client area, caption (or its close button), then the resize frame,
    // and only when resizable. Whatever none of them claims is HTNOWHERE.
    if (QRect(ClientOrigin(), QSize(ClientWidth(), ClientHeight())).contains(p))
        return HTCLIENT;
    if (CaptionRect(true, false).contains(p))
        return closeButton && CloseButtonRect(true).contains(p) ? HTCLOSE : HTCLIENT;
    if (!resizable)
        return HTNOWHERE;
    const int f = FrameWidth();
    // k is the corner zone's reach along an edge. For example, with f 3 and CaptionHeight 12, k is
    // 14, so a left-edge point at y 10 is HTTOPLEFT.
    const int k = CaptionHeight() - 1 + f;
    const int w = width(), h = height();
    const bool top = p.y() < f;
    // The bottom and right bands are one pixel wider than the top and left ones.
    const bool bottom = p.y() >= h - f - 1;
    const bool left = p.x() < f;
    const bool right = p.x() >= w - f - 1;
    // Without corner sizing, a corner pixel goes to top, then bottom, then left, then right, in
    // that priority.
    if (!sizeOptions.CornerSizing) {
        if (top)
            return HTTOP;
        if (bottom)
            return HTBOTTOM;
        if (left)
            return HTLEFT;
        if (right)
            return HTRIGHT;
        return HTNOWHERE;
    }
    // With corner sizing, the left and right bands decide corners by y, and the top and bottom
    // bands decide them by x.
    if (left)
        return p.y() < k ? HTTOPLEFT : p.y() >= h - k ? HTBOTTOMLEFT : HTLEFT;
    if (right)
        return p.y() < k ? HTTOPRIGHT : p.y() >= h - k ? HTBOTTOMRIGHT : HTRIGHT;
    if (top)
        return p.x() < k ? HTTOPLEFT : p.x() >= w - k ? HTTOPRIGHT : HTTOP;
    if (bottom)
        return p.x() < k ? HTBOTTOMLEFT : p.x() >= w - k ? HTBOTTOMRIGHT : HTBOTTOM;
    return HTNOWHERE;
}

// ---- painting ----------------------------------------------------------------

void TCustomToolWindow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QRect client(ClientOrigin(), QSize(ClientWidth(), ClientHeight()));
    // The frame is painted first, and the client area is filled after it. On a dock, the dock's
    // background is tiled from the dock's own origin, so a bar's background lines up with the dock
    // around it.
    if (dockedTo) {
        PaintDockedFrame(p);
        if (dockedTo->HasBackground() && dockedTo->BackgroundOnToolbars())
            dockedTo->PaintBackground(p, client, dockedTo->TileOriginIn(this));
        else
            p.fillRect(client, Color());
    } else {
        PaintFloatingFrame(p, true, true, true);
        p.fillRect(client, Color());
    }
}

void TCustomToolWindow::PaintDockedFrame(QPainter& p)
{
    if (!dockedTo)
        return;
    const QPalette& pal = palette();
    const QColor brush = Color();
    const QColor highlight = KVSystemColor(pal, KVSysColor::BtnHighlight);
    const QColor shadow = KVSystemColor(pal, KVSysColor::BtnShadow);
    const QColor face = KVSystemColor(pal, KVSysColor::BtnFace);
    const int w = width(), h = height();
    // When the dock's background shows through the bars, brush fills are skipped, so the
    // background painted into the inner ring stays visible.
    const bool usingBackground = dockedTo->HasBackground() && dockedTo->BackgroundOnToolbars();

    // Outer ring: a raised edge, or flat in the window's colour.
    if (borderStyle == bsSingle)
        KVEdgeRing(p, 0, 0, w, h, highlight, shadow);
    else
        KVEdgeRing(p, 0, 0, w, h, brush, brush);
    // The second ring, one pixel in, is either flat in the window's colour or drawn with the
    // dock's background.
    const QRect inner = Edges(1, 1, w - 1, h - 1);
    const QRect client(ClientOrigin(), QSize(ClientWidth(), ClientHeight()));
    if (!usingBackground)
        KVEdgeRing(p, 1, 1, w - 1, h - 1, brush, brush);
    else
        dockedTo->PaintBackground(p, inner, dockedTo->TileOriginIn(this), client);

    // This uses the same condition as ClientOriginFor, so the grip is painted only where space was
    // left for it.
    if (!dockedTo->AllowDrag() || dragHandleStyle == dhNone)
        return;
    // One or two raised bars facing the dock's edge.
    auto bar = [&](int l, int t, int r, int b) {
        KVEdgeRing(p, l, t, r, b, highlight, shadow);
        p.fillRect(Edges(l + 1, t + 1, r - 1, b - 1), face);
    };
    // The grip columns run from 2 to 2+grip. For dhSingle (6): a brush gap at 2..3, a bar at 4..6
    // and a brush column at 7, ending at 8. For dhDouble (9): the gap, bars at 4..6 and 7..9, and
    // a brush column at 10, ending at 11.
    if (dockedTo->Kind() == dkHorizontal) {
        // With the client origin at y 2, this is the client's bottom edge, so the bars span the
        // client's height.
        const int b = ClientHeight() + 2;
        if (!usingBackground)
            p.fillRect(Edges(2, 2, 4, b), brush);
        bar(4, 2, 7, b);
        // Recolours the bar's bottom-left corner pixel with the highlight colour.
        p.fillRect(4, b - 1, 1, 1, highlight);
        int x = 7;
        if (dragHandleStyle == dhDouble) {
            bar(7, 2, 10, b);
            p.fillRect(7, b - 1, 1, 1, highlight);
            x = 10;
        }
        if (!usingBackground)
            p.fillRect(Edges(x, 2, x + 1, b), brush);
    } else {
        // This mirrors the horizontal case: the bars run across the top, and e is the client's
        // right edge.
        const int e = ClientWidth() + 2;
        if (!usingBackground)
            p.fillRect(Edges(2, 2, e, 4), brush);
        bar(2, 4, e, 7);
        p.fillRect(e - 1, 4, 1, 1, highlight);
        int y = 7;
        if (dragHandleStyle == dhDouble) {
            bar(2, 7, e, 10);
            p.fillRect(e - 1, 7, 1, 1, highlight);
            y = 10;
        }
        if (!usingBackground)
            p.fillRect(Edges(2, y, e, y + 1), brush);
    }
}

// If the text is too wide, "..." is appended and then the character just before it is removed
// until the text fits. Four characters (one letter plus the dots) is the floor, even if that still
// overflows. For example, "Tools" goes to "Tools...", then "Tool...", and so on down to "T...".
QString TCustomToolWindow::FitCaption(const QString& text, const QFontMetrics& metrics, int w)
{
    QString t = text;
    if (metrics.horizontalAdvance(t) <= w)
        return t;
    t += QStringLiteral("...");
    while (metrics.horizontalAdvance(t) > w && t.size() > 4)
        t.remove(t.size() - 4, 1);
    return t;
}

// The three flags let a caller repaint any subset; paintEvent asks for all of them.
void TCustomToolWindow::PaintFloatingFrame(QPainter& p, bool drawFrame, bool drawCaption, bool drawCloseButton)
{
    const QPalette& pal = palette();
    const int w = width(), h = height();
    const int f = FrameWidth();
    if (drawFrame) {
        KVEdgeRing(p, 0, 0, w, h, KVSystemColor(pal, KVSysColor::Light3D), KVSystemColor(pal, KVSysColor::DkShadow3D));
        KVEdgeRing(p, 1, 1, w - 1, h - 1, KVSystemColor(pal, KVSysColor::BtnHighlight),
                   KVSystemColor(pal, KVSysColor::BtnShadow));
        QRegion face(Edges(2, 2, w - 2, h - 2));
        // The face fill is clipped to exclude the client rectangle, so only the frame strip and
        // the caption area get the button-face colour.
        face -= QRegion(Edges(f, f + CaptionHeight(), w - f, h - f));
        p.save();
        p.setClipRegion(face);
        p.fillRect(Edges(2, 2, w - 2, h - 2), KVSystemColor(pal, KVSysColor::BtnFace));
        p.restore();
    }
    const QColor captionColour =
        KVSystemColor(pal, inactiveCaption ? KVSysColor::InactiveCaption : KVSysColor::ActiveCaption);
    if (drawCaption) {
        // When there is a close button, the caption fill stops where the button begins. The text
        // is then inset one pixel on each side.
        QRect c = CaptionRect(true, closeButton);
        p.fillRect(c, captionColour);
        c.adjust(1, 0, -1, 0);
        QFont font = this->font();
        // The caption text uses a fixed 11-pixel font, whatever the widget's font size.
        font.setPixelSize(11);
        p.save();
        p.setFont(font);
        p.setPen(KVSystemColor(pal, inactiveCaption ? KVSysColor::InactiveCaptionText : KVSysColor::CaptionText));
        p.drawText(c, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                   FitCaption(caption, QFontMetrics(font), c.width()));
        p.restore();
        // This fills the spare row under the caption band, across the full width including the
        // button, in the face colour.
        const QRect band = CaptionRect(true, false);
        p.fillRect(QRect(band.left(), band.bottom() + 1, band.width(), 1), KVSystemColor(pal, KVSysColor::BtnFace));
    }
    if (!closeButton)
        return;
    // The box is needed even when the button itself is not drawn, because the caption-coloured
    // ring below uses it.
    const QRect box = CloseButtonRect(true);
    if (drawCloseButton) {
        // The caption's close button: a small push button with a cross.
        const QRect b = box.adjusted(1, 1, -1, -1);
        const int l = b.left(), t = b.top(), r = b.left() + b.width(), bt = b.top() + b.height();
        p.fillRect(b, KVSystemColor(pal, KVSysColor::BtnFace));
        // Pressed swaps the ring colours so the button looks sunken, and the glyph shifts by (1,
        // 1) to match.
        if (closeButtonDown) {
            KVEdgeRing(p, l, t, r, bt, KVSystemColor(pal, KVSysColor::DkShadow3D),
                       KVSystemColor(pal, KVSysColor::BtnHighlight));
            KVEdgeRing(p, l + 1, t + 1, r - 1, bt - 1, KVSystemColor(pal, KVSysColor::BtnShadow),
                       KVSystemColor(pal, KVSysColor::Light3D));
        } else {
            KVEdgeRing(p, l, t, r, bt, KVSystemColor(pal, KVSysColor::Light3D),
                       KVSystemColor(pal, KVSysColor::DkShadow3D));
            KVEdgeRing(p, l + 1, t + 1, r - 1, bt - 1, KVSystemColor(pal, KVSysColor::BtnHighlight),
                       KVSystemColor(pal, KVSysColor::BtnShadow));
        }
        QFont marlett(QStringLiteral("Marlett"));
        // The glyph size is the button's inner height less 4, never below 5 pixels.
        marlett.setPixelSize(std::max(b.height() - 4, 5));
        const QRect glyph = closeButtonDown ? b.translated(1, 1) : b;
        KVDrawMarlettGlyph(p, glyph, QLatin1Char('r'), marlett, KVSystemColor(pal, KVSysColor::BtnText));
    }
    // The one-pixel margin around the inset button is painted in the caption colour, so the button
    // sits inside the caption band.
    if (drawCaption)
        KVEdgeRing(p, box.left(), box.top(), box.left() + box.width(), box.top() + box.height(), captionColour,
                   captionColour);
}
