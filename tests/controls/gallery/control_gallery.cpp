// Lays out every control of the control library in typical states and saves
// a picture of them: control_gallery <output.png>.

#include "controls/align_layout.h"
#include "controls/animate.h"
#include "controls/flat_button.h"
#include "controls/knob.h"
#include "controls/level_meter.h"
#include "controls/number_edit.h"
#include "controls/patcher_panel.h"
#include "controls/patterned_scroll_box.h"
#include "controls/piano_keyboard.h"
#include "controls/range_slider.h"
#include "controls/slider.h"
#include "controls/spline_edit.h"
#include "controls/splitter.h"
#include "controls/toolbars/dock_toolbar.h"
#include "controls/toolbars/edge_dock.h"
#include "controls/toolbars/toolbar_button.h"
#include "tests/test_home.h"

#include <QApplication>
#include <QCoreApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

// Makes a 16-pixel-high caption at x, y, owned by parent through Qt parenting, so callers never
// delete it.
QLabel* Label(QWidget* parent, const char* text, int x, int y, int w = 200)
{
    auto* l = new QLabel(text, parent);
    l->setGeometry(x, y, w, 16);
    return l;
}

// Spins the event loop until at least ms milliseconds have passed, sleeping 5 ms between passes so
// paints and timers get a chance to run. With 50 that is about ten passes.
void PumpEvents(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        QCoreApplication::processEvents();
        QThread::msleep(5);
    }
}

// Sends a move with no buttons straight to w. sendEvent delivers it before returning. Both the
// local and the global position are given, so the widget sees a consistent pointer whichever one
// it reads.
void Hover(QWidget* w, QPoint p)
{
    QMouseEvent e(QEvent::MouseMove, QPointF(p), w->mapToGlobal(QPointF(p)), Qt::NoButton, Qt::NoButton,
                  Qt::NoModifier);
    QCoreApplication::sendEvent(w, &e);
}

// ---- Piano keyboards, spline editor, flat buttons, splitter, patterned scroll box

// The editing controls in a band of the window from top down.
class EditingControlsSection {
public:
    // Builds the band's controls as children of window, starting at row top. Some looks need the
    // window on screen, so the constructor runs before window.show() and SetStates after it.
    EditingControlsSection(QWidget& window, int top);
    // Presses, hovers and drags that need the window shown.
    void SetStates();

private:
    // Same as Hover but with any event type, button, held buttons and modifiers. Events go
    // directly to w, not through the window.
    static void Mouse(QWidget* w, QEvent::Type type, QPoint p, Qt::MouseButton button, Qt::MouseButtons buttons,
                      Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QMouseEvent e(type, QPointF(p), w->mapToGlobal(QPointF(p)), button, buttons, mods);
        QCoreApplication::sendEvent(w, &e);
    }

    // These point at widgets the window owns, so they are valid only while the window lives. In
    // main the section is declared after the window and so is destroyed first.
    KVPianoKeyboard* momentary;
    KVTrigSplineEdit* spline;
    KVFlatButton* hotClose;
    KVFlatButton* latchedPreset;
    KVFlatButton* hotPlay;
    KVFlatButton* latchedPlay;
    KVFlatButton* pressedPlay;
    TWinSplit* split;
    TPatternedScrollBox* box;
};

