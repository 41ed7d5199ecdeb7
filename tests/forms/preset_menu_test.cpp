/*
 * Tests the preset grid: 20 cells numbered from 1, in 5 columns and 4 rows, inside a 3-pixel
 * frame. Popup blocks until the grid closes and returns true when an action was chosen. A left
 * click recalls a cell marked used. A right press opens PopupMenu, with items enabled according to
 * the cell and the paste flag. The second half drives the same grid through a probe editor's
 * preset button, checking that store, recall, clear and the clipboard items reach the
 * contraption's presets and the button caption. Steps are queued with zero timers so they run
 * inside the modal loop.
 */
#include "tests/forms/forms_test_support.h"

#include "forms/preset_menu_form.h"

#include <QCursor>
#include <QPaintEvent>
#include <QTest>

namespace {

// Runs steps against the menu while its Popup waits; a menu the steps
// leave open is closed afterwards.
bool PopupWith(TPresetMenuForm& menu, QPoint at, std::function<void(TPresetMenuForm&)> steps)
{
    // steps is copied into the lambda. The hide afterwards ends Popup when the steps chose no
    // action, so the test never hangs on an open grid.
    QTimer::singleShot(0, &menu, [&menu, steps] {
        steps(menu);
        menu.hide();
    });
    return menu.Popup(at.x(), at.y());
}

// The centre is in the grid's own coordinates, as Press and Release expect for the menu widget.
QPoint CentreOf(const TPresetMenuForm& menu, int cell) { return menu.CellRect(cell).center(); }

void ClickCell(TPresetMenuForm& menu, int cell)
{
    // A click is a press then a release on the same cell. Popup ignores a lone release (see the
    // last case of the left-click test).
    Press(&menu, CentreOf(menu, cell));
    Release(&menu, CentreOf(menu, cell));
}

// Keeps the region of every paint.
class RecordingPresetMenu final : public TPresetMenuForm {
public:
    // Each paint's region is appended here; tests clear the vector to start a fresh record.
    std::vector<QRegion> painted;

protected:
    void paintEvent(QPaintEvent* e) override
    {
        // The region is recorded before the base paint, so every paint is captured even if the
        // base class changes what it draws.
        painted.push_back(e->region());
        TPresetMenuForm::paintEvent(e);
    }
};

}  // namespace

TEST(PresetMenuTest, CellsAreSizedByTheFont)
{
    TPresetMenuForm menu;
    const QFontMetrics fm(menu.font());
    EXPECT_EQ(menu.font().pixelSize(), 11);
    // A cell is as wide as the text "99  " and 1.5 font heights tall, truncated to an int.
    EXPECT_EQ(menu.CellWidth(), fm.horizontalAdvance(QStringLiteral("99  ")));
    EXPECT_EQ(menu.CellHeight(), static_cast<int>(fm.height() * 1.5));
    // Five columns and four rows, plus 6 for the 3-pixel frame on both sides.
    EXPECT_EQ(menu.size(), QSize(5 * menu.CellWidth() + 6, 4 * menu.CellHeight() + 6));
    // A fresh grid reports 17 as its hot cell.
    EXPECT_EQ(menu.HotCell(), 17);
    // Cell 7 is the second cell of the second row, so its corner is one cell width and one cell
    // height past the 3-pixel frame.
    EXPECT_EQ(menu.CellRect(7),
              QRect(menu.CellWidth() + 3, menu.CellHeight() + 3, menu.CellWidth(), menu.CellHeight()));
}

