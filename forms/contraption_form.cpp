/*
 * Implements the editor window of one contraption, which sits inside a scrollable properties pane
 * the main window provides. The pane, the two parameter dialogs and the list of live editors are
 * function-local statics, so every editor shares them. Construction builds the header (caption,
 * preset, help and close buttons) and the parameter menu. ShowInPane then records the form state,
 * re-parents the window into the pane's content, and DoShow places the window, lays out the header
 * and refreshes every binding. Bindings tie controls to processor properties: PropertyChanged
 * either updates a control at once or marks it, and FlushBindingUpdates later updates the marked
 * controls and calls the change handlers of their groups. Position and size snap to GridStep in
 * content coordinates, and a header drag moves the window in whole steps.
 */
#include "forms/contraption_form.h"

#include "controls/canvas.h"
#include "controls/flat_button.h"
#include "controls/knob.h"
#include "controls/number_edit.h"
#include "controls/patterned_scroll_box.h"
#include "controls/range_slider.h"
#include "controls/slider.h"
#include "engine/model/contraption.h"
#include "engine/model/contraption_form_state.h"
#include "engine/model/patch_document.h"
#include "forms/application.h"
#include "forms/form_support.h"
#include "forms/keyboard_focus.h"
#include "forms/native_stacking.h"
#include "forms/preset_menu_form.h"
#include "forms/set_value_form.h"
#include "forms/value_hint_window.h"
#include "signal/property_table.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QStyle>

#include <algorithm>
#include <set>
#include <stdexcept>
#include <string>

namespace {

// The state the main window hands over.
QPointer<TPatternedScrollBox>& Pane()
{
    // A QPointer turns null when the pane is destroyed, so PropertiesPane then returns null
    // instead of a dangling pointer.
    static QPointer<TPatternedScrollBox> pane;
    return pane;
}
TContraptionForm::ParameterDialog& ModulationDialog()
{
    // Empty until the main window sets it; while it is empty, "Setup Modulation..." stays
    // disabled.
    static TContraptionForm::ParameterDialog dialog;
    return dialog;
}
TContraptionForm::ParameterDialog& QuickMapDialog()
{
    // Empty until the main window sets it; while it is empty, the MIDI quick-map item stays
    // disabled.
    static TContraptionForm::ParameterDialog dialog;
    return dialog;
}

// Every live editor; made by the first editor and kept for the whole run.
std::vector<TContraptionForm*>& FormList()
{
    // Allocated with new and never deleted, so an editor's destructor can still erase itself from
    // the list however late it runs.
    static auto* forms = new std::vector<TContraptionForm*>;
    return *forms;
}

// A two-pixel line across the bottom of the header: shadow over highlight.
class PLTopLineBevel final : public QFrame {
public:
    using QFrame::QFrame;

protected:
    void paintEvent(QPaintEvent*) override
    {
        KVCanvas c(this, palette(), font());
        c.SetPenColor(KVSysColor::BtnShadow);
        // Two one-pixel rows, at y 0 and y 1, across the whole width.
        c.Line(0, 0, width(), 0);
        c.SetPenColor(KVSysColor::BtnHighlight);
        c.Line(0, 1, width(), 1);
    }
};

// The header's caption: its text, or where the header leaves it less room
// than that, as much of it as fits followed by an ellipsis.
class PLCaptionLabel final : public QLabel {
public:
    using QLabel::QLabel;

protected:
    void paintEvent(QPaintEvent* e) override
    {
        // Only when the label is narrower than its text needs is the text elided by hand;
        // otherwise QLabel paints it normally.
        if (width() >= sizeHint().width()) {
            QLabel::paintEvent(e);
            return;
        }
        QPainter painter(this);
        const QRect room = contentsRect();
        // The elision width is that of the contents rectangle, so any frame or margin the label
        // has is left out.
        style()->drawItemText(&painter, room, static_cast<int>(alignment()), palette(), isEnabled(),
                              fontMetrics().elidedText(text(), Qt::ElideRight, room.width()), foregroundRole());
    }
};

QFont GlyphFont()
{
    QFont f(QStringLiteral("Marlett"));
    f.setPixelSize(9);
    return f;
}

}  // namespace

// --- construction ----------------------------------------------------------------

TContraptionForm::TContraptionForm(QWidget* owner, PLContraption* contraption_)
    : QWidget(owner), contraption(contraption_)
{
    // The header and the menu are built before the null check, so even a form without a
    // contraption has them. Such a form has no value hint and never joins FormList, so the erase
    // in the destructor finds nothing to remove.
    BuildHeader();
    if (!contraption) {
        QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Bug Report Time!"),
                        QStringLiteral("A contraption form has been created without an associated contraption."),
                        QMessageBox::Ok);
        box.exec();
        return;
    }
    valueHint = std::make_unique<PLValueHintWindow>();
    // Only forms with a contraption are listed, which lets RefreshAllForms dereference contraption
    // without checking it.
    FormList().push_back(this);
}

TContraptionForm::TContraptionForm(QWidget* owner) : TContraptionForm(owner, nullptr) {}