EditingControlsSection::EditingControlsSection(QWidget& window, int top)
{
    // Only grows the window: a 900 x 440 window with top 440 becomes 900 x 680.
    window.resize(std::max(window.width(), 900), std::max(window.height(), top + 240));

    Label(&window, "Piano keyboards (arpeggiator: 4 keys; note picker: key 60; momentary: one key held)", 10, top + 4,
          520);
    auto* arpeggiator = new KVPianoKeyboard(&window);
    arpeggiator->SetInputMode(kbMultiple);
    arpeggiator->SetBottomKey(12);
    arpeggiator->SetKeyRange(24);
    arpeggiator->SetAutoSize(true);
    arpeggiator->SetBounds(10, top + 22, 115, 53);
    // The multiple input mode lets these four SelectKey calls accumulate instead of replacing one
    // another.
    for (int key : {24, 28, 31, 34})
        arpeggiator->SelectKey(key);
    auto* picker = new KVPianoKeyboard(&window);
    picker->SetBottomKey(12);
    picker->SetKeyRange(65);
    picker->SetAutoSize(true);
    picker->SetBounds(135, top + 22, 383, 65);
    // The picker keeps the default input mode and shows one selected key.
    picker->SetSelectedKey(60);
    // Kept as a field so SetStates can press a key on it and leave it held.
    momentary = new KVPianoKeyboard(&window);
    momentary->SetInputMode(kbMomentary);
    momentary->SetBottomKey(13);
    momentary->SetKeyRange(24);
    momentary->SetAutoSize(true);
    momentary->SetBounds(10, top + 100, 115, 53);

    Label(&window, "Spline editor", 540, top + 4, 160);
    auto* panel = new QWidget(&window);
    panel->setGeometry(540, top + 22, 151, 151);
    panel->setStyleSheet("background: black");
    spline = new KVTrigSplineEdit(panel);
    // The editor fills its 151 x 151 panel exactly.
    spline->setGeometry(0, 0, 151, 151);

    Label(&window, "Flat buttons", 710, top + 4, 180);
    // Symbol captions use this 9-pixel font. The single letters below are drawn in it, not as
    // text.
    QFont marlett("Marlett");
    marlett.setPixelSize(9);
    // Makes a 13-pixel-high flat button on the row at top + 26. It captures window, top and
    // marlett by reference and is only called inside this constructor.
    auto header = [&](int x, const char* caption, int w, bool symbol) {
        auto* b = new KVFlatButton(&window);
        b->setGeometry(x, top + 26, w, 13);
        if (symbol)
            b->setFont(marlett);
        b->SetCaption(caption);
        return b;
    };
    // The uncaptured buttons stay in their plain state for comparison with the hot and latched
    // ones kept in fields.
    header(710, "r", 15, true);
    hotClose = header(730, "r", 15, true);
    header(750, "s", 15, true);
    header(770, "--", 21, false);
    latchedPreset = header(796, "--", 21, false);
    // One 42 x 22 button per look: plain, hot, latched and pressed, 45 pixels apart.
    auto play = [&](int x, const char* caption) {
        auto* b = new KVFlatButton(&window);
        b->setGeometry(x, top + 48, 42, 22);
        b->SetCaption(caption);
        return b;
    };
    play(710, "Flat");
    hotPlay = play(755, "Hot");
    latchedPlay = play(800, "Latch");
    pressedPlay = play(845, "Press");

    Label(&window, "Splitter (dragged)", 135, top + 100, 200);
    auto* frame = new QWidget(&window);
    frame->setGeometry(135, top + 118, 190, 90);
    // The layout places the target label at the left and the second label as the client area. The
    // splitter sits between them.
    auto* layout = new KVAlignLayout(frame);
    auto* left = new QLabel("target", frame);
    left->resize(60, 90);
    left->setAutoFillBackground(true);
    left->setStyleSheet("background: white");
    layout->AddWidget(left, alLeft);
    split = new TWinSplit(frame);
    split->SetBevelOuter(bvNone);
    // The splitter drags against this white label, and SetStates starts that drag.
    split->SetTargetControl(left);
    auto* right = new QLabel("pane", frame);
    right->setStyleSheet("background: #c0c8d0");
    layout->AddWidget(right, alClient);

    Label(&window, "Patterned scroll box, scrolled", 710, top + 80, 180);
    // The two content labels reach past 180 x 130 (the second ends at 510, 340), so both scroll
    // bars have room to be scrolled in SetStates.
    box = new TPatternedScrollBox(&window);
    box->setGeometry(710, top + 98, 180, 130);
    box->SetTile(KVPaneTile());
    box->SetTileShiftPercent(50);
    auto* editor = new QLabel("  an editor", box->Content());
    editor->setGeometry(120, 70, 120, 50);
    editor->setAutoFillBackground(true);
    auto* far = new QLabel("  another", box->Content());
    far->setGeometry(420, 300, 90, 40);
    far->setAutoFillBackground(true);
}

