/*
 * Tests KVNumberEdit, a line edit with an up/down button and a status strip. The static helpers
 * are checked first: automatic step from the range, strict decimal parsing and formatting. The
 * widget is then driven by typed keys, text set as if pasted, setters, Step calls and drags on the
 * button. The fixture shows an 80 by 21 box and records every value OnChange reports, so tests can
 * check that setters and clamping raise no event while typing and stepping do. Strip marks are
 * checked by reading pixels of the rendered widget at fixed offsets from its right side.
 */
#include "controls/canvas.h"
#include "controls/number_edit.h"
#include "tests/controls/controls_test_support.h"

#include <QLineEdit>
#include <QTest>

#include <functional>
#include <limits>
#include <string>
#include <vector>

TEST(KVNumberEdit, AutomaticStepFollowsTheRange)
{
    struct Case {
        double min, max, step;
        int decimals;
    };
    // The step grows with the span: 0..100 gives 1 with 1 decimal, 0..50 gives 0.5 with 2, 0..1
    // gives 0.01 with 3, and -5000..5000 gives 100.
    const Case cases[] = {
        {0, 100, 1, 1},  {0, 50, 0.5, 2}, {0, 10, 0.1, 2},       {0, 1000, 10, 1},
        {0, 1, 0.01, 3}, {0, 20, 0.2, 2}, {-5000, 5000, 100, 1}, {0, 300, 5, 1},
    };
    for (const Case& c : cases) {
        // Starting at -1 makes a case that leaves the outputs untouched fail.
        double step = -1;
        int decimals = -1;
        KVNumberEdit::AutoStepOf(c.min, c.max, step, decimals);
        EXPECT_DOUBLE_EQ(step, c.step) << c.min << ".." << c.max;
        EXPECT_EQ(decimals, c.decimals) << c.min << ".." << c.max;
    }
    double step = -1;
    int decimals = 7;
    // An empty range sets the step to 0 and leaves decimals as they were passed in.
    KVNumberEdit::AutoStepOf(5, 5, step, decimals);
    EXPECT_EQ(step, 0.0);
    EXPECT_EQ(decimals, 7);  // unchanged
}

TEST(KVNumberEdit, ParsesOnlyPlainDecimalNumbers)
{
    struct Case {
        const char* text;
        bool ok;
        double value;
    };
    // Accepted: an optional sign, at most one point, at least one digit, and surrounding blanks.
    // Refused: exponents, hex, commas, inf, nan, and inner blanks or signs.
    const Case cases[] = {
        {"12", true, 12},   {"-3.5", true, -3.5},   {"+4", true, 4},    {".5", true, 0.5},       {"5.", true, 5},
        {" 7 ", true, 7},   {"0.125", true, 0.125}, {"-", false, 0},    {"1-2", false, 0},       {"", false, 0},
        {".", false, 0},    {"nan", false, 0},      {"inf", false, 0},  {"-infinity", false, 0}, {"1e5", false, 0},
        {"0x10", false, 0}, {"1,5", false, 0},      {"12 x", false, 0}, {"--1", false, 0},       {"1.2.3", false, 0},
    };
    for (const Case& c : cases) {
        double v = -99;
        EXPECT_EQ(KVNumberEdit::ParseNumber(c.text, v), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.text;
        }
    }
    double v = 0;
    // Four hundred nines overflow double to infinity, which is refused even though the text is
    // plain digits.
    EXPECT_FALSE(KVNumberEdit::ParseNumber(std::string(400, '9'), v));  // not finite
}

TEST(KVNumberEdit, FormatsWithTheDecimalsShown)
{
    // Decimals sets the fewest digits shown, and a value needing more keeps them (0.125 with 1).
    // The true flag truncates, so 3.7 gives 3 and -0.5 gives 0.
    EXPECT_EQ(KVNumberEdit::FormatValue(1, false, 1), "1.0");
    EXPECT_EQ(KVNumberEdit::FormatValue(0.5, false, 2), "0.50");
    EXPECT_EQ(KVNumberEdit::FormatValue(0.125, false, 1), "0.125");  // the general form is longer
    EXPECT_EQ(KVNumberEdit::FormatValue(-2.25, false, 1), "-2.25");
    EXPECT_EQ(KVNumberEdit::FormatValue(3.7, true, 1), "3");
    EXPECT_EQ(KVNumberEdit::FormatValue(-0.5, true, 1), "0");
}