TContraptionForm::~TContraptionForm()
{
    // state is set only by ShowInPane, so a form that was never shown neither saves a position nor
    // tells any state it is gone.
    if (state) {
        SavePosition();
        state->FormDestroyed();
    }
    valueHint.reset();
    auto& forms = FormList();
    // The erase-remove idiom removes every entry equal to this.
    forms.erase(std::remove(forms.begin(), forms.end(), this), forms.end());
    // The controls go before the bindings whose handlers they hold.
    delete clientArea;
    clientArea = nullptr;
    // The map is cleared before the owning vector, because it holds raw pointers to the objects
    // that the vector owns.
    bindingMap.clear();
    bindings.clear();
    changeHandlers.clear();
}

void TContraptionForm::BuildHeader()
{
    setFont(PLFormFont());
    // Closing the window deletes it, which runs the destructor above.
    setAttribute(Qt::WA_DeleteOnClose);
    // A click anywhere in the window brings the keyboard here (F1 is then
    // the type's help); closed with the keys, it gives them to its main
    // window's resting place, not to another editor.
    setFocusPolicy(Qt::ClickFocus);
    PLMarkKeysPart(*this);
    clientArea = new QWidget(this);
    clientArea->setAutoFillBackground(true);
    // The client area fills itself with the palette's button colour, inside the frame that
    // paintEvent draws.
    clientArea->setBackgroundRole(QPalette::Button);

    _PLHeaderPanel = new QFrame(clientArea);
    _PLHeaderPanel->setFrameShape(QFrame::NoFrame);
    _PLBevel1 = new PLTopLineBevel(_PLHeaderPanel);
    _PLHeaderControlsPanel = new QFrame(_PLHeaderPanel);
    _PLHeaderControlsPanel->setFrameShape(QFrame::NoFrame);
    _PLFormLabel = new PLCaptionLabel(_PLHeaderPanel);
    QFont bold = PLFormFont();
    bold.setBold(true);
    bold.setItalic(true);
    _PLFormLabel->setFont(bold);
    // This matches captionLeft and the y of 1 that LayOutHeader keeps.
    _PLFormLabel->move(2, 1);
    // The buttons above the caption: drawn over it and taking the clicks
    // wherever the two would meet.
    _PLHeaderControlsPanel->raise();

    _PLCloseButton = new KVFlatButton(_PLHeaderControlsPanel);
    // Inside the controls panel the buttons run left to right: preset (x 5 to 26), help (26 to
    // 41), close (41 to 56).
    _PLCloseButton->setGeometry(41, 1, 15, 13);
    _PLCloseButton->setFont(GlyphFont());
    _PLCloseButton->SetCaption(QStringLiteral("r"));
    _PLCloseButton->OnClick = [this](QObject*) { close(); };
    _PLHelpButton = new KVFlatButton(_PLHeaderControlsPanel);
    _PLHelpButton->setGeometry(26, 1, 15, 13);
    _PLHelpButton->setFont(GlyphFont());
    _PLHelpButton->SetCaption(QStringLiteral("s"));
    _PLHelpButton->OnClick = [this](QObject*) { ShowHelp(); };
    _PLPresetButton = new KVFlatButton(_PLHeaderControlsPanel);
    _PLPresetButton->setGeometry(5, 1, 21, 13);
    _PLPresetButton->SetCaption(QStringLiteral("--"));
    // Acts on mouse down rather than on click, so the preset grid opens while the button is still
    // held.
    _PLPresetButton->OnMouseDown = [this](QObject*, Qt::MouseButton, Qt::KeyboardModifiers, int, int) {
        PresetButtonMouseDown();
    };

    // The filter makes a press on any of these three header parts start a window drag; see
    // eventFilter.
    for (QWidget* w : {static_cast<QWidget*>(_PLHeaderPanel), static_cast<QWidget*>(_PLFormLabel),
                       static_cast<QWidget*>(_PLHeaderControlsPanel)})
        w->installEventFilter(this);

    _PLParameterPopupMenu = new QMenu(this);
    _PLPropPopupSetValue = _PLParameterPopupMenu->addAction(QStringLiteral("Set Value..."));
    _PLPropPopupSetValue->setEnabled(false);
    _PLN1 = _PLParameterPopupMenu->addSeparator();
    _PLPropPopupMapModulation = _PLParameterPopupMenu->addAction(QStringLiteral("Setup Modulation..."));
    _PLN2 = _PLParameterPopupMenu->addSeparator();
    _PLPropPopupQuickmapMIDI = _PLParameterPopupMenu->addAction(QStringLiteral("Quick-map MIDI Controller..."));
    _PLPropPopupQuickmapAutomation = _PLParameterPopupMenu->addAction(QStringLiteral("Quick-map Automation"));
    _PLPropPopupQuickmapAutomation->setEnabled(false);
    // These items reflect only whether the dialogs were set at construction; ArmParameterMenu
    // checks again each time the menu is armed.
    _PLPropPopupMapModulation->setEnabled(static_cast<bool>(ModulationDialog()));
    _PLPropPopupQuickmapMIDI->setEnabled(static_cast<bool>(QuickMapDialog()));
    connect(_PLPropPopupSetValue, &QAction::triggered, this, [this] {
        // Calls a copy, so the item keeps running even if the call re-arms the menu and replaces
        // setValueItem.
        if (std::function<void()> item = setValueItem)
            item();
    });
    connect(_PLPropPopupMapModulation, &QAction::triggered, this, [this] {
        // The dialog is copied out of the shared static for the same reason, and it is skipped for
        // a form without a contraption.
        if (ParameterDialog dialog = ModulationDialog(); dialog && contraption)
            dialog(contraption, popupIndex, popupInfo);
    });
    connect(_PLPropPopupQuickmapMIDI, &QAction::triggered, this, [this] {
        if (ParameterDialog dialog = QuickMapDialog(); dialog && contraption)
            dialog(contraption, popupIndex, popupInfo);
    });
    LayOutHeader();
}

