#include "tests/contraptions/editors/patch_render_support.h"

#include "contraptions/effects/stereo_delay.h"
#include "contraptions/effects/stereo_delay_editor.h"

#include <QTest>

namespace {

using StereoDelayEditorTest = RenderedEditorTest;

// The user picks the next or the previous item of the closed list.
void ChooseSemiquavers(TSDelayForm* form) { QTest::keyClick(form->UnitsComboBox, Qt::Key_Down); }
void ChooseMilliseconds(TSDelayForm* form) { QTest::keyClick(form->UnitsComboBox, Qt::Key_Up); }

// Both edits' range and shown values.
void ExpectEdits(TSDelayForm* form, double min, double max, double left, double right)
{
    for (KVNumberEdit* edit : {form->LeftDelayNumberEdit, form->RightDelayNumberEdit}) {
        EXPECT_EQ(edit->Min(), min);
        EXPECT_EQ(edit->Max(), max);
    }
    EXPECT_EQ(form->LeftDelayNumberEdit->Value(), left);
    EXPECT_EQ(form->RightDelayNumberEdit->Value(), right);
}

}  // namespace

TEST_F(StereoDelayEditorTest, SwitchingUnitsConvertsBothTimesAtTheTempo)
{
    const struct {
        double tempo;         // beats per minute
        int left, right;      // milliseconds
        int leftQ, rightQ;    // semiquavers after the switch
        int leftMs, rightMs;  // milliseconds after switching back
    } cases[] = {
        {120, 200, 200, 1, 1, 125, 125},     // 125 ms a semiquaver: (200 + 1) / 125
        {120, 2000, 20, 16, 1, 2000, 125},   // 2001 / 125 = 16.008; 21 / 125 is raised to 1
        {60, 1000, 1999, 4, 8, 1000, 2000},  // 250 ms a semiquaver
        {150, 200, 599, 2, 6, 200, 600},     // 100 ms a semiquaver
    };
    for (const auto& c : cases) {
        PLContraption* delay = Make("SDelay");
        auto* p = static_cast<PLSDelay*>(delay->GetProcessor());
        p->LeftDelay.Set(c.left);
        p->RightDelay.Set(c.right);
        document->SetTempo(c.tempo);
        auto* form = Open<TSDelayForm>(delay);
        ASSERT_NE(form, nullptr);
        EXPECT_EQ(form->UnitsComboBox->currentIndex(), 0);
        ExpectEdits(form, 20, 2000, c.left, c.right);
        delay->StorePreset(7);
        Saved();

        ChooseSemiquavers(form);
        EXPECT_EQ(p->DelayUnits.Get(), 1) << c.tempo << " " << c.left;
        EXPECT_EQ(p->LeftDelay.Get(), c.leftQ) << c.tempo << " " << c.left;
        EXPECT_EQ(p->RightDelay.Get(), c.rightQ) << c.tempo << " " << c.right;
        ExpectEdits(form, 1, 32, c.leftQ, c.rightQ);
        EXPECT_TRUE(document->IsModified());
        EXPECT_EQ(delay->GetCurrentPreset(), -1);  // an edit of a control
        delay->StorePreset(7);

        Saved();
        ChooseMilliseconds(form);
        EXPECT_EQ(p->DelayUnits.Get(), 0);
        EXPECT_EQ(p->LeftDelay.Get(), c.leftMs) << c.tempo << " " << c.left;
        EXPECT_EQ(p->RightDelay.Get(), c.rightMs) << c.tempo << " " << c.right;
        ExpectEdits(form, 20, 2000, c.leftMs, c.rightMs);
        EXPECT_TRUE(document->IsModified());
        EXPECT_EQ(delay->GetCurrentPreset(), -1);

        // The units in use chosen again: nothing happens.
        Saved();
        form->UnitsComboBox->activated(0);
        EXPECT_FALSE(document->IsModified());
        EXPECT_EQ(p->LeftDelay.Get(), c.leftMs);
        document->DeleteContraption(delay);
    }
}

TEST_F(StereoDelayEditorTest, TheListAndTheEditsFollowTheUnitsProperty)
{
    PLContraption* delay = Make("SDelay");
    auto* p = static_cast<PLSDelay*>(delay->GetProcessor());
    auto* form = Open<TSDelayForm>(delay);
    EXPECT_EQ(form->UnitsComboBox->count(), 2);
    EXPECT_EQ(form->UnitsComboBox->itemText(0), QStringLiteral("Milliseconds"));
    EXPECT_EQ(form->UnitsComboBox->itemText(1), QStringLiteral("Semiquavers"));

    // Set elsewhere (a preset, a controller): the list and the ranges follow.
    p->DelayUnits.Set(1);
    p->LeftDelay.Set(4);
    p->RightDelay.Set(40);
    form->RefreshBindings(true);
    EXPECT_EQ(form->UnitsComboBox->currentIndex(), 1);
    ExpectEdits(form, 1, 32, 4, 32);
    EXPECT_EQ(p->RightDelay.Get(), 40);  // showing it wrote nothing back

    // Units that are neither (from a document) count as milliseconds: the
    // list shows no item, and choosing milliseconds keeps the times.
    p->DelayUnits.Set(2);
    p->LeftDelay.Set(300);
    p->RightDelay.Set(400);
    form->RefreshBindings(true);
    EXPECT_EQ(form->UnitsComboBox->currentIndex(), -1);
    ExpectEdits(form, 20, 2000, 300, 400);
    form->UnitsComboBox->setCurrentIndex(0);
    form->UnitsComboBox->activated(0);
    EXPECT_EQ(p->DelayUnits.Get(), 0);
    EXPECT_EQ(p->LeftDelay.Get(), 300);
    EXPECT_EQ(p->RightDelay.Get(), 400);

    // Shown again, the list shows the units.
    p->DelayUnits.Set(1);
    form->hide();
    form->show();
    EXPECT_EQ(form->UnitsComboBox->currentIndex(), 1);
}

TEST_F(StereoDelayEditorTest, TheSwitchToSemiquaversIsHeard)
{
    // At 120 beats per minute a delay of 200 ms becomes 1 semiquaver: the
    // echo arrives after 125 ms (5512.5 samples) instead of 200 ms (8820),
    // and its feedback after 250 ms. The sine's level settles within about
    // 60 ms.
    PLContraption* gen = Sine(441.0, 0.5);
    PLContraption* delay = Make("SDelay");
    document->Connect(gen, 0, delay, 0);
    document->Connect(delay, 0, out, 0);
    document->Connect(delay, 1, out, 1);
    auto* form = Open<TSDelayForm>(delay);
    ChooseSemiquavers(form);
    ASSERT_EQ(static_cast<PLSDelay*>(delay->GetProcessor())->LeftDelay.Get(), 1);
    const PLRendered r = RenderSeconds(0.25);
    for (const std::vector<float>* channel : {&r.left, &r.right}) {
        EXPECT_LT(Rms(*channel, 0, 5500), 1e-4);
        EXPECT_GT(Rms(*channel, 5600, 8800), 0.1);
        EXPECT_NEAR(Rms(*channel, 8200, 11000), 0.5 / std::sqrt(2.0), 0.005);
    }
}
