/*
 * Drives the Set Value dialog against a probe contraption's property table, checking what it shows
 * for a gain, a pan, a frequency range and a plain double, and what it writes back. SetUp builds
 * the probe and marks the document saved. Prepare fills the dialog for one named property without
 * showing it. Execute shows the dialog modally and blocks, so those tests queue their input on a
 * zero-delay timer that runs once the modal loop is going. Type replaces an edit's whole text, as
 * a user would.
 */
#include "tests/forms/forms_test_support.h"

#include "forms/set_value_form.h"

#include <QTest>
#include <QWindow>

namespace {

// The probe's properties in the dialog.
class SetValueTest : public EditorTest {
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        probe = Make("EditorProbe");
        processor = static_cast<ProbeProcessor*>(probe->GetProcessor());
        table = processor->GetPropertyTable();
        // Called after the probe is made, so the IsModified checks later in each test reflect only
        // what the dialog did.
        Saved();
    }
    void Prepare(const char* name)
    {
        const int i = table->IndexOfProperty(name);
        dialog.Prepare(probe, table->GetPropertyInfo(i), table->GetProperty(i));
    }
    static void Type(KVNumberEdit* edit, const QString& text)
    {
        // Selecting all first makes the keys replace the shown value instead of being added to it.
        edit->Edit()->selectAll();
        QTest::keyClicks(edit->Edit(), text);
    }

    TSetValueForm dialog;
    PLContraption* probe = nullptr;
    ProbeProcessor* processor = nullptr;
    MGPropertyTable* table = nullptr;
};

}  // namespace

TEST_F(SetValueTest, AGainIsEditedInDecibelsAndStoredLinear)
{
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Set Value"));
    EXPECT_EQ(dialog.size(), QSize(383, 131));
    // A linear 1.0 is shown as 0 dB in the edit checked below.
    processor->level.Set(1.0);
    Prepare("Level");
    EXPECT_EQ(dialog.ParameterNameLabel->text(), QStringLiteral("EditorProbe_1.Level"));
    EXPECT_EQ(dialog.TotalRangeLabel->text(), QStringLiteral("-oo dB to +0.00 dB"));
    EXPECT_EQ(dialog.PrimaryValueLabel->text(), QStringLiteral("Value:"));
    EXPECT_DOUBLE_EQ(dialog.PrimaryValueEdit->Value(), 0.0);
    EXPECT_EQ(dialog.PrimaryUnitsLabel->text(), QStringLiteral("dB"));
    // A single value hides the second row, which only a range property shows.
    EXPECT_TRUE(dialog.SecondaryValueEdit->isHidden());

    Type(dialog.PrimaryValueEdit, QStringLiteral("-6"));
    dialog.OKButtonClick();
    EXPECT_EQ(dialog.result(), TSetValueForm::ResultOK);
    // The typed -6 dB is stored as 10^(-6/20), about 0.501187.
    EXPECT_NEAR(processor->level.Get(), 0.501187, 1e-6);
    EXPECT_TRUE(processor->level.IsChanged());
    EXPECT_TRUE(document->IsModified());  // quitting now asks to save it
}

TEST_F(SetValueTest, APanPropertyShowsItsWholeRangeInPercent)
{
    Prepare("Pan");
    EXPECT_EQ(dialog.TotalRangeLabel->text(), QStringLiteral("-100% (left) to 100% (right)"));
    EXPECT_DOUBLE_EQ(dialog.PrimaryValueEdit->Value(), 0.0);
    EXPECT_EQ(dialog.PrimaryUnitsLabel->text(), QStringLiteral("%"));
}