void TContraptionForm::LayOutHeader()
{
    // Runs on every move, resize, horizontal scroll and viewport resize, so the buttons follow the
    // part of the window that is in view.
    const int w = clientArea->width();
    _PLHeaderPanel->setGeometry(0, 0, w, HeaderHeight);
    _PLBevel1->setGeometry(0, HeaderHeight - 2, w, 2);
    // At the header's right end; where the pane shows less than that, at the
    // right edge of what it shows, so the close box is in view with the
    // caption (never left of the header's start).
    int right = w;
    if (pane && pane->viewport()->isAncestorOf(clientArea)) {
        // The viewport's right edge, in client area coordinates. For example, with w 300 and only
        // the first 180 pixels in view, right becomes 180; if the view reaches past 300, the clamp
        // keeps right at 300.
        const int viewRight = clientArea->mapFrom(pane->viewport(), QPoint(pane->viewport()->width(), 0)).x();
        // The lower bound keeps the buttons from starting left of x 0, unless the window itself is
        // narrower than the button panel.
        right = std::clamp(viewRight, std::min(w, HeaderControlsWidth), w);
    }
    const int buttons = right - HeaderControlsWidth;
    _PLHeaderControlsPanel->setGeometry(buttons, 0, HeaderControlsWidth, HeaderHeight - 2);
    // The caption at (2, 1) as large as its text, but ending where the
    // buttons begin (in a narrow part shown, cut short with an ellipsis).
    const int captionLeft = 2;
    const QSize caption = _PLFormLabel->sizeHint();
    // For example, with the buttons starting at 100, the caption gets at most 98 pixels and never
    // less than 0, even when the buttons overlap its start.
    _PLFormLabel->setGeometry(captionLeft, 1, std::clamp(buttons - captionLeft, 0, caption.width()), caption.height());
}

// --- the main window's seams ---------------------------------------------------------

void TContraptionForm::SetPropertiesPane(TPatternedScrollBox* pane_) { Pane() = pane_; }

TPatternedScrollBox* TContraptionForm::PropertiesPane() { return Pane().data(); }

void TContraptionForm::SetModulationDialog(ParameterDialog dialog) { ModulationDialog() = std::move(dialog); }

void TContraptionForm::SetQuickMapDialog(ParameterDialog dialog) { QuickMapDialog() = std::move(dialog); }

const std::vector<TContraptionForm*>& TContraptionForm::OpenContraptionForms() { return FormList(); }

void TContraptionForm::RefreshAllForms()
{
    // Iterates over a copy, because refreshing one editor can close another one and so change
    // FormList during the loop.
    const std::vector<TContraptionForm*> forms = FormList();
    for (TContraptionForm* form : forms) {
        // A handler of an earlier window may have closed this one.
        const auto& live = FormList();
        if (std::find(live.begin(), live.end(), form) == live.end())
            continue;
        form->contraption->DeliverDeferredRefresh();
        form->FlushBindingUpdates();
    }
}

// --- showing and placing ---------------------------------------------------------------

void TContraptionForm::ShowInPane(TContraptionFormState& state_)
{
    // The state is kept so the form can save its position to it and tell it when the form is
    // destroyed.
    state = &state_;
    setWindowTitle(QString::fromStdString(contraption->GetName()));
    // Closing frees the window, whatever a derived editor set.
    setAttribute(Qt::WA_DeleteOnClose);
    pane = PropertiesPane();
    // Without a pane the window is not parented and not shown at all.
    if (!pane)
        return;
    // From here on, x() and y() are content coordinates, the same scale as the pane's scroll bar
    // values.
    setParent(pane->Content());
    // The header's buttons follow the part of the window the pane shows.
    connect(pane->horizontalScrollBar(), &QScrollBar::valueChanged, this, &TContraptionForm::LayOutHeader,
            Qt::UniqueConnection);
    pane->viewport()->installEventFilter(this);
    DoShow();
}

void TContraptionForm::DoShow()
{
    PlaceInPane();
    _PLFormLabel->setText(QString::fromStdString(contraption->GetName()));
    LayOutHeader();
    // Brings every control up to the processor's values before the window first appears.
    RefreshBindings(true);
    // A press anywhere in the window raises it above the other editors.
    for (QWidget* child : findChildren<QWidget*>())
        child->installEventFilter(this);
    show();
}

namespace {

// The scroll position that shows the span [start, start + length) of one
// axis of the content in a view of size view scrolled to position: kept
// when the span is in view; else the span's start where it lies before the
// view or is longer than the view; else its end at the view's end.
int ScrolledInView(int position, int view, int start, int length)
{
    // For example, with position 100, view 200, start 250 and length 80: 330 is past 300 and 80
    // fits in the view, so the result is 250 + 80 - 200 = 130. A start of 50 gives 50.
    if (start < position)
        return start;
    if (start + length > position + view)
        return length > view ? start : start + length - view;
    return position;
}

}  // namespace

