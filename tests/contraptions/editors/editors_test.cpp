/*
 * Tests for the contraption editors: each test makes a contraption through the fixture's Make,
 * opens its form, and then checks the form's layout or drives its controls and reads back the
 * processor's properties. Knobs and sliders are moved with the fixture's TurnKnob and DragSlider,
 * and values are read back with ValueOf or the processor's own fields. The loop tests delete each
 * contraption before making the next. The tests that mark the preset with StorePreset and Saved
 * then check that an edit both modifies the document and clears the current preset to -1.
 */
#include "tests/contraptions/editors/editors_test_support.h"
#include "tests/forms/help_test_support.h"

#include "contraptions/effects/cmix_reverb.h"
#include "contraptions/effects/cmix_reverb_editor.h"
#include "contraptions/generators/additive10.h"
#include "contraptions/generators/additive10_editor.h"
#include "contraptions/generators/test_signal_generator.h"
#include "contraptions/generators/test_signal_generator_editor.h"
#include "contraptions/mixing/crossfader.h"
#include "contraptions/mixing/crossfader_editor.h"
#include "contraptions/mixing/gains.h"
#include "contraptions/mixing/gains_editor.h"
#include "contraptions/mixing/mixers.h"
#include "contraptions/mixing/mixers_editor.h"
#include "forms/value_hint_window.h"

#include <QFontMetrics>
#include <QLabel>
#include <QTest>

namespace {

using EditorsTest = EditorTest;

}  // namespace

TEST_F(EditorsTest, EveryTypeWithAnEditorOpensOneOfItsSize)
{
    // Each case pairs a contraption type name with the outer size its form must open at.
    const struct {
        const char* type;
        QSize size;  // the client area plus the frame, on the grid
    } cases[] = {
        {"TestGen", {190, 80}},  {"10Harmonics", {470, 180}}, {"NastyReverb", {220, 80}}, {"Crossfader", {300, 80}},
        {"MGain", {140, 70}},    {"SGain", {140, 70}},        {"QGain", {140, 70}},       {"OGain", {140, 70}},
        {"M2Mixer", {150, 70}},  {"M3Mixer", {200, 70}},      {"M4Mixer", {240, 70}},     {"M6Mixer", {330, 70}},
        {"M8Mixer", {420, 70}},  {"M12Mixer", {600, 70}},     {"S2Mixer", {150, 80}},     {"S3Mixer", {190, 80}},
        {"S4Mixer", {240, 80}},  {"S6Mixer", {330, 80}},      {"S8Mixer", {420, 80}},     {"S12Mixer", {600, 80}},
        {"P2Mixer", {170, 110}}, {"P3Mixer", {210, 110}},     {"P4Mixer", {260, 110}},    {"P6Mixer", {350, 110}},
        {"P8Mixer", {440, 110}}, {"P12Mixer", {620, 110}},
    };
    for (const auto& c : cases) {
        // Made, checked and deleted in turn, so each case starts with only its own contraption in
        // the document.
        PLContraption* made = Make(c.type);
        EXPECT_TRUE(made->HasForm()) << c.type;
        TContraptionForm* form = Open(made);
        ASSERT_NE(form, nullptr) << c.type;
        EXPECT_EQ(form->size(), c.size) << c.type;
        document->DeleteContraption(made);
    }
    // The busses and the inverter have none.
    for (const char* type : {"M2Buss", "S12Buss", "Invert"}) {
        // For a type without an editor, ShowForm must open nothing, so FormOf stays null.
        PLContraption* made = Make(type);
        EXPECT_FALSE(made->HasForm()) << type;
        made->ShowForm();
        EXPECT_EQ(FormOf(made), nullptr) << type;
    }
}

