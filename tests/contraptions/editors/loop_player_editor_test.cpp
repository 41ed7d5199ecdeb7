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
        SetSoundfileDirectoryList({folder.path().toStdString()});
        loop = Make("LoopPlayer");
        l = static_cast<PLLoopPlayer*>(loop->GetProcessor());
        document->Connect(loop, 0, out, 0);
        form = Open<TLoopPlayerForm>(loop);
        ASSERT_NE(form, nullptr);
    }
    void TearDown() override
    {
        SetSoundfileDirectoryList({});
        ClockedEditorTest::TearDown();
    }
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
    l->BarCount.Set(8);
    l->Phase.Set(3);
    form->RefreshBindings(true);
    EXPECT_EQ(form->BarsNumberEdit->Value(), 8.0);
    EXPECT_EQ(form->PhaseNumberEdit->Value(), 3.0);
    EXPECT_FALSE(document->IsModified());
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