void TContraptionForm::BringIntoView()
{
    // Before DoShow has run, or after the window is hidden, there is nothing to scroll to.
    if (!pane || !isVisible())
        return;
    BringToFront();
    // The pane shows or hides its scroll bars for the new content in a
    // queued call; settle that first, so the view it scrolls is the final one.
    QCoreApplication::sendPostedEvents(pane, QEvent::MetaCall);
    QScrollBar* const h = pane->horizontalScrollBar();
    QScrollBar* const v = pane->verticalScrollBar();
    const QSize view = pane->viewport()->size();
    h->setValue(ScrolledInView(h->value(), view.width(), x(), width()));
    v->setValue(ScrolledInView(v->value(), view.height(), y(), height()));
}

void TContraptionForm::BringToFront()
{
    raise();
    if (QWidget* const parent = parentWidget())
        PLStackNativeChildren(*parent);
}

void TContraptionForm::SavePosition()
{
    // Only a window placed in the pane has a position to keep.
    if (state && pane)
        state->SetFormPosition(y(), x());
}

void TContraptionForm::PlaceInPane()
{
    if (!pane || !state)
        return;
    // The scroll values are the content coordinates of the view's top-left corner.
    const int h = pane->horizontalScrollBar()->value();
    const int v = pane->verticalScrollBar()->value();
    const int freeWidth = pane->viewport()->width() - width();
    const int freeHeight = pane->viewport()->height() - height();
    // -1 for both coordinates means no position has been saved yet.
    if (state->GetFormLeft() == -1 && state->GetFormTop() == -1) {
        // This is the fallback: if neither search below finds a spot, the window goes to the
        // content origin.
        state->SetFormPosition(0, 0);
        // Offset to the next grid line inside the view. For example, with a step of 8 and h of 13,
        // x0 is 3, so x + h lands on 16.
        const int x0 = h % GridStep != 0 ? GridStep - h % GridStep : 0;
        const int y0 = v % GridStep != 0 ? GridStep - v % GridStep : 0;
        std::vector<QRect> others;  // the other children, in content coordinates
        for (QObject* o : pane->Content()->children())
            if (auto* w = qobject_cast<QWidget*>(o); w && w != this && !w->isHidden())
                others.push_back(w->geometry());
        bool found = false;
        // Scans grid spots inside the visible area row by row, and within each row from left to
        // right, and takes the first spot that overlaps no other window. If the window is larger
        // than the view, freeWidth or freeHeight is negative and no spot is tried.
        for (int y = y0; y <= freeHeight && !found; y += GridStep) {
            for (int x = x0; x <= freeWidth; x += GridStep) {
                const QRect candidate(x + h, y + v, width(), height());
                const bool collides =
                    std::any_of(others.begin(), others.end(), [&](const QRect& r) { return candidate.intersects(r); });
                if (!collides) {
                    state->SetFormPosition(y + v, x + h);
                    found = true;
                    break;
                }
            }
        }
        if (!found) {
            // Along the diagonal, to the first step no other window's top or
            // left edge stands on.
            for (int d = 0; d < std::max(freeWidth, freeHeight); d += GridStep) {
                const bool taken = std::any_of(others.begin(), others.end(), [&](const QRect& r) {
                    // Compares the other windows' edges relative to the view with each diagonal
                    // step, so a cascade steps past windows that are already aligned there.
                    return r.y() - v == y0 + d || r.x() - h == x0 + d;
                });
                if (!taken) {
                    state->SetFormPosition(y0 + d + v, x0 + d + h);
                    break;
                }
            }
        }
    }
    // Content coordinates: the plain move, no grid, no document mark.
    move(state->GetFormLeft(), state->GetFormTop());
}

// --- bounds -------------------------------------------------------------------------------

void TContraptionForm::SetBounds(int left, int top, int width, int height)
{
    // In content coordinates, so a scrolled pane does not shift the grid.
    left = std::max(left, 0) / GridStep * GridStep;
    top = std::max(top, 0) / GridStep * GridStep;
    width = std::max(0, (width + GridStep - 1) / GridStep * GridStep);
    height = std::max(0, (height + GridStep - 1) / GridStep * GridStep);
    setGeometry(left, top, width, height);
    // Every change of bounds marks the document, including each step of a header drag.
    MarkDocumentModified();
}

// The frame is added on both sides, so the client area ends up exactly w by h before the size is
// rounded to the grid.
void TContraptionForm::SetClientSize(int w, int h) { SetBounds(x(), y(), w + 2 * FrameWidth, h + 2 * FrameWidth); }

void TContraptionForm::SetWidth(int w) { SetBounds(x(), y(), w, height()); }

void TContraptionForm::moveEvent(QMoveEvent* e)
{
    QWidget::moveEvent(e);
    // Moving changes which part of the window the pane shows, and so where the header buttons
    // belong.
    LayOutHeader();
}

void TContraptionForm::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    // The client area is inset by FrameWidth, and the frame drawn in paintEvent fills that border.
    clientArea->setGeometry(FrameWidth, FrameWidth, std::max(0, width() - 2 * FrameWidth),
                            std::max(0, height() - 2 * FrameWidth));
    LayOutHeader();
}