namespace {

class NumberEditTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        edit.resize(80, 21);
        edit.show();
        // Confirms that events name the box itself as sender, not its inner edit or button.
        edit.OnChange = [this](QObject* sender, double v) {
            EXPECT_EQ(sender, &edit);
            changes.push_back(v);
        };
    }
    QString Text() const { return edit.Edit()->text(); }
    // Reads one rendered pixel offset by dx, dy from the point 18 px left of the box's right edge
    // on row 10, where the red marks are drawn.
    QRgb Strip(int dx, int dy)
    {
        const QImage img = edit.grab().toImage();
        return img.pixel(80 - 18 + dx, 10 + dy);
    }

    KVNumberEdit edit;
    std::vector<double> changes;
};

}  // namespace

TEST_F(NumberEditTest, StepsSnapToTheGridFirst)
{
    edit.SetAutoIncrement(false);
    // The default range is 0..100; SetValue raises no event.
    edit.SetValue(0.37);
    EXPECT_TRUE(changes.empty());
    // With the step at 1, going up from 0.37 snaps to the grid and lands on 1, not 1.37. Three
    // steps down clamp at 0, and a further step changes nothing, so only 1 and 0 are reported.
    edit.Step(1, false);
    EXPECT_EQ(edit.Value(), 1);
    EXPECT_EQ(Text(), "1.0");
    edit.Step(-3, false);
    EXPECT_EQ(edit.Value(), 0);  // clamped
    edit.Step(-1, false);        // no change, no event
    EXPECT_EQ(changes, (std::vector<double>{1, 0}));

    edit.SetIntegersOnly(true);
    edit.SetValue(5);
    // With integers only, the fine flag still steps by one and the text drops its decimals.
    edit.Step(1, true);  // a fine step is still a whole one
    EXPECT_EQ(edit.Value(), 6);
    EXPECT_EQ(Text(), "6");
}

TEST_F(NumberEditTest, AutomaticStepAndEmptyRange)
{
    edit.SetMax(10);
    edit.SetValue(3.04);
    // The range 0..10 gives an automatic step of 0.1 with 2 decimals, so two steps from 3.04 land
    // on the grid at 3.2, shown as 3.20.
    edit.Step(2, false);
    EXPECT_DOUBLE_EQ(edit.Value(), 3.2);
    EXPECT_EQ(Text(), "3.20");
    // Min equal to Max leaves nothing to step.
    edit.SetMin(5);
    edit.SetMax(5);
    changes.clear();
    edit.Step(1, false);
    edit.Step(-1, true);
    EXPECT_EQ(edit.Value(), 5);
    EXPECT_TRUE(changes.empty());
}

TEST_F(NumberEditTest, TypingClampsAndMarksTheStrip)
{
    // The strip shows the palette's Window colour until a mark is drawn.
    const QRgb window = KVSystemColor(edit.palette(), KVSysColor::Window).rgb();
    const QRgb red = qRgb(255, 0, 0);
    EXPECT_EQ(Strip(-1, -2), window);
    edit.Edit()->clear();
    // Typing above Max clamps and reports the value and sets psAboveMax, but leaves the typed text
    // in place.
    QTest::keyClicks(edit.Edit(), "150");
    EXPECT_EQ(edit.Value(), 100);
    EXPECT_EQ(changes.back(), 100);
    EXPECT_EQ(edit.ParseState(), psAboveMax);
    EXPECT_EQ(Text(), "150");
    EXPECT_EQ(Strip(-1, -2), red);  // the plus: its upright
    EXPECT_EQ(Strip(-2, 0), red);
    // Up rewrites the text from the value and clears the mark.
    Key(edit.Edit(), Qt::Key_Up);
    EXPECT_EQ(Text(), "100.0");
    EXPECT_EQ(edit.ParseState(), psValid);
    EXPECT_EQ(edit.Value(), 100);

    edit.SetMin(-10);
    edit.Edit()->clear();
    // Typing below the new Min clamps to -10 and marks the minus, leaving the plus unmarked.
    QTest::keyClicks(edit.Edit(), "-20");
    EXPECT_EQ(edit.Value(), -10);
    EXPECT_EQ(edit.ParseState(), psBelowMin);
    EXPECT_EQ(Strip(-2, 0), red);  // the minus
    EXPECT_EQ(Strip(-1, -2), window);
}