void EditingControlsSection::SetStates()
{
    // A held key: pressed, not released.
    Mouse(momentary, QEvent::MouseButtonPress, QPoint(30, 40), Qt::LeftButton, Qt::LeftButton);
    // Shift+click on the third point makes it current.
    const QPoint third = spline->ScreenPoint(spline->Points()[2]);
    // Press and release go as a pair with Shift held on both, so the editor sees a whole
    // Shift+click. Points()[2] expects the editor's default curve to have at least three points.
    Mouse(spline, QEvent::MouseButtonPress, third, Qt::LeftButton, Qt::LeftButton, Qt::ShiftModifier);
    Mouse(spline, QEvent::MouseButtonRelease, third, Qt::LeftButton, Qt::NoButton, Qt::ShiftModifier);
    // Moves with no button give the hot look to these two buttons only.
    Mouse(hotClose, QEvent::MouseMove, QPoint(5, 5), Qt::NoButton, Qt::NoButton);
    Mouse(hotPlay, QEvent::MouseMove, QPoint(5, 5), Qt::NoButton, Qt::NoButton);
    // SetDown latches without any mouse input.
    latchedPreset->SetDown(true);
    latchedPlay->SetDown(true);
    // A press without a release leaves this button drawn down for the grab.
    Mouse(pressedPlay, QEvent::MouseButtonPress, QPoint(5, 5), Qt::LeftButton, Qt::LeftButton);
    // The splitter's line halfway through a drag.
    Mouse(split, QEvent::MouseButtonPress, QPoint(1, 40), Qt::LeftButton, Qt::LeftButton);
    // The move carries LeftButton in the held buttons and no release follows, so the splitter
    // stays mid-drag from x 1 to x 45.
    Mouse(split, QEvent::MouseMove, QPoint(45, 40), Qt::NoButton, Qt::LeftButton);
    // Scroll positions are set through the bars directly, not by sending events.
    box->horizontalScrollBar()->setValue(60);
    box->verticalScrollBar()->setValue(40);
}

// ---- toolbar buttons, their glyphs and the animation player ----------------

// A 16 x 16 toolbar picture on the magenta that its bottom left pixel makes
// transparent; kind 0 play, 1 stop, 2 record, 3 folder, 4 undo.
QImage ToolbarPicture(int kind)
{
    // RGB32 has no alpha, so the magenta fill is the only way this picture marks its transparent
    // area.
    QImage img(16, 16, QImage::Format_RGB32);
    img.fill(qRgb(255, 0, 255));
    QPainter p(&img);
    p.setPen(Qt::NoPen);
    // Any kind other than 0 to 3 falls to the default case, so 4 and out-of-range values draw the
    // same picture.
    switch (kind) {
    case 0:
        p.setBrush(QColor(0, 128, 0));
        p.drawPolygon(QPolygon({QPoint(4, 2), QPoint(13, 8), QPoint(4, 14)}));
        break;
    case 1:
        p.setBrush(QColor(0, 0, 0));
        p.drawRect(3, 3, 10, 10);
        break;
    case 2:
        p.setBrush(QColor(192, 0, 0));
        p.drawEllipse(3, 3, 10, 10);
        break;
    case 3:
        p.setPen(QColor(0, 0, 0));
        p.setBrush(QColor(255, 255, 0));
        p.drawRect(1, 4, 13, 9);
        p.drawRect(1, 2, 5, 2);
        break;
    default:
        p.setPen(QPen(QColor(0, 0, 0), 2));
        // Qt arc angles are in sixteenths of a degree, counted from 3 o'clock: this arc starts at
        // 6 o'clock and sweeps 240 degrees counter-clockwise.
        p.drawArc(QRect(3, 4, 10, 9), -90 * 16, 240 * 16);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0));
        p.drawPolygon(QPolygon({QPoint(1, 5), QPoint(7, 2), QPoint(7, 8)}));
        break;
    }
    return img;
}

// What the section leaves for after the window is shown.
struct ToolbarSection {
    // AddToolbarSection always sets both from the flat row. ShowToolbarSectionStates uses them
    // without a null check.
    TDockToolbarButton* hot = nullptr;      // the pointer goes over it
    TDockToolbarButton* pressed = nullptr;  // the left button goes down on it
};