void TContraptionForm::paintEvent(QPaintEvent*)
{
    // The raised frame of a modal dialog: light and dark outer edge, white
    // and shadow inner edge, then a line of face.
    KVCanvas c(this, palette(), font());
    const int w = width();
    const int h = height();
    // Each ring draws its left and top edges in the first colour, then its right and bottom edges
    // in the second.
    auto edge = [&](int inset, KVSysColor topLeft, KVSysColor bottomRight) {
        c.SetPenColor(topLeft);
        c.MoveTo(inset, h - 1 - inset);
        c.LineTo(inset, inset);
        c.LineTo(w - 1 - inset, inset);
        c.SetPenColor(bottomRight);
        c.LineTo(w - 1 - inset, h - 1 - inset);
        c.LineTo(inset - 1, h - 1 - inset);
    };
    edge(0, KVSysColor::Light3D, KVSysColor::DkShadow3D);
    edge(1, KVSysColor::BtnHighlight, KVSysColor::BtnShadow);
    c.SetPenColor(KVSysColor::BtnFace);
    c.FrameRect(2, 2, w - 2, h - 2);
}

// --- mouse: front, header drag ---------------------------------------------------------------

void TContraptionForm::mousePressEvent(QMouseEvent* e)
{
    // Raises the window first and then lets the default handling run.
    BringToFront();
    QWidget::mousePressEvent(e);
}

bool TContraptionForm::eventFilter(QObject* watched, QEvent* e)
{
    const QEvent::Type type = e->type();
    // Viewport events are never consumed; only a resize has an effect, a new header layout.
    if (pane && watched == pane->viewport()) {
        if (type == QEvent::Resize)
            LayOutHeader();
        return QWidget::eventFilter(watched, e);
    }
    // The press is not consumed, so the control under the pointer still gets it after the window
    // has been raised.
    if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick)
        BringToFront();
    const bool header = watched == _PLHeaderPanel || watched == _PLFormLabel || watched == _PLHeaderControlsPanel;
    // Mouse press, move and release on these header parts are consumed here and drive the drag.
    if (header &&
        (type == QEvent::MouseButtonPress || type == QEvent::MouseMove || type == QEvent::MouseButtonRelease)) {
        auto* me = static_cast<QMouseEvent*>(e);
        // From where the pointer is on the screen: a position taken in the
        // window's own native window (beside a plug-in's editor, editors have
        // one) may have been measured before the window's last step reached
        // the window system, and would move it twice.
        const QPoint p = _PLHeaderPanel->mapFromGlobal(me->globalPosition()).toPoint();
        if (type == QEvent::MouseButtonPress)
            HeaderMouseDown(p);
        else if (type == QEvent::MouseMove && dragging && me->buttons() != Qt::NoButton)
            HeaderMouseMove(p);
        else if (type == QEvent::MouseButtonRelease && me->buttons() == Qt::NoButton)
            dragging = false;
        return true;
    }
    return QWidget::eventFilter(watched, e);
}

// --- keys: help -------------------------------------------------------------------------------

