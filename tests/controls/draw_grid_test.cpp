#include "controls/draw_grid.h"
#include "tests/controls/controls_test_support.h"

#include <QTest>

#include <vector>

namespace {

// A grid of 3 columns and 2 rows of 10 x 8 cells, inside its edge.
struct SmallGrid {
    SmallGrid()
    {
        grid.SetColCount(3);
        grid.SetRowCount(2);
        grid.SetDefaultColWidth(10);
        grid.SetDefaultRowHeight(8);
        grid.resize(3 * 11 + 2 * TDrawGrid::EdgeWidth, 2 * 9 + 2 * TDrawGrid::EdgeWidth);
    }
    TDrawGrid grid;
};

}  // namespace

TEST(TDrawGrid, MouseToCellGivesTheLineAfterACellToThatCell)
{
    SmallGrid s;
    const struct {
        int x, y;  // client coordinates
        int col, row;
    } cases[] = {
        {0, 0, 0, 0},    {9, 7, 0, 0},    {10, 8, 0, 0},  // the lines after cell (0, 0)
        {11, 0, 1, 0},   {32, 17, 2, 1},  {22, 9, 2, 1},   {-1, 0, -1, -1},
        {0, -1, -1, -1}, {33, 0, -1, -1}, {0, 18, -1, -1},  // outside the cells
    };
    for (const auto& c : cases) {
        int col = 7, row = 7;
        s.grid.MouseToCell(c.x, c.y, col, row);
        EXPECT_EQ(col, c.col) << c.x << "," << c.y;
        EXPECT_EQ(row, c.row) << c.x << "," << c.y;
    }
    EXPECT_EQ(s.grid.CellRect(2, 1), QRect(22, 9, 10, 8));
}

TEST(TDrawGrid, ALeftPressMakesItsCellCurrentBeforeTheHandlerRuns)
{
    SmallGrid s;
    std::vector<int> seen;  // button, x, y, current column, current row
    s.grid.OnMouseDown = [&](QObject*, Qt::MouseButton b, Qt::KeyboardModifiers, int x, int y) {
        seen = {static_cast<int>(b), x, y, s.grid.Col(), s.grid.Row()};
    };
    const QPoint edge(TDrawGrid::EdgeWidth, TDrawGrid::EdgeWidth);
    QTest::mousePress(&s.grid, Qt::LeftButton, {}, QPoint(25, 12) + edge);
    EXPECT_EQ(seen, (std::vector<int>{Qt::LeftButton, 25, 12, 2, 1}));
    // Other buttons leave the current cell.
    QTest::mousePress(&s.grid, Qt::RightButton, {}, QPoint(1, 1) + edge);
    EXPECT_EQ(seen, (std::vector<int>{Qt::RightButton, 1, 1, 2, 1}));
    // Both buttons up again: the application keeps the buttons it saw go
    // down, and a later test's pointer moves would count as drags.
    QTest::mouseRelease(&s.grid, Qt::RightButton, {}, QPoint(1, 1) + edge);
    QTest::mouseRelease(&s.grid, Qt::LeftButton, {}, QPoint(25, 12) + edge);
}

TEST(TDrawGrid, KeysReachTheHandlerFirstAndArrowsStayInTheGrid)
{
    SmallGrid s;
    // The current cell when each key (but the modifier keys) reached the
    // handler.
    std::vector<std::pair<int, int>> atKey;
    s.grid.OnKeyDown = [&](QObject*, int key, Qt::KeyboardModifiers) {
        if (key != Qt::Key_Control)
            atKey.emplace_back(s.grid.Col(), s.grid.Row());
    };
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        int col, row;  // afterwards
    } steps[] = {
        {Qt::Key_Left, {}, 0, 0},
        {Qt::Key_Up, {}, 0, 0},
        {Qt::Key_Right, {}, 1, 0},
        {Qt::Key_Right, {}, 2, 0},
        {Qt::Key_Right, {}, 2, 0},
        {Qt::Key_Down, {}, 2, 1},
        {Qt::Key_Down, {}, 2, 1},
        {Qt::Key_Home, {}, 0, 1},
        {Qt::Key_End, Qt::ControlModifier, 2, 1},
        {Qt::Key_Home, Qt::ControlModifier, 0, 0},
        {Qt::Key_Space, {}, 0, 0},
    };
    for (const auto& st : steps) {
        QTest::keyClick(&s.grid, st.key, st.mods);
        EXPECT_EQ(s.grid.Col(), st.col) << st.key;
        EXPECT_EQ(s.grid.Row(), st.row) << st.key;
    }
    ASSERT_EQ(atKey.size(), std::size(steps));
    EXPECT_EQ(atKey[2], std::make_pair(0, 0));  // before the arrow moved it
}

TEST(TDrawGrid, RowsOfTheirOwnHeightsPlaceCellsAndHitsBelowThem)
{
    // Rows of 8, 8 and 17 pixels: each row starts after the lines of those
    // above it.
    TDrawGrid grid;
    grid.SetColCount(2);
    grid.SetRowCount(3);
    grid.SetDefaultColWidth(10);
    grid.SetDefaultRowHeight(8);
    grid.SetRowHeight(2, 17);
    grid.resize(2 * 11 + 2 * TDrawGrid::EdgeWidth, 8 + 8 + 17 + 3 + 2 * TDrawGrid::EdgeWidth);
    EXPECT_EQ(grid.RowHeight(2), 17);
    EXPECT_EQ(grid.CellRect(1, 2), QRect(11, 18, 10, 17));
    const struct {
        int y;
        int row;
    } cases[] = {{0, 0}, {8, 0}, {9, 1}, {17, 1}, {18, 2}, {35, 2}, {36, -1}};
    for (const auto& c : cases) {
        int col = 7, row = 7;
        grid.MouseToCell(3, c.y, col, row);
        EXPECT_EQ(row, c.row) << c.y;
    }
    // Setting the default height again sets every row; added rows get it.
    grid.SetDefaultRowHeight(5);
    grid.SetRowCount(4);
    EXPECT_EQ(grid.CellRect(0, 3), QRect(0, 18, 10, 5));
}

TEST(TDrawGrid, AReleaseReachesItsHandlerInClientCoordinates)
{
    SmallGrid s;
    std::vector<int> seen;  // button, x, y
    s.grid.OnMouseUp = [&](QObject*, Qt::MouseButton b, Qt::KeyboardModifiers, int x, int y) {
        seen = {static_cast<int>(b), x, y};
    };
    const QPoint edge(TDrawGrid::EdgeWidth, TDrawGrid::EdgeWidth);
    QTest::mouseClick(&s.grid, Qt::RightButton, {}, QPoint(14, 3) + edge);
    EXPECT_EQ(seen, (std::vector<int>{Qt::RightButton, 14, 3}));
}
