#include "controls/invalid_operation.h"
#include "tests/controls/toolbars/docking_test_support.h"

#include <string>
#include <vector>

namespace {

class EdgeDockTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(form.ShowActive()); }

    // A toolbar of n buttons placed at a row and position of a dock.
    TDockToolbar* Bar(TEdgeDock* dock, const char* name, int row, int pos, int buttons = 2)
    {
        TDockToolbar* t = MakeToolbar(nullptr, name, {buttons});
        t->SetDockRow(row);
        t->SetDockPos(pos);
        t->SetParent(dock);
        return t;
    }
    static std::vector<int> Rows(const TEdgeDock* d)
    {
        std::vector<int> rows;
        for (const TCustomToolWindow* b : d->Bars())
            rows.push_back(b->DockRow());
        return rows;
    }

    DockingForm form;
};

}  // namespace

TEST_F(EdgeDockTest, EmptyDockThickness)
{
    EXPECT_EQ(form.top->height(), 0);
    EXPECT_EQ(form.left->width(), 0);
    form.left->SetFixAlign(true);
    EXPECT_EQ(form.left->width(), 1);
    EXPECT_EQ(form.pane->x(), 1);  // the pane beside it moved over
    form.left->SetFixAlign(false);
    EXPECT_EQ(form.left->width(), 0);
}

TEST_F(EdgeDockTest, RowsAreCompactedOneEmptyRowPerArrangement)
{
    TDockToolbar* a = Bar(form.top, "A", 0, 0);
    form.top->BeginUpdate();
    TDockToolbar* b = Bar(form.top, "B", 3, 0);
    form.top->EndUpdate();
    // One pass closes one of the empty rows 1 and 2: row 1 stays, 12 high.
    EXPECT_EQ(b->DockRow(), 2);
    EXPECT_EQ(form.top->RowThicknesses(), (std::vector<int>{22, 8, 22}));
    EXPECT_EQ(b->y(), 26 + 12);
    EXPECT_EQ(form.top->height(), 26 + 12 + 26);
    form.top->ArrangeBars();
    EXPECT_EQ(b->DockRow(), 1);
    EXPECT_EQ(form.top->height(), 52);
    EXPECT_EQ(a->DockRow(), 0);
}

TEST_F(EdgeDockTest, FullSizeBarTakesItsRowAloneAndTheWholeLength)
{
    TDockToolbar* a = Bar(form.top, "A", 0, 0);
    TDockToolbar* c = Bar(form.top, "C", 1, 0);
    TDockToolbar* full = Bar(form.top, "Full", 0, 100);
    full->SetFullSize(true);
    form.top->ArrangeBars();
    // The others of its row and every later row move down one.
    EXPECT_EQ(full->DockRow(), 0);
    EXPECT_EQ(a->DockRow(), 1);
    EXPECT_EQ(c->DockRow(), 2);
    EXPECT_EQ(full->DockPos(), 0);
    EXPECT_EQ(full->width(), form.top->ClientWidth());
    EXPECT_EQ(full->ClientWidth(), form.top->ClientWidth() - 13);
}

TEST_F(EdgeDockTest, BarsAreLaidEndToEndAndAnOverflowingRowSlidesBack)
{
    // Two buttons and the frame: bars 59 long.
    TDockToolbar* a = Bar(form.top, "A", 0, 10);
    TDockToolbar* b = Bar(form.top, "B", 0, 20);  // overlaps a
    ASSERT_EQ(a->width(), 59);
    EXPECT_EQ(a->DockPos(), 10);
    EXPECT_EQ(b->DockPos(), 69);
    EXPECT_EQ(b->x(), 69);

    // DockPos -8 puts a bar first in its row.
    TDockToolbar* first = Bar(form.top, "First", 0, -8);
    EXPECT_EQ(first->DockPos(), 0);
    EXPECT_EQ(a->DockPos(), 59);
    EXPECT_EQ(b->DockPos(), 118);

    // A row longer than the dock slides back by its overflow; one that
    // still does not fit starts at 0 and its last bars are clipped.
    TDockToolbar* far = Bar(form.top, "Far", 0, 480);
    EXPECT_EQ(far->DockPos(), 500 - 59);
    EXPECT_EQ(b->DockPos(), 118);
    form.resize(150, 400);
    EXPECT_EQ(first->DockPos(), 0);
    EXPECT_EQ(a->DockPos(), 59);
    EXPECT_EQ(b->DockPos(), 118);
    EXPECT_EQ(far->DockPos(), 177);
}

TEST_F(EdgeDockTest, LimitToOneRowAndDeferredArrangements)
{
    TDockToolbar* a = Bar(form.top, "A", 0, 0);
    TDockToolbar* b = Bar(form.top, "B", 1, 0);
    form.top->SetLimitToOneRow(true);
    EXPECT_EQ(b->DockRow(), 1);  // at the next arrangement only
    form.top->BeginUpdate();
    form.top->BeginUpdate();
    form.top->ArrangeBars();
    form.top->EndUpdate();
    EXPECT_EQ(b->DockRow(), 1);  // still held
    form.top->EndUpdate();
    EXPECT_EQ(b->DockRow(), 0);
    EXPECT_EQ(b->DockPos(), a->width());
    EXPECT_EQ(form.top->height(), 26);
    // An EndUpdate with nothing asked for meanwhile arranges nothing.
    b->SetDockPos(300);
    form.top->BeginUpdate();
    form.top->EndUpdate();
    EXPECT_EQ(b->x(), 300);
}

