#include "tests/contraptions/editors/sequencer_editor_test_support.h"

#include "contraptions/generators/drums.h"
#include "contraptions/generators/drums_editor.h"
#include "soundfile/sound_file_paths.h"

#include <string>

namespace {

class DrumsEditorTest : public ClockedEditorTest {
protected:
    void SetUp() override
    {
        ClockedEditorTest::SetUp();
        // Files in the test folder are named relative to it.
        SetSoundfileDirectoryList({folder.path().toStdString()});
        drums = Make("Drums");
        d = static_cast<PLDrums*>(drums->GetProcessor());
        form = Open<TDrumsForm>(drums);
        ASSERT_NE(form, nullptr);
    }
    void TearDown() override
    {
        SetSoundfileDirectoryList({});
        ClockedEditorTest::TearDown();
    }
    std::string Caption(int voice) const
    {
        return form->FileButtons[static_cast<std::size_t>(voice)]->Caption().toStdString();
    }
    // A file name set outside the editor (a document, a preset), then the
    // editor refreshed.
    void SetFile(int voice, const QString& name)
    {
        {
            PLGraphLockGuard guard(d);
            d->File[static_cast<std::size_t>(voice)].Set(name.toUtf8().constData());
        }
        form->RefreshBindings(true);
    }

    PLContraption* drums = nullptr;
    PLDrums* d = nullptr;
    TDrumsForm* form = nullptr;
};

}  // namespace

TEST_F(DrumsEditorTest, ASampleChosenThroughTheDialogLoadsAndPlays)
{
    ASSERT_TRUE(QDir(folder.path()).mkpath(QStringLiteral("samples")));
    const QString kick = Wave("samples/kick.wav", 22050, 1, 2205);  // 0.1 s
    SetSoundfileDialogDirectory(QDir(folder.path()).filePath(QStringLiteral("patch.plh")).toUtf8().constData());
    d->Volume.Set(1.0);
    d->Volumes[0].Set(1.0);
    document->Connect(drums, 0, out, 0);
    drums->StorePreset(0);
    Saved();
    EXPECT_EQ(Caption(0), "[ empty ] !");  // an empty name is no file

    QString shownIn;
    ChooseInDialog(
        kick, [&] { ClickFlat(form->FileButtons[0]); }, &shownIn);
    // The dialog opened in the remembered folder, which is now the file's.
    EXPECT_EQ(shownIn, QDir(folder.path()).absolutePath());
    EXPECT_EQ(form->OpenDialog().Title, "Select a Soundfile...");
    EXPECT_STREQ(d->File[0].Get(), "samples/kick.wav");  // relative to the sound-file folder
    EXPECT_EQ(Caption(0), "samples/kick");
    EXPECT_EQ(QString::fromUtf8(GetSoundfileDialogDirectory()),
              QDir(folder.path()).absoluteFilePath(QStringLiteral("samples")));
    EXPECT_TRUE(document->IsModified());
    EXPECT_EQ(drums->GetCurrentPreset(), -1);

    // Voice 1's step 2, clicked on: the sample, loaded at the next block,
    // plays there at its own rate (a tenth of a second) and nowhere else.
    QTest::mouseClick(form->SequenceDrawGrid, Qt::LeftButton, {}, CellCentre(form->SequenceDrawGrid, 2, 0));
    EXPECT_EQ(d->Gates[0].Get(), 1 << 2);
    const double start = document->GetClockPosition();
    const PLRendered played = RenderBlocks(60);
    EXPECT_EQ(d->voices[0].load.load(), PLSampleLoad::Loaded);
    EXPECT_EQ(d->voices[0].length, 2205u);
    EXPECT_EQ(Rms(played.left, 0, At(start, 12.0)), 0.0);
    EXPECT_NEAR(Rms(played.left, At(start, 12.1), At(start, 12.0) + 4000), 0.75 * 8000 / 32767.0, 0.01);
    EXPECT_EQ(Rms(played.left, At(start, 12.0) + 4500), 0.0);
    EXPECT_EQ(Caption(0), "samples/kick");

    // Opened again, the dialog starts at the file.
    WhenModal([&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->selectedFiles().value(0), kick);
        dialog->reject();
    });
    ClickFlat(form->FileButtons[0]);
    EXPECT_STREQ(d->File[0].Get(), "samples/kick.wav");
}

TEST_F(DrumsEditorTest, AFileThatDoesNotPlayIsMarked)
{
    // A name that finds no file is marked at once; so is one that names a
    // file the player cannot read, once the player has tried (its next
    // block); a good one is not.
    Wave("snare.wav", 44100, 2, 441);
    NotAWave("broken.wav");
    document->Connect(drums, 0, out, 0);
    SetFile(1, QStringLiteral("drums/hihats/closed_hat_01.wav"));
    SetFile(2, QStringLiteral("snare.wav"));
    SetFile(3, QStringLiteral("broken.wav"));
    EXPECT_EQ(Caption(1), "...ts/closed_hat_01 !");
    EXPECT_EQ(Caption(2), "snare");
    EXPECT_EQ(Caption(3), "broken");
    RenderBlocks(1);
    EXPECT_TRUE(Eventually([&] { return Caption(3) == "broken !"; }));
    EXPECT_EQ(Caption(2), "snare");
    EXPECT_EQ(Caption(1), "...ts/closed_hat_01 !");
    // A name of four characters or fewer shows its first character.
    SetFile(4, QStringLiteral("a.wa"));
    EXPECT_EQ(Caption(4), "a !");
}

