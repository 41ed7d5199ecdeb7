// The editor window every contraption editor derives from: a borderless
// child of the main window's properties pane with a header (the
// contraption's name, the preset button, help and close), dragged by the
// header on a 10-pixel grid, placed in free space of the pane, with the
// parameter popup menu, the value hint and the property bindings that tie
// its controls to the contraption's properties.
//
// Writing an editor (name_editor.h/.cpp beside the type's processor):
// - derive from TContraptionForm; the constructor takes (owner,
//   contraption), calls the base constructor first, sizes the window with
//   SetClientSize(client width, client height), and builds its controls
//   as children of ClientArea() at their client coordinates;
// - bind every property-driven control by property name (BindKnob,
//   BindSlider, ...; change group 0 unless a handler must run after the
//   control changes or is refreshed, then AddChangeHandler for the group);
//   radio buttons that choose a value get BindChoice; a property no
//   standard control shows gets BindNotifyEvent, and state no binding
//   covers is redrawn in an UpdateDisplay override;
// - an editor's own handler that writes a stored property (a typed value,
//   a grid, a menu, a drag) calls ControlEdited(): the current preset is
//   none, so that recalling it restores the value, and quitting asks to
//   save;
// - connect user actions only (clicked, textEdited, the controls' OnChange),
//   or guard against the editor's own writes, so a refresh is never an edit;
// - register the editor in the file's static initialiser:
//       [[maybe_unused]] const bool registered = PLRegisterEditor<TMyForm>("MyType");
//   every *_editor.cpp under contraptions/ is built into the GUI's editor
//   object library, so the registration is kept.
#pragma once

#include "controls/flat_button.h"
#include "engine/model/contraption_editor.h"
#include "forms/property_bindings.h"

#include <QAction>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QWidget>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class KVDWKnob;
class KVDWSlider;
class KVNumberEdit;
class KVRangeSlider;
class MGProperty;
class MGPropertyInfo;
class PLContraption;
class PLValueHintWindow;
class TContraptionFormState;
class TPatternedScrollBox;

// Every editor is made, used and destroyed on the GUI thread. Changes made
// on the audio thread reach it only through the contraption's deferred
// notes (PLContraption::NotifyPropertyChanged and RefreshForm with now
// false), which RefreshAllForms hands over and flushes.
//
// Positions and sizes are in the pane's content coordinates (the editor is
// a child of the pane's scrolling content) and on a 10-pixel grid.
class TContraptionForm : public QWidget, public PLContraptionEditor {
    Q_OBJECT
public:
    static constexpr int GridStep = 10;             // pixels of the position and size grid
    static constexpr int FrameWidth = 3;            // the raised frame around the client area, pixels
    static constexpr int HeaderHeight = 17;         // the header strip, pixels
    static constexpr int HeaderControlsWidth = 56;  // the preset, help and close buttons' panel, pixels

    // The handler of one change group, called with the window as sender.
    using ChangeHandler = std::function<void(QObject* sender)>;
    // A dialog for one property of a contraption ("Setup Modulation...",
    // "Quick-map MIDI Controller...").
    using ParameterDialog =
        std::function<void(PLContraption* contraption, int propertyIndex, const MGPropertyInfo* info)>;

    // Every editor's constructor calls this first, then binds its controls.
    TContraptionForm(QWidget* owner, PLContraption* contraption);
    // A window without a contraption: shows "A contraption form has been
    // created without an associated contraption." ("Bug Report Time!") and
    // is made without a value hint, outside OpenContraptionForms. The
    // program never does this.
    explicit TContraptionForm(QWidget* owner);
    // Stores the position into the state and tells it the window is gone
    // (the document is marked modified); deletes the bindings.
    ~TContraptionForm() override;

    // --- what the main window hands over --------------------------------

    // The properties pane that editors open in (the main window's
    // ScrollBox); null: editors are made but not shown. Not owned.
    static void SetPropertiesPane(TPatternedScrollBox* pane);
    static TPatternedScrollBox* PropertiesPane();
    // The dialogs behind "Setup Modulation..." and "Quick-map MIDI
    // Controller..."; while one is empty its item is disabled.
    static void SetModulationDialog(ParameterDialog dialog);
    static void SetQuickMapDialog(ParameterDialog dialog);

    // Every live editor window with a contraption, oldest first.
    static const std::vector<TContraptionForm*>& OpenContraptionForms();
    // Hands each open editor its contraption's deferred notes and flushes
    // it (FlushBindingUpdates), in list order. The main window's 50 ms
    // timer calls it while MIDI control is on.
    static void RefreshAllForms();

    // --- the core's requests (PLContraptionEditor) ----------------------

