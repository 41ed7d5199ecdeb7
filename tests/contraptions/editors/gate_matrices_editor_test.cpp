#include "tests/contraptions/editors/patch_render_support.h"

#include "contraptions/mixing/gate_matrices.h"
#include "contraptions/mixing/gate_matrices_editor.h"

#include <QTest>

#include <vector>

namespace {

using GateMatrixEditorTest = RenderedEditorTest;

// The middle of a grid cell, in the grid widget's coordinates.
QPoint CellCentre(const TDrawGrid* grid, int col, int row)
{
    return grid->CellRect(col, row).center() + QPoint(TDrawGrid::EdgeWidth, TDrawGrid::EdgeWidth);
}

// Which gates are on, input-major.
template <int N>
std::vector<bool> Gates(const PLGateMatrix<N>* m)
{
    std::vector<bool> on;
    for (const MGBoolProperty& g : m->Gate)
        on.push_back(g.Get());
    return on;
}

// Space on each cell in turn toggles that cell's gate alone.
template <int N>
void ExpectSpaceTogglesEachCell(TDrawGrid* grid, PLGateMatrix<N>* m)
{
    for (int row = 0; row < N; ++row)
        for (int col = 0; col < N; ++col) {
            grid->SetCurrent(col, row);
            QTest::keyClick(grid, Qt::Key_Space);
            std::vector<bool> expected(N * N, false);
            expected[static_cast<std::size_t>(row * N + col)] = true;
            EXPECT_EQ(Gates(m), expected) << N << ": " << row << "," << col;
            m->Gate[row * N + col].Set(false);
        }
}

// Counts the paint events a widget receives.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget* w) { w->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint)
            ++count;
        return false;
    }
};

}  // namespace

TEST_F(GateMatrixEditorTest, AClickedCellTogglesItsGateMarksTheDocumentAndIsHeard)
{
    PLContraption* gen = Sine(440.0, 0.5);
    PLContraption* matrix = Make("4x4Matrix");
    auto* m = static_cast<PL4x4Matrix*>(matrix->GetProcessor());
    document->Connect(gen, 0, matrix, 1);  // input 2
    document->Connect(matrix, 2, out, 0);  // output 3 on the left
    document->Connect(matrix, 0, out, 1);  // output 1 on the right
    auto* form = Open<TF4x4MatrixForm>(matrix);
    ASSERT_NE(form, nullptr);
    // The binding gave the fade-time edit the property's minimum, so 0 can
    // be typed: gates then switch at the next block.
    EXPECT_EQ(form->FadeTimeEdit->Min(), 0.0);
    form->FadeTimeEdit->Edit()->selectAll();
    QTest::keyClicks(form->FadeTimeEdit->Edit(), QStringLiteral("0"));
    ASSERT_EQ(m->FadeTime.Get(), 0.0);
    matrix->StorePreset(3);
    Saved();
    EXPECT_EQ(Rms(RenderBlocks(8).left, 0), 0.0);

    // Second row, third column: input 2 to output 3.
    QTest::mouseClick(form->GatesDrawGrid, Qt::LeftButton, {}, CellCentre(form->GatesDrawGrid, 2, 1));
    std::vector<bool> expected(16, false);
    expected[1 * 4 + 2] = true;
    EXPECT_EQ(Gates(m), expected);
    EXPECT_TRUE(m->Gate[6].Get());
    EXPECT_TRUE(document->IsModified());
    EXPECT_EQ(matrix->GetCurrentPreset(), -1);  // an edit: no current preset
    EXPECT_EQ(form->GatesDrawGrid->Col(), 2);
    EXPECT_EQ(form->GatesDrawGrid->Row(), 1);
    PLRendered on = RenderBlocks(8);
    EXPECT_NEAR(Rms(on.left, 0), 0.5 / std::sqrt(2.0), 0.01);
    EXPECT_EQ(Rms(on.right, 0), 0.0);

    // Clicked again: off, and silent from the next block.
    Saved();
    QTest::mouseClick(form->GatesDrawGrid, Qt::LeftButton, {}, CellCentre(form->GatesDrawGrid, 2, 1));
    EXPECT_FALSE(m->Gate[6].Get());
    EXPECT_TRUE(document->IsModified());
    EXPECT_EQ(Rms(RenderBlocks(8).left, 0), 0.0);

    // A press beside the cells (on the grid's edge) toggles nothing.
    Press(form->GatesDrawGrid, QPoint(form->GatesDrawGrid->width() - 1, 1));
    Release(form->GatesDrawGrid, QPoint(form->GatesDrawGrid->width() - 1, 1));
    EXPECT_EQ(Gates(m), std::vector<bool>(16, false));
}

