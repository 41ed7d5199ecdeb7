#include "tests/contraptions/editors/patch_render_support.h"

#include "contraptions/effects/flanger_phaser.h"
#include "contraptions/effects/flanger_phaser_editor.h"

namespace {

using FlangerPhaserEditorTest = RenderedEditorTest;

// A horizontal slider dragged by dx pixels from its middle (the thumb
// follows the pointer's movement, wherever the press was).
void Drag(QWidget* slider, int dx)
{
    const QPoint from(slider->width() / 2, slider->height() / 2);
    Press(slider, from);
    Move(slider, from + QPoint(dx, 0));
    Release(slider, from + QPoint(dx, 0));
}

}  // namespace

TEST_F(FlangerPhaserEditorTest, EachSliderDrivesItsProperty)
{
    PLContraption* flanger = Make("Flanger");
    auto* f = static_cast<PLFlanger*>(flanger->GetProcessor());
    auto* ff = Open<TFlangerForm>(flanger);
    PLContraption* phaser = Make("Phaser");
    auto* p = static_cast<PLPhaser*>(phaser->GetProcessor());
    auto* pf = Open<TPhaserForm>(phaser);
    ASSERT_NE(ff, nullptr);
    ASSERT_NE(pf, nullptr);

    // Rate and feedback of both: up by 30 pixels, read back from the slider.
    const struct {
        KVDWSlider* slider;
        const MGDoubleProperty* property;
        double before;
    } sliders[] = {
        {ff->RateSlider, &f->Rate, 1.0},         {ff->FeedbackSlider, &f->Feedback, 0.9},
        {ff->WetnessSlider, &f->WetDryMix, 0.7}, {pf->RateSlider, &p->Rate, 0.55},
        {pf->FeedbackSlider, &p->Feedback, 0.7}, {pf->DepthSlider, &p->Depth, 1.0},
    };
    for (const auto& s : sliders) {
        EXPECT_NEAR(s.slider->GetValue(), s.before, 1e-12);
        Drag(s.slider, -30);
        EXPECT_LT(s.property->Get(), s.before);
        EXPECT_DOUBLE_EQ(s.property->Get(), s.slider->GetValue());
    }
    // The rate sliders are logarithmic: their middle is the geometric mean
    // of 0.001 and 100 Hz.
    Drag(ff->RateSlider, -500);
    Drag(ff->RateSlider, (ff->RateSlider->width() - 11) / 2);
    EXPECT_NEAR(f->Rate.Get(), 0.316, 0.03);

    // A drag between the range slider's thumbs moves both ends.
    for (const auto& [slider, range] : {std::pair{ff->FrequencyRangeSlider, &f->FrequencyRange},
                                        std::pair{pf->FrequencyRangeSlider, &p->FrequencyRange}}) {
        EXPECT_FLOAT_EQ(static_cast<float>(slider->GetValue0()), 440.0f);
        EXPECT_FLOAT_EQ(static_cast<float>(slider->GetValue1()), 1600.0f);
        const int travel = slider->width() - 16;
        const int between = static_cast<int>(travel * (slider->Position0() + slider->Position1()) / 2) + 4;
        Press(slider, QPoint(between, 10));
        Move(slider, QPoint(between - 20, 10));
        Release(slider, QPoint(between - 20, 10));
        EXPECT_LT(range->Low(), 440.0f);
        EXPECT_LT(range->High(), 1600.0f);
        EXPECT_FLOAT_EQ(range->Low(), static_cast<float>(slider->GetValue0()));
        EXPECT_FLOAT_EQ(range->High(), static_cast<float>(slider->GetValue1()));
    }
}

TEST_F(FlangerPhaserEditorTest, TheWetDryAndDepthSlidersAreHeard)
{
    // Each effect on the left, its input straight on the right.
    for (const char* type : {"Flanger", "Phaser"}) {
        PLContraption* gen = Sine(700.0, 0.4);
        PLContraption* effect = Make(type);
        document->Connect(gen, 0, effect, 0);
        document->Connect(effect, 0, out, 0);
        document->Connect(gen, 0, out, 1);
        TContraptionForm* form = Open(effect);
        ASSERT_NE(form, nullptr) << type;
        const PLRendered wet = RenderSeconds(0.5);
        EXPECT_GT(MaxDifference(wet.left, wet.right), 0.05) << type;

        // All the way left: the flanger passes its input at the dry gain of
        // a mix of 0 (0.99985), the phaser exactly.
        Saved();
        auto* flangerForm = dynamic_cast<TFlangerForm*>(form);
        auto* phaserForm = dynamic_cast<TPhaserForm*>(form);
        Drag(flangerForm ? flangerForm->WetnessSlider : phaserForm->DepthSlider, -500);
        EXPECT_TRUE(document->IsModified()) << type;
        const PLRendered r = RenderSeconds(0.5);
        if (flangerForm)
            EXPECT_LT(MaxDifference(r.left, r.right), 0.4 * 0.0002 + 2.0 / 32767) << type;
        else
            EXPECT_EQ(MaxDifference(r.left, r.right), 0.0) << type;
        document->DeleteContraption(effect);
        document->DeleteContraption(gen);
    }
}
