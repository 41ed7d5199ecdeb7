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
