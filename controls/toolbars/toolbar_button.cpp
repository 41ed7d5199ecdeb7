/*
 * Toolbar buttons, flat or raised, that can latch in groups, repeat while held, light up under the
 * pointer, and drop a menu from the whole button or from a combo's arrow part. Program-wide state
 * ties the buttons together: at most one hot button, watched by a shared timer and the hook
 * procedure; a cached checker pattern for latched faces; and one list of the menus the buttons
 * drop. A press shows the pressed look and either clicks at once (dropdown or repeating) or sets
 * leftHeld so that the release clicks. Click applies the group toggle, the dialog result, the
 * handlers and the menu, then checks the hot state again. Handlers are called behind QPointer
 * guards because they may destroy the button.
 */
#include "controls/toolbars/toolbar_button.h"

#include "controls/canvas.h"
#include "controls/toolbars/tool_window.h"

#include <QApplication>
#include <QCursor>
#include <QDialog>
#include <QKeySequence>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QShortcutEvent>

#include <algorithm>

namespace {

// Program-wide state of the buttons.
TDockToolbarButton* hotButton = nullptr;   // at most one button is hot
std::unique_ptr<KVControlTimer> hotTimer;  // 125 ms, serves the hot button
// Counts live buttons. The last destructor frees the hot timer and the pattern, and the next
// constructor makes the timer again.
int buttonCount = 0;
// An 8x8 checker shared by all buttons, rebuilt in paintEvent when the palette's face or highlight
// colour differs from patternFace and patternHighlight.
QImage latchedPattern;                        // made on first use
QColor patternFace, patternHighlight;         // the colours it was made with
// Made by the first SetDropdownMenu that is given a menu, through TDropdownList::Ensure.
std::unique_ptr<TDropdownList> dropdownList;  // from the first menu to program end

// Also the amount a button widens or narrows by when it becomes or stops being a combo.
const int arrowPartWidth = 11;  // pixels of a combo's arrow part
const int hotInterval = 125;    // ms between checks that the hot button is still under the pointer

// The widget under a screen point, disabled ones included.
QWidget* ControlAt(const QPoint& global) { return QApplication::widgetAt(global); }

// A flat edge is one ring (raised: lit inner; sunken: shaded outer); a
// raised button's edge is two soft rings with the middle filled.
void DrawEdge(QPainter& p, const QPalette& pal, const QRect& r, bool sunken, bool flat)
{
    const QColor highlight = KVSystemColor(pal, KVSysColor::BtnHighlight);
    const QColor shadow = KVSystemColor(pal, KVSysColor::BtnShadow);
    const QColor dark = KVSystemColor(pal, KVSysColor::DkShadow3D);
    const QColor light = KVSystemColor(pal, KVSysColor::Light3D);
    // rt and b lie one past the last pixel: a 23x22 rect at the origin gives rt 23 and b 22.
    const int l = r.left(), t = r.top(), rt = r.left() + r.width(), b = r.top() + r.height();
    if (flat) {
        if (sunken)
            KVEdgeRing(p, l, t, rt, b, shadow, highlight);
        else
            KVEdgeRing(p, l, t, rt, b, highlight, shadow);
        return;
    }
    // Raised and sunken use the same two rings with their colour pairs swapped.
    if (sunken) {
        KVEdgeRing(p, l, t, rt, b, dark, highlight);
        KVEdgeRing(p, l + 1, t + 1, rt - 1, b - 1, shadow, light);
    } else {
        KVEdgeRing(p, l, t, rt, b, highlight, dark);
        KVEdgeRing(p, l + 1, t + 1, rt - 1, b - 1, light, shadow);
    }
    // Only a rect wider and taller than four pixels has a middle left inside the two rings. For
    // 23x22 the fill is 19x18 at (2,2).
    if (rt - l > 4 && b - t > 4)
        p.fillRect(QRect(l + 2, t + 2, rt - l - 4, b - t - 4), KVSystemColor(pal, KVSysColor::BtnFace));
}

}  // namespace

// The buttons' hook procedure: the hot button leaves when the application
// turns inactive (unless it shows its border then) and when the pointer
// moves over anything else.
void ButtonHookProc(THookKind kind, QObject* window, std::intptr_t wParam, std::intptr_t lParam)
{
    // Every hook event is ignored while no button is hot.
    if (!hotButton)
        return;
    // showBorderWhenInactive keeps the button hot while the application is inactive.
    if (kind == hkActivateApp) {
        if (wParam == 0 && !hotButton->showBorderWhenInactive)
            hotButton->LeaveHot();
    } else if (kind == hkMouseMove) {
        const auto* w = qobject_cast<QWidget*>(window);
        // The hook's point is in the named widget's coordinates and is mapped to the screen.
        // Without a widget, the cursor position is used.
        const QPoint global = w ? w->mapToGlobal(QPoint(HookParamX(lParam), HookParamY(lParam))) : QCursor::pos();
        // Anything under the pointer other than the hot button itself, including nothing, ends the
        // hot state.
        if (ControlAt(global) != hotButton)
            hotButton->LeaveHot();
    }
}