TEST_F(EditorsTest, TheHelpButtonOpensTheTypesPage)
{
    // A click on the header's help button shows the type's page, one of the
    // pages the program ships: by the type's help context, or by its name
    // for the types in the Beta category, which have none.
    PLShippedHelp help(QStringLiteral(ULMATRA_TEST_DATA "/../../../app/help"));
    // Each case pairs a type with the one shipped page its help button must request.
    const struct {
        const char* type;
        const char* page;
    } cases[] = {
        {"TestGen", "test-generator.html"},
        {"Drums", "drum-machine.html"},
        {"Bassline", "bassline-synthesiser.html"},
        {"NastyReverb", "reverb.html"},
        {"M4Mixer", "mono-mixers.html"},
        {"S2Mixer", "stereo-mixers.html"},
        {"P12Mixer", "pan-pot-mixers.html"},
        {"Crossfader", "crossfader.html"},
        {"DLGranulator", "delay-line-granulator.html"},
        {"4x4Matrix", "gate-matrices.html"},
        {"SParaEQ", "parametric-equalisers.html"},
        {"OGain", "gains.html"},
        {"Shaper", "waveshaper.html"},
        {"RissetTones", "endless-glissando.html"},
        {"RissetFilters", "endless-filter-sweep.html"},
        {"Arpeggiator", "arpeggiator.html"},
        {"Nebuliser", "granular-delay.html"},
    };
    for (const auto& c : cases) {
        PLContraption* made = Make(c.type);
        TContraptionForm* form = Open(made);
        ASSERT_NE(form, nullptr) << c.type;
        // (7, 6) is a point inside the small help button at the header's left.
        QTest::mouseClick(form->_PLHelpButton, Qt::LeftButton, {}, QPoint(7, 6));
        // Take must return exactly one page per click; a second request or none would fail here.
        EXPECT_EQ(help.Take(), std::vector<std::string>{c.page}) << c.type;
        document->DeleteContraption(made);
    }
}

TEST_F(EditorsTest, CaptionsEndBeforeTheControlsBesideThem)
{
    // The editors are laid out for a narrower font than the families that
    // stand in for it: a caption must still end at least 3 pixels before
    // the control to its right on its row, and not be cut by its own width.
    // The editors whose captions stand beside their controls (the mixers
    // put theirs over the corners of round knobs, by design).
    int checked = 0;
    // Only these editors are measured; the mixers are left out because their captions overlap knob
    // corners on purpose.
    for (const char* type : {"TestGen", "RingAM", "SSpat", "RissetTones", "RissetFilters", "NastyReverb"}) {
        PLContraption* made = Make(type);
        TContraptionForm* form = Open(made);
        ASSERT_NE(form, nullptr) << type;
        QWidget* client = form->ClientArea();
        for (QLabel* label : client->findChildren<QLabel*>(Qt::FindDirectChildrenOnly)) {
            // Only visible text captions count; image labels and empty ones have no ink to
            // measure.
            if (label->isHidden() || label->text().isEmpty() || !label->pixmap().isNull())
                continue;
            // The ink's right edge depends on the alignment. For example, a centred label at x 10,
            // 60 wide, with 40 pixels of text ends at 10 + (60 + 40) / 2 = 60; a right-aligned one
            // ends at its own right edge; a left-aligned one ends at x + advance.
            const int advance = QFontMetrics(label->font()).horizontalAdvance(label->text());
            const Qt::Alignment align = label->alignment();
            const int textRight = align & Qt::AlignHCenter ? label->x() + (label->width() + advance) / 2
                : align & Qt::AlignRight                   ? label->x() + label->width()
                                                           : label->x() + advance;
            const std::string what = std::string(type) + " \"" + label->text().toStdString() + "\"";
            // Only left-aligned text can be cut by its own width; centred or right-aligned text
            // spills from the other side instead.
            if (!(align & (Qt::AlignHCenter | Qt::AlignRight))) {
                EXPECT_LE(advance, label->width()) << what << " is cut";
            }
            for (QWidget* w : client->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
                // Only controls that start to the right of the caption are compared; other labels,
                // hidden widgets and anything at or left of label x + 1 are skipped.
                if (w == label || w->isHidden() || qobject_cast<QLabel*>(w) || w->x() < label->x() + 2)
                    continue;
                // A control is on the caption's row when the caption's vertical middle falls
                // inside it. For example, a label at y 20, 16 high, has its middle at 28, which
                // falls inside a control at y 25, 20 high (rows 25 to 44).
                const int middle = label->y() + label->height() / 2;
                const bool sameRow = w->y() <= middle && middle < w->y() + w->height();
                if (sameRow) {
                    EXPECT_LE(textRight + 3, w->x()) << what << " runs into " << w->metaObject()->className();
                }
            }
            // Counts every caption measured, whichever branch it took.
            ++checked;
        }
        document->DeleteContraption(made);
    }
    // The floor of 20 keeps the test from passing when the filters above skip every label.
    EXPECT_GE(checked, 20);
}