TEST_F(GateMatrixEditorTest, SpaceTogglesTheCurrentCellOfEitherSize)
{
    // Every cell of both sizes, the 4 x 4's point counting no grid lines.
    PLContraption* small = Make("4x4Matrix");
    ExpectSpaceTogglesEachCell(Open<TF4x4MatrixForm>(small)->GatesDrawGrid,
                               static_cast<PL4x4Matrix*>(small->GetProcessor()));
    PLContraption* big = Make("8x8Matrix");
    auto* b = static_cast<PL8x8Matrix*>(big->GetProcessor());
    auto* f8 = Open<TF8x8MatrixForm>(big);
    ExpectSpaceTogglesEachCell(f8->GatesDrawGrid, b);

    // The arrow keys move the current cell; Space marks the document.
    Saved();
    f8->GatesDrawGrid->SetCurrent(0, 0);
    QTest::keyClick(f8->GatesDrawGrid, Qt::Key_Right);
    QTest::keyClick(f8->GatesDrawGrid, Qt::Key_Down);
    QTest::keyClick(f8->GatesDrawGrid, Qt::Key_Down);
    QTest::keyClick(f8->GatesDrawGrid, Qt::Key_Space);
    EXPECT_TRUE(b->Gate[2 * 8 + 1].Get());  // "Gate3_2"
    EXPECT_TRUE(document->IsModified());
    // Other keys toggle nothing.
    QTest::keyClick(f8->GatesDrawGrid, Qt::Key_Return);
    QTest::keyClick(f8->GatesDrawGrid, Qt::Key_A);
    int on = 0;
    for (const MGBoolProperty& g : b->Gate)
        on += g.Get();
    EXPECT_EQ(on, 1);
}

TEST_F(GateMatrixEditorTest, ARightClickOpensTheGatesParameterMenuWithoutSetValue)
{
    PLContraption* matrix = Make("4x4Matrix");
    auto* m = static_cast<PL4x4Matrix*>(matrix->GetProcessor());
    auto* form = Open<TF4x4MatrixForm>(matrix);
    std::vector<int> asked;
    TContraptionForm::SetQuickMapDialog(
        [&](PLContraption*, int index, const MGPropertyInfo*) { asked.push_back(index); });
    form->_PLPropPopupSetValue->setEnabled(true);
    Press(form->GatesDrawGrid, CellCentre(form->GatesDrawGrid, 3, 0), Qt::RightButton);
    EXPECT_TRUE(form->_PLParameterPopupMenu->isVisible());
    EXPECT_FALSE(form->_PLPropPopupSetValue->isEnabled());
    form->_PLParameterPopupMenu->hide();
    form->_PLPropPopupQuickmapMIDI->trigger();
    TContraptionForm::SetQuickMapDialog({});
    // "Gate1_4": after "FadeTime" and three gates of input 1.
    EXPECT_EQ(asked, std::vector<int>{4});
    EXPECT_EQ(Gates(m), std::vector<bool>(16, false));  // a right press toggles nothing
}

TEST_F(GateMatrixEditorTest, TheGridDrawsGatesAndRepaintsThoseChangedElsewhere)
{
    PLContraption* matrix = Make("8x8Matrix");
    auto* m = static_cast<PL8x8Matrix*>(matrix->GetProcessor());
    m->Gate[0].Set(true);  // "Gate1_1"
    auto* form = Open<TF8x8MatrixForm>(matrix);
    TDrawGrid* grid = form->GatesDrawGrid;
    auto pixel = [&](int col, int row, QPoint offset) {
        const QImage image = grid->grab().toImage();
        return QColor(image.pixel(grid->CellRect(col, row).topLeft() + offset +
                                  QPoint(TDrawGrid::EdgeWidth, TDrawGrid::EdgeWidth)));
    };
    // A gate that is on is black, one that is off white, inside a margin of
    // one pixel; the lines between cells are silver.
    EXPECT_EQ(pixel(0, 0, {1, 1}), QColor(Qt::black));
    EXPECT_EQ(pixel(0, 0, {14, 14}), QColor(Qt::black));
    EXPECT_EQ(pixel(5, 3, {1, 1}), QColor(Qt::white));
    EXPECT_EQ(pixel(5, 3, {16, 5}), QColor::fromRgb(TDrawGrid::LineColour));
    EXPECT_NE(pixel(5, 3, {0, 0}), QColor(Qt::black));

    // A gate set by a controller is repainted at the editors' next refresh
    // pass, not before.
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
    PaintCounter paints(grid);
    m->Gate[3 * 8 + 5].Set(true);
    matrix->NotifyPropertyChanged(&m->Gate[3 * 8 + 5], false);
    QCoreApplication::processEvents();
    EXPECT_EQ(paints.count, 0);
    TContraptionForm::RefreshAllForms();
    QCoreApplication::processEvents();
    EXPECT_GT(paints.count, 0);
    EXPECT_EQ(pixel(5, 3, {7, 7}), QColor(Qt::black));
}
