/*
 * Drives the loop player's editor as a user would and checks the player's processor behind it. It
 * covers Bars and Phase values that are typed or stepped, a file chosen through the dialog, and
 * the Stretch and Mute boxes. Each edit must mark the document modified and leave no current
 * preset, while values set elsewhere and shown by a refresh must not. The fixture points the
 * sound-file search at the test folder and wires the player into the sound output before opening
 * the form, so rendering hears what it plays.
 */
#include "tests/contraptions/editors/sequencer_editor_test_support.h"

#include "contraptions/generators/loop_player.h"
#include "contraptions/generators/loop_player_editor.h"
#include "soundfile/sound_file_paths.h"

namespace {

class LoopPlayerEditorTest : public ClockedEditorTest {
protected:
    void SetUp() override
    {
        ClockedEditorTest::SetUp();
        // The sound-file search looks in the test's folder, so a file chosen from it is stored by
        // its name alone, as "loop.wav" is below.
        SetSoundfileDirectoryList({folder.path().toStdString()});
        loop = Make("LoopPlayer");
        l = static_cast<PLLoopPlayer*>(loop->GetProcessor());
        // Output 0 of the player feeds the sound output, so the rendered patch carries what the
        // player plays.
        document->Connect(loop, 0, out, 0);
        form = Open<TLoopPlayerForm>(loop);
        ASSERT_NE(form, nullptr);
    }
    void TearDown() override
    {
        SetSoundfileDirectoryList({});
        ClockedEditorTest::TearDown();
    }
    // The whole text is selected first, so the keys replace it rather than add to it. No Return
    // follows, and the tests read the property straight after, so the typed value is stored
    // without one.
    static void Type(KVNumberEdit* edit, const QString& text)
    {
        edit->Edit()->selectAll();
        QTest::keyClicks(edit->Edit(), text);
    }
    std::string Icon() const { return form->IconName().toStdString(); }

    PLContraption* loop = nullptr;
    PLLoopPlayer* l = nullptr;
    TLoopPlayerForm* form = nullptr;
};

}  // namespace

TEST_F(LoopPlayerEditorTest, BarsAndPhaseTypedAreEditsOfControls)
{
    EXPECT_EQ(form->BarsNumberEdit->Value(), 1.0);
    EXPECT_EQ(form->PhaseNumberEdit->Value(), 0.0);
    // A stored preset and a saved document come first, so the checks after typing show that the
    // typing alone marked the document modified and left no current preset (-1).
    loop->StorePreset(6);
    Saved();
    Type(form->BarsNumberEdit, QStringLiteral("4"));
    EXPECT_EQ(l->BarCount.Get(), 4);
    EXPECT_TRUE(document->IsModified());
    EXPECT_EQ(loop->GetCurrentPreset(), -1);
    loop->StorePreset(6);
    Saved();
    Type(form->PhaseNumberEdit, QStringLiteral("-12"));
    EXPECT_EQ(l->Phase.Get(), -12);
    EXPECT_TRUE(document->IsModified());
    EXPECT_EQ(loop->GetCurrentPreset(), -1);
    // Stepped by the edit's button: whole numbers within 1 .. 32.
    EXPECT_EQ(form->BarsNumberEdit->Min(), 1.0);
    EXPECT_EQ(form->BarsNumberEdit->Max(), 32.0);
    EXPECT_EQ(form->PhaseNumberEdit->Min(), -512.0);
    EXPECT_EQ(form->PhaseNumberEdit->Max(), 512.0);
    EXPECT_TRUE(form->BarsNumberEdit->IntegersOnly());

    // Changed elsewhere (a preset, a document): shown at the refresh, not
    // counted as an edit.
    Saved();
    // Set straight on the processor, then pushed into the boxes by RefreshBindings(true): the
    // boxes show 8 and 3 while the document stays unmodified.
    l->BarCount.Set(8);
    l->Phase.Set(3);
    form->RefreshBindings(true);
    EXPECT_EQ(form->BarsNumberEdit->Value(), 8.0);
    EXPECT_EQ(form->PhaseNumberEdit->Value(), 3.0);
    EXPECT_FALSE(document->IsModified());
}