// Adds the section below what the window holds and grows the window.
ToolbarSection AddToolbarSection(QWidget* window, QMenu* menu)
{
    // The section starts at the window's current height: after EditingControlsSection that is 680,
    // and the window grows to 830.
    const int top = window->height();
    window->resize(window->width(), top + 150);
    ToolbarSection section;

    Label(window, "Toolbar buttons: up, hot, pressed, latched, disabled, dropdown arrow, combo (flat, then raised)", 10,
          top + 4, 620);
    struct Look {
        const char* name;
        bool flat;
    };
    int x = 10;
    // Two passes with the same sequence of buttons: the flat row at top + 24 and the raised row at
    // top + 52.
    for (const Look look : {Look{"flat", true}, Look{"raised", false}}) {
        // Places a button at x and moves x on by its width plus a 4-pixel gap, so 23-wide buttons
        // land at 10, 37, 64 and so on.
        auto add = [&](int kind, int width = 23) {
            auto* b = new TDockToolbarButton(window);
            b->setGeometry(x, top + (look.flat ? 24 : 52), width, 22);
            b->SetFlat(look.flat);
            b->SetGlyph(ToolbarPicture(kind));
            b->SetShowBorderWhenInactive(true);
            x += width + 4;
            return b;
        };
        // Resets x so both rows start at the same column.
        x = 10;
        add(0);
        TDockToolbarButton* hot = add(1);
        TDockToolbarButton* pressed = add(2);
        TDockToolbarButton* latched = add(3);
        // Each row's latched button gets its own group index, 1 on the flat row and 2 on the
        // raised row, before SetDown.
        latched->SetGroupIndex(1 + (look.flat ? 0 : 1));
        latched->SetDown(true);
        add(4)->setEnabled(false);
        add(0, 32)->SetDropdownMenu(menu);
        TDockToolbarButton* combo = add(3, 23);
        combo->SetDropdownMenu(menu);
        combo->SetDropdownCombo(true);
        // Only the flat row's hot and pressed buttons are handed back for the states set after
        // showing.
        if (look.flat) {
            section.hot = hot;
            section.pressed = pressed;
        }
    }

    // Captions beside, above and without pictures.
    auto* open = new TDockToolbarButton(window);
    open->setGeometry(310, top + 24, 76, 24);
    open->SetFlat(false);
    open->SetGlyph(ToolbarPicture(3));
    open->SetCaption("&Open");
    auto* below = new TDockToolbarButton(window);
    below->setGeometry(392, top + 24, 56, 50);
    below->SetFlat(false);
    below->SetGlyph(ToolbarPicture(2));
    // Picture above caption, which is why this button is 50 high while the others are 24.
    below->SetLayout(blGlyphTop);
    below->SetCaption("Record");
    auto* off = new TDockToolbarButton(window);
    off->setGeometry(454, top + 24, 76, 24);
    off->SetFlat(false);
    off->SetGlyph(ToolbarPicture(4));
    off->SetCaption("&Undo");
    off->setEnabled(false);
    auto* text = new TDockToolbarButton(window);
    text->setGeometry(310, top + 52, 76, 22);
    text->SetFlat(false);
    text->SetCaption("Options");
    text->SetDropdownMenu(menu);

    // The state images, three times their size: up and generated disabled.
    Label(window, "Glyphs, up and generated disabled (x3)", 10, top + 82, 300);
    // One glyph per picture kind, 0 to 4. The loop reads both the up image and the disabled image
    // from each.
    static TButtonGlyph glyphs[5];
    for (int kind = 0; kind < 5; ++kind) {
        glyphs[kind].SetGlyph(ToolbarPicture(kind));
        for (ToolbarButtonState s : {tbsUp, tbsDisabled}) {
            // StateImage hands back an image list and an index. Draw paints that entry at the
            // origin of the button-coloured canvas.
            const TButtonGlyph::StateImageRef ref = glyphs[kind].StateImage(s, window->palette());
            QImage shown(ref.list->Width(), ref.list->Height(), QImage::Format_ARGB32);
            shown.fill(window->palette().color(QPalette::Button));
            QPainter p(&shown);
            ref.list->Draw(p, 0, 0, ref.index);
            p.end();
            auto* l = new QLabel(window);
            // Scaled three times, a 16-pixel image becomes 48 and fits the 54 x 54 label.
            l->setPixmap(QPixmap::fromImage(shown.scaled(shown.size() * 3)));
            // Kinds are 120 pixels apart and the disabled image sits 56 to the right: kind 2
            // disabled lands at x 306.
            l->setGeometry(10 + kind * 120 + (s == tbsUp ? 0 : 56), top + 100, 54, 54);
        }
    }

    // The export's animation, one frame in.
    Label(window, "Animation player (frame 14 of 27)", 620, top + 4, 270);
    auto* anim = new TAnimate(window);
    anim->move(620, top + 24);
    anim->SetResourceName("FileGenerationAvi");
    // Frame 14 matches the caption above.
    anim->SetStartFrame(14);
    return section;
}

