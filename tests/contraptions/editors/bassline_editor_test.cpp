/*
 * Drives the bassline's editor (its step grid, note picker, rotate and transpose buttons, waveform
 * buttons, knobs and layout) and checks the processor's properties, the rendered audio, the
 * document's modified flag and the preset state. SetUp makes a bassline, keeps its processor in b
 * and opens its form. The sixteen step notes are stored in two eight-entry properties: Notes_0
 * holds steps 0 to 7 and Notes_1 holds steps 8 to 15. SetNotes writes the raw values into these,
 * while Notes reads back, through NoteOf, the note each step plays. PickWith schedules the answer
 * to the modal note picker before the click that opens it, so the answer runs while the picker is
 * up.
 */
#include "tests/contraptions/editors/sequencer_editor_test_support.h"

#include "contraptions/generators/bassline.h"
#include "contraptions/generators/bassline_editor.h"
#include "forms/piano_notes.h"

#include <QToolButton>

#include <array>
#include <functional>

namespace {

class BasslineEditorTest : public ClockedEditorTest {
protected:
    void SetUp() override
    {
        ClockedEditorTest::SetUp();
        bass = Make("Bassline");
        b = static_cast<PLBassline*>(bass->GetProcessor());
        form = Open<TBasslineForm>(bass);
        ASSERT_NE(form, nullptr);
    }
    std::array<int, 16> Notes() const
    {
        std::array<int, 16> n{};
        for (int i = 0; i < 16; ++i)
            n[static_cast<std::size_t>(i)] = b->NoteOf(i);
        return n;
    }
    void SetNotes(const std::array<int, 16>& n)
    {
        for (int i = 0; i < 8; ++i) {
            // Values are narrowed to 8 bits; every value the tests use, from 0 to 120, fits.
            b->Notes_0.Set(i, static_cast<std::int8_t>(n[static_cast<std::size_t>(i)]));
            b->Notes_1.Set(i, static_cast<std::int8_t>(n[static_cast<std::size_t>(i + 8)]));
        }
    }
    // A click on a step's note: the picker that opens is answered by
    // `answer`.
    void PickWith(int step, const std::function<void(TPianoNotes*)>& answer)
    {
        // The zero-delay timer fires only after the grid click has opened the modal picker. The
        // answer has to close the picker, as every caller's answer does, so that the click can
        // return. A failed assertion here only leaves the lambda.
        QTimer::singleShot(0, [answer] {
            auto* picker = qobject_cast<TPianoNotes*>(QApplication::activeModalWidget());
            ASSERT_NE(picker, nullptr);
            answer(picker);
        });
        QTest::mouseClick(form->SequenceDrawGrid, Qt::LeftButton, {},
                          CellCentre(form->SequenceDrawGrid, step, TBasslineForm::NoteRow));
    }
    // The text the grid shows in a cell of the notes row.
    QString NoteCell(int step) const { return TBasslineForm::NoteText(b->NoteOf(step)); }

    PLContraption* bass = nullptr;
    PLBassline* b = nullptr;
    TBasslineForm* form = nullptr;
};

void PickKey(TPianoNotes* picker, int key)
{
    // Clicked 5 pixels above the bottom edge; the assertion checks that this point hits the wanted
    // key before pressing.
    const QPoint onKey(picker->Keyboard->KeyLeft(key) + 2, picker->Keyboard->height() - 5);
    ASSERT_EQ(picker->Keyboard->KeyAt(onKey.x(), onKey.y()), key);
    Press(picker->Keyboard, onKey);
    Release(picker->Keyboard, onKey);
}

}  // namespace

