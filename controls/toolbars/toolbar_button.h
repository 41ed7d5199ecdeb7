// The button of the docking toolbars and of several dialogs: flat until the
// pointer is over it (or always raised), showing a picture and/or a
// caption; it can be latched down as part of a group, drop down a popup
// menu from the whole button or from a separate arrow part, repeat its click
// while held, and answer Enter, Escape and its caption's accelerator.
#pragma once

#include "controls/control_events.h"
#include "controls/control_timer.h"
#include "controls/toolbars/button_glyph.h"
#include "controls/toolbars/message_hooks.h"

#include <QColor>
#include <QImage>
#include <QMetaObject>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QMenu;

enum TButtonDisplayMode { dmBoth, dmGlyphOnly, dmTextOnly };

// The number of images in a button's glyph strip: 1..5 (up, disabled,
// pressed, latched, hot); the button's setter brings any other value into
// the range.
using TDockNumGlyphs = int;
constexpr TDockNumGlyphs kMinDockNumGlyphs = 1;
constexpr TDockNumGlyphs kMaxDockNumGlyphs = 5;

// Raised before a button drops its menu: showMenu (whether to drop it) and
// removeClicks (whether presses on the button that close the menu are
// discarded) may be changed.
using TButtonDropdownEvent = std::function<void(QObject* sender, bool& showMenu, bool& removeClicks)>;

// The popup menus that toolbar buttons drop down. One list serves the
// program: it is made when the first menu is given to a button and lives
// until the program ends; a destroyed menu leaves it. The menus dispatch
// their own commands, help and status hints.
class TDropdownList {
public:
    static TDropdownList* Instance();  // none before the first menu
    static TDropdownList& Ensure();    // made when missing

    void AddMenu(QMenu* menu);
    bool Contains(const QMenu* menu) const;
    int MenuCount() const { return static_cast<int>(menus.size()); }

private:
    void RemoveMenu(const QObject* menu);

    std::vector<const QObject*> menus;  // registered, not owned
};

// Where a button's frame and face lie for one state (see FrameLayout).
struct TButtonFrameLayout {
    bool frame = false;        // an edge is drawn around the face (and the arrow part)
    bool sunken = false;       // the face's edge is sunken, else raised
    QRect arrowPart;           // a combo's arrow part, left..right - 1; null otherwise
    bool arrowSunken = false;  // the arrow part's edge is sunken, else raised
    QRect face;                // where the face is laid out, inside the edges
    QPoint offset;             // (1, 1) for a face that looks pressed
    bool pattern = false;      // the face is first filled with the latched pattern
};

class TDockToolbarButton : public QWidget {
    Q_OBJECT
public:
    explicit TDockToolbarButton(QWidget* parent = nullptr);
    ~TDockToolbarButton() override;

    // A window description made in code brackets its settings with these;
    // in between, switching DropdownCombo keeps the width.
    void BeginLoading() { loading = true; }
    void Loaded();
    bool Loading() const { return loading; }

    // The frame and face of a button width x height in a state.
    static TButtonFrameLayout FrameLayout(int width, int height, bool flat, bool noBorder, ToolbarButtonState state,
                                          bool hot, bool combo, bool dropdownPress);
    // 0 <= x < width less the arrow part of a combo, 0 <= y < height.
    bool PointInFace(int x, int y) const;
    // The face's layout as the next paint draws it.
    TButtonFaceLayout FaceLayout() const;
    // The latched background: 8 x 8 pixels of face colour with those
    // whose x + y is even in highlight colour.
    static QImage LatchedPattern(const QColor& face, const QColor& highlight);

    bool AllowAllUp() const { return allowAllUp; }
    void SetAllowAllUp(bool b);
    TAlignment Alignment() const { return alignment; }
    void SetAlignment(TAlignment a);
    bool Cancel() const { return cancel; }
    void SetCancel(bool b);
    bool Default() const { return isDefault; }
    void SetDefault(bool b);
    TButtonDisplayMode DisplayMode() const { return displayMode; }
    void SetDisplayMode(TButtonDisplayMode m);
    bool Down() const { return down; }
    void SetDown(bool b);
    bool DropdownAlways() const { return dropdownAlways; }
    void SetDropdownAlways(bool b);
    bool DropdownArrow() const { return dropdownArrow; }
    void SetDropdownArrow(bool b);
    bool DropdownCombo() const { return dropdownCombo; }
    void SetDropdownCombo(bool b);
    QMenu* DropdownMenu() const { return dropdownMenu; }
    void SetDropdownMenu(QMenu* menu);
    bool Flat() const { return flat; }
    void SetFlat(bool b);
    int GroupIndex() const { return groupIndex; }
    void SetGroupIndex(int i);
    int HelpContext() const { return helpContext; }
    void SetHelpContext(int c) { helpContext = c; }
    TButtonLayout Layout() const { return layout; }
    void SetLayout(TButtonLayout l);
    int Margin() const { return margin; }
    void SetMargin(int m);
    int ModalResult() const { return modalResult; }
    void SetModalResult(int r) { modalResult = r; }
    bool NoBorder() const { return noBorder; }
    void SetNoBorder(bool b);
    bool OldDisabledStyle() const { return oldDisabledStyle; }
    void SetOldDisabledStyle(bool b);
    bool Opaque() const { return opaque; }
    void SetOpaque(bool b);
    bool Repeating() const { return repeating; }
    void SetRepeating(bool b) { repeating = b; }
    int RepeatDelay() const { return repeatDelay; }
    void SetRepeatDelay(int ms) { repeatDelay = ms; }
    int RepeatInterval() const { return repeatInterval; }
    void SetRepeatInterval(int ms) { repeatInterval = ms; }
    bool ShowBorderWhenInactive() const { return showBorderWhenInactive; }
    void SetShowBorderWhenInactive(bool b) { showBorderWhenInactive = b; }
    int Spacing() const { return spacing; }
    void SetSpacing(int s);
    bool WordWrap() const { return wordWrap; }
    void SetWordWrap(bool b);
    QString Caption() const { return caption; }
    void SetCaption(const QString& c);
    // The background of an opaque or raised button; the palette's button
    // face until set.
    QColor Color() const;
    void SetColor(const QColor& c);
    const QImage& Glyph() const { return glyph.Glyph(); }
    void SetGlyph(const QImage& picture);
    const QImage& GlyphMask() const { return glyph.GlyphMask(); }
    void SetGlyphMask(const QImage& picture);
    TDockNumGlyphs NumGlyphs() const { return glyph.NumGlyphs(); }
    // 0 (or less) becomes 1, above 5 becomes 5.
    void SetNumGlyphs(TDockNumGlyphs n);
    int ImageIndex() const { return glyph.ImageIndex(); }
    void SetImageIndex(int i);
    TImageList* Images() const { return glyph.Images(); }
    void SetImages(TImageList* list);
    TButtonGlyph& ButtonGlyph() { return glyph; }