TEST_F(SetValueTest, ARangeIsEditedByBothEndsAndStoredInOrder)
{
    Prepare("Band");
    EXPECT_FALSE(dialog.SecondaryValueEdit->isHidden());
    EXPECT_FALSE(dialog.SecondaryValueLabel->isHidden());
    EXPECT_FALSE(dialog.SecondaryUnitsLabel->isHidden());
    EXPECT_EQ(dialog.PrimaryValueLabel->text(), QStringLiteral("Maximum Value:"));
    EXPECT_EQ(dialog.SecondaryValueLabel->text(), QStringLiteral("Minimum Value:"));
    EXPECT_EQ(dialog.TotalRangeLabel->text(), QStringLiteral("20.00 Hz to 2000.00 Hz"));
    EXPECT_DOUBLE_EQ(dialog.PrimaryValueEdit->Value(), 1000.0);
    EXPECT_DOUBLE_EQ(dialog.SecondaryValueEdit->Value(), 100.0);
    EXPECT_EQ(dialog.SecondaryValueEdit->Min(), 20.0);
    EXPECT_EQ(dialog.SecondaryUnitsLabel->text(), QStringLiteral("Hz"));

    // A minimum above the maximum: the two ends are swapped.
    Type(dialog.PrimaryValueEdit, QStringLiteral("300"));
    // Maximum 300 and minimum 700 are swapped on storing, giving a band with low 300 and high 700.
    Type(dialog.SecondaryValueEdit, QStringLiteral("700"));
    dialog.OKButtonClick();
    EXPECT_EQ(processor->band.Low(), 300.0f);
    EXPECT_EQ(processor->band.High(), 700.0f);

    // A double afterwards hides the minimum row again.
    Prepare("Tone");
    // The same dialog object is reused, so preparing another property must undo the range layout
    // the previous one set.
    EXPECT_TRUE(dialog.SecondaryValueEdit->isHidden());
    EXPECT_TRUE(dialog.SecondaryValueLabel->isHidden());
    EXPECT_TRUE(dialog.SecondaryUnitsLabel->isHidden());
    EXPECT_EQ(dialog.PrimaryValueLabel->text(), QStringLiteral("Value:"));
}

TEST_F(SetValueTest, CancelChangesNothing)
{
    // Execute blocks in its modal loop, so the input is queued to run once that loop is spinning.
    QTimer::singleShot(0, [this] {
        Type(dialog.PrimaryValueEdit, QStringLiteral("1500"));
        QTest::mouseClick(dialog.Button2, Qt::LeftButton);
    });
    const int index = table->IndexOfProperty("Tone");
    EXPECT_EQ(dialog.Execute(probe, table->GetPropertyInfo(index), table->GetProperty(index)),
              TSetValueForm::ResultCancel);
    EXPECT_EQ(processor->tone.Get(), 440.0);
    EXPECT_FALSE(document->IsModified());

    // A second run on the same dialog, closed with OK, shows that it still opens and reports
    // ResultOK after a cancel.
    QTimer::singleShot(0, [this] { QTest::mouseClick(dialog.OKButton, Qt::LeftButton); });
    EXPECT_EQ(dialog.Execute(probe, table->GetPropertyInfo(index), table->GetProperty(index)), TSetValueForm::ResultOK);
}

TEST_F(SetValueTest, BothEndsOfARangeAreTypedWithTheKeyboardAlone)
{
    // The user types the maximum, Tab, the minimum and Return into the
    // window, never touching the mouse.
    QTimer::singleShot(0, [this] {
        QWindow* window = dialog.windowHandle();
        // Without an active window the keys would not reach the dialog, so nothing is typed.
        if (!window || !QTest::qWaitForWindowActive(window))
            return;
        // Each character is a separate key click to the window, which passes it to the focused
        // edit.
        auto type = [window](const char* text) {
            for (const char* c = text; *c; ++c)
                QTest::keyClick(window, *c);
        };
        type("100");
        // Tab moves from the maximum edit to the minimum edit, and Return then accepts the dialog.
        QTest::keyClick(window, Qt::Key_Tab);
        type("1000");
        QTest::keyClick(window, Qt::Key_Return);
    });
    const int index = table->IndexOfProperty("Band");
    ASSERT_EQ(dialog.Execute(probe, table->GetPropertyInfo(index), table->GetProperty(index)), TSetValueForm::ResultOK);
    EXPECT_EQ(processor->band.Low(), 100.0f);
    EXPECT_EQ(processor->band.High(), 1000.0f);
}