TEST_F(BasslineEditorTest, AClickedGateIsHeardAtTheStepsNextPassAndMarksTheDocument)
{
    b->Volume.Set(1.0);
    b->Gates.Set(0);
    document->Connect(bass, 0, out, 0);
    bass->StorePreset(2);
    Saved();
    // A bar with no gate set: silence.
    EXPECT_EQ(Rms(RenderBlocks(100).left, 0), 0.0);

    // Step 5 on: the next time its tick comes round, the note sounds for
    // its three held ticks (then its release), and nothing else does.
    QTest::mouseClick(form->SequenceDrawGrid, Qt::LeftButton, {}, CellCentre(form->SequenceDrawGrid, 5, 0));
    // Row 0 holds the gates, and the click sets bit 5 alone.
    EXPECT_EQ(b->Gates.Get(), 1 << 5);
    EXPECT_TRUE(document->IsModified());
    EXPECT_EQ(bass->GetCurrentPreset(), -1);  // an edit: no current preset
    const double start = document->GetClockPosition();
    // The clock has not yet reached position 30 in this pass, so the first sound comes from this
    // pass's step 5.
    ASSERT_LT(start, 30.0);
    const PLRendered played = RenderBlocks(120);
    EXPECT_EQ(Rms(played.left, 0, At(start, 30.0)), 0.0);
    // The checked spans keep clear of the note's edges: silence up to 30.0, sound between 30.2 and
    // 32.8, silence from 34.0. This way onset and release fall outside the checks.
    EXPECT_GT(Rms(played.left, At(start, 30.2), At(start, 32.8)), 0.01);
    EXPECT_EQ(Rms(played.left, At(start, 34.0)), 0.0);

    // Clicked again: off from the next pass.
    Saved();
    QTest::mouseClick(form->SequenceDrawGrid, Qt::LeftButton, {}, CellCentre(form->SequenceDrawGrid, 5, 0));
    EXPECT_EQ(b->Gates.Get(), 0);
    EXPECT_TRUE(document->IsModified());
    // A longer rendering stays silent once no gate is set.
    EXPECT_EQ(Rms(RenderBlocks(400).left, 0), 0.0);
}

TEST_F(BasslineEditorTest, EveryEditOfTheStepsMarksTheDocumentAndClearsThePreset)
{
    // Each edit starts from preset 4 being current, so clearing it can be seen.
    bass->StorePreset(4);
    struct Edit {
        const char* what;
        std::function<void()> act;
        std::function<bool()> done;
    };
    TDrawGrid* grid = form->SequenceDrawGrid;
    // Each entry pairs an action with a check of its own result; the loop below checks the outcome
    // all edits share.
    const Edit edits[] = {
        {"accent clicked", [&] { QTest::mouseClick(grid, Qt::LeftButton, {}, CellCentre(grid, 2, 1)); },
         [&] { return b->Accents.Get() == 1 << 2; }},
        {"tie toggled by Space",
         [&] {
             grid->setFocus();
             grid->SetCurrent(7, 2);
             QTest::keyClick(grid, Qt::Key_Space);
         },
         [&] { return b->Ties.Get() == 1 << 7; }},
        {"gate by a right press", [&] { Press(grid, CellCentre(grid, 15, 0), Qt::RightButton); },
         [&] { return b->Gates.Get() == 0x7FFF; }},
        {"randomised", [&] { ClickFlat(form->RandomizeNotesButton); },
         [&] {
             // Every randomised note must lie between 20 and 43.
             for (int n : Notes())
                 if (n < 20 || n > 43)
                     return false;
             return true;
         }},
        {"reframed left", [&] { ClickFlat(form->ReframeLeftButton); }, [] { return true; }},
        {"reframed right", [&] { ClickFlat(form->ReframeRightButton); }, [] { return true; }},
        {"transposed",
         [&] {
             // Step 0 is set to 30 so that +7 gives the 37 checked below.
             b->Notes_0.Set(0, 30);
             Press(form->TransposeButton, QPoint(5, 5));
             EXPECT_TRUE(form->TransposePopup->isVisible());
             EXPECT_EQ(form->TransposeButton->MouseState(), KVFlatButton::Normal);  // not left pressed
             EXPECT_EQ(form->TransposePopup->pos(), form->TransposeButton->mapToGlobal(QPoint(0, 0)));
             QToolButton* up7 = nullptr;
             for (QToolButton* item : form->TransposeItems)
                 if (item->text() == "+7")
                     up7 = item;
             ASSERT_NE(up7, nullptr);
             QTest::mouseClick(up7, Qt::LeftButton);
             EXPECT_FALSE(form->TransposePopup->isVisible());
         },
         [&] { return b->NoteOf(0) == 37; }},
        {"note picked", [&] { PickWith(9, [](TPianoNotes* picker) { PickKey(picker, 60); }); },
         [&] { return b->NoteOf(9) == 60 && NoteCell(9) == "c5"; }},
    };
    for (const Edit& e : edits) {
        Saved();
        e.act();
        EXPECT_TRUE(e.done()) << e.what;
        EXPECT_TRUE(document->IsModified()) << e.what;
        EXPECT_EQ(bass->GetCurrentPreset(), -1) << e.what;
        // The form's caption when no preset is current.
        EXPECT_EQ(form->PresetCaption(), "--") << e.what;
        bass->StorePreset(4);
    }
    // A cancelled picker changes nothing.
    Saved();
    const std::array<int, 16> before = Notes();
    // Button1 leaves the picker without a choice.
    PickWith(3, [](TPianoNotes* picker) { QTest::mouseClick(picker->Button1, Qt::LeftButton); });
    EXPECT_EQ(Notes(), before);
    EXPECT_FALSE(document->IsModified());
}