    // Links the state, takes the contraption's name as caption, becomes a
    // child of the properties pane and shows itself (DoShow).
    void ShowInPane(TContraptionFormState& state) override;
    // Brings the window to the front and scrolls the pane so that it shows
    // the window, or, where the window is wider or taller than the view,
    // its left edge and header first. (The header's preset, help and close
    // buttons stay at the right edge of what the pane shows of the window,
    // and the caption ends before them.)
    void BringIntoView() override;
    // Raises the window above the other editors of the pane, as drawn and as
    // clicked: where editors have windows of their own (beside a plug-in's
    // editor), those are stacked as the editors are.
    void BringToFront();
    // The window's content position into the state.
    void SavePosition() override;
    // A property changed outside the window: immediate refreshes its
    // control now (then its change group); otherwise it is marked for the
    // next flush. A property without a binding: UpdateDisplay now, or at
    // the next flush.
    void PropertyChanged(MGProperty* property, bool immediate) override;
    // Every control is to be refreshed: now at once, else at the next flush.
    void RefreshBindings(bool now) override;

    // Performs what PropertyChanged and RefreshBindings left pending. Each
    // flag is taken (cleared) before it is acted on, so a flag set during
    // the flush is kept for the next one.
    void FlushBindingUpdates();
    // Places the window in the pane: at the state's position, or, for a
    // window never placed, in the first free grid place in view (rows top
    // to bottom, left to right), else along the diagonal, else at (0, 0).
    void PlaceInPane();
    // Refreshes what no binding shows (file names, grids); empty here.
    virtual void UpdateDisplay() {}

    // --- bounds ------------------------------------------------------------

    // Every change of the window's bounds: left and top kept at 0 or more
    // and snapped down to the grid, width and height rounded up to it; the
    // document is marked modified.
    virtual void SetBounds(int left, int top, int width, int height);
    // SetBounds with the window sized for a client area of w by h.
    void SetClientSize(int w, int h);
    // SetBounds with a new window width.
    void SetWidth(int w);
    // The client area inside the frame; editors place their controls in it.
    QWidget* ClientArea() const { return clientArea; }

    // --- edits, presets, help -----------------------------------------------

    // After every user edit of a property through the window (the bindings
    // call it; an editor's own handlers call it too): no current preset,
    // document modified, preset caption "--".
    void ControlEdited();
    // "--" without a current preset, else its number 1..20.
    QString PresetCaption() const;
    void UpdatePresetCaption();
    // The preset button's menu at the button (also reached by a press on it).
    void PresetButtonMouseDown();
    // The help of the contraption's type (the help button, F1).
    void ShowHelp();

    // --- value hint --------------------------------------------------------

    void ShowValueHint(const QRect& anchor, const QString& text, int width);
    void UpdateValueHint(const QString& text);
    void HideValueHint();
    int ValueHintTextWidth(const QString& text) const;
    PLValueHintWindow* ValueHint() const { return valueHint.get(); }

    // --- parameter menu ----------------------------------------------------

    // Pops the parameter menu up at the screen point (x, y) for a property
    // that has no control of its own (radio buttons, grids). The caller
    // sets "Set Value..." as it needs (disabled unless a double or range).
    void ShowParameterMenu(int x, int y, const char* propertyName);
    void ShowParameterMenuByIndex(int x, int y, int propertyIndex);
    // Points the menu's items at handlers (the menu is then popped up by
    // the control). Set Value: "Set Value..."; the modulation and quick-map
    // items get the property.
    void ArmParameterMenu(std::function<void()> setValue, bool setValueEnabled, int propertyIndex,
                          const MGPropertyInfo* info);
    // The set-value dialog for a property; true after OK, which is an edit
    // of a control.
    bool RunSetValue(const MGPropertyInfo* info, MGProperty* property);

    // --- bindings (in an editor's constructor) -------------------------------