// Once the typing is done (Return, Enter, or the focus leaving the box),
// the box shows the value it holds: a clamped number as the end it was
// clamped to, text that is no number as the value before, and it reports
// no change of its own.
TEST(KVNumberEdit, FinishedTypingShowsTheValueHeld)
{
    QWidget window;
    window.resize(200, 60);
    auto* box = new KVNumberEdit(&window);
    box->setGeometry(0, 0, 80, 21);
    auto* other = new QLineEdit(&window);
    other->setGeometry(100, 0, 80, 21);
    std::vector<double> changes;
    box->OnChange = [&](QObject*, double v) { changes.push_back(v); };
    box->SetMin(-10);
    window.show();
    // The window is made active so the focus moves below take effect and the hasFocus assertion
    // can hold.
    QApplication::setActiveWindow(&window);
    const std::function<void()> done[] = {
        [&] { QTest::keyClick(box->Edit(), Qt::Key_Return); },
        [&] { QTest::keyClick(box->Edit(), Qt::Key_Enter); },
        [&] { other->setFocus(Qt::MouseFocusReason); },
    };
    const struct {
        const char* typed;
        double value;      // held afterwards
        const char* text;  // shown once done
    } cases[] = {
        {"150", 100, "100.0"}, {"-20", -10, "-10.0"},  {"-", -10, "-10.0"},
        {"", -10, "-10.0"},    {"37.5", 37.5, "37.5"}, {"7", 7, "7"},
    };
    for (std::size_t way = 0; way < std::size(done); ++way) {
        // Each way starts again from 42, but the cases run on from what the previous case left:
        // after "-20" holds -10, both "-" and "" fall back to -10.
        box->SetValue(42);
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.typed) + ", way " + std::to_string(way));
            box->Edit()->setFocus(Qt::MouseFocusReason);
            ASSERT_TRUE(box->Edit()->hasFocus());
            // Select all and Backspace empties the box through key input, not through clear().
            box->Edit()->selectAll();
            QTest::keyClick(box->Edit(), Qt::Key_Backspace);
            QTest::keyClicks(box->Edit(), QString::fromLatin1(c.typed));
            // Counted after typing, so only events raised by finishing would add to it.
            const std::size_t typed = changes.size();
            done[way]();
            EXPECT_EQ(box->Value(), c.value);
            EXPECT_EQ(box->Edit()->text(), QString::fromLatin1(c.text));
            EXPECT_EQ(box->ParseState(), psValid);
            EXPECT_EQ(changes.size(), typed);  // nothing more reported
            // The last value reported while typing matches the value held, e.g. -10 after "-20".
            EXPECT_TRUE(changes.empty() || changes.back() == box->Value());
        }
    }
}

