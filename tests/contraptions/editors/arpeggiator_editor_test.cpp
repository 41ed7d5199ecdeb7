/*
 * Drives the arpeggiator's editor through simulated clicks and key presses, then checks the
 * processor's properties, the document's modified flag and the current preset. SetUp makes an
 * arpeggiator, keeps its processor in a and opens its editor, so each test starts from the default
 * values. The pitch set travels as a bit mask: ClickKey toggles one keyboard position and Notes
 * reads the mask back. Frequency counts zero crossings in rendered output to show that a note set
 * on the keyboard is actually played.
 */
#include "tests/contraptions/editors/sequencer_editor_test_support.h"

#include "contraptions/generators/arpeggiator.h"
#include "contraptions/generators/arpeggiator_editor.h"

#include <cstdint>

namespace {

class ArpeggiatorEditorTest : public ClockedEditorTest {
protected:
    void SetUp() override
    {
        ClockedEditorTest::SetUp();
        arp = Make("Arpeggiator");
        a = static_cast<PLArpeggiator*>(arp->GetProcessor());
        form = Open<TArpeggiatorForm>(arp);
        ASSERT_NE(form, nullptr);
    }
    // A click on a key of the pitch set's keyboard.
    void ClickKey(int key)
    {
        KVPianoKeyboard* keyboard = form->NotesKeyboard;
        // The point lies 2 pixels inside the key's left edge: near the top for a black key, 5
        // pixels above the bottom for a white one. The assertion below checks that this point hits
        // the intended key before anything is clicked.
        const QPoint onKey(keyboard->KeyLeft(key) + 2, KVPianoKeyboard::IsBlackKey(key) ? 5 : keyboard->height() - 5);
        ASSERT_EQ(keyboard->KeyAt(onKey.x(), onKey.y()), key);
        Press(keyboard, onKey);
        Release(keyboard, onKey);
    }
    // Bit n of the set is keyboard position n, which is key 12 + n. The signed property is read as
    // unsigned so that masks with bit 31 set compare as written.
    std::uint32_t Notes() const { return static_cast<std::uint32_t>(a->Notes.Get()); }

    PLContraption* arp = nullptr;
    PLArpeggiator* a = nullptr;
    TArpeggiatorForm* form = nullptr;
};

// Zero crossings upward per second over samples [begin, end).
double Frequency(const std::vector<float>& s, std::size_t begin, std::size_t end)
{
    int crossings = 0;
    for (std::size_t i = begin + 1; i < end; ++i)
        if (s[i - 1] < 0.0f && s[i] >= 0.0f)
            ++crossings;
    // Divides the crossings by the span's length in seconds, (end - begin) / MGSampleRate. A span
    // with no upward crossing gives 0.
    return crossings * MGSampleRate / static_cast<double>(end - begin);
}

}  // namespace

TEST_F(ArpeggiatorEditorTest, TheKeyboardShowsAndSetsThePitchSet)
{
    // The default set 0, 4, 7: c1, e1 and g1 of keys 12 .. 35.
    KVPianoKeyboard* keyboard = form->NotesKeyboard;
    EXPECT_EQ(keyboard->size(), QSize(115, 53));
    EXPECT_EQ(keyboard->BottomKey(), 12);
    EXPECT_EQ(keyboard->KeyRange(), 24);
    EXPECT_EQ(keyboard->InputMode(), kbMultiple);
    ASSERT_EQ(keyboard->SelectedKeysCount(), 3);
    EXPECT_EQ(keyboard->SelectedKeys(0), 12);
    EXPECT_EQ(keyboard->SelectedKeys(1), 16);
    EXPECT_EQ(keyboard->SelectedKeys(2), 19);

    // Each click toggles its position of the set, an edit: the document is
    // marked, there is no current preset.
    arp->StorePreset(5);
    const struct {
        int key;
        std::uint32_t notes;
    } clicks[] = {{13, 0x93}, {16, 0x83}, {35, 0x800083}, {12, 0x800082}};
    for (const auto& c : clicks) {
        Saved();
        ClickKey(c.key);
        EXPECT_EQ(Notes(), c.notes) << c.key;
        EXPECT_TRUE(document->IsModified()) << c.key;
        EXPECT_EQ(arp->GetCurrentPreset(), -1) << c.key;
        // Storing the preset again makes it current, so the next click can be seen clearing it.
        arp->StorePreset(5);
    }
    // A set changed elsewhere is shown at the next refresh; positions past
    // 23 have no key.
    a->Notes.Set(static_cast<std::int32_t>(0x81000401u));
    form->RefreshBindings(true);
    ASSERT_EQ(keyboard->SelectedKeysCount(), 2);
    EXPECT_EQ(keyboard->SelectedKeys(0), 12);
    EXPECT_EQ(keyboard->SelectedKeys(1), 22);
}

TEST_F(ArpeggiatorEditorTest, ANoteSetOnTheKeyboardIsPlayed)
{
    // Oscillator 1 alone, a sine, every step triggered; the set reduced to
    // position 9 on the keyboard: note 12 x 4 + 9 = 57, 220 Hz.
    a->Volume.Set(1.0);
    a->Osc1Waveform.Set(0);
    a->OscBalance.Set(0.0);
    document->Connect(arp, 0, out, 0);
    // Clicking the three default keys empties the set before key 21 adds position 9 on its own.
    for (int key : {12, 16, 19})
        ClickKey(key);
    ClickKey(21);
    ASSERT_EQ(Notes(), 1u << 9);
    const PLRendered played = RenderSeconds(1.5);
    // Counted from sample 22050 to the end, so the start of playback is left out of the
    // measurement.
    EXPECT_NEAR(Frequency(played.left, 22050, played.left.size()), 220.0, 2.0);
}