    // Each finds the property by name in the processor's table and calls its
    // by-index twin; a name the processor does not register throws
    // std::invalid_argument.
    void BindKnob(KVDWKnob* control, const char* name, int group);
    void BindSlider(KVDWSlider* control, const char* name, int group);
    void BindRangeSlider(KVRangeSlider* control, const char* name, int group);
    void BindNumberEdit(KVNumberEdit* control, const char* name, int group);
    void BindCheckBox(QCheckBox* control, const char* name, bool valueWhenChecked, int group);
    // Radio buttons on an int or bool property (a value for each button);
    // throws std::invalid_argument for a property of another kind.
    void BindChoice(std::vector<PLChoice> choices, const char* name, int group);
    void BindNotifyEvent(PLNotifyEventBinding::Handler handler, const char* name, int group);
    void BindNull(const char* name, int group);
    void BindKnobByIndex(KVDWKnob* control, int index, int group);
    void BindSliderByIndex(KVDWSlider* control, int index, int group);
    void BindRangeSliderByIndex(KVRangeSlider* control, int index, int group);
    void BindNumberEditByIndex(KVNumberEdit* control, int index, int group);
    void BindCheckBoxByIndex(QCheckBox* control, int index, bool valueWhenChecked, int group);
    void BindChoiceByIndex(std::vector<PLChoice> choices, int index, int group);
    void BindNotifyEventByIndex(PLNotifyEventBinding::Handler handler, int index, int group);
    void BindNullByIndex(int index, int group);
    // Registers the handler of a change group; an id keeps its first handler.
    void AddChangeHandler(ChangeHandler handler, int group);
    // Calls the group's handler with the window as sender, if it has one.
    void CallChangeHandler(int group);
    // The binding the refresh cycle uses for a property, or null.
    PLPropertyControlBinding* BindingOf(const MGProperty* property) const;

    PLContraption* GetContraption() const { return contraption; }
    TContraptionFormState* GetState() const { return state; }
    // The property index of a registered name, or -1.
    int IndexOfProperty(const char* name) const;

    // Components of the header and the parameter menu.
    QFrame* _PLHeaderPanel;
    QFrame* _PLBevel1;
    QFrame* _PLHeaderControlsPanel;
    QLabel* _PLFormLabel;
    KVFlatButton* _PLCloseButton;
    KVFlatButton* _PLHelpButton;
    KVFlatButton* _PLPresetButton;
    QMenu* _PLParameterPopupMenu;
    QAction* _PLPropPopupSetValue;  // "Set Value...", disabled until armed
    QAction* _PLN1;
    QAction* _PLPropPopupMapModulation;  // "Setup Modulation..."
    QAction* _PLN2;
    QAction* _PLPropPopupQuickmapMIDI;        // "Quick-map MIDI Controller..."
    QAction* _PLPropPopupQuickmapAutomation;  // "Quick-map Automation", no action

protected:
    // Placement, the header's name, a full refresh, then shown.
    void DoShow();
    void mousePressEvent(QMouseEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void moveEvent(QMoveEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    // Raises the window on a press anywhere in it; drags by the header.
    bool eventFilter(QObject* watched, QEvent* e) override;
    // F1 while the keyboard is in the window (a click in it gives the window
    // the focus, unless a control takes it) opens the type's help, not the
    // main window's contents.
    bool event(QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    void BuildHeader();
    void LayOutHeader();
    void HeaderMouseDown(QPoint p);
    void HeaderMouseMove(QPoint p);
    const MGPropertyInfo* InfoAt(int index, MGProperty*& property) const;
    // As IndexOfProperty and InfoAt, throwing std::invalid_argument where
    // the processor registers no such property.
    int RequireIndex(const char* name) const;
    const MGPropertyInfo* RequireInfo(int index, MGProperty*& property) const;
    template <class B>
    B* AddBinding(std::unique_ptr<B> binding);

    TContraptionFormState* state = nullptr;  // linked by ShowInPane; not owned
    PLContraption* contraption = nullptr;    // the one edited; not owned
    QWidget* clientArea = nullptr;           // child inside the frame
    TPatternedScrollBox* pane = nullptr;     // the pane shown in, or null
    QPoint dragResidue;                      // pointer movement not yet applied, pixels
    QPoint dragAnchor;                       // header-panel point the residue is measured from
    bool dragging = false;                   // a button went down on the header and is held
    std::unique_ptr<PLValueHintWindow> valueHint;
    std::atomic<bool> refreshAll{false};      // the next flush refreshes everything
    std::atomic<bool> pendingDisplay{false};  // the next flush runs UpdateDisplay and the preset caption
    std::map<const MGProperty*, PLPropertyControlBinding*> bindingMap;  // the binding refreshed per property
    std::vector<std::unique_ptr<PLPropertyControlBinding>> bindings;    // every binding made, owned
    std::map<int, ChangeHandler> changeHandlers;                        // by group id
    std::function<void()> setValueItem;                                 // what "Set Value..." does now
    int popupIndex = -1;  // the property the modulation and quick-map items act on
    const MGPropertyInfo* popupInfo = nullptr;
};

// Registers the editor class F for a contraption type (in a static
// initialiser of F's file, so the registration is in place before any
// editor is asked for). Returns true. The editors it makes have no Qt
// parent until they are shown in the properties pane; the caller owns them.
template <class F>
bool PLRegisterEditor(const char* typeName)
{
    PLRegisterEditorCreator(typeName, [](PLContraption* contraption) -> std::unique_ptr<PLContraptionEditor> {
        return std::make_unique<F>(nullptr, contraption);
    });
    return true;
}