TEST_F(NumberEditTest, TextThatDoesNotParseLeavesTheValue)
{
    edit.SetValue(42);
    changes.clear();
    // Text set directly is parsed, fails, and sets psNotANumber, while the value and the change
    // log stay as they were.
    for (const char* t : {"-", "1-2", "nan", "inf", "1e3"}) {
        edit.Edit()->setText(t);  // as if pasted
        EXPECT_EQ(edit.ParseState(), psNotANumber) << t;
        EXPECT_EQ(edit.Value(), 42) << t;
    }
    EXPECT_TRUE(changes.empty());
    EXPECT_EQ(Strip(-3, -2), qRgb(255, 0, 0));  // the cross
    // Down with a bad text only restores the text.
    Key(edit.Edit(), Qt::Key_Down);
    EXPECT_EQ(edit.Value(), 42);
    EXPECT_EQ(Text(), "42.0");

    // Letters, blanks, exponents and, for a range above zero, signs cannot be typed.
    edit.Edit()->clear();
    // The key filter drops the disallowed characters, leaving 12.5; with integers only the point
    // is dropped too, giving 75, while setText skips the filter.
    QTest::keyClicks(edit.Edit(), "a1 e-+2.5x");
    EXPECT_EQ(Text(), "12.5");
    EXPECT_EQ(edit.Value(), 12.5);
    edit.SetIntegersOnly(true);
    edit.Edit()->clear();
    QTest::keyClicks(edit.Edit(), "7.5");
    EXPECT_EQ(Text(), "75");
    edit.Edit()->setText("7.5");  // a pasted fraction
    EXPECT_EQ(edit.ParseState(), psNotANumber);
    EXPECT_EQ(edit.Value(), 75);
}

TEST_F(NumberEditTest, SettersClampWithoutEvents)
{
    // The default Max is 100, so 250 clamps; SetMin and SetMax clamp the held value without any
    // event.
    edit.SetValue(250);
    EXPECT_EQ(edit.Value(), 100);
    edit.SetValue(5);
    edit.SetMin(10);
    EXPECT_EQ(edit.Value(), 10);
    edit.SetMax(5);  // below Min: Min follows
    EXPECT_EQ(edit.Min(), 5);
    EXPECT_EQ(edit.Value(), 5);
    // NaN is ignored and 5 stays.
    edit.SetValue(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(edit.Value(), 5);
    EXPECT_TRUE(changes.empty());
    EXPECT_EQ(edit.height(), 21);

    KVNumberEdit small;
    small.SetAutoIncrement(false);
    // With the automatic step off, the text shows 0.125 in full; an increment of 0.25 needs 2
    // decimals.
    small.SetValue(0.125);
    EXPECT_EQ(small.Edit()->text(), "0.125");
    small.SetIncrement(0.25);
    EXPECT_EQ(small.IncrementDecimals(), 2);
}

TEST_F(NumberEditTest, DraggingTheButtonStepsPerPixel)
{
    edit.SetValue(50);
    KVEditUpDownButton* b = edit.Button();
    EXPECT_EQ(b->geometry(), QRect(80 - 13, 0, 13, 21));
    EXPECT_EQ(edit.Edit()->geometry(), QRect(1, 1, 80 - 23, 20));
    std::vector<QObject*> downs;
    edit.OnMouseDown = [&](QObject* sender, Qt::MouseButton, Qt::KeyboardModifiers, int, int) {
        downs.push_back(sender);
    };
    // Dragging the pressed button up 3 px steps 1 per pixel, 50 to 53; moving down 2 px with Ctrl
    // steps 0.1 per pixel, 53 to 52.8.
    Press(b, QPoint(6, 10));
    EXPECT_TRUE(b->Pressed());
    Move(b, QPoint(6, 7));
    EXPECT_EQ(edit.Value(), 53);
    Move(b, QPoint(6, 9), Qt::LeftButton, Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(edit.Value(), 52.8);
    Release(b, QPoint(6, 9));
    EXPECT_FALSE(b->Pressed());
    // Only the two moves report a change; OnMouseDown names the pressed child as sender, the
    // button first and then the inner edit.
    EXPECT_EQ(changes.size(), 2u);
    EXPECT_EQ(downs, std::vector<QObject*>{b});
    Press(edit.Edit(), QPoint(5, 5));
    EXPECT_EQ(downs.back(), edit.Edit());
    Release(edit.Edit(), QPoint(5, 5));
}
