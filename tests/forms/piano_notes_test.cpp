/*
 * Tests the note picker dialog. Placement centres a picker of a given size on a point and then
 * moves it back onto the screen. The modal exec returns the key released on the keyboard, or -1
 * when Button1 cancels. The static PickNote opens a picker at a point with a key preselected. The
 * dialog steps are queued with a zero timer so they run inside the modal event loop that exec or
 * PickNote starts.
 */
#include "tests/forms/forms_test_support.h"

#include "forms/piano_notes.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTest>

TEST(PianoNotesTest, ThePickerIsCentredOnItsPointAndKeptOnTheScreen)
{
    // Worked case: at (500, 400) a 300 × 100 picker starts at (500 - 150, 400 - 50) = (350, 350).
    // At x 1000 it would end at 1150, so x is pulled back to 1024 - 300 = 724. At y 760, y is
    // pulled back to 768 - 100 = 668. Negative corners are clamped to 0.
    const QRect screen(0, 0, 1024, 768);
    const QSize size(300, 100);
    const struct {
        QPoint at, got;
    } cases[] = {
        {{500, 400}, {350, 350}},
        {{1000, 400}, {724, 350}},  // ends at the right edge
        {{20, 30}, {0, 0}},
        {{500, 760}, {350, 668}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TPianoNotes::Placement(c.at.x(), c.at.y(), size, screen), c.got) << c.at.x();
}

TEST(PianoNotesTest, ReleasingOnAKeyPicksItAndCancelPicksNothing)
{
    TPianoNotes picker;
    EXPECT_EQ(picker.windowTitle(), QStringLiteral("Select A Note..."));
    // Prepare's first argument is the key shown in Panel2: 60 is 5 × 12 + 0, so "c5".
    picker.Prepare(60, 36, 48);
    EXPECT_EQ(picker.Panel2->text(), QStringLiteral("c5"));
    // The dialog is one pixel wider than its keyboard, and Button1 is 42 pixels narrower than the
    // keyboard.
    EXPECT_EQ(picker.width(), picker.Keyboard->width() + 1);
    EXPECT_EQ(picker.Button1->width(), picker.Keyboard->width() - 42);

    // A press on key 64 selects it and names it; the release picks it.
    const int left = picker.Keyboard->KeyLeft(64);
    // The point sits near the bottom of the keyboard, and the next check confirms that key 64 is
    // there before the test relies on it.
    const QPoint onKey(left + 2, picker.Keyboard->height() - 5);
    ASSERT_EQ(picker.Keyboard->KeyAt(onKey.x(), onKey.y()), 64);
    // exec blocks, so the press and release must be queued first. With the picker as context, the
    // lambda runs once the dialog's loop is spinning.
    QTimer::singleShot(0, &picker, [&] {
        Press(picker.Keyboard, onKey);
        // The name updates on the press, before any release: 64 is 5 × 12 + 4, so "e5".
        EXPECT_EQ(picker.Panel2->text(), QStringLiteral("e5"));
        Release(picker.Keyboard, onKey);
    });
    EXPECT_EQ(picker.exec(), 64);

    QTimer::singleShot(0, &picker, [&] { QTest::mouseClick(picker.Button1, Qt::LeftButton); });
    EXPECT_EQ(picker.exec(), -1);
}

TEST(PianoNotesTest, PickNoteOpensAPickerCentredOnItsPoint)
{
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    const QPoint at = screen->availableGeometry().center();
    QPoint placed;
    QPoint expected;
    int key = 0;
    // No context object is given, because the picker only exists inside PickNote. The lambda finds
    // it as the active modal widget and returns without doing anything if there is none, which
    // leaves key at 0 and fails the checks below.
    QTimer::singleShot(0, [&] {
        auto* picker = qobject_cast<TPianoNotes*>(QApplication::activeModalWidget());
        if (!picker)
            return;
        placed = picker->pos();
        expected = TPianoNotes::Placement(at.x(), at.y(), picker->size(), screen->availableGeometry());
        key = picker->Keyboard->SelectedKey();
        QTest::mouseClick(picker->Button1, Qt::LeftButton);
    });
    // A Cancel click makes PickNote return -1, while the captured key shows that 62 was
    // preselected.
    EXPECT_EQ(TPianoNotes::PickNote(at.x(), at.y(), 62, 36, 48), -1);
    EXPECT_EQ(key, 62);
    EXPECT_EQ(placed, expected);
}