namespace {

bool IsHelpKey(const QKeyEvent* e)
{
    // F1 from the keypad counts too; any other modifier means the key is not taken as the help
    // key.
    return e->key() == Qt::Key_F1 && (e->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

}  // namespace

bool TContraptionForm::event(QEvent* e)
{
    // The key is offered here before any shortcut (the main window's F1):
    // taking it makes it arrive as a key press.
    if (e->type() == QEvent::ShortcutOverride && IsHelpKey(static_cast<QKeyEvent*>(e))) {
        // Accepting ShortcutOverride stops the shortcut from firing, and the key then arrives in
        // keyPressEvent.
        e->accept();
        return true;
    }
    return QWidget::event(e);
}

void TContraptionForm::keyPressEvent(QKeyEvent* e)
{
    if (IsHelpKey(e)) {
        ShowHelp();
        return;
    }
    QWidget::keyPressEvent(e);
}

void TContraptionForm::ShowHelp()
{
    if (contraption)
        contraption->ShowHelp();
}

void TContraptionForm::HeaderMouseDown(QPoint p)
{
    BringToFront();
    // p is in header panel coordinates; the header moves with the window.
    dragAnchor = p;
    dragResidue = QPoint(0, 0);
    dragging = true;
}

void TContraptionForm::HeaderMouseMove(QPoint p)
{
    const int h0 = pane ? pane->horizontalScrollBar()->value() : 0;
    const int v0 = pane ? pane->verticalScrollBar()->value() : 0;
    // Movement is pooled until it reaches a whole grid step. For example, with a step of 8, a
    // residue of (11, 3) moves the window by (8, 0) and leaves (3, 3). Division truncates toward
    // zero, so -11 gives -8.
    dragResidue += p - dragAnchor;
    if (std::abs(dragResidue.x()) >= GridStep || std::abs(dragResidue.y()) >= GridStep) {
        const QPoint step(dragResidue.x() / GridStep * GridStep, dragResidue.y() / GridStep * GridStep);
        dragResidue -= step;
        SetBounds(x() + step.x(), y() + step.y(), width(), height());
        // After the window has moved by step, the same screen point lies at p - step in the
        // header's coordinates.
        dragAnchor = p - step;
    } else {
        dragAnchor = p;
    }
    const int h1 = pane ? pane->horizontalScrollBar()->value() : 0;
    const int v1 = pane ? pane->verticalScrollBar()->value() : 0;
    // Any scrolling during the move shifts the window on screen, so the anchor is adjusted by the
    // scroll change to stay tied to the same screen point.
    dragAnchor += QPoint(h1 - h0, v1 - v0);
}

// --- refresh cycle ----------------------------------------------------------------------------

void TContraptionForm::PropertyChanged(MGProperty* property, bool immediate)
{
    // Properties with a binding update their control; properties without one fall back to
    // refreshing the whole display.
    PLPropertyControlBinding* binding = BindingOf(property);
    if (binding) {
        if (immediate) {
            // Clearing the mark first stops the next flush from updating this control a second
            // time.
            binding->TakeDirty();
            binding->UpdateControl();
            if (binding->ChangeGroup() != 0)
                CallChangeHandler(binding->ChangeGroup());
        } else {
            binding->MarkDirty();
        }
    } else if (immediate) {
        UpdateDisplay();
    } else {
        // Only a flag is set here; the next FlushBindingUpdates reads it with an exchange, which
        // also clears it.
        pendingDisplay.store(true, std::memory_order_release);
    }
}

void TContraptionForm::RefreshBindings(bool now)
{
    if (now) {
        // With the flag set first, the flush below takes its full path.
        refreshAll.store(true, std::memory_order_release);
        FlushBindingUpdates();
    } else {
        pendingDisplay.store(true, std::memory_order_release);
        refreshAll.store(true, std::memory_order_release);
    }
}

void TContraptionForm::FlushBindingUpdates()
{
    // The exchange reads and clears the flag in one step, so a request is handled by exactly one
    // flush.
    if (refreshAll.exchange(false, std::memory_order_acq_rel)) {
        pendingDisplay.store(false, std::memory_order_release);
        for (auto& [property, binding] : bindingMap) {
            binding->TakeDirty();
            binding->UpdateControl();
        }
        // Every registered group, whether or not a binding names it.
        const std::map<int, ChangeHandler> handlers = changeHandlers;
        for (const auto& [group, handler] : handlers)
            handler(this);
        UpdateDisplay();
        UpdatePresetCaption();
        return;
    }
    // A std::set calls each group once, in ascending order, however many of its bindings were
    // marked.
    std::set<int> groups;
    for (auto& [property, binding] : bindingMap)
        if (binding->TakeDirty()) {
            binding->UpdateControl();
            if (binding->ChangeGroup() != 0)
                groups.insert(binding->ChangeGroup());
        }
    for (int group : groups)
        CallChangeHandler(group);
    if (pendingDisplay.exchange(false, std::memory_order_acq_rel)) {
        UpdateDisplay();
        UpdatePresetCaption();
    }
}

// --- edits and presets ------------------------------------------------------------------------

void TContraptionForm::ControlEdited()
{
    // A hand edit means the values no longer follow the current preset, and the caption is redrawn
    // from that.
    contraption->ResetCurrentPreset();
    UpdatePresetCaption();
}

QString TContraptionForm::PresetCaption() const
{
    const int current = contraption ? contraption->GetCurrentPreset() : -1;
    // Presets are stored from 0 but shown from 1, so preset 0 reads "1" and a negative value reads
    // "--".
    return current < 0 ? QStringLiteral("--") : QString::number(current + 1);
}

void TContraptionForm::UpdatePresetCaption() { _PLPresetButton->SetCaption(PresetCaption()); }

void TContraptionForm::PresetButtonMouseDown()
{
    if (!contraption)
        return;
    _PLPresetButton->SetDown(true);
    const QPoint at = _PLPresetButton->mapToGlobal(QPoint(-1, _PLPresetButton->height()));
    // Reuses a PresetMenuForm the form already has; otherwise it makes a new one, parented to this
    // form.
    TPresetMenuForm* menu = PresetMenuForm ? PresetMenuForm : new TPresetMenuForm(this);
    for (int n = 1; n <= TPresetMenuForm::CellCount; ++n)
        menu->SetUsed(n, contraption->IsPresetStored(n - 1));
    menu->SetPaste(contraption->CanPastePreset());
    QPointer<TContraptionForm> self(this);
    QPointer<TPresetMenuForm> guard(menu);
    const bool chosen = menu->Popup(at.x(), at.y());
    // The form may have been destroyed while the menu was open; if so, nothing here may touch it.
    if (!self)
        return;
    // If the menu itself is gone, slot -1 makes the code below do nothing.
    const int slot = guard ? menu->HotCell() - 1 : -1;
    // What Cut, Copy or Paste could not do, said once the button is let go.
    std::string refused;
    // Out-of-range cells, and a menu that was dismissed, do nothing.
    if (chosen && slot >= 0 && slot < PLContraption::PresetCount) {
        switch (menu->GetAction()) {
        case TPresetMenuForm::RecallAction:
            contraption->RecallPreset(slot);
            // A recall changes every value, so every control is refreshed at once.
            RefreshBindings(true);
            break;
        case TPresetMenuForm::StoreAction: contraption->StorePreset(slot); break;
        case TPresetMenuForm::ClearAction: contraption->ClearPreset(slot); break;
        case TPresetMenuForm::CutAction:
            if (const std::string why = contraption->CutPreset(slot); !why.empty())
                refused = "An error occurred while cutting the preset.\n" + why;
            break;
        case TPresetMenuForm::CopyAction:
            if (const std::string why = contraption->CopyPreset(slot); !why.empty())
                refused = "An error occurred while copying the preset.\n" + why;
            break;
        case TPresetMenuForm::PasteAction:
            if (const std::string why = contraption->PastePreset(slot); !why.empty())
                refused = "An error occurred while pasting the preset.\n" + why;
            break;
        case TPresetMenuForm::NoAction: break;
        }
    }
    UpdatePresetCaption();
    _PLPresetButton->SetDown(false);
    // The grid took the button's release: the button holds the mouse no more.
    _PLPresetButton->CancelMode();
    // The message is shown only after the button has been released and its mouse mode ended.
    if (!refused.empty())
        if (PLDocument* document = contraption->GetDocument())
            document->ShowMessage(refused, PLProductName);
}

// --- value hint -------------------------------------------------------------------------------------

void TContraptionForm::ShowValueHint(const QRect& anchor, const QString& text, int width)
{
    // Forms without a contraption have no value hint, so these calls do nothing for them.
    if (valueHint)
        valueHint->ShowAt(anchor, text, width);
}

void TContraptionForm::UpdateValueHint(const QString& text)
{
    if (valueHint)
        valueHint->SetText(text);
}

void TContraptionForm::HideValueHint()
{
    if (valueHint)
        valueHint->Hide();
}

int TContraptionForm::ValueHintTextWidth(const QString& text) const
{
    // 0 when there is no value hint window.
    return valueHint ? valueHint->TextWidth(text) : 0;
}

// --- parameter menu ------------------------------------------------------------------------------------

void TContraptionForm::ArmParameterMenu(std::function<void()> setValue, bool setValueEnabled, int propertyIndex,
                                        const MGPropertyInfo* info)
{
    // Stored for the menu's actions, which read these members when they are triggered.
    setValueItem = std::move(setValue);
    _PLPropPopupSetValue->setEnabled(setValueEnabled);
    popupIndex = propertyIndex;
    popupInfo = info;
    _PLPropPopupMapModulation->setEnabled(static_cast<bool>(ModulationDialog()));
    _PLPropPopupQuickmapMIDI->setEnabled(static_cast<bool>(QuickMapDialog()));
}

void TContraptionForm::ShowParameterMenu(int x, int y, const char* propertyName)
{
    ShowParameterMenuByIndex(x, y, IndexOfProperty(propertyName));
}

void TContraptionForm::ShowParameterMenuByIndex(int x, int y, int propertyIndex)
{
    MGProperty* property = nullptr;
    const MGPropertyInfo* info = InfoAt(propertyIndex, property);
    if (!info)
        return;
    // "Set Value..." keeps the enabled state the caller gave it.
    const bool setValueEnabled = _PLPropPopupSetValue->isEnabled();
    ArmParameterMenu(
        [this, info, property] {
            if (RunSetValue(info, property))
                PropertyChanged(property, true);
        },
        setValueEnabled, propertyIndex, info);
    // popup() returns immediately; the actions run later through the connections made in
    // BuildHeader.
    _PLParameterPopupMenu->popup(QPoint(x, y));
}

bool TContraptionForm::RunSetValue(const MGPropertyInfo* info, MGProperty* property)
{
    if (!contraption)
        return false;
    // Reuses a SetValueForm the form already has; otherwise it makes a new one, parented to this
    // form.
    TSetValueForm* dialog = SetValueForm ? SetValueForm : new TSetValueForm(this);
    if (dialog->Execute(contraption, info, property) != TSetValueForm::ResultOK)
        return false;
    // A value set through the dialog counts as an edit and so resets the current preset.
    ControlEdited();
    return true;
}

// --- bindings -------------------------------------------------------------------------------------------

int TContraptionForm::IndexOfProperty(const char* name) const
{
    // -1 when there is no contraption.
    return contraption ? contraption->GetProcessor()->GetPropertyTable()->IndexOfProperty(name) : -1;
}

const MGPropertyInfo* TContraptionForm::InfoAt(int index, MGProperty*& property) const
{
    if (!contraption)
        return nullptr;
    MGPropertyTable* table = contraption->GetProcessor()->GetPropertyTable();
    const MGPropertyInfo* info = table->GetPropertyInfo(index);
    // property is null whenever info is null, so callers only need to check info.
    property = info ? table->GetProperty(index) : nullptr;
    return info;
}

namespace {

[[noreturn]] void NoSuchProperty(const PLContraption* contraption, const std::string& what)
{
    // Binding an unknown property throws, so an editor that names a property its processor lacks
    // fails as soon as it binds it.
    throw std::invalid_argument("The editor of " + (contraption ? contraption->GetName() : std::string("?")) +
                                " binds " + what + ", which its processor does not register");
}

}  // namespace

template <class B>
B* TContraptionForm::AddBinding(std::unique_ptr<B> binding)
{
    B* b = binding.get();
    // A second binding of a property reports the control's edits, but the
    // first stays the one the refresh cycle uses.
    bindingMap.emplace(b->Property(), b);
    // The vector owns each binding; the map holds raw pointers into it.
    bindings.push_back(std::move(binding));
    return b;
}

int TContraptionForm::RequireIndex(const char* name) const
{
    const int index = IndexOfProperty(name);
    // A negative index means the name was not found.
    if (index < 0)
        NoSuchProperty(contraption, std::string("\"") + name + "\"");
    return index;
}

const MGPropertyInfo* TContraptionForm::RequireInfo(int index, MGProperty*& property) const
{
    const MGPropertyInfo* info = InfoAt(index, property);
    if (!info)
        NoSuchProperty(contraption, "property index " + std::to_string(index));
    return info;
}

void TContraptionForm::BindKnob(KVDWKnob* control, const char* name, int group)
{
    BindKnobByIndex(control, RequireIndex(name), group);
}

void TContraptionForm::BindSlider(KVDWSlider* control, const char* name, int group)
{
    BindSliderByIndex(control, RequireIndex(name), group);
}

void TContraptionForm::BindRangeSlider(KVRangeSlider* control, const char* name, int group)
{
    BindRangeSliderByIndex(control, RequireIndex(name), group);
}

void TContraptionForm::BindNumberEdit(KVNumberEdit* control, const char* name, int group)
{
    BindNumberEditByIndex(control, RequireIndex(name), group);
}

void TContraptionForm::BindCheckBox(QCheckBox* control, const char* name, bool valueWhenChecked, int group)
{
    BindCheckBoxByIndex(control, RequireIndex(name), valueWhenChecked, group);
}

void TContraptionForm::BindChoice(std::vector<PLChoice> choices, const char* name, int group)
{
    BindChoiceByIndex(std::move(choices), RequireIndex(name), group);
}

void TContraptionForm::BindNotifyEvent(PLNotifyEventBinding::Handler handler, const char* name, int group)
{
    BindNotifyEventByIndex(std::move(handler), RequireIndex(name), group);
}

void TContraptionForm::BindNull(const char* name, int group) { BindNullByIndex(RequireIndex(name), group); }

void TContraptionForm::BindKnobByIndex(KVDWKnob* control, int index, int group)
{
    MGProperty* property = nullptr;
    const MGPropertyInfo* info = RequireInfo(index, property);
    AddBinding(std::make_unique<PLValueBinding<KVDWKnob>>(this, group, index, property, info, control));
}

void TContraptionForm::BindSliderByIndex(KVDWSlider* control, int index, int group)
{
    MGProperty* property = nullptr;
    const MGPropertyInfo* info = RequireInfo(index, property);
    AddBinding(std::make_unique<PLValueBinding<KVDWSlider>>(this, group, index, property, info, control));
}

void TContraptionForm::BindRangeSliderByIndex(KVRangeSlider* control, int index, int group)
{
    MGProperty* property = nullptr;
    const MGPropertyInfo* info = RequireInfo(index, property);
    // Only range sliders check the property's kind; knobs and sliders are bound to any kind.
    if (property->Kind() != MGRangeKind)
        NoSuchProperty(contraption, std::string("\"") + info->Name() + "\" as a range");
    AddBinding(std::make_unique<PLRangeSliderBinding>(this, group, index, property, info, control));
}

void TContraptionForm::BindNumberEditByIndex(KVNumberEdit* control, int index, int group)
{
    MGProperty* property = nullptr;
    const MGPropertyInfo* info = RequireInfo(index, property);
    // An int property gets an int binding; every other kind is bound as a double.
    if (property->Kind() == MGIntKind)
        AddBinding(
            std::make_unique<PLNumberEditBinding<MGIntProperty, int>>(this, group, index, property, info, control));
    else
        AddBinding(std::make_unique<PLNumberEditBinding<MGDoubleProperty, double>>(this, group, index, property, info,
                                                                                   control));
}

void TContraptionForm::BindCheckBoxByIndex(QCheckBox* control, int index, bool valueWhenChecked, int group)
{
    MGProperty* property = nullptr;
    const MGPropertyInfo* info = RequireInfo(index, property);
    AddBinding(std::make_unique<PLCheckBoxBinding>(this, group, index, property, info, control, valueWhenChecked));
}

void TContraptionForm::BindChoiceByIndex(std::vector<PLChoice> choices, int index, int group)
{
    MGProperty* property = nullptr;
    const MGPropertyInfo* info = RequireInfo(index, property);
    // Choices accept only int and bool properties.
    if (property->Kind() != MGIntKind && property->Kind() != MGBoolKind)
        NoSuchProperty(contraption, std::string("\"") + info->Name() + "\" as an int or bool");
    AddBinding(std::make_unique<PLChoiceBinding>(this, group, index, property, info, std::move(choices)));
}

void TContraptionForm::BindNotifyEventByIndex(PLNotifyEventBinding::Handler handler, int index, int group)
{
    MGProperty* property = nullptr;
    const MGPropertyInfo* info = RequireInfo(index, property);
    AddBinding(std::make_unique<PLNotifyEventBinding>(this, group, index, property, info, std::move(handler)));
}

void TContraptionForm::BindNullByIndex(int index, int group)
{
    MGProperty* property = nullptr;
    const MGPropertyInfo* info = RequireInfo(index, property);
    AddBinding(std::make_unique<PLNullBinding>(this, group, index, property, info));
}

void TContraptionForm::AddChangeHandler(ChangeHandler handler, int group)
{
    // emplace keeps the first handler of a group; a later one for the same group is ignored.
    changeHandlers.emplace(group, std::move(handler));
}

void TContraptionForm::CallChangeHandler(int group)
{
    const auto it = changeHandlers.find(group);
    // An empty handler is skipped. The handler is copied before the call, so it stays valid even
    // if it changes changeHandlers.
    if (it != changeHandlers.end() && it->second) {
        const ChangeHandler handler = it->second;
        handler(this);
    }
}

PLPropertyControlBinding* TContraptionForm::BindingOf(const MGProperty* property) const
{
    const auto it = bindingMap.find(property);
    // Null for a property with no binding, which sends PropertyChanged to the whole-display path.
    return it == bindingMap.end() ? nullptr : it->second;
}