// ---- TDropdownList -----------------------------------------------------------

TDropdownList* TDropdownList::Instance() { return dropdownList.get(); }

// Makes the shared list on first use. Instance returns null until then.
TDropdownList& TDropdownList::Ensure()
{
    if (!dropdownList)
        dropdownList = std::make_unique<TDropdownList>();
    return *dropdownList;
}

void TDropdownList::AddMenu(QMenu* menu)
{
    // Null and already-listed menus are skipped, so each menu is listed once and gets one
    // destroyed connection, which erases it.
    if (!menu || Contains(menu))
        return;
    menus.push_back(static_cast<const QObject*>(menu));
    QObject::connect(menu, &QObject::destroyed, [this](QObject* m) { RemoveMenu(m); });
}

bool TDropdownList::Contains(const QMenu* menu) const
{
    return std::find(menus.begin(), menus.end(), static_cast<const QObject*>(menu)) != menus.end();
}

void TDropdownList::RemoveMenu(const QObject* menu)
{
    // Erase-remove drops every entry equal to the pointer. The pointer is only compared, so this
    // works while the menu is being destroyed.
    menus.erase(std::remove(menus.begin(), menus.end(), menu), menus.end());
}

// ---- TDockToolbarButton ------------------------------------------------------

TDockToolbarButton* TDockToolbarButton::HotButton() { return hotButton; }
int TDockToolbarButton::ButtonCount() { return buttonCount; }

TDockToolbarButton::TDockToolbarButton(QWidget* parent) : QWidget(parent)
{
    // The first button, or the first after all were destroyed, makes the shared timer. Its tick
    // ends the hot state once the pointer is no longer over the hot button.
    if (!hotTimer) {
        hotTimer = KVControlTimer::Create();
        hotTimer->OnTimer = [] {
            if (hotButton && ControlAt(QCursor::pos()) != hotButton)
                hotButton->LeaveHot();
        };
    }
    // Every button registers the same procedure for the activation and mouse-move hooks, and its
    // destructor unregisters it.
    RegisterHookProc(&ButtonHookProc, HookKinds({hkActivateApp, hkMouseMove}));
    resize(23, 22);
    // Move events without a held button let mouseMoveEvent call TrackHot.
    setMouseTracking(true);
    SetOpaqueStyle();
    glyph.OnChange = [this] { InvalidateFace(true); };
    ++buttonCount;
}

TDockToolbarButton::~TDockToolbarButton()
{
    // Clears hotButton if it is this button, so the shared pointer does not outlive it.
    StopHotTracking();
    QObject::disconnect(menuDestroyed);
    UnregisterHookProc(&ButtonHookProc);
    // The last button frees the shared pattern and timer.
    if (--buttonCount == 0) {
        latchedPattern = QImage();
        hotTimer.reset();
    }
}

void TDockToolbarButton::Loaded()
{
    // While loading, SetDropdownCombo does not resize. The glyph image for the current enabled
    // state is made once loading ends.
    loading = false;
    glyph.StateImage(isEnabled() ? tbsUp : tbsDisabled, palette());
}

// ---- geometry ----------------------------------------------------------------

TButtonFrameLayout TDockToolbarButton::FrameLayout(int width, int height, bool isFlat, bool withoutBorder,
                                                   ToolbarButtonState s, bool isHot, bool combo, bool dropPress)
{
    TButtonFrameLayout f;
    QRect r(0, 0, width, height);
    // Latched looks pressed too. In a combo whose arrow was pressed, the face stays up and only
    // the arrow part sinks.
    const bool pressedLook = s == tbsPressed || s == tbsLatched;
    const bool pressedFace = pressedLook && !(combo && dropPress);
    // A flat button has a frame only when pressed, latched, or hot while enabled. noBorder removes
    // the frame in every case.
    f.frame = !withoutBorder && (!isFlat || pressedLook || (isHot && s != tbsDisabled));
    // Example: a framed flat combo 34 wide and h high. arrowPart spans x 23..31. The face is cut
    // to x 0..22, then inset by one to x 1..21 and y 1..h-2.
    if (combo) {
        if (f.frame) {
            f.arrowPart = QRect(QPoint(width - arrowPartWidth, 0), QPoint(width - 3, height - 1));
            f.arrowSunken = pressedLook && dropPress;
        }
        // The face loses the arrow's width even when no frame is drawn.
        r.setRight(r.right() - arrowPartWidth);
    }
    f.sunken = pressedFace;
    if (!withoutBorder) {
        // The face sits inside the edge rings: one pixel for a flat edge, two for a raised one.
        const int inset = isFlat ? 1 : 2;
        r.adjust(inset, inset, -inset, -inset);
    }
    f.face = r;
    // A pressed face moves its contents one pixel right and down.
    f.offset = pressedFace ? QPoint(1, 1) : QPoint(0, 0);
    // The checker fills the face of a latched button, except a flat one under the pointer.
    f.pattern = pressedFace && s == tbsLatched && (!isFlat || !isHot);
    return f;
}