// Up and Down in the Bars and Phase boxes step by one bar or one step,
// each step an edit of the property; the ends hold.
TEST_F(LoopPlayerEditorTest, UpAndDownStepBarsAndPhaseByOne)
{
    // Each case types a start into one box, then presses keys; a repeated value in stored marks an
    // end that held.
    const struct {
        const char* box;
        const char* typed;
        std::vector<Qt::Key> keys;
        std::vector<int> stored;  // after each key
    } cases[] = {
        {"Phase", "8", {Qt::Key_Up, Qt::Key_Up, Qt::Key_Down, Qt::Key_Down, Qt::Key_Down}, {9, 10, 9, 8, 7}},
        {"Phase", "-1", {Qt::Key_Up, Qt::Key_Up, Qt::Key_Down}, {0, 1, 0}},
        {"Phase", "511", {Qt::Key_Up, Qt::Key_Up}, {512, 512}},
        {"Bars", "2", {Qt::Key_Down, Qt::Key_Down, Qt::Key_Up, Qt::Key_Up}, {1, 1, 2, 3}},
        {"Bars", "31", {Qt::Key_Up, Qt::Key_Up}, {32, 32}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.box) + " from " + c.typed);
        const bool phase = std::string(c.box) == "Phase";
        KVNumberEdit* box = phase ? form->PhaseNumberEdit : form->BarsNumberEdit;
        QTest::mouseClick(box->Edit(), Qt::LeftButton);
        Type(box, QString::fromLatin1(c.typed));
        for (std::size_t k = 0; k < c.keys.size(); ++k) {
            // Before each key a preset is stored and the document saved, so each key's own effect
            // on the modified flag is checked.
            loop->StorePreset(2);
            Saved();
            QTest::keyClick(box->Edit(), c.keys[k]);
            const int stored = phase ? l->Phase.Get() : l->BarCount.Get();
            EXPECT_EQ(stored, c.stored[k]) << k;
            EXPECT_EQ(box->Edit()->text(), QString::number(c.stored[k])) << k;
            // A key counts as an edit only if it moved the value. From 511, Up gives 512 (moved),
            // then 512 again (not moved, so the document stays saved). From Bars 2, Down gives 1,
            // then 1 again.
            const bool moved = k == 0 ? c.stored[0] != std::atoi(c.typed) : c.stored[k] != c.stored[k - 1];
            EXPECT_EQ(document->IsModified(), moved) << k;
        }
    }
}

TEST_F(LoopPlayerEditorTest, AFileChosenThroughTheDialogPlaysAndItsIconShowsWhetherItCan)
{
    EXPECT_EQ(Icon(), "ZBLANK");
    // One bar at 120 beats per minute, stretched: the file plays at its own
    // rate.
    const QString file = Wave("loop.wav", 44100, 2, 88200, 4000);
    loop->StorePreset(1);
    Saved();
    ChooseInDialog(file, [&] { QTest::mouseClick(form->FileOpenButton, Qt::LeftButton); });
    EXPECT_STREQ(l->File.Get(), "loop.wav");
    EXPECT_EQ(form->FileNameLabel->text(), "loop.wav");
    EXPECT_EQ(Icon(), "SMALLWAVEFILE");
    EXPECT_TRUE(document->IsModified());
    EXPECT_EQ(loop->GetCurrentPreset(), -1);
    EXPECT_EQ(form->FileOpenButton->toolTip(), "Select File");
    const PLRendered played = RenderBlocks(20);
    EXPECT_EQ(l->load.load(), PLSampleLoad::Loaded);
    // The file's level of 4000 in 16-bit units is 4000/32768, about 0.122 of full scale; the first
    // 256 samples are left out of the measure.
    EXPECT_NEAR(Rms(played.left, 256), 4000 / 32768.0, 0.001);
    EXPECT_EQ(Icon(), "SMALLWAVEFILE");

    // A file that is no WAVE: marked once the player has tried it.
    NotAWave("noise.wav");
    {
        PLGraphLockGuard guard(l);
        l->File.Set("noise.wav");
    }
    form->RefreshBindings(true);
    EXPECT_EQ(Icon(), "SMALLWAVEFILE");  // found, not yet read
    RenderBlocks(1);
    // Eventually keeps checking, since the mark appears only after the player has tried the file.
    EXPECT_TRUE(Eventually([&] { return Icon() == "SMALLEXCLAMATION"; }));
    // A name that finds no file: marked at once.
    {
        PLGraphLockGuard guard(l);
        l->File.Set("loops/missing.wav");
    }
    form->RefreshBindings(true);
    EXPECT_EQ(Icon(), "SMALLEXCLAMATION");
    EXPECT_EQ(form->FileNameLabel->text(), "loops/missing.wav");
}

TEST_F(LoopPlayerEditorTest, TheBoxesDriveStretchAndMute)
{
    EXPECT_EQ(form->size(), QSize(350, 80));  // 342 x 70 inside the frame, on the grid
    EXPECT_TRUE(form->StretchCheckBox->isChecked());
    QTest::mouseClick(form->StretchCheckBox, Qt::LeftButton);
    EXPECT_FALSE(l->Stretch.Get());
    QTest::mouseClick(form->MuteCheckBox, Qt::LeftButton);
    EXPECT_TRUE(l->Mute.Get());
}
