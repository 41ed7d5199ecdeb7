/*
 * Checks the parametric equaliser editor in both its mono and stereo types. Each of the ten knobs
 * must sit at its place with its scale and turn only its own property, to the knob's value. The
 * first peaking section's gain knob must give the boost and cut heard on a 1000 Hz sine. Property
 * values are read by name from the processor's property table, and sound comes through the
 * rendered-test fixture's sound output.
 */
#include "tests/contraptions/editors/patch_render_support.h"

#include "contraptions/mixing/parametric_eq.h"
#include "contraptions/mixing/parametric_eq_editor.h"

#include <string>
#include <vector>

namespace {

using ParaEQEditorTest = RenderedEditorTest;

// Looks the name up in the property table and reads that property as a double; the name is
// expected to be in the table.
double Value(PLContraption* c, const char* name)
{
    MGPropertyTable* t = c->GetProcessor()->GetPropertyTable();
    return PLPropertyAsDouble(*t->GetProperty(t->IndexOfProperty(name)));
}

}  // namespace

TEST_F(ParaEQEditorTest, EachKnobTurnsItsOwnPropertyInBothTypes)
{
    const char* names[] = {
        "HSCutoffFrequency", "HSGain",  "BP1CenterFrequency", "BP1Bandwidth", "BP1Gain", "BP2CenterFrequency",
        "BP2Bandwidth",      "BP2Gain", "LSCutoffFrequency",  "LSGain"};
    for (const char* type : {"MParaEQ", "SParaEQ"}) {
        PLContraption* eq = Make(type);
        auto* form = Open<TParaEQForm>(eq);
        ASSERT_NE(form, nullptr) << type;
        const struct {
            KVDWKnob* knob;
            const char* property;
            bool logarithmic;
            QPoint at;
        } knobs[] = {
            {form->hsCFKnob, "HSCutoffFrequency", true, {87, 25}},
            {form->hsGainKnob, "HSGain", false, {145, 24}},
            {form->bp1CFKnob, "BP1CenterFrequency", true, {35, 65}},
            {form->bp1BWKnob, "BP1Bandwidth", true, {85, 65}},
            {form->bp1GainKnob, "BP1Gain", false, {145, 65}},
            {form->bp2CFKnob, "BP2CenterFrequency", true, {35, 106}},
            {form->bp2BWKnob, "BP2Bandwidth", true, {85, 106}},
            {form->bp2GainKnob, "BP2Gain", false, {146, 105}},
            {form->lsCFKnob, "LSCutoffFrequency", true, {85, 146}},
            {form->lsGainKnob, "LSGain", false, {145, 146}},
        };
        for (const auto& k : knobs) {
            EXPECT_EQ(k.knob->geometry(), QRect(k.at, QSize(35, 35))) << k.property;
            EXPECT_EQ(k.knob->Scale() == ksLogarithmic, k.logarithmic) << k.property;
            // Every property is noted before the turn, so the loop after it can tell that only the
            // knob's own one moved.
            std::vector<double> before;
            for (const char* name : names)
                before.push_back(Value(eq, name));
            TurnKnob(k.knob, 10);
            for (std::size_t i = 0; i < std::size(names); ++i) {
                if (std::string(names[i]) == k.property)
                    EXPECT_NE(Value(eq, names[i]), before[i]) << type << " " << k.property;
                else
                    EXPECT_EQ(Value(eq, names[i]), before[i]) << type << " " << k.property << " moved " << names[i];
            }
            EXPECT_DOUBLE_EQ(Value(eq, k.property), k.knob->GetValue()) << k.property;
        }
        document->DeleteContraption(eq);
    }
}

TEST_F(ParaEQEditorTest, ThePeakingGainKnobIsHeardAtTheCentreFrequency)
{
    // A 1000 Hz sine through the first peaking section (centred on 1000 Hz):
    // the gain knob turned to its top gives +30 dB, to its bottom -30 dB.
    PLContraption* gen = Sine(1000.0, 0.02);
    PLContraption* eq = Make("MParaEQ");
    document->Connect(gen, 0, eq, 0);
    document->Connect(eq, 0, out, 0);
    auto* form = Open<TParaEQForm>(eq);
    const std::size_t settled = 11025;  // a quarter of a second
    const double flat = Rms(RenderSeconds(0.5).left, settled);
    // A sine of amplitude 0.02 has an RMS of 0.02/√2, about 0.01414, with the equaliser flat; the
    // first quarter second is left out of the measure.
    EXPECT_NEAR(flat, 0.02 / std::sqrt(2.0), 0.0005);

    Saved();
    TurnKnob(form->bp1GainKnob, 50);  // from the middle (0 dB) to the top
    EXPECT_EQ(Value(eq, "BP1Gain"), 30.0);
    EXPECT_TRUE(document->IsModified());
    // +30 dB in amplitude is 10^(30/20) = 10^1.5, about 31.62, allowed 3% either way; the first
    // half second of the new rendering is skipped.
    EXPECT_NEAR(Rms(RenderSeconds(1.0).left, 2 * settled) / flat, std::pow(10.0, 1.5), 0.03 * 31.62);

    // A turn of 100 takes the knob from its top to its bottom, twice the 50 that took it from the
    // middle to the top.
    TurnKnob(form->bp1GainKnob, -100);
    EXPECT_EQ(Value(eq, "BP1Gain"), -30.0);
    // -30 dB is 10^-1.5, about 0.0316, allowed 0.1/31.62, a tenth of it.
    EXPECT_NEAR(Rms(RenderSeconds(1.0).left, 2 * settled) / flat, std::pow(10.0, -1.5), 0.1 / 31.62);
}