// Hot and pressed looks need the window on screen.
void ShowToolbarSectionStates(const ToolbarSection& section)
{
    // Moves the real cursor over the hot button and lets the events run. Unlike the editing
    // section, this look comes from the cursor position and not from a sent move.
    QCursor::setPos(section.hot->mapToGlobal(QPoint(10, 10)));
    QCoreApplication::processEvents();
    const QPoint p(10, 10);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(p), section.pressed->mapToGlobal(QPointF(p)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    // No release follows. Main grabs the window before anything else can end the press.
    QCoreApplication::sendEvent(section.pressed, &press);
}

// ---- docking toolbars --------------------------------------------------------

// A window of its own with the four docks of a main window: toolbars of
// buttons and separators docked at the top (two rows, the dock with its
// bound lines), at the left (upright) and at the bottom, and one floating,
// wrapped into two rows. Its picture shows the floating toolbar where it
// floats over the window.
class DockingSection {
public:
    // Builds a separate top-level form with four edge docks around a client pane, then adds the
    // toolbars. The top dock draws bound lines at its top and bottom edges.
    DockingSection()
    {
        form.setWindowTitle(QStringLiteral("Docking toolbars"));
        form.setAutoFillBackground(true);
        auto* layout = new KVAlignLayout(&form);
        top = new TEdgeDock(&form, dpTop);
        top->setObjectName(QStringLiteral("TopDock"));
        top->SetBoundLines(DockBoundLines({blTop, blBottom}));
        auto* bottom = new TEdgeDock(&form, dpBottom);
        bottom->setObjectName(QStringLiteral("BottomDock"));
        auto* left = new TEdgeDock(&form, dpLeft);
        left->setObjectName(QStringLiteral("LeftDock"));
        auto* right = new TEdgeDock(&form, dpRight);
        right->setObjectName(QStringLiteral("RightDock"));
        auto* pane = new QLabel(QStringLiteral("  pane"), &form);
        pane->setAutoFillBackground(true);
        pane->setStyleSheet(QStringLiteral("background: #c0c8d0"));
        layout->AddWidget(pane, alClient);
        form.setGeometry(20, 20, 560, 300);

        // Standard and Transport share row 0 of the top dock at positions 0 and 200. Edit goes in
        // row 1, which gives the top dock two rows.
        Toolbar("Standard", {0, 3, 4, -1, 0, 1}, top, 0, 0);
        TDockToolbar* transport = Toolbar("Transport", {0, 1, -1, 2}, top, 0, 200);
        // Relies on the first child being the button made for kind 0, the first item in the list.
        static_cast<TDockToolbarButton*>(transport->children().at(0))->SetGroupIndex(1);
        static_cast<TDockToolbarButton*>(transport->children().at(0))->SetDown(true);
        Toolbar("Edit", {4, -1, 3, 2}, top, 1, 0);
        Toolbar("Tools", {1, 2, -1, 3}, left, 0, 0);
        Toolbar("Status", {0, 1}, bottom, 0, 30);
        // Parented to the form itself rather than to a dock, this toolbar floats.
        // SetFloatRightX(83) is set before the bounds.
        floating = Toolbar("Input Meters", {0, 1, 2, -1, 3, 4}, &form, 0, 0);
        floating->SetFloatRightX(83);
        // The position is in screen terms, relative to the form's own: with the form at 20, 20 the
        // toolbar sits at 350, 170.
        floating->SetBounds(form.x() + 330, form.y() + 150, floating->width(), floating->height());
    }

    void Show()
    {
        form.show();
        // Waits at most 2 seconds for activation, so a platform that never activates the form
        // cannot stall the run. Then it pumps 50 ms for painting.
        form.activateWindow();
        QElapsedTimer t;
        t.start();
        while (!form.isActiveWindow() && t.elapsed() < 2000)
            QCoreApplication::processEvents();
        PumpEvents(50);
    }

    // The window with the floating toolbar drawn where it floats.
    QImage Picture()
    {
        // form.grab() does not include the separate floating window, so it is painted on at its
        // offset: 350 - 20, 170 - 20 = 330, 150.
        QImage image = form.grab().toImage();
        QPainter p(&image);
        if (floating->isVisible())
            p.drawImage(floating->pos() - form.pos(), floating->grab().toImage());
        return image;
    }

private:
    // A toolbar of 23 x 22 buttons with pictures (-1 for a separator).
    TDockToolbar* Toolbar(const char* name, std::initializer_list<int> items, QWidget* parent, int row, int pos)
    {
        // Created without a parent and filled in first. Row, position and then the parent are
        // applied at the end.
        auto* t = new TDockToolbar();
        t->setObjectName(QString::fromLatin1(name));
        t->SetCaption(QString::fromLatin1(name));
        for (int kind : items) {
            // A negative kind adds a separator. Every item is shown explicitly, in list order.
            if (kind < 0) {
                (new TDockToolbarSep(t))->show();
                continue;
            }
            auto* b = new TDockToolbarButton(t);
            b->SetGlyph(ToolbarPicture(kind));
            b->show();
        }
        t->SetDockRow(row);
        t->SetDockPos(pos);
        t->SetParent(parent);
        return t;
    }

    // Held by value, so the form and every widget it owns go away with the section.
    QWidget form;
    TEdgeDock* top = nullptr;
    TDockToolbar* floating = nullptr;
};

}  // namespace