TEST_F(EdgeDockTest, DropRowBands)
{
    // With no bars: the first 6 pixels open row 0, anything else joins it.
    bool newRow = false;
    EXPECT_EQ(form.top->DropRow(5, newRow), 0);
    EXPECT_TRUE(newRow);
    EXPECT_EQ(form.top->DropRow(6, newRow), 0);
    EXPECT_FALSE(newRow);

    Bar(form.top, "A", 0, 0);
    Bar(form.top, "B", 1, 0);  // two bands of 26
    struct Case {
        int across, row;
        bool newRow;
    };
    const Case cases[] = {
        {3, 0, true},   {5, 0, true},   {6, 0, false}, {10, 0, false}, {21, 0, false}, {22, 1, true},   {31, 1, true},
        {32, 1, false}, {47, 1, false}, {48, 2, true}, {57, 2, true},  {58, 2, false}, {500, 2, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(form.top->DropRow(c.across, newRow), c.row) << c.across;
        EXPECT_EQ(newRow, c.newRow) << c.across;
    }
}

TEST_F(EdgeDockTest, BarsJoinAndLeaveWithTheirVisibility)
{
    std::vector<std::string> log;
    form.top->OnInsertRemoveBar = [&log](QObject*, bool inserting, TCustomToolWindow* bar) {
        log.push_back((inserting ? "+" : "-") + bar->objectName().toStdString());
    };
    TDockToolbar* a = Bar(form.top, "A", 0, 0);
    TDockToolbar* b = Bar(form.top, "B", 0, 100);
    a->setVisible(false);
    EXPECT_EQ(form.top->Bars(), (std::vector<TCustomToolWindow*>{b}));
    EXPECT_TRUE(a->isHidden());
    EXPECT_EQ(b->DockPos(), 100);  // keeps its place
    a->show();
    EXPECT_EQ(form.top->Bars().size(), 2u);
    b->SetParent(form.bottom);
    delete a;
    EXPECT_TRUE(form.top->Bars().empty());
    EXPECT_EQ(form.top->height(), 0);
    EXPECT_EQ(log, (std::vector<std::string>{"+A", "+B", "-A", "+A", "-B", "-A"}));
}

TEST_F(EdgeDockTest, MisplacedDocksRaise)
{
    Bar(form.top, "A", 0, 0);
    try {
        form.top->SetPosition(dpLeft);
        FAIL() << "a dock holding a bar changed its edge";
    } catch (const EInvalidOperation& e) {
        EXPECT_STREQ(e.what(), "Cannot change Position of a TEdgeDock if it already contains controls");
    }
    EXPECT_EQ(form.top->Position(), dpTop);
    for (QWidget* parent : std::initializer_list<QWidget*>{form.top, MakeToolbar(form.bottom, "T")}) {
        try {
            TEdgeDock inner(parent);
            FAIL() << "a dock was placed in a dock or a tool window";
        } catch (const EInvalidOperation& e) {
            EXPECT_STREQ(e.what(), "A TEdgeDock control cannot be placed inside a tool window or another TEdgeDock");
        }
    }
    EXPECT_THROW(form.bottom->SetPosition(dpRight), EInvalidOperation);  // it holds a toolbar
    // An empty dock changes its edge and its alignment.
    auto* spare = form.MakeDock(dpBottom, "Spare");
    spare->SetPosition(dpRight);
    EXPECT_EQ(spare->Align(), alRight);
    EXPECT_EQ(KVAlignLayout::AlignOf(spare), alRight);
}

TEST_F(EdgeDockTest, BackgroundTilesRunOnAcrossDockAndBars)
{
    QImage tile(4, 4, QImage::Format_RGB32);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            tile.setPixel(x, y, qRgb(x * 60, y * 60, 100));
    form.top->SetBackground(tile);
    form.top->SetBoundLines(DockBoundLines({blTop}));
    TDockToolbar* t = Bar(form.top, "A", 0, 0);
    t->SetBorderStyle(bsNone);
    t->SetDragHandleStyle(dhNone);
    // Anchored at the form's origin: the pixel at form point (x, y) is tile
    // pixel (x mod 4, y mod 4), on the dock and under the bar's border.
    const QImage dock = form.top->grab().toImage();
    EXPECT_EQ(dock.pixel(201, 5), tile.pixel(201 % 4, 5 % 4));
    const QImage bar = t->grab().toImage();
    const QPoint at = t->mapTo(&form, QPoint(1, 1));
    EXPECT_EQ(bar.pixel(1, 1), tile.pixel(at.x() % 4, at.y() % 4));
    // Without BackgroundOnToolbars the bar's client area is plain.
    form.top->SetBackgroundOnToolbars(false);
    EXPECT_EQ(t->grab().toImage().pixel(t->ClientOrigin() + QPoint(1, 1)), t->Color().rgb());
    // A transparent background shows the dock's colour where the tile has
    // its bottom-left pixel's colour.
    form.top->SetBackgroundTransparent(true);
    form.top->SetColor(QColor(1, 2, 3));
    EXPECT_EQ(form.top->grab().toImage().pixel(200, 3), qRgb(1, 2, 3));  // tile (0, 3)
    EXPECT_EQ(form.top->grab().toImage().pixel(201, 3), tile.pixel(1, 3));
}