bool TDockToolbarButton::PointInFace(int x, int y) const
{
    // In a combo with a dropdown, the arrow part is not face: at width 34, only x 0..22 count.
    const int right = width() - (dropdownCombo && usesDropdown ? arrowPartWidth : 0);
    return x >= 0 && x < right && y >= 0 && y < height();
}

TButtonFaceLayout TDockToolbarButton::FaceLayout() const
{
    // The face rectangle and offset come from FrameLayout with the same arguments paintEvent
    // passes.
    const TButtonFrameLayout f =
        FrameLayout(width(), height(), flat, noBorder, state, hot, dropdownCombo && usesDropdown, dropdownPress);
    return TButtonGlyph::ComputeLayout(glyph.PictureSize(), KVFontTextMeasure(font()), f.face, f.offset, caption,
                                       displayMode != dmTextOnly, displayMode != dmGlyphOnly, layout, margin, spacing,
                                       dropdownArrow && !dropdownCombo && usesDropdown, wordWrap);
}

QImage TDockToolbarButton::LatchedPattern(const QColor& face, const QColor& highlight)
{
    // Highlight where x+y is even and face elsewhere. With an even size, the checker tiles without
    // seams.
    QImage img(8, 8, QImage::Format_RGB32);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            img.setPixel(x, y, ((x + y) % 2 == 0 ? highlight : face).rgb());
    return img;
}

// ---- properties --------------------------------------------------------------

void TDockToolbarButton::SetAllowAllUp(bool b)
{
    if (b == allowAllUp)
        return;
    allowAllUp = b;
    // The new value is passed to the group's other buttons.
    ReleaseGroup();
}

void TDockToolbarButton::SetGroupIndex(int i)
{
    if (i == groupIndex)
        return;
    groupIndex = i;
    // Joining a group gives the other members this button's allowAllUp and unlatches them if this
    // one is down.
    ReleaseGroup();
}

void TDockToolbarButton::SetDown(bool b)
{
    // Only a grouped button can latch. With group 0, any request becomes up.
    if (groupIndex == 0)
        b = false;
    // Once down with allowAllUp false, the button is not raised here. It goes up only when another
    // group member goes down and its ReleaseGroup raises it.
    if (b == down || (down && !allowAllUp))
        return;
    down = b;
    state = !isEnabled() ? tbsDisabled : down ? tbsLatched : tbsUp;
    InvalidateFace(true);
    // The others in the group go up.
    if (down)
        ReleaseGroup();
}

void TDockToolbarButton::ReleaseGroup()
{
    if (groupIndex == 0 || !parentWidget())
        return;
    // Group members are the direct sibling buttons under the same parent with the same index.
    for (QObject* o : parentWidget()->children()) {
        auto* other = qobject_cast<TDockToolbarButton*>(o);
        if (!other || other == this || other->groupIndex != groupIndex)
            continue;
        if (down && other->down) {
            other->down = false;
            other->state = tbsUp;
            other->InvalidateFace(true);
        }
        other->allowAllUp = allowAllUp;
    }
}

// The opaque paint attribute matches the case in which paintEvent fills the whole area itself.
void TDockToolbarButton::SetOpaqueStyle() { setAttribute(Qt::WA_OpaquePaintEvent, opaque || !flat); }

void TDockToolbarButton::SetFlat(bool b)
{
    if (b == flat)
        return;
    flat = b;
    SetOpaqueStyle();
    InvalidateFace(true);
}

void TDockToolbarButton::SetOpaque(bool b)
{
    if (b == opaque)
        return;
    opaque = b;
    SetOpaqueStyle();
    update();
}

void TDockToolbarButton::SetLayout(TButtonLayout l)
{
    if (l == layout)
        return;
    layout = l;
    InvalidateFace(true);
}

void TDockToolbarButton::SetSpacing(int s)
{
    if (s == spacing)
        return;
    spacing = s;
    InvalidateFace(true);
}

void TDockToolbarButton::SetWordWrap(bool b)
{
    if (b == wordWrap)
        return;
    wordWrap = b;
    InvalidateFace(true);
}