TEST_F(EditorsTest, MixersGetOneColumnPerInput)
{
    PLContraption* mono = Make("M2Mixer");
    auto* m = Open<TMonoMixerForm>(mono);
    ASSERT_EQ(m->Knobs.size(), 2u);
    // The second of two columns starts at x 105, one column width to the right of the first.
    EXPECT_EQ(m->Knobs[1]->geometry(), QRect(105, 25, 35, 35));
    const auto labels = m->ClientArea()->findChildren<QLabel*>(Qt::FindDirectChildrenOnly);
    QStringList captions;
    for (QLabel* l : labels)
        captions << l->text();
    EXPECT_TRUE(captions.contains(QStringLiteral("M")));
    EXPECT_TRUE(captions.contains(QStringLiteral("1")));
    EXPECT_TRUE(captions.contains(QStringLiteral("2")));

    // Stereo mixer knobs are captioned by the pair of input channels they drive; Label2 is the one
    // caption that is not a pair.
    auto* s = Open<TStereoMixerForm>(Make("S3Mixer"));
    ASSERT_EQ(s->Knobs.size(), 3u);
    QStringList pairs;
    for (QLabel* l : s->ClientArea()->findChildren<QLabel*>(Qt::FindDirectChildrenOnly))
        if (l != s->Label2)
            pairs << l->text();
    EXPECT_EQ(pairs, (QStringList{QStringLiteral("1 & 2"), QStringLiteral("3 & 4"), QStringLiteral("5 & 6")}));

    PLContraption* big = Make("P12Mixer");
    auto* p = Open<TPanPotMixerForm>(big);
    ASSERT_EQ(p->PanKnobs.size(), 12u);
    ASSERT_EQ(p->GainKnobs.size(), 12u);
    // The twelfth pan knob sits at x 570, and its gain knob sits 40 pixels below it.
    EXPECT_EQ(p->PanKnobs[11]->pos(), QPoint(570, 25));
    EXPECT_EQ(p->GainKnobs[11]->pos(), QPoint(570, 65));

    // Column k (from 1) drives input k - 1.
    TurnKnob(m->Knobs[1], 40);
    EXPECT_NEAR(ValueOf(mono, "Gain_1"), 0.4, 1e-12);
    EXPECT_EQ(ValueOf(mono, "Gain_0"), 0.0);
    TurnKnob(p->PanKnobs[4], 30);  // pans start at 0.5
    EXPECT_NEAR(ValueOf(big, "Pan_4"), 0.8, 1e-12);
    TurnKnob(p->GainKnobs[11], 60);
    EXPECT_NEAR(ValueOf(big, "Gain_11"), 0.6, 1e-12);
    TurnKnob(p->MasterKnob, 10);
    EXPECT_NEAR(ValueOf(big, "MasterGain"), 0.1, 1e-12);

    // Reopened: the same columns, showing the values.
    p->close();
    // Runs any pending deferred deletions, such as the closed form's, before Open builds the form
    // again.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    auto* again = Open<TPanPotMixerForm>(big);
    ASSERT_EQ(again->PanKnobs.size(), 12u);
    // The new form's knobs read their values from the properties, not from the closed form.
    EXPECT_NEAR(again->PanKnobs[4]->GetValue(), 0.8, 1e-12);
    EXPECT_NEAR(again->GainKnobs[11]->GetValue(), 0.6, 1e-12);
}

TEST_F(EditorsTest, EachControlDrivesItsProperty)
{
    PLContraption* fader = Make("Crossfader");
    auto* f = Open<TCrossfaderForm>(fader);
    EXPECT_EQ(f->Knob1->Max(), 1.5);
    // The trims and the master start at 1.0, two thirds of the knob's travel.
    TurnKnob(f->Knob1, -40);
    EXPECT_NEAR(ValueOf(fader, "TrimA"), 0.4, 1e-12);
    TurnKnob(f->Knob2, -20);
    EXPECT_NEAR(ValueOf(fader, "TrimB"), 0.7, 1e-12);
    TurnKnob(f->MasterKnob, -10);
    EXPECT_NEAR(ValueOf(fader, "MasterGain"), 0.85, 1e-12);
    DragSlider(f->Fader);
    EXPECT_GT(ValueOf(fader, "Fade"), 0.0);
    // The slider and the property must hold the very same value, with no rounding between them.
    EXPECT_EQ(ValueOf(fader, "Fade"), f->Fader->GetValue());

    PLContraption* reverb = Make("NastyReverb");
    auto* r = Open<TNastyReverbForm>(reverb);
    EXPECT_EQ(r->ReverbTimeSlider->Min(), 0.1);
    EXPECT_EQ(r->ReverbTimeSlider->Max(), 10.0);
    DragSlider(r->ReverbTimeSlider);
    EXPECT_GT(ValueOf(reverb, "ReverbTime"), 1.0);
    DragSlider(r->WetnessSlider);
    EXPECT_GT(ValueOf(reverb, "WetDryMix"), 0.5);
    EXPECT_EQ(r->ReverbTimeSlider->geometry(), QRect(68, 23, 140, 20));

    // The gain knob spans the property's 0 .. 4; its hint is in dB.
    PLContraption* gain = Make("QGain");
    auto* g = Open<TGainForm>(gain);
    EXPECT_EQ(g->GainKnob->Max(), 4.0);
    // The property is set to the knob's maximum and the form refreshed before the press, so the
    // hint shows the top of the range.
    SetValue(gain, "Gain", 4.0);
    g->RefreshBindings(true);
    Press(g->GainKnob, QPoint(17, 30));
    // The hint gives the gain in decibels: 20·log10(4) ≈ +12.04 dB.
    EXPECT_EQ(g->ValueHint()->Line(0), QStringLiteral("+12.04 dB"));
    Release(g->GainKnob, QPoint(17, 30));
}