    ToolbarButtonState State() const { return state; }
    bool Hot() const { return hot; }
    bool UsesDropdown() const { return usesDropdown; }
    // The button under the pointer, if any: at most one at a time.
    static TDockToolbarButton* HotButton();
    static int ButtonCount();

    // Clicks the button as a release of the left button on it would.
    virtual void Click();

    KVNotifyEvent OnClick;
    KVNotifyEvent OnDblClick;  // a double click on a button that is down
    TButtonDropdownEvent OnDropdown;
    KVMouseEvent OnMouseDown;
    KVNotifyEvent OnMouseEnter;
    KVNotifyEvent OnMouseExit;
    KVMouseMoveEvent OnMouseMove;
    KVMouseEvent OnMouseUp;

protected:
    // Where the menu drops (screen), left-aligned (rightAligned false) or
    // right-aligned to the point: the button's bottom left corner; on a
    // tool window docked at the left edge its top right corner, at the
    // right edge its top left corner with the menu right-aligned.
    virtual QPoint DropdownPoint(bool& rightAligned) const;

    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void changeEvent(QEvent* e) override;
    void hideEvent(QHideEvent* e) override;

private:
    friend void ButtonHookProc(THookKind, QObject*, std::intptr_t, std::intptr_t);

    void InvalidateFace(bool erase);
    void EnterHot();
    void LeaveHot();
    void StopHotTracking();
    void TrackHot();
    void CheckHot();
    void CancelMode();
    void ReleaseGroup();
    void UsesDropdownChanged();
    void DropMenu(bool removeClicks);
    void RepeatTick();
    void UpdateShortcuts();
    void SetOpaqueStyle();

    bool allowAllUp = false;  // a group's down button may be released so none is down
    TAlignment alignment = taCenter;
    bool cancel = false;     // Escape clicks it
    bool isDefault = false;  // Enter clicks it
    TButtonDisplayMode displayMode = dmBoth;
    bool down = false;              // latched down
    bool dropdownAlways = false;    // a dropdown button even without a menu
    bool dropdownArrow = true;      // the small arrow inside the face
    bool dropdownCombo = false;     // the arrow is a separate part 11 pixels wide at the right
    QMenu* dropdownMenu = nullptr;  // not owned; cleared when the menu is destroyed
    QMetaObject::Connection menuDestroyed;
    bool flat = true;
    TButtonGlyph glyph;  // the picture and its state images
    int groupIndex = 0;  // 0 = no group
    int helpContext = 0;
    TButtonLayout layout = blGlyphLeft;
    int margin = -1;        // pixels; -1 automatic
    int modalResult = 0;    // given to a dialog holding the button on a click; 0 none
    bool noBorder = false;  // no frame
    bool oldDisabledStyle = false;
    bool opaque = true;                   // paints its background in Color
    bool repeating = false;               // clicks again while held
    int repeatDelay = 400;                // ms from the press to the first repeat
    int repeatInterval = 100;             // ms between repeats
    bool showBorderWhenInactive = false;  // hot tracking while the application is inactive
    int spacing = 4;                      // pixels between picture and caption; -1 automatic
    bool wordWrap = false;
    QString caption;
    QColor color;  // invalid = the palette's button face
    bool inClick = false;
    bool hot = false;            // the pointer is inside
    bool leftHeld = false;       // a left press on the face, not dropping down, is in progress
    bool dropdownPress = false;  // the current press drops the menu
    bool usesDropdown = false;   // DropdownAlways or a DropdownMenu
    bool captured = false;       // the left press holds the mouse
    bool loading = false;
    bool discardPresses = false;                  // presses on the button are dropped while its menu is up
    std::unique_ptr<KVControlTimer> repeatTimer;  // while repeating
    ToolbarButtonState state = tbsUp;
    int acceleratorShortcut = 0;  // shortcut ids, 0 none
    int defaultShortcuts[2] = {0, 0};
    int cancelShortcut = 0;
};