void TDockToolbarButton::SetAlignment(TAlignment a)
{
    if (a == alignment)
        return;
    alignment = a;
    InvalidateFace(true);
}

void TDockToolbarButton::SetDisplayMode(TButtonDisplayMode m)
{
    if (m == displayMode)
        return;
    displayMode = m;
    InvalidateFace(true);
}

void TDockToolbarButton::SetDropdownArrow(bool b)
{
    if (b == dropdownArrow)
        return;
    dropdownArrow = b;
    InvalidateFace(true);
}

void TDockToolbarButton::SetMargin(int m)
{
    // Values below -1 are refused.
    if (m == margin || m < -1)
        return;
    margin = m;
    InvalidateFace(true);
}

void TDockToolbarButton::SetNoBorder(bool b)
{
    if (b == noBorder)
        return;
    noBorder = b;
    update();
}

void TDockToolbarButton::SetOldDisabledStyle(bool b)
{
    if (b == oldDisabledStyle)
        return;
    oldDisabledStyle = b;
    // The glyph's cached state images were made in the old style, so they are dropped.
    glyph.SetOldDisabledStyle(b);
    glyph.ClearStateImages();
    InvalidateFace(true);
}

void TDockToolbarButton::UsesDropdownChanged()
{
    // A dropdown is used when dropdownAlways forces it or when a menu is set.
    const bool uses = dropdownAlways || dropdownMenu;
    if (uses == usesDropdown)
        return;
    usesDropdown = uses;
    // Only the arrow or the combo's arrow part depends on this, so other buttons skip the repaint.
    if (dropdownArrow || dropdownCombo)
        InvalidateFace(true);
}

void TDockToolbarButton::SetDropdownMenu(QMenu* menu)
{
    if (menu == dropdownMenu)
        return;
    QObject::disconnect(menuDestroyed);
    dropdownMenu = menu;
    if (menu) {
        // Told while the menu is half destroyed: only the pointer is dropped.
        menuDestroyed = connect(menu, &QObject::destroyed, this, [this] {
            dropdownMenu = nullptr;
            UsesDropdownChanged();
        });
        // Every menu a button drops is entered in the program-wide list.
        TDropdownList::Ensure().AddMenu(menu);
    }
    UsesDropdownChanged();
}

void TDockToolbarButton::SetDropdownAlways(bool b)
{
    if (b == dropdownAlways)
        return;
    dropdownAlways = b;
    UsesDropdownChanged();
}

void TDockToolbarButton::SetDropdownCombo(bool b)
{
    if (b == dropdownCombo)
        return;
    dropdownCombo = b;
    if (!loading) {
        // Becoming a combo adds the arrow part's 11 pixels. Ceasing removes them with a floor of
        // one, so width 8 becomes 1 and width 30 becomes 19.
        if (b)
            resize(width() + arrowPartWidth, height());
        else
            resize(width() < arrowPartWidth + 1 ? 1 : width() - arrowPartWidth, height());
    }
    InvalidateFace(true);
}

void TDockToolbarButton::SetCaption(const QString& c)
{
    if (c == caption)
        return;
    caption = c;
    UpdateShortcuts();
    InvalidateFace(true);
}

void TDockToolbarButton::SetCancel(bool b)
{
    cancel = b;
    UpdateShortcuts();
}

void TDockToolbarButton::SetDefault(bool b)
{
    isDefault = b;
    UpdateShortcuts();
}

QColor TDockToolbarButton::Color() const
{
    // An invalid colour means the palette's button face.
    return color.isValid() ? color : KVSystemColor(palette(), KVSysColor::BtnFace);
}

void TDockToolbarButton::SetColor(const QColor& c)
{
    color = c;
    update();
}

void TDockToolbarButton::SetGlyph(const QImage& picture)
{
    glyph.SetGlyph(picture);
    InvalidateFace(true);
}

void TDockToolbarButton::SetGlyphMask(const QImage& picture)
{
    glyph.SetGlyphMask(picture);
    InvalidateFace(true);
}

void TDockToolbarButton::SetNumGlyphs(TDockNumGlyphs n)
{
    // The count is clamped before it is compared, so a clamped value equal to the current count
    // does nothing.
    n = std::clamp(n, kMinDockNumGlyphs, kMaxDockNumGlyphs);
    if (n == glyph.NumGlyphs())
        return;
    glyph.SetNumGlyphs(n);
    InvalidateFace(true);
}

void TDockToolbarButton::SetImageIndex(int i)
{
    if (i == glyph.ImageIndex())
        return;
    glyph.SetImageIndex(i);
    // The picture is refreshed only when an image list is set.
    if (glyph.Images())
        glyph.PictureChanged(TButtonGlyph::psImages);
}

void TDockToolbarButton::SetImages(TImageList* list)
{
    if (list == glyph.Images())
        return;
    glyph.SetImages(list);
    glyph.DetectGlyphCount();
}