TEST_F(EditorsTest, TheTestGeneratorsRadioButtonsChooseTheWaveform)
{
    PLContraption* gen = Make("TestGen");
    auto* processor = static_cast<PLTestSignalGenerator*>(gen->GetProcessor());
    auto* t = Open<TTestGenForm>(gen);
    EXPECT_TRUE(t->SineRadioButton->isChecked());
    EXPECT_DOUBLE_EQ(t->FrequencyEdit->Value(), 440.0);  // the binding replaced the description's 20000
    gen->StorePreset(0);
    Saved();

    QTest::mouseClick(t->NoiseRadioButton, Qt::LeftButton, {}, QPoint(5, 8));
    // The noise button writes 0 and the sine button writes 1.
    EXPECT_EQ(processor->Waveform.Get(), 0);
    EXPECT_TRUE(document->IsModified());
    EXPECT_EQ(gen->GetCurrentPreset(), -1);
    EXPECT_EQ(t->_PLPresetButton->Caption(), QStringLiteral("--"));
    QTest::mouseClick(t->SineRadioButton, Qt::LeftButton, {}, QPoint(5, 8));
    EXPECT_EQ(processor->Waveform.Get(), 1);

    // A value from a document that is neither: no button checked.
    processor->Waveform.Set(2);
    // PropertyChanged refreshes the buttons from a value set outside the form; 2 matches neither
    // button.
    t->PropertyChanged(&processor->Waveform, true);
    EXPECT_FALSE(t->SineRadioButton->isChecked());
    EXPECT_FALSE(t->NoiseRadioButton->isChecked());
    EXPECT_EQ(processor->Waveform.Get(), 2);  // showing it wrote nothing back
    processor->Waveform.Set(0);
    t->PropertyChanged(&processor->Waveform, true);
    EXPECT_TRUE(t->NoiseRadioButton->isChecked());

    // A right press: the parameter menu of "Waveform", without Set Value.
    std::vector<int> asked;
    // The quick-map hook records the property index it is asked for instead of opening a dialog.
    TContraptionForm::SetQuickMapDialog(
        [&](PLContraption*, int index, const MGPropertyInfo*) { asked.push_back(index); });
    // A right press and release on the knob first enables Set Value, so the check on the radio
    // button below proves the button disables it again.
    Press(t->VolumeKnob, QPoint(5, 5), Qt::RightButton);  // arms Set Value for the knob
    Release(t->VolumeKnob, QPoint(5, 5), Qt::RightButton);
    ASSERT_TRUE(t->_PLPropPopupSetValue->isEnabled());
    Press(t->NoiseRadioButton, QPoint(5, 8), Qt::RightButton);
    EXPECT_TRUE(t->_PLParameterPopupMenu->isVisible());
    EXPECT_FALSE(t->_PLPropPopupSetValue->isEnabled());
    t->_PLParameterPopupMenu->hide();
    // Triggering the quick-map item calls the hook with the Waveform property's index, 2.
    t->_PLPropPopupQuickmapMIDI->trigger();
    // Clearing the hook keeps later tests from reaching this capture.
    TContraptionForm::SetQuickMapDialog({});
    EXPECT_EQ(asked, std::vector<int>{2});
    EXPECT_EQ(processor->Waveform.Get(), 0);  // a right press is no click
}

