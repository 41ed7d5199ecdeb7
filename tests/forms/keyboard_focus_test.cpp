// Where the keys go back to, offscreen: a window that was disabled (the
// export's) gives them back to the box that had them, whether it stayed
// active or was activated again; a box that can no longer take them leaves
// them to the window's resting place; a part (an editor) closed with the
// keys gives them to the resting place, never to another part's control.
#include "forms/keyboard_focus.h"
#include "tests/forms/forms_test_support.h"

#include <QLineEdit>
#include <QTest>

#include <memory>

namespace {

// A window with a resting place (a patcher) and two parts (editors), each
// with two boxes; another window to activate meanwhile.
class KeyboardFocusTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        window = std::make_unique<QWidget>();
        window->setGeometry(50, 50, 400, 300);
        for (int p = 0; p < 2; ++p) {
            parts[p] = new QWidget(window.get());
            parts[p]->setGeometry(110 + 140 * p, 0, 130, 100);
            parts[p]->setFocusPolicy(Qt::ClickFocus);
            PLMarkKeysPart(*parts[p]);
            for (int b = 0; b < 2; ++b) {
                boxes[p][b] = new QLineEdit(parts[p]);
                boxes[p][b]->setGeometry(5, 5 + 30 * b, 100, 20);
            }
        }
        // Last in the tab chain, where Qt would not look first.
        resting = new QLineEdit(window.get());
        resting->setGeometry(0, 0, 100, 20);
        other = std::make_unique<QWidget>();
        other->setGeometry(500, 50, 100, 100);
        window->show();
        ASSERT_TRUE(Activate(*window));
    }

    static bool Activate(QWidget& w)
    {
        w.activateWindow();
        return QTest::qWaitForWindowActive(&w);
    }

    void Click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(5, 5)); }

    void UseRestingPlace() { PLSetKeysRestingPlace(*window, resting); }

    std::unique_ptr<QWidget> window;
    QLineEdit* resting = nullptr;
    QWidget* parts[2] = {};
    QLineEdit* boxes[2][2] = {};
    std::unique_ptr<QWidget> other;
};

}  // namespace

TEST_F(KeyboardFocusTest, AWindowDisabledAndEnabledAgainGivesTheKeysBackToTheBoxThatHadThem)
{
    Click(boxes[1][1]);
    ASSERT_EQ(QApplication::focusWidget(), boxes[1][1]);

    // Disabled and enabled while it stays the active window (the work done
    // before any other window became active).
    window->setEnabled(false);
    window->setEnabled(true);
    EXPECT_EQ(QApplication::focusWidget(), boxes[1][1]);
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("301"));
    EXPECT_EQ(boxes[1][1]->text(), QStringLiteral("301"));

    // Disabled while another window was active, and activated again: the
    // box, not the first widget of the window.
    other->show();
    ASSERT_TRUE(Activate(*other));
    window->setEnabled(false);
    window->setEnabled(true);
    ASSERT_TRUE(Activate(*window));
    EXPECT_EQ(QApplication::focusWidget(), boxes[1][1]);
}

TEST_F(KeyboardFocusTest, ABoxThatCanNoLongerTakeTheKeysLeavesThemToTheRestingPlace)
{
    UseRestingPlace();
    const struct {
        const char* what;
        void (*change)(QLineEdit*);
        void (*undo)(QLineEdit*);
    } cases[] = {
        {"hidden", [](QLineEdit* b) { b->hide(); }, [](QLineEdit* b) { b->show(); }},
        {"disabled", [](QLineEdit* b) { b->setEnabled(false); }, [](QLineEdit* b) { b->setEnabled(true); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Click(boxes[0][1]);
        ASSERT_EQ(QApplication::focusWidget(), boxes[0][1]);
        other->show();
        ASSERT_TRUE(Activate(*other));
        window->setEnabled(false);
        c.change(boxes[0][1]);
        window->setEnabled(true);
        ASSERT_TRUE(Activate(*window));
        EXPECT_EQ(QApplication::focusWidget(), resting);
        c.undo(boxes[0][1]);
    }
}

TEST_F(KeyboardFocusTest, APartClosedWithTheKeysGivesThemToTheRestingPlaceNeverToAnotherPart)
{
    // Without a resting place the keys go nowhere, not to the next part.
    Click(parts[0]);
    ASSERT_EQ(QApplication::focusWidget(), parts[0]);
    parts[0]->hide();
    EXPECT_EQ(QApplication::focusWidget(), nullptr);
    parts[0]->show();

    UseRestingPlace();
    for (QWidget* at : {static_cast<QWidget*>(parts[0]), static_cast<QWidget*>(boxes[0][1])}) {
        Click(at);
        ASSERT_EQ(QApplication::focusWidget(), at);
        parts[0]->hide();
        EXPECT_EQ(QApplication::focusWidget(), resting);
        EXPECT_EQ(boxes[1][0]->selectedText(), QString());
        parts[0]->show();
    }

    // Hidden with its window's other part holding the keys: they stay.
    Click(boxes[1][0]);
    parts[0]->hide();
    EXPECT_EQ(QApplication::focusWidget(), boxes[1][0]);
}