// Enter and Escape for a default and a cancel button; Alt and the caption's
// accelerator.
void TDockToolbarButton::UpdateShortcuts()
{
    // Each previous id is released and zeroed first, so a call leaves only the shortcuts for the
    // current caption, isDefault and cancel. Zero means none, which event also checks.
    for (int* id : {&acceleratorShortcut, &defaultShortcuts[0], &defaultShortcuts[1], &cancelShortcut}) {
        if (*id)
            releaseShortcut(*id);
        *id = 0;
    }
    // Empty when the caption has no mnemonic character, in which case no accelerator is grabbed.
    const QKeySequence mnemonic = QKeySequence::mnemonic(caption);
    if (!mnemonic.isEmpty())
        acceleratorShortcut = grabShortcut(mnemonic);
    if (isDefault) {
        // Both Return and the keypad Enter click a default button.
        defaultShortcuts[0] = grabShortcut(QKeySequence(Qt::Key_Return));
        defaultShortcuts[1] = grabShortcut(QKeySequence(Qt::Key_Enter));
    }
    if (cancel)
        cancelShortcut = grabShortcut(QKeySequence(Qt::Key_Escape));
}

// ---- drawing -----------------------------------------------------------------

void TDockToolbarButton::InvalidateFace(bool)
{
    // A transparent flat button has no opaque paint attribute, so Qt paints
    // the parent's background beneath it first; an opaque one covers its
    // whole area itself.
    update();
}

void TDockToolbarButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QPalette& pal = palette();
    // Opaque or raised buttons paint their own background in Color(). A transparent flat one draws
    // over what Qt painted beneath it.
    if (opaque || !flat)
        p.fillRect(rect(), Color());
    p.setFont(font());
    const bool combo = dropdownCombo && usesDropdown;
    const TButtonFrameLayout f = FrameLayout(width(), height(), flat, noBorder, state, hot, combo, dropdownPress);

    if (f.frame) {
        // The arrow part's edge is drawn apart from the face's, so either can sink alone.
        if (combo)
            DrawEdge(p, pal, f.arrowPart, f.arrowSunken, flat);
        QRect edge(0, 0, width() - (combo ? arrowPartWidth : 0), height());
        DrawEdge(p, pal, edge, f.sunken, flat);
    }
    if (f.pattern) {
        const QColor face = KVSystemColor(pal, KVSysColor::BtnFace);
        const QColor highlight = KVSystemColor(pal, KVSysColor::BtnHighlight);
        // The shared pattern is rebuilt only when the current palette's colours differ from those
        // it was made with.
        if (latchedPattern.isNull() || face != patternFace || highlight != patternHighlight) {
            latchedPattern = LatchedPattern(face, highlight);
            patternFace = face;
            patternHighlight = highlight;
        }
        // With the brush origin at the button's corner, the checker lines up the same way in every
        // button.
        p.setBrushOrigin(0, 0);
        p.fillRect(f.face, QBrush(latchedPattern));
    }
    // The active group's button text colour is used in every state. The state itself goes on to
    // PaintFace.
    const QColor fontColour = pal.color(QPalette::Active, QPalette::ButtonText);
    glyph.PaintFace(p, pal, font(), fontColour, f.face, f.offset, caption, state, displayMode != dmTextOnly,
                    displayMode != dmGlyphOnly, layout, margin, spacing,
                    dropdownArrow && !dropdownCombo && usesDropdown, wordWrap, alignment);
    if (combo)
        TButtonGlyph::PaintArrow(p, pal, fontColour, width() - 13, height() / 2 - 1, state);
}

// ---- hot tracking ------------------------------------------------------------

void TDockToolbarButton::EnterHot()
{
    // Disabled buttons never turn hot, and a hot one is not entered twice.
    if (!isEnabled() || hot)
        return;
    hot = true;
    if (state == tbsUp)
        state = tbsHot;
    // Only a flat button, whose frame appears when hot, or one with five or more glyphs needs a
    // repaint on entering.
    if (flat || glyph.NumGlyphs() >= 5)
        InvalidateFace(down || glyph.NumGlyphs() >= 5);
    if (OnMouseEnter)
        OnMouseEnter(this);
}

void TDockToolbarButton::LeaveHot()
{
    // While the left button is held, the hot state stays, so dragging off the button and back
    // keeps the press tracked.
    if (!isEnabled() || !hot || leftHeld)
        return;
    hot = false;
    StopHotTracking();
    const ToolbarButtonState old = state;
    // Pressed outside a click means an abandoned press. Inside Click the pressed state is kept,
    // for Click to reset.
    if (state == tbsHot || (state == tbsPressed && !inClick))
        state = down && groupIndex != 0 ? tbsLatched : tbsUp;
    // Repaints if the look can change: a flat button, five or more glyphs, or a real change from a
    // state other than hot.
    if (flat || glyph.NumGlyphs() >= 5 || (state != old && old != tbsHot))
        InvalidateFace(true);
    if (OnMouseExit)
        OnMouseExit(this);
}