TEST_F(EditorsTest, TheAdditiveOscillatorsFrequencyIsTypedOrSlid)
{
    PLContraption* c = Make("10Harmonics");
    auto* processor = static_cast<PLAdditive10*>(c->GetProcessor());
    auto* a = Open<TAdditive10Form>(c);
    EXPECT_EQ(a->FrequencyEdit->text(), QStringLiteral("100"));
    EXPECT_EQ(a->FrequencySlider->Max(), 2000.0);
    c->StorePreset(1);
    Saved();

    a->FrequencyEdit->selectAll();
    // Typed keys arrive one at a time, and each text that parses in range is written at once.
    QTest::keyClicks(a->FrequencyEdit, QStringLiteral("150"));
    EXPECT_EQ(processor->Frequency.Get(), 150.0);
    EXPECT_DOUBLE_EQ(a->FrequencySlider->GetValue(), 150.0);
    EXPECT_TRUE(document->IsModified());   // a stored value changed
    EXPECT_EQ(c->GetCurrentPreset(), -1);  // by an edit of a control
    const QColor ink = a->FrequencyEdit->palette().color(QPalette::Text);

    // Outside 20 .. 2000: greyed, nothing written.
    a->FrequencyEdit->selectAll();
    // The text passes through 5 (out of range), 50 and 500 (both written) and 5000 (out of range,
    // so greyed), which leaves 500 stored.
    QTest::keyClicks(a->FrequencyEdit, QStringLiteral("5000"));
    EXPECT_EQ(processor->Frequency.Get(), 500.0);  // "500" was in range on the way
    EXPECT_NE(a->FrequencyEdit->palette().color(QPalette::Text), ink);
    // Backspace leaves "500", which is back in range, so the normal ink returns.
    QTest::keyClick(a->FrequencyEdit, Qt::Key_Backspace);
    EXPECT_EQ(a->FrequencyEdit->palette().color(QPalette::Text), ink);

    // Not a number: the application shows the conversion error.
    PLExceptionRecorder shown;
    a->FrequencyEdit->selectAll();
    // A single key gives a single error; the stored frequency stays at 500.
    QTest::keyClicks(a->FrequencyEdit, QStringLiteral("x"));
    ASSERT_EQ(shown.Texts().size(), 1);
    EXPECT_EQ(shown.Texts()[0], QStringLiteral("'x' is not a valid floating point value"));
    EXPECT_EQ(processor->Frequency.Get(), 500.0);

    // The slider writes the frequency and the text follows.
    DragSlider(a->FrequencySlider);
    EXPECT_GT(processor->Frequency.Get(), 500.0);
    // The edit shows the slid value in text that converts back to within 1e-9 of it.
    EXPECT_NEAR(a->FrequencyEdit->text().toDouble(), processor->Frequency.Get(), 1e-9);
}

TEST_F(EditorsTest, TheAdditivePreviewDrawsOnePeriodOfTheSum)
{
    PLContraption* c = Make("10Harmonics");
    auto* processor = static_cast<PLAdditive10*>(c->GetProcessor());
    auto* a = Open<TAdditive10Form>(c);
    const QImage& preview = a->Preview();
    // The preview is 117 by 125 pixels; teal pixels are the drawn curve.
    ASSERT_EQ(preview.size(), QSize(117, 125));
    const QRgb teal = qRgb(0, 128, 128);
    auto rowsWithInk = [&](int x) {
        std::vector<int> rows;
        for (int y = 0; y < preview.height(); ++y)
            if (preview.pixel(x, y) == teal)
                rows.push_back(y);
        return rows;
    };
    // Amp_0 alone (the default): the positive peak 2 pixels below the top.
    int top = preview.height();
    for (int x = 0; x < preview.width(); ++x)
        for (int y : rowsWithInk(x))
            top = std::min(top, y);
    // With only the first harmonic sounding, the peak's highest pixel is at row 2, leaving a
    // two-pixel margin.
    EXPECT_EQ(top, 2);

    // All amplitudes 0: a flat line through the middle.
    processor->Amp[0].Set(0.0);
    for (int i = 0; i < 10; ++i)
        SetValue(c, ("Amp_" + std::to_string(i)).c_str(), 0.0);
    a->RefreshBindings(true);
    for (int x : {1, 50, 115})
        EXPECT_EQ(rowsWithInk(x), std::vector<int>{125 / 2}) << x;

    // A slider's move redraws it.
    DragSlider(a->AmpSliders[2]);
    EXPECT_GT(processor->Amp[2].Get(), 0.0);
    // Any amplitude above zero lifts the curve off the middle row at column 20.
    EXPECT_NE(rowsWithInk(20), std::vector<int>{125 / 2});
}