TEST_F(BasslineEditorTest, ThePickerOpensOnTheStepsNoteOverFiveOctavesFromC1)
{
    // Notes_1 holds steps 8 to 15, so its index 2 is step 10.
    b->Notes_1.Set(2, 45);  // step 10, a3
    b->Notes_1.Set(3, -5);  // step 11: as stored by a hand-edited document, plays g0
    EXPECT_EQ(NoteCell(10), "a3");
    EXPECT_EQ(NoteCell(11), "g0");
    // Step 12 still has its default note.
    EXPECT_EQ(NoteCell(12), "c3");
    b->Notes_1.Set(4, 0);
    EXPECT_EQ(NoteCell(12), "off");
    for (int step : {10, 11}) {
        PickWith(step, [step](TPianoNotes* picker) {
            // The picker selects the note the step plays: 45 for step 10, and 7 for step 11's
            // stored -5.
            EXPECT_EQ(picker->Keyboard->SelectedKey(), step == 10 ? 45 : 7);
            EXPECT_EQ(picker->Keyboard->BottomKey(), 12);
            // 65 keys up from key 12.
            EXPECT_EQ(picker->Keyboard->KeyRange(), 65);
            QTest::mouseClick(picker->Button1, Qt::LeftButton);
        });
    }
    // A press on the notes row toggles nothing, and a release on another
    // row opens no picker.
    const std::int32_t gates = b->Gates.Get();
    // The press is on row 3 and the release on the gate row of the same step; together they toggle
    // no gate and open no picker.
    Press(form->SequenceDrawGrid, CellCentre(form->SequenceDrawGrid, 4, 3));
    Release(form->SequenceDrawGrid, CellCentre(form->SequenceDrawGrid, 4, 0));
    EXPECT_EQ(b->Gates.Get(), gates);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    // Pressed and released on the gate row, step 4's gate flips once.
    Press(form->SequenceDrawGrid, CellCentre(form->SequenceDrawGrid, 4, 0));
    Release(form->SequenceDrawGrid, CellCentre(form->SequenceDrawGrid, 4, 0));
    EXPECT_EQ(b->Gates.Get(), gates ^ (1 << 4));
}

