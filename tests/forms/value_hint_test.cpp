/*
 * Checks the value hint window in two ways. The static Placement rule must put a hint beside its
 * control and keep it within the screen. A live hint must split its text at CRLF, keep a fixed
 * number of rows and a fixed width, and repaint shorter text without traces.
 */
#include "tests/forms/forms_test_support.h"

#include "forms/value_hint_window.h"

TEST(ValueHintTest, TheHintStandsBesideItsControlOnTheScreen)
{
    const QRect screen(0, 0, 1024, 768);
    // Placement adds 6 to this width and 4 to the lines' height: a width of 60 gives 66, one line
    // of 13 gives 17, and two lines give 30.
    const int width = 60;  // text area
    const int line = 13;
    const struct {
        const char* what;
        QRect anchor;
        int lines;
        QRect got;
    } cases[] = {
        {"right of the control", {100, 200, 35, 35}, 1, {135, 200, 66, 17}},
        {"two lines", {100, 200, 35, 35}, 2, {135, 200, 66, 30}},
        {"near the right edge: flipped left, 6 further", {980, 200, 35, 35}, 1, {980 - 66 - 6, 200, 66, 17}},
        {"at the bottom: its bottom on the screen's", {100, 760, 35, 35}, 1, {135, 768 - 17, 66, 17}},
        {"never left of the origin", {-200, 200, 1300, 35}, 1, {0, 200, 66, 17}},
        {"never above it", {100, -50, 35, 35}, 1, {135, 0, 66, 17}},
    };
    // Near the right edge the hint flips to the control's left, at 980 − 66 − 6 = 908. At the
    // bottom it moves up so that it ends at 768, giving y = 751.
    for (const auto& c : cases)
        EXPECT_EQ(PLValueHintWindow::Placement(c.anchor, width, line, c.lines, screen), c.got) << c.what;
    // A screen that does not start at the origin.
    EXPECT_EQ(PLValueHintWindow::Placement(QRect(1100, 10, 35, 35), width, line, 1, QRect(1024, 20, 800, 600)),
              QRect(1135, 20, 66, 17));
}

TEST(ValueHintTest, TextIsSplitAtLineEndsAndRepaintedInPlace)
{
    PLValueHintWindow hint;
    hint.ShowAt(QRect(100, 100, 35, 35), QStringLiteral("1000.00 Hz\r\n100.00 Hz"), 80);
    ASSERT_TRUE(hint.isVisible());
    EXPECT_EQ(hint.LineCount(), 2);
    EXPECT_EQ(hint.Line(0), QStringLiteral("1000.00 Hz"));
    EXPECT_EQ(hint.Line(1), QStringLiteral("100.00 Hz"));
    // A text width of 80 gives 86, the same 6 extra that Placement adds.
    EXPECT_EQ(hint.size(), QSize(86, 2 * hint.LineHeight() + 4));
    const QPoint at = hint.pos();

    // Shorter text: nothing of the longer one is left on its row, and the
    // window neither moves nor changes its size.
    hint.SetText(QStringLiteral("5.00 Hz\r\n4.00 Hz"));
    EXPECT_EQ(hint.pos(), at);
    EXPECT_EQ(hint.size(), QSize(86, 2 * hint.LineHeight() + 4));
    PLValueHintWindow fresh;
    fresh.ShowAt(QRect(100, 100, 35, 35), QStringLiteral("5.00 Hz\r\n4.00 Hz"), 80);
    // Grabs of both windows must match pixel for pixel, so no remnant of the longer text may
    // remain.
    EXPECT_EQ(hint.grab().toImage(), fresh.grab().toImage());

    // Only two rows of 49 characters fit.
    hint.SetText(QString(60, QLatin1Char('x')) + QStringLiteral("\r\nb\r\nc"));
    EXPECT_EQ(hint.LineCount(), 2);
    EXPECT_EQ(hint.Line(0).size(), 49);
    EXPECT_EQ(hint.Line(1), QStringLiteral("b"));
    hint.Hide();
    EXPECT_FALSE(hint.isVisible());
}