void TDockToolbarButton::StopHotTracking()
{
    // Only the hot button controls the shared timer.
    if (hotButton != this)
        return;
    if (hotTimer)
        hotTimer->Stop();
    hotButton = nullptr;
}

// Becomes the one hot button, watched by the hot timer, when the pointer
// is over it; the previous hot button leaves.
void TDockToolbarButton::TrackHot()
{
    if (hotButton == this)
        return;
    if (hotButton)
        hotButton->LeaveHot();
    // With no active window, a button turns hot only if it shows its border then. The previous hot
    // button has left either way.
    if (showBorderWhenInactive || QApplication::activeWindow()) {
        hotButton = this;
        hotTimer->Start(hotInterval);
        EnterHot();
    }
}

void TDockToolbarButton::CheckHot()
{
    if (!isEnabled())
        return;
    const bool over = ControlAt(QCursor::pos()) == this;
    // hot is set to the opposite of the wanted state so the guards let the call through. Over the
    // button, hot false lets EnterHot run. Off it, hot true lets LeaveHot run.
    hot = !over;
    if (over) {
        EnterHot();
        // Hot again after a click: tracked like a button the pointer moved
        // onto, so that leaving it without a move over it still ends it.
        TrackHot();
    } else {
        LeaveHot();
    }
}

// ---- mouse -------------------------------------------------------------------

void TDockToolbarButton::mouseMoveEvent(QMouseEvent* e)
{
    const QPoint pt = e->position().toPoint();
    if (OnMouseMove)
        OnMouseMove(this, e->modifiers(), pt.x(), pt.y());
    // A move onto the button makes it the hot one. The hook and the timer later end that.
    if (hotButton != this && ControlAt(e->globalPosition().toPoint()) == this)
        TrackHot();
    if (leftHeld) {
        const bool inside = PointInFace(pt.x(), pt.y());
        // On coming back inside the face, a stopped repeat timer resumes at its current interval.
        if (inside && repeatTimer && !repeatTimer->IsActive())
            repeatTimer->Start(repeatTimer->Interval());
        // A latched button stays latched. Otherwise it is pressed inside the face and up outside,
        // so a release outside does not click.
        const ToolbarButtonState s = down ? tbsLatched : inside ? tbsPressed : tbsUp;
        if (s != state) {
            state = s;
            InvalidateFace(true);
        }
    }
}

void TDockToolbarButton::mousePressEvent(QMouseEvent* e)
{
    const QPoint pt = e->position().toPoint();
    if (discardPresses && rect().contains(pt))
        return;  // the press that closes this button's menu
    if (isEnabled()) {
        EnterHot();
        if (e->button() == Qt::LeftButton) {
            // In a combo only the arrow part, the last 11 pixels, drops the menu. For a 34-wide
            // combo, a press at x 25 drops it and a press at x 20 does not.
            dropdownPress = usesDropdown && (!dropdownCombo || pt.x() >= width() - arrowPartWidth);
            if (!down) {
                state = tbsPressed;
                InvalidateFace(true);
            } else if (allowAllUp) {
                InvalidateFace(true);
            }
            // A dropdown press clicks at once instead of waiting for the release.
            if (!dropdownPress)
                leftHeld = true;
            const QPointer<TDockToolbarButton> self(this);
            // OnMouseDown may destroy the button. The guard below stops any further work on it.
            if (OnMouseDown)
                OnMouseDown(this, e->button(), e->modifiers(), pt.x(), pt.y());
            if (!self)
                return;
            captured = true;
            if (dropdownPress) {
                Click();
            } else if (repeating) {
                // A repeating button clicks on the press. It clicks again after repeatDelay, then
                // every repeatInterval while held inside the face.
                Click();
                if (self && leftHeld) {
                    if (!repeatTimer) {
                        repeatTimer = KVControlTimer::Create();
                        repeatTimer->OnTimer = [this] { RepeatTick(); };
                    }
                    repeatTimer->Start(repeatDelay);
                }
            }
            // Reset so that later clicks from keys or the release are not taken for dropdown
            // presses.
            if (self)
                dropdownPress = false;
            return;
        }
    }
    // Other mouse buttons, and presses on a disabled button, only reach the handler.
    if (OnMouseDown)
        OnMouseDown(this, e->button(), e->modifiers(), pt.x(), pt.y());
}