TEST_F(ArpeggiatorEditorTest, TheListsWriteTheirPropertiesAsEdits)
{
    arp->StorePreset(0);
    struct Choice {
        QComboBox* box;
        const char* property;
        int shownAtStart;  // the index the default value shows
        Qt::Key key;       // one step along the list
        double chosen;     // the value after it
    };
    const Choice choices[] = {
        {form->Osc1WaveformComboBox, "Osc1Waveform", 1, Qt::Key_Down, 2},
        {form->Osc2WaveformComboBox, "Osc2Waveform", 1, Qt::Key_Up, 0},
        {form->Osc2Transpose, "Osc2Transpose", 0, Qt::Key_Down, 1},
        {form->DirectionComboBox, "Direction", 0, Qt::Key_Down, 1},
        {form->BaseComboBox, "BaseOctave", 3, Qt::Key_Down, 5},
        {form->TransComboBox, "CycleTranspose", 11, Qt::Key_Up, 11},
        {form->RangeComboBox, "Range", 0, Qt::Key_Down, 2},
    };
    for (const Choice& c : choices) {
        EXPECT_EQ(c.box->currentIndex(), c.shownAtStart) << c.property;
        // Made current before each step so the key press can be seen clearing it.
        arp->StorePreset(0);
        Saved();
        c.box->setFocus();
        QTest::keyClick(c.box, c.key);
        EXPECT_EQ(ValueOf(arp, c.property), c.chosen) << c.property;
        EXPECT_TRUE(document->IsModified()) << c.property;
        EXPECT_EQ(arp->GetCurrentPreset(), -1) << c.property;
    }
    EXPECT_EQ(form->DirectionComboBox->itemText(2), "Up/Down");
    EXPECT_EQ(form->Osc1WaveformComboBox->itemText(0), "sine");
    // A value changed elsewhere is shown without counting as an edit;
    // a stored value outside the list shows no item.
    Saved();
    a->BaseOctave.Set(7);
    a->Osc2Transpose.Set(4.7);
    a->Range.Set(0);
    form->RefreshBindings(true);
    EXPECT_EQ(form->BaseComboBox->currentText(), "7");
    // 4.7 is shown as the item "4". Range 0 matches no item, so the box selects none.
    EXPECT_EQ(form->Osc2Transpose->currentText(), "4");
    EXPECT_EQ(form->RangeComboBox->currentIndex(), -1);
    EXPECT_FALSE(document->IsModified());
}

TEST_F(ArpeggiatorEditorTest, TheGridTogglesTriggersAndTiesAsEdits)
{
    TDrawGrid* grid = form->SequenceDrawGrid;
    ASSERT_EQ(grid->ColCount(), 32);
    ASSERT_EQ(grid->RowCount(), 2);
    arp->StorePreset(3);
    Saved();
    // Every trigger bit starts set, so clicking column 31 of the triggers row clears only bit 31.
    QTest::mouseClick(grid, Qt::LeftButton, {}, CellCentre(grid, 31, 0));
    EXPECT_EQ(a->Triggers.Get(), 0x7FFFFFFF);
    EXPECT_TRUE(document->IsModified());
    EXPECT_EQ(arp->GetCurrentPreset(), -1);
    // Row 1 holds the ties; Space toggles the current cell just as a click would.
    grid->SetCurrent(4, 1);
    QTest::keyClick(grid, Qt::Key_Space);
    EXPECT_EQ(a->Ties.Get(), 1 << 4);
    EXPECT_TRUE(a->Ties.IsChanged());
}

TEST_F(ArpeggiatorEditorTest, KnobsAndTheCycleLengthDriveTheirOwnProperties)
{
    EXPECT_EQ(form->size(), QSize(460, 250));  // 445 x 244 inside the frame, on the grid
    const struct {
        KVDWKnob* knob;
        const char* property;
    } knobs[] = {{form->VolumeKnob, "Volume"},
                 {form->DetuneAmountKnob, "DetuneAmount"},
                 {form->OscBalanceKnob, "OscBalance"},
                 {form->OscFeedbackKnob, "OscFeedback"},
                 {form->GlideKnob, "Glide"},
                 {form->RandomSkipKnob, "RandomSkip"},
                 {form->RandomRepeatKnob, "RandomRepeat"}};
    for (const auto& k : knobs) {
        const double before = ValueOf(arp, k.property);
        TurnKnob(k.knob, 20);
        EXPECT_NE(ValueOf(arp, k.property), before) << k.property;
    }
    EXPECT_EQ(form->GlideKnob->Scale(), ksLogarithmic);
    // Selecting the text first makes the typed digits replace the old length instead of being
    // appended to it.
    form->CycleLengthEdit->Edit()->selectAll();
    QTest::keyClicks(form->CycleLengthEdit->Edit(), QStringLiteral("12"));
    EXPECT_EQ(a->CycleLength.Get(), 12);
    QTest::mouseClick(form->MuteCheckBox, Qt::LeftButton);
    EXPECT_TRUE(a->Mute.Get());
}