TEST(PresetMenuTest, PointsFindTheirCell)
{
    TPresetMenuForm menu;
    const int w = menu.CellWidth();
    const int h = menu.CellHeight();
    const struct {
        int x, y, cell;
    } cases[] = {
        {4, 4, 1},
        {3, 4, -1},  // the inset is no cell
        {4, 3, -1},
        {3 + w, 4, 2},
        {4, 3 + h, 6},  // the second row holds 6 to 10
        {3 + 4 * w + 1, 3 + h + 1, 10},
        {menu.width() - 4, menu.height() - 4, 20},
        {menu.width() - 3, 10, -1},
        {10, menu.height() - 3, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(menu.SlotAtPoint(c.x, c.y), c.cell) << c.x << "," << c.y;
}

TEST(PresetMenuTest, TheGridStaysOnTheScreen)
{
    // Unlike the picker, the asked point is the grid's top-left corner. It is only moved back onto
    // the screen: 800 - 96 = 704 and 600 - 102 = 498, and negative coordinates clamp to 0.
    const QRect screen(0, 0, 800, 600);
    const QSize size(96, 102);
    const struct {
        QPoint asked, got;
    } cases[] = {
        {{100, 100}, {100, 100}}, {{750, 100}, {704, 100}},  // its right edge on the screen's
        {{-5, 100}, {0, 100}},    {{100, 590}, {100, 498}}, {{100, -20}, {100, 0}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TPresetMenuForm::PopupPosition(c.asked.x(), c.asked.y(), size, screen), c.got) << c.asked.x();
}

TEST(PresetMenuTest, ALeftClickRecallsAStoredCellOnly)
{
    TPresetMenuForm menu;
    // Only cell 7 is marked used, so the click on cell 8 below finds nothing to recall and Popup
    // returns false.
    menu.SetUsed(7, true);
    EXPECT_TRUE(PopupWith(menu, {100, 100}, [](TPresetMenuForm& m) { ClickCell(m, 7); }));
    EXPECT_EQ(menu.GetAction(), TPresetMenuForm::RecallAction);
    // The recalled cell becomes the hot cell.
    EXPECT_EQ(menu.HotCell(), 7);
    EXPECT_FALSE(menu.isVisible());

    EXPECT_FALSE(PopupWith(menu, {100, 100}, [](TPresetMenuForm& m) { ClickCell(m, 8); }));
    EXPECT_FALSE(menu.isVisible());

    // A press outside closes it without an action.
    EXPECT_FALSE(PopupWith(menu, {100, 100}, [](TPresetMenuForm& m) { Press(&m, QPoint(-30, 20)); }));

    // The release of the press that opened the grid is no click.
    EXPECT_TRUE(PopupWith(menu, {100, 100}, [](TPresetMenuForm& m) {
        // No press has happened inside Popup yet, so this release must neither recall nor close
        // the grid.
        Release(&m, CentreOf(m, 7));
        EXPECT_TRUE(m.isVisible());
        ClickCell(m, 7);
    }));
}

TEST(PresetMenuTest, ARightClickOffersWhatTheCellAllows)
{
    TPresetMenuForm menu;
    menu.SetUsed(3, true);
    struct Offer {
        bool recall, store, clear, cut, copy, paste;
        // The defaulted == lets one EXPECT_EQ compare all six enabled states and report the case
        // on failure.
        bool operator==(const Offer&) const = default;
    };
    auto offered = [](const TPresetMenuForm& m) {
        return Offer{m.RecalItem->isEnabled(), m.StoreItem->isEnabled(), m.ClearItem->isEnabled(),
                     m.CutItem->isEnabled(),   m.CopyItem->isEnabled(),  m.PasteItem->isEnabled()};
    };
    const struct {
        int cell;
        bool paste;
        Offer want;
    } cases[] = {
        {4, false, {false, true, false, false, false, false}},
        {4, true, {false, true, false, false, false, true}},
        {3, false, {true, true, true, true, true, false}},
    };
    for (const auto& c : cases) {
        menu.SetPaste(c.paste);
        EXPECT_TRUE(PopupWith(menu, {100, 100}, [&](TPresetMenuForm& m) {
            Press(&m, CentreOf(m, c.cell), Qt::RightButton);
            EXPECT_EQ(offered(m), c.want) << c.cell;
            EXPECT_TRUE(m.PopupMenu->isVisible());
            // Dismissing the item menu must not end Popup. Triggering Store afterwards is what
            // returns true, with StoreAction and the right-pressed cell as the hot cell.
            m.PopupMenu->hide();  // dismissed: the grid stays
            EXPECT_TRUE(m.isVisible());
            m.StoreItem->trigger();
        }));
        EXPECT_EQ(menu.GetAction(), TPresetMenuForm::StoreAction);
        EXPECT_EQ(menu.HotCell(), c.cell);
    }
    EXPECT_EQ(menu.RecalItem->text(), QStringLiteral("Recall"));
    // Recall is the item menu's default action.
    EXPECT_EQ(menu.PopupMenu->defaultAction(), menu.RecalItem);
}

TEST(PresetMenuTest, MovingToTheNextCellRepaintsOnlyTheTwo)
{
    RecordingPresetMenu menu;
    PopupWith(menu, {100, 100}, [](TPresetMenuForm& m) {
        auto& recorder = static_cast<RecordingPresetMenu&>(m);
        // Without an exposed window no paint events arrive, and the region check below would test
        // nothing.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m));
        Move(&m, CentreOf(m, 3), Qt::NoButton);
        // The paints from the first hover are flushed before the record is cleared, so only the
        // move from cell 3 to cell 4 is measured.
        QCoreApplication::processEvents();
        recorder.painted.clear();
        Move(&m, CentreOf(m, 4), Qt::NoButton);
        QCoreApplication::processEvents();
        ASSERT_FALSE(recorder.painted.empty());
        QRegion all;
        for (const QRegion& r : recorder.painted)
            all += r;
        // The union must equal exactly the two cell rectangles, so the old hot cell is
        // unhighlighted and the new one highlighted without a full repaint.
        EXPECT_EQ(all, QRegion(m.CellRect(3)) + QRegion(m.CellRect(4)));
        EXPECT_EQ(m.HotCell(), 4);
    });
}

TEST(PresetMenuTest, TheHotCellComesFromThePointerWhenTheGridIsMovedOnScreen)
{
    TPresetMenuForm menu;
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    // The whole screen geometry is used here, and it must match the area Popup clamps against for
    // the pointer arithmetic below to hold.
    const QRect area = screen->geometry();
    // Asked for beyond the right edge: the grid ends at the edge, so the
    // pointer stands over another cell than where it was asked.
    const QPoint asked(area.right() - 10, area.top() + 50);
    const QPoint placed = TPresetMenuForm::PopupPosition(asked.x(), asked.y(), menu.size(), area);
    // The pointer is placed where cell 9's centre lands once the grid has been moved, not where it
    // was asked for.
    const QPoint pointer = placed + CentreOf(menu, 9);
    QCursor::setPos(pointer);
    if (QCursor::pos() != pointer)
        GTEST_SKIP() << "this platform does not move the pointer";
    int hot = 0;
    PopupWith(menu, asked, [&](TPresetMenuForm& m) { hot = m.HotCell(); });
    // Popup works out the hot cell from the pointer over the placed grid.
    EXPECT_EQ(hot, 9);
}

// --- the editor's preset button -----------------------------------------------------

namespace {

// Opens the probe editor whose preset button opens the shared grid reached through PresetMenuForm.
class PresetButtonTest : public EditorTest {
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        probe = Make("EditorProbe");
        processor = static_cast<ProbeProcessor*>(probe->GetProcessor());
        form = Open<TProbeForm>(probe);
        ASSERT_NE(form, nullptr);
    }
    // Presses the preset button and runs steps against the menu it opens.
    void WithPresetMenu(std::function<void(TPresetMenuForm&)> steps)
    {
        bool ran = false;
        // The form is the timer's context. Press on the button blocks while the grid is open, so
        // these checks run inside that wait, with the button still latched.
        QTimer::singleShot(0, form, [&] {
            ASSERT_NE(PresetMenuForm, nullptr);
            ASSERT_TRUE(PresetMenuForm->isVisible());
            EXPECT_TRUE(form->_PLPresetButton->Latched());
            ran = true;
            steps(*PresetMenuForm);
        });
        // Press returns only once the grid has closed, which is why ran can be checked right
        // after.
        Press(form->_PLPresetButton, QPoint(5, 5));
        EXPECT_TRUE(ran);
        // The grid took the release: the button is let go.
        EXPECT_FALSE(form->_PLPresetButton->Latched());
        EXPECT_FALSE(form->_PLPresetButton->MouseCaptured());
        EXPECT_NE(form->_PLPresetButton->MouseState(), KVFlatButton::Pressed);
    }
    // Right-presses the cell, hides the item menu without ending the grid, then triggers the
    // chosen item through the pointer to member.
    void Item(int cell, QAction* TPresetMenuForm::*item)
    {
        WithPresetMenu([cell, item](TPresetMenuForm& m) {
            Press(&m, CentreOf(m, cell), Qt::RightButton);
            m.PopupMenu->hide();
            (m.*item)->trigger();
        });
    }

    PLContraption* probe = nullptr;
    ProbeProcessor* processor = nullptr;
    TProbeForm* form = nullptr;
};

}  // namespace

TEST_F(PresetButtonTest, StoreRecallAndTheCaption)
{
    processor->level.Set(0.25);
    // Cells are numbered from 1 and presets from 0, so cell 3 stores preset 2 and the caption
    // shows "3".
    Item(3, &TPresetMenuForm::StoreItem);
    EXPECT_TRUE(probe->IsPresetStored(2));
    EXPECT_EQ(probe->GetCurrentPreset(), 2);
    EXPECT_EQ(form->_PLPresetButton->Caption(), QStringLiteral("3"));

    // Any user edit drops the current preset, and the caption turns to "--".
    TurnKnob(form->Knob, 50);
    EXPECT_EQ(form->_PLPresetButton->Caption(), QStringLiteral("--"));
    EXPECT_NE(processor->level.Get(), 0.25);

    // The grid shows which cells hold a preset; a left click recalls.
    WithPresetMenu([](TPresetMenuForm& m) {
        EXPECT_TRUE(m.IsUsed(3));
        EXPECT_FALSE(m.IsUsed(4));
        ClickCell(m, 3);
    });
    EXPECT_EQ(processor->level.Get(), 0.25);
    // A recall writes the property and also refreshes the bound knob.
    EXPECT_DOUBLE_EQ(form->Knob->GetValue(), 0.25);
    EXPECT_EQ(form->_PLPresetButton->Caption(), QStringLiteral("3"));

    Item(3, &TPresetMenuForm::ClearItem);
    EXPECT_FALSE(probe->IsPresetStored(2));
    EXPECT_EQ(form->_PLPresetButton->Caption(), QStringLiteral("--"));

    // A press outside leaves everything as it was.
    Item(5, &TPresetMenuForm::StoreItem);
    WithPresetMenu([](TPresetMenuForm& m) { Press(&m, QPoint(-10, -10)); });
    EXPECT_EQ(form->_PLPresetButton->Caption(), QStringLiteral("5"));
}

TEST_F(PresetButtonTest, CopyCutAndPasteGoThroughTheClipboard)
{
    processor->depth.Set(66.0);
    Item(2, &TPresetMenuForm::StoreItem);
    Item(2, &TPresetMenuForm::CopyItem);
    std::string text;
    // Copy puts the preset's text on the text clipboard, headed by the contraption's name.
    ASSERT_TRUE(PLGetTextClipboard().GetText(text));
    EXPECT_TRUE(text.starts_with("preset: EditorProbe {")) << text;

    processor->depth.Set(1.0);
    WithPresetMenu([](TPresetMenuForm& m) {
        // CanPaste is read at the moment the grid is open, after the copy filled the clipboard.
        EXPECT_TRUE(m.CanPaste());
        Press(&m, CentreOf(m, 8), Qt::RightButton);
        EXPECT_TRUE(m.PasteItem->isEnabled());
        m.PopupMenu->hide();
        m.PasteItem->trigger();
    });
    ASSERT_TRUE(probe->IsPresetStored(7));
    // Cell 8 is preset 7, and it must hold the same text as cell 2's preset 1.
    EXPECT_EQ(probe->GetPresetText(7), probe->GetPresetText(1));

    Item(2, &TPresetMenuForm::CutItem);
    EXPECT_FALSE(probe->IsPresetStored(1));
    ASSERT_TRUE(PLGetTextClipboard().GetText(text));
    // Cut both clears preset 1 and leaves its text on the clipboard, which equals preset 7's
    // because preset 7 was pasted from it.
    EXPECT_EQ(text, probe->GetPresetText(7));
    EXPECT_EQ(form->_PLPresetButton->Caption(), QStringLiteral("--"));

    // Recalling the pasted cell brings the copied values back.
    WithPresetMenu([](TPresetMenuForm& m) { ClickCell(m, 8); });
    // depth was set to 1.0 after the copy, so 66.0 can only have come from the pasted preset.
    EXPECT_EQ(processor->depth.Get(), 66.0);
    EXPECT_DOUBLE_EQ(form->DepthEdit->Value(), 66.0);
    EXPECT_EQ(form->_PLPresetButton->Caption(), QStringLiteral("8"));
}