TEST_F(BasslineEditorTest, RotationAndTranspositionKeepThePatternWhole)
{
    // Notes 30 + i give every step its own note, so any rotation shows. Step 3 is off (0) and step
    // 15 is at 120 to test the transposing limit.
    std::array<int, 16> notes{};
    for (int i = 0; i < 16; ++i)
        notes[static_cast<std::size_t>(i)] = 30 + i;
    notes[3] = 0;
    notes[15] = 120;
    SetNotes(notes);
    b->Gates.Set(0x0001);
    b->Accents.Set(0x8000);
    b->Ties.Set(0x00F0);

    // One step earlier: step 0's gate goes to step 15, step 15's accent to
    // step 14; the notes follow.
    ClickFlat(form->ReframeLeftButton);
    // Rotating left moves every step one earlier, with step 0 wrapping to step 15: gates 0x0001
    // become 0x8000, accents 0x8000 become 0x4000, ties 0x00F0 become 0x0078.
    EXPECT_EQ(b->Gates.Get(), 0x8000);
    EXPECT_EQ(b->Accents.Get(), 0x4000);
    EXPECT_EQ(b->Ties.Get(), 0x0078);
    // Step 0 now plays old step 1's 31, and step 15 plays old step 0's 30.
    EXPECT_EQ(b->NoteOf(0), 31);
    EXPECT_EQ(b->NoteOf(15), 30);
    EXPECT_TRUE(b->Gates.IsChanged());
    // And back.
    ClickFlat(form->ReframeRightButton);
    EXPECT_EQ(b->Gates.Get(), 0x0001);
    EXPECT_EQ(b->Accents.Get(), 0x8000);
    EXPECT_EQ(b->Ties.Get(), 0x00F0);
    EXPECT_EQ(Notes(), notes);

    // +12: "off" becomes c1; 120 would leave the notes' range and stays.
    Press(form->TransposeButton, QPoint(5, 5));
    for (QToolButton* item : form->TransposeItems)
        if (item->text() == "+12")
            QTest::mouseClick(item, Qt::LeftButton);
    EXPECT_EQ(b->NoteOf(3), 12);
    EXPECT_EQ(NoteCell(3), "c1");
    EXPECT_EQ(b->NoteOf(15), 120);
    // Step 0's 30 becomes 42.
    EXPECT_EQ(b->NoteOf(0), 42);
    // The menu's items: "-1" .. "-12" down the first column, "+12" .. "+1"
    // down the second.
    ASSERT_EQ(form->TransposeItems.size(), 24u);
    EXPECT_EQ(form->TransposeItems[0]->text(), "-1");
    EXPECT_EQ(form->TransposeItems[11]->text(), "-12");
    EXPECT_EQ(form->TransposeItems[12]->text(), "+12");
    EXPECT_EQ(form->TransposeItems[23]->text(), "+1");
    // Items 0 and 12 share a row, with the minus column on the left.
    EXPECT_LT(form->TransposeItems[0]->x(), form->TransposeItems[12]->x());
    EXPECT_EQ(form->TransposeItems[0]->y(), form->TransposeItems[12]->y());
}

TEST_F(BasslineEditorTest, TheWaveformButtonsShowAndSetTheWaveform)
{
    // Saw at the start.
    EXPECT_TRUE(form->SawSpeedButton->Latched());
    EXPECT_FALSE(form->SquareSpeedButton->Latched());
    bass->StorePreset(1);
    Saved();
    ClickFlat(form->SquareSpeedButton);
    EXPECT_EQ(b->Waveform.Get(), 1);
    EXPECT_TRUE(form->SquareSpeedButton->Latched());
    EXPECT_FALSE(form->SawSpeedButton->Latched());
    EXPECT_TRUE(document->IsModified());
    EXPECT_EQ(bass->GetCurrentPreset(), -1);
    // Changed elsewhere: shown at the refresh.
    b->Waveform.Set(0);
    form->RefreshBindings(true);
    EXPECT_TRUE(form->SawSpeedButton->Latched());
    // A right press: the parameter menu of "Waveform", without "Set Value...".
    form->_PLPropPopupSetValue->setEnabled(true);
    Press(form->SquareSpeedButton, QPoint(5, 5), Qt::RightButton);
    EXPECT_TRUE(form->_PLParameterPopupMenu->isVisible());
    EXPECT_FALSE(form->_PLPropPopupSetValue->isEnabled());
    form->_PLParameterPopupMenu->hide();
    // The right press leaves the waveform unchanged.
    EXPECT_EQ(b->Waveform.Get(), 0);
}