void TDockToolbarButton::mouseDoubleClickEvent(QMouseEvent* e)
{
    const QPointer<TDockToolbarButton> self(this);
    // The second press of a double click is a press as well.
    mousePressEvent(e);
    // OnDblClick fires only for a button that is down after the second press, and not while
    // presses are being discarded for a menu.
    if (self && e->button() == Qt::LeftButton && down && !discardPresses && OnDblClick)
        OnDblClick(this);
}

void TDockToolbarButton::RepeatTick()
{
    // The first tick comes after repeatDelay. Each tick rearms the timer with repeatInterval.
    repeatTimer->Start(repeatInterval);
    const QPoint p = mapFromGlobal(QCursor::pos());
    // Repeating pauses once the pointer is off the face or the press ended. mouseMoveEvent
    // restarts it when the pointer comes back.
    if (repeating && leftHeld && captured && PointInFace(p.x(), p.y()))
        Click();
    else
        repeatTimer->Stop();
}

void TDockToolbarButton::mouseReleaseEvent(QMouseEvent* e)
{
    const QPoint pt = e->position().toPoint();
    // Any release ends repetition by freeing the timer. The next repeating press makes a new one.
    repeatTimer.reset();
    // A right-button release also drops the held state and the hot look.
    if (e->button() == Qt::RightButton && isEnabled()) {
        leftHeld = false;
        LeaveHot();
    }
    const QPointer<TDockToolbarButton> self(this);
    if (OnMouseUp)
        OnMouseUp(this, e->button(), e->modifiers(), pt.x(), pt.y());
    if (!self)
        return;
    if (e->button() != Qt::LeftButton)
        return;
    captured = false;
    if (leftHeld) {
        leftHeld = false;
        // A repeating button already clicked on the press and on each tick, so its release does
        // not click again.
        if (PointInFace(pt.x(), pt.y()) && !repeating)
            Click();
        else
            LeaveHot();
    }
}

void TDockToolbarButton::CancelMode()
{
    // Shared by deactivation, hiding and disabling: ends repetition and the held state without
    // clicking.
    repeatTimer.reset();
    if (leftHeld) {
        leftHeld = false;
        LeaveHot();
    }
    captured = false;
}

// ---- click and dropdown ------------------------------------------------------

void TDockToolbarButton::Click()
{
    const QPointer<TDockToolbarButton> self(this);
    // A repeating press only calls OnClick: no group toggle, no pressed look, no menu.
    if (repeating && !dropdownPress) {
        if (OnClick)
            OnClick(this);
        return;
    }
    inClick = true;
    // A grouped button toggles. SetDown may refuse to raise it when allowAllUp is false.
    if (groupIndex != 0)
        SetDown(!down);
    if (state == tbsUp || state == tbsHot) {
        state = tbsPressed;
        InvalidateFace(true);
    }
    // inClick keeps LeaveHot from resetting the pressed state here.
    LeaveHot();
    // Plain buttons and a combo's face click normally. A button with a modal result ends its
    // dialog before OnClick runs.
    if (!usesDropdown || (dropdownCombo && !dropdownPress)) {
        if (modalResult != 0)
            if (auto* dialog = qobject_cast<QDialog*>(window()))
                dialog->done(modalResult);
        if (self && OnClick)
            OnClick(this);
    } else {
        // A plain dropdown button still reports the click. A combo's arrow only drops the menu.
        if (!dropdownCombo && OnClick)
            OnClick(this);
        if (!self)
            return;
        captured = false;
        bool showMenu = dropdownMenu != nullptr;
        bool removeClicks = true;
        // OnDropdown may cancel the menu, or clear removeClicks so that the closing press reaches
        // the button.
        if (OnDropdown)
            OnDropdown(this, showMenu, removeClicks);
        if (!self)
            return;
        if (dropdownMenu && showMenu)
            DropMenu(removeClicks);
    }
    if (!self)
        return;
    inClick = false;
    if (state == tbsPressed)
        state = tbsUp;
    InvalidateFace(true);
    // Decides again whether the pointer is over the button, since the menu may have been open in
    // between.
    CheckHot();
}

QPoint TDockToolbarButton::DropdownPoint(bool& rightAligned) const
{
    rightAligned = false;
    // In a tool window docked at the left or right edge the menu drops
    // beside the button, away from the edge.
    if (const auto* toolWindow = qobject_cast<const TCustomToolWindow*>(parentWidget())) {
        // At a left dock the menu opens to the button's right. At a right dock it opens at the
        // button's left corner, and DropMenu moves it left by its width.
        if (const TEdgeDock* dock = toolWindow->DockedTo(); dock && dock->Kind() == dkVertical) {
            if (dock->Position() == dpLeft)
                return mapToGlobal(QPoint(width(), 0));
            rightAligned = true;
            return mapToGlobal(QPoint(0, 0));
        }
    }
    // Otherwise the menu opens below the button's bottom-left corner.
    return mapToGlobal(QPoint(0, height()));
}