int main(int argc, char** argv)
{
    const TestHome testHome;
    // Exactly one argument, the output path. Otherwise it exits with 2, keeping 1 for a failed
    // write.
    if (argc != 2) {
        std::fprintf(stderr, "usage: control_gallery <output.png>\n");
        return 2;
    }
    // The offscreen platform is used only when the caller has not chosen one. It has to be set
    // before QApplication is constructed.
    if (!std::getenv("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    QWidget window;
    window.setWindowTitle("Control gallery");
    // The starting height of 440 is where the editing band begins. Each later section grows the
    // window.
    window.resize(900, 440);
    window.setAutoFillBackground(true);

    // Patcher panel: nodes, wires, a selected node and wire, a hovered outlet.
    Label(&window, "Patcher panel (focused; Reverb selected, one wire selected, outlet hovered)", 10, 4, 520);
    // Created empty. Nodes and wires are added after the window is shown and the panel has focus.
    auto* panel = new KVPatcherPanel(&window);
    panel->SetBorderStyle(bsSingle);
    panel->setGeometry(10, 22, 520, 250);

    // Sliders.
    Label(&window, "Sliders", 550, 4);
    auto* s1 = new KVDWSlider(&window);
    s1->setGeometry(550, 22, 20, 111);
    s1->SetValue(0.3);
    auto* s2 = new KVDWSlider(&window);
    s2->setGeometry(580, 22, 30, 111);
    s2->SetTickStyle(tsAuto);
    s2->SetFrequency(0.25);
    s2->SetValue(0.75);
    auto* s3 = new KVDWSlider(&window);
    s3->setGeometry(620, 22, 30, 111);
    s3->SetTickStyle(tsManual);
    s3->SetMax(20000);
    s3->SetMin(20);
    // With Min 20 and Max 20000 on a logarithmic scale, the manual ticks fall one decade apart.
    s3->SetScale(scLogarithmic);
    for (double v : {100.0, 1000.0, 10000.0})
        s3->AddTick(v);
    s3->SetValue(1000);
    auto* s4 = new KVDWSlider(&window);
    s4->setGeometry(660, 22, 20, 111);
    s4->SetValue(1.0);
    auto* h1 = new KVDWSlider(&window);
    h1->SetOrientation(soHorizontal);
    h1->setGeometry(550, 145, 160, 30);
    h1->SetTickStyle(tsAuto);
    h1->SetFrequency(0.1);
    h1->SetValue(0.5);
    auto* h2 = new KVDWSlider(&window);
    h2->SetOrientation(soHorizontal);
    h2->setGeometry(550, 185, 160, 20);
    h2->SetValue(0.0);

    // Range sliders.
    Label(&window, "Range sliders", 720, 4);
    auto* r1 = new KVRangeSlider(&window);
    r1->setGeometry(720, 22, 20, 116);
    r1->SetValue0(0.2);
    r1->SetValue1(0.7);
    auto* r2 = new KVRangeSlider(&window);
    r2->setGeometry(750, 22, 30, 116);
    r2->SetTickStyle(tsAuto);
    r2->SetFrequency(0.25);
    r2->SetValue0(0.5);
    r2->SetValue1(0.5);
    auto* r3 = new KVRangeSlider(&window);
    r3->SetOrientation(rsHorizontal);
    r3->setGeometry(720, 145, 170, 30);
    r3->SetTickStyle(tsAuto);
    r3->SetFrequency(0.125);
    r3->SetValue0(0.1);
    r3->SetValue1(0.9);
    auto* r4 = new KVRangeSlider(&window);
    r4->SetOrientation(rsHorizontal);
    r4->setGeometry(720, 185, 170, 20);
    r4->SetValue0(0.0);
    r4->SetValue1(1.0);

    // Knobs.
    Label(&window, "Knobs (0, 0.5, 1; ticks; log 632 Hz)", 10, 285, 300);
    const double knobValues[] = {0.0, 0.5, 1.0};
    for (int i = 0; i < 3; ++i) {
        auto* k = new KVDWKnob(&window);
        k->setGeometry(10 + 50 * i, 305, 40, 40);
        k->SetValue(knobValues[i]);
    }
    auto* kt = new KVDWKnob(&window);
    kt->setGeometry(160, 300, 56, 56);
    kt->SetTickStyle(tsAuto);
    kt->SetFrequency(0.1);
    kt->SetValue(0.3);
    auto* kl = new KVDWKnob(&window);
    kl->setGeometry(226, 300, 60, 50);
    kl->SetMax(20000);
    kl->SetMin(20);
    kl->SetScale(ksLogarithmic);
    kl->SetTickStyle(tsManual);
    for (double v : {100.0, 1000.0, 10000.0})
        kl->AddTick(v);
    // 632.46 is about sqrt(20 * 20000), the geometric mean, which puts this knob's pointer at the
    // middle of its sweep.
    kl->SetValue(632.46);

    // Number edits: valid, above Max, below Min, not a number, disabled.
    Label(&window, "Number edits (valid, above Max, below Min, not a number, disabled)", 10, 370, 520);
    auto* n1 = new KVNumberEdit(&window);
    n1->setGeometry(10, 390, 90, 21);
    n1->SetValue(42);
    auto* n2 = new KVNumberEdit(&window);
    n2->setGeometry(110, 390, 90, 21);
    // Text is typed into the inner edit rather than going through SetValue. The control then
    // judges "150" against its default bounds, as the caption says.
    n2->Edit()->setText("150");
    auto* n3 = new KVNumberEdit(&window);
    n3->setGeometry(210, 390, 90, 21);
    n3->SetMin(10);
    n3->Edit()->setText("5");
    auto* n4 = new KVNumberEdit(&window);
    n4->setGeometry(310, 390, 90, 21);
    // "1-2" cannot be read as one number.
    n4->Edit()->setText("1-2");
    auto* n5 = new KVNumberEdit(&window);
    n5->setGeometry(410, 390, 90, 21);
    n5->SetMax(10);
    n5->SetValue(2.5);
    // Disabled after its value is set, so the value still shows.
    n5->setEnabled(false);

    // Level meters.
    Label(&window, "Level meters (two channels, vertical, disabled, full)", 550, 285, 340);
    auto* m1 = new KVMeter(&window);
    m1->setGeometry(550, 305, 77, 22);
    m1->SetOrientation(trHorizontal);
    m1->SetSegmentCount(14);
    m1->SetChannelCount(2);
    m1->SetCaption("SoundIn");
    m1->setToolTip("SoundIn Levels");
    auto* m2 = new KVMeter(&window);
    m2->setGeometry(640, 305, 22, 77);
    m2->SetSegmentCount(14);
    m2->SetChannelCount(2);
    m2->SetCaption("Aux 1");
    auto* m3 = new KVMeter(&window);
    m3->setGeometry(670, 305, 77, 22);
    m3->SetOrientation(trHorizontal);
    m3->SetSegmentCount(14);
    m3->SetChannelCount(2);
    m3->SetCaption("SoundOut");
    // The meter's own SetEnabled, the one its test checks for the disabled look.
    m3->SetEnabled(false);
    auto* m4 = new KVMeter(&window);
    // Left at the defaults of 10 segments, 1 channel and vertical.
    m4->setGeometry(760, 305, 16, 120);

    // Starts at 440, the window's starting height, and grows the window beneath the earlier
    // controls.
    EditingControlsSection editingControls(window, 440);
    // Shared by every dropdown button. It lives on main's stack, past the grab.
    QMenu toolbarMenu;
    toolbarMenu.addAction("Item");
    const ToolbarSection toolbarSection = AddToolbarSection(&window, &toolbarMenu);

    window.show();
    window.activateWindow();
    QElapsedTimer t;
    t.start();
    while (!window.isActiveWindow() && t.elapsed() < 2000)
        QCoreApplication::processEvents();
    // Focus is given after activation, so the panel is drawn focused.
    panel->setFocus();
    PumpEvents(50);

    // Judging from the connections below, the two counts are inlets then outlets: SoundIn feeds
    // from outlets 0 and 1, Mixer takes inlets 0, 2 and 3, and SoundOut takes inlet 0.
    KVPatcherNode* in = panel->AddNode(20, 30, "SoundIn", 0, 2, nullptr);
    KVPatcherNode* verb = panel->AddNode(40, 120, "Reverb", 2, 2, nullptr);
    KVPatcherNode* mix = panel->AddNode(260, 40, "Mixer", 4, 1, nullptr);
    KVPatcherNode* out = panel->AddNode(300, 170, "SoundOut", 2, 0, nullptr);
    panel->AddConnection(in, 0, verb, 0);
    panel->AddConnection(in, 1, verb, 1);
    panel->AddConnection(verb, 0, mix, 2);
    panel->AddConnection(verb, 1, mix, 3);
    KVPatcherConnection* w = panel->AddConnection(mix, 0, out, 0);
    panel->AddConnection(in, 0, mix, 0);
    panel->SelectNode(verb);
    panel->AddConnectionToSelection(w);
    // Recomputes the scrollable extent after the nodes are added.
    panel->UpdateExtent();
    // Sent to the viewport, the widget that receives mouse input, at a point just inside SoundIn's
    // bottom edge.
    Hover(panel->viewport(), QPoint(in->Left() + 34, in->Bottom() - 2));

    // Meter levels once the meters have painted (before that they only store).
    PumpEvents(50);
    // By the meter's rule 0.01 lights 7 of 14 segments, since 81.91 has 7 bits.
    m1->SetValues(0, 0.01f);
    m1->SetValues(1, 0.5f);
    m2->SetValues(0, 0.1f);
    m2->SetValues(1, 0.9f);
    m3->SetValues(0, 0.5f);
    m4->SetValues(0, 1.0f);
    // Editing states and then the toolbar states come last, each followed by a pump so they are
    // painted before the grab.
    editingControls.SetStates();
    PumpEvents(50);
    ShowToolbarSectionStates(toolbarSection);
    PumpEvents(50);

    // Grabbed before the docking window takes the activation, which ends
    // the press on the pressed toolbar button.
    const QImage gallery = window.grab().toImage();
    DockingSection docking;
    docking.Show();
    const QImage dockingPicture = docking.Picture();
    // The docking window below the controls, under a caption.
    QImage image(gallery.width(), gallery.height() + 24 + dockingPicture.height(), QImage::Format_RGB32);
    image.fill(window.palette().color(QPalette::Window));
    {
        QPainter p(&image);
        p.drawImage(0, 0, gallery);
        p.setPen(window.palette().color(QPalette::WindowText));
        p.setFont(window.font());
        p.drawText(QRect(10, gallery.height() + 4, 880, 18), Qt::AlignLeft | Qt::AlignVCenter,
                   QStringLiteral("Docking toolbars: four docks (top with bound lines), toolbars docked at the top, "
                                  "left and bottom, one floating and wrapped"));
        p.drawImage(10, gallery.height() + 24, dockingPicture);
    }
    // Writing fails with exit code 1 and a message naming the path.
    if (!image.save(QString::fromLocal8Bit(argv[1]), "PNG")) {
        std::fprintf(stderr, "control_gallery: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