TEST_F(BasslineEditorTest, EachKnobAndTheMuteBoxDriveTheirOwnProperty)
{
    EXPECT_EQ(form->size(), QSize(550, 140));  // 542 x 133 inside the frame, on the grid
    const struct {
        KVDWKnob* knob;
        const char* property;
    } knobs[] = {
        {form->VolumeKnob, "Volume"},       {form->CutoffKnob, "CutoffFreq"}, {form->ResonanceKnob, "Resonance"},
        {form->EnvModKnob, "EnvMod"},       {form->AccentKnob, "Accent"},     {form->DecayKnob, "Decay"},
        {form->OverdriveKnob, "Overdrive"}, {form->LFORateKnob, "LFORate"},   {form->LFODepthKnob, "LFODepth"}};
    // Parallel to knobs: caption i belongs to knob i.
    const char* captions[] = {"Volume", "Cutoff",    "Resonance", "Env mod",  "Accent",
                              "Decay",  "Overdrive", "LFO Rate",  "LFO Depth"};
    // Each knob must change its own property when turned by 20; the value is read by name before
    // and after the turn.
    for (std::size_t i = 0; i < std::size(knobs); ++i) {
        EXPECT_EQ(form->KnobCaptions[i]->text(), captions[i]);
        const double before = ValueOf(bass, knobs[i].property);
        TurnKnob(knobs[i].knob, 20);
        EXPECT_NE(ValueOf(bass, knobs[i].property), before) << knobs[i].property;
    }
    QTest::mouseClick(form->MuteCheckBox, Qt::LeftButton);
    EXPECT_TRUE(b->Mute.Get());
}

TEST_F(BasslineEditorTest, TheKnobsCaptionsStandApartOverTheirKnobs)
{
    const std::array<KVDWKnob*, 9> knobs = {form->VolumeKnob,    form->CutoffKnob,  form->ResonanceKnob,
                                            form->EnvModKnob,    form->AccentKnob,  form->DecayKnob,
                                            form->OverdriveKnob, form->LFORateKnob, form->LFODepthKnob};
    // Where each caption's text is drawn, centred in its label.
    auto textOf = [&](std::size_t i) {
        const QLabel* label = form->KnobCaptions[i];
        const int w = label->fontMetrics().horizontalAdvance(label->text());
        return QRect(label->x() + (label->width() - w) / 2, label->y(), w, label->height());
    };
    for (std::size_t i = 0; i < knobs.size(); ++i) {
        const QRect text = textOf(i);
        // A text starting left of the label's own left edge would be clipped.
        EXPECT_LE(form->KnobCaptions[i]->x(), text.left()) << i;  // not clipped
        EXPECT_NEAR(text.center().x(), knobs[i]->geometry().center().x(), 1) << i;
        // The caption's text ends above its knob.
        EXPECT_LE(text.bottom(), knobs[i]->y()) << i;
        if (i + 1 < knobs.size()) {
            // A gap wider than a blank between neighbouring captions.
            EXPECT_GE(textOf(i + 1).left() - text.right(), 5) << i;
            EXPECT_LT(knobs[i]->geometry().right(), knobs[i + 1]->x()) << i;
        }
    }
    // The last knob and its caption stay left of the waveform buttons.
    EXPECT_LT(form->LFODepthKnob->geometry().right(), form->SawSpeedButton->x());
    EXPECT_LT(form->KnobCaptions[8]->geometry().right(), form->SawSpeedButton->x());
}