namespace {

// Keeps a menu from passing on the press that closes it when that press
// lies on the button that dropped it.
class PressOnButtonFilter : public QObject {
public:
    PressOnButtonFilter(QMenu* m, QWidget* b) : menu(m), button(b) {}
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (watched == menu && (e->type() == QEvent::MouseButtonPress || e->type() == QEvent::MouseButtonDblClick)) {
            const QPoint global = static_cast<QMouseEvent*>(e)->globalPosition().toPoint();
            // A press on the menu that falls inside the button's screen rectangle gets
            // WA_NoMouseReplay, so the press that closes the menu is not replayed to the button
            // and does not drop it again.
            if (button && QRect(button->mapToGlobal(QPoint(0, 0)), button->size()).contains(global))
                menu->setAttribute(Qt::WA_NoMouseReplay, true);
        }
        // The event always goes on to the menu.
        return false;
    }

private:
    QMenu* menu;
    QPointer<QWidget> button;
};

}  // namespace

void TDockToolbarButton::DropMenu(bool removeClicks)
{
    // The menu may be destroyed during exec. The QPointer shows whether it still exists.
    const QPointer<QMenu> menu = dropdownMenu;
    bool rightAligned = false;
    QPoint at = DropdownPoint(rightAligned);
    if (rightAligned)
        at.rx() -= menu->sizeHint().width();
    menu->setProperty("PopupComponent", QVariant::fromValue<QObject*>(this));
    // Cleared first so that a flag set during an earlier run does not carry over.
    menu->setAttribute(Qt::WA_NoMouseReplay, false);
    // The filter lives on the stack for the menu's modal run only and is removed before it goes.
    PressOnButtonFilter filter(menu, this);
    if (removeClicks)
        menu->installEventFilter(&filter);
    const QPointer<TDockToolbarButton> self(this);
    // While the menu runs, mousePressEvent drops presses on the button.
    discardPresses = removeClicks;
    // exec blocks in its own event loop until the menu closes.
    menu->exec(at);
    if (menu)
        menu->removeEventFilter(&filter);
    if (self)
        discardPresses = false;
}

// ---- messages ----------------------------------------------------------------

bool TDockToolbarButton::event(QEvent* e)
{
    if (e->type() == QEvent::Shortcut) {
        const int id = static_cast<QShortcutEvent*>(e)->shortcutId();
        QWidget* parent = parentWidget();
        const bool parentCanFocus = parent && parent->isVisible() && parent->isEnabled();
        const bool able = parentCanFocus && isEnabled() && isVisible();
        // The accelerator does nothing when no caption is shown. Every shortcut needs the button
        // and its parent visible and enabled.
        if (id != 0 && id == acceleratorShortcut && able && displayMode != dmGlyphOnly) {
            Click();
            return true;
        }
        if (id != 0 && (id == defaultShortcuts[0] || id == defaultShortcuts[1] || id == cancelShortcut) && able) {
            Click();
            return true;
        }
        return QWidget::event(e);
    }
    // Losing window activation ends a held press.
    if (e->type() == QEvent::WindowDeactivate)
        CancelMode();
    return QWidget::event(e);
}

void TDockToolbarButton::changeEvent(QEvent* e)
{
    switch (e->type()) {
    case QEvent::EnabledChange:
        // Disabling drops every transient state, including the program-wide hot slot.
        if (!isEnabled()) {
            state = tbsDisabled;
            hot = false;
            leftHeld = false;
            StopHotTracking();
            CancelMode();
        } else if (state == tbsDisabled) {
            // Enabling again restores latched for a grouped button that is down, else up.
            state = down && groupIndex != 0 ? tbsLatched : tbsUp;
        }
        InvalidateFace(true);
        break;
    case QEvent::FontChange: InvalidateFace(true); break;
    case QEvent::PaletteChange: {
        const QColor face = KVSystemColor(palette(), KVSysColor::BtnFace);
        const QColor highlight = KVSystemColor(palette(), KVSysColor::BtnHighlight);
        // Dropping the shared pattern makes the next latched paint rebuild it in the new colours.
        if (face != patternFace || highlight != patternHighlight)
            latchedPattern = QImage();
        // The cached state images are made again for the new palette, starting with the current
        // state.
        glyph.ClearStateImages();
        glyph.StateImage(state, palette());
        InvalidateFace(true);
        break;
    }
    default: break;
    }
    QWidget::changeEvent(e);
}

void TDockToolbarButton::hideEvent(QHideEvent* e)
{
    // A hidden button cannot get the release, so any held press ends here.
    CancelMode();
    QWidget::hideEvent(e);
}