TEST_F(DrumsEditorTest, TheGridAndItsRotationEditEveryVoicesSteps)
{
    drums->StorePreset(7);
    Saved();
    TDrawGrid* grid = form->SequenceDrawGrid;
    ASSERT_EQ(grid->ColCount(), 32);
    ASSERT_EQ(grid->RowCount(), 5);
    EXPECT_EQ(grid->CellRect(31, 4), QRect(31 * 12, 4 * 17, 11, 16));
    // A click on voice 5's last step, a right press on voice 2's first,
    // Space on voice 3's step 16.
    QTest::mouseClick(grid, Qt::LeftButton, {}, CellCentre(grid, 31, 4));
    EXPECT_EQ(static_cast<std::uint32_t>(d->Gates[4].Get()), 0x80000000u);
    EXPECT_TRUE(document->IsModified());
    EXPECT_EQ(drums->GetCurrentPreset(), -1);
    Press(grid, CellCentre(grid, 0, 1), Qt::RightButton);
    EXPECT_EQ(d->Gates[1].Get(), 1);
    grid->SetCurrent(16, 2);
    QTest::keyClick(grid, Qt::Key_Space);
    EXPECT_EQ(d->Gates[2].Get(), 1 << 16);

    // One step earlier: step 0 goes round to step 31; and back.
    drums->StorePreset(7);
    Saved();
    ClickFlat(form->ReframeLeftButton);
    EXPECT_EQ(d->Gates[4].Get(), 0x40000000);
    EXPECT_EQ(static_cast<std::uint32_t>(d->Gates[1].Get()), 0x80000000u);
    EXPECT_EQ(d->Gates[2].Get(), 1 << 15);
    EXPECT_TRUE(document->IsModified());
    EXPECT_EQ(drums->GetCurrentPreset(), -1);
    ClickFlat(form->ReframeRightButton);
    EXPECT_EQ(static_cast<std::uint32_t>(d->Gates[4].Get()), 0x80000000u);
    EXPECT_EQ(d->Gates[1].Get(), 1);
    EXPECT_EQ(d->Gates[2].Get(), 1 << 16);
}

TEST_F(DrumsEditorTest, KnobsAndBoxesDriveTheirOwnProperties)
{
    EXPECT_EQ(form->size(), QSize(550, 170));                // 542 x 164 inside the frame, on the grid
    EXPECT_EQ(form->Gate12Checkbox->text(), "Gate 1 && 2");  // shown with one ampersand
    TurnKnob(form->MasterVolumeKnob, 20);
    EXPECT_GT(d->Volume.Get(), 0.0);
    for (int i = 0; i < PLDrums::VoiceCount; ++i) {
        const auto k = static_cast<std::size_t>(i);
        TurnKnob(form->VolumeKnobs[k], 10 + 5 * i);
        for (int j = 0; j < PLDrums::VoiceCount; ++j)
            EXPECT_EQ(d->Volumes[static_cast<std::size_t>(j)].Get() > 0.0, j <= i) << i << " " << j;
        // A ticked box means the voice sounds.
        EXPECT_TRUE(form->MuteBoxes[k]->isChecked());
        QTest::mouseClick(form->MuteBoxes[k], Qt::LeftButton);
        EXPECT_TRUE(d->Mutes[k].Get());
    }
    QTest::mouseClick(form->Gate12Checkbox, Qt::LeftButton);
    EXPECT_TRUE(d->Gate0And1.Get());
    QTest::mouseClick(form->MuteCheckBox, Qt::LeftButton);
    EXPECT_TRUE(d->Mute.Get());
}

TEST_F(DrumsEditorTest, TheVoiceNumbersStandClearOfTheirKnobs)
{
    for (int i = 0; i < PLDrums::VoiceCount; ++i) {
        const auto k = static_cast<std::size_t>(i);
        const QLabel* label = form->KnobLabels[k];
        const KVDWKnob* knob = form->VolumeKnobs[k];
        EXPECT_EQ(label->text(), QString::number(i + 1));
        // The digit's ink, drawn from the label's top: below the header and
        // a few pixels above the knob, centred over it.
        const QFontMetrics metrics = label->fontMetrics();
        const QRect ink = metrics.tightBoundingRect(label->text()).translated(0, label->y() + metrics.ascent());
        EXPECT_GE(ink.top(), TContraptionForm::HeaderHeight) << i;
        EXPECT_GE(knob->y() - ink.bottom(), 3) << i;
        EXPECT_NEAR(label->geometry().center().x(), knob->geometry().center().x(), 1) << i;
        // And the knob clear of the beat marks over the grid.
        for (const QLabel* mark : form->BeatMarks) {
            EXPECT_FALSE(mark->geometry().intersects(knob->geometry())) << i << " " << mark->text().toStdString();
        }
    }
}
