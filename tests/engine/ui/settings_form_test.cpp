// The settings dialog against an engine on test devices.

#include "tests/forms/engine_window_test_support.h"
#include "tests/forms/help_test_support.h"

#include "engine/ui/settings_form.h"
#include "platform/settings/settings_store.h"
#include "soundfile/sound_file_paths.h"
#include "soundfile/ui/directory_selection_form.h"

#include <QTest>

namespace {

// Fixture that gives each test a fresh settings form over the engine and test devices that
// EngineUiTest provides, and drops the form again before the base teardown.
class SettingsFormTest : public EngineUiTest {
protected:
    void SetUp() override
    {
        EngineUiTest::SetUp();
        // The form needs the engine pointer, so it can only be built after the base SetUp has made
        // the engine.
        form = std::make_unique<TSettingsForm>(nullptr, engine.get());
    }
    void TearDown() override
    {
        // The form goes first, while the engine it was built with is still in place, and only then
        // does the base fixture tear down.
        form.reset();
        EngineUiTest::TearDown();
    }
    // The user picks list entry index for a slot of a device grid.
    void ChooseDevice(bool output, int slot, int index)
    {
        // Each grid keeps the slot name in column 0 and the device in column 1, so the choice is
        // made against column 1 of the slot's row.
        QTableWidget* grid = output ? form->OutputGrid : form->InputGrid;
        QComboBox* combo = output ? form->OutputDeviceComboBox : form->InputDeviceComboBox;
        // The grid must have focus and the slot's row must be current before the choice is made,
        // because the shared combo box follows the current row. Emitting activated stands in for
        // the user: setCurrentIndex alone does not raise activated in Qt.
        grid->setFocus();
        grid->setCurrentCell(slot, 1);
        combo->setCurrentIndex(index);
        emit combo->activated(index);
    }
    static void Choose(QComboBox* box, const QString& text)
    {
        // findText gives -1 for a missing entry. The assertion then returns from this helper only,
        // and the calling test goes on with the failure recorded.
        const int index = box->findText(text);
        ASSERT_GE(index, 0) << text.toStdString();
        box->setCurrentIndex(index);
        emit box->activated(index);
    }
    // Reads the entries in list order, so a comparison also checks where "(None)" and each device
    // sit.
    static QStringList Items(const QComboBox* box)
    {
        QStringList items;
        for (int i = 0; i < box->count(); ++i)
            items << box->itemText(i);
        return items;
    }

    std::unique_ptr<TSettingsForm> form;
};

}  // namespace

TEST_F(SettingsFormTest, ListsTheDevicesWithNoneFirst)
{
    form->show();
    // "(None)" heads every list, and the devices follow in the order the engine lists them. Both
    // MIDI boxes offer the same MIDI inputs.
    EXPECT_EQ(Items(form->OutputDeviceComboBox), QStringList({"(None)", "Speakers", "Quad Out", "Broken Out"}));
    EXPECT_EQ(Items(form->InputDeviceComboBox), QStringList({"(None)", "Line In", "Multi In"}));
    EXPECT_EQ(Items(form->MidiControllersDeviceComboBox), QStringList({"(None)", "Keys", "Clock"}));
    EXPECT_EQ(Items(form->MidiSyncDeviceComboBox), QStringList({"(None)", "Keys", "Clock"}));
    // Slot names start with a space. The output grid reaches AuxOut7 at row 7, and the input grid
    // has AuxIn3 at row 3.
    EXPECT_EQ(form->OutputGrid->item(0, 0)->text(), " SoundOut");
    EXPECT_EQ(form->OutputGrid->item(7, 0)->text(), " AuxOut7");
    EXPECT_EQ(form->InputGrid->item(0, 0)->text(), " SoundIn");
    EXPECT_EQ(form->InputGrid->item(3, 0)->text(), " AuxIn3");
    // The engine's first listed devices for SoundIn, SoundOut and MIDI.
    EXPECT_EQ(form->OutputGrid->item(0, 1)->text(), " Speakers");
    EXPECT_EQ(form->OutputGrid->item(1, 1)->text(), " (None)");
    EXPECT_EQ(form->MidiControllersDeviceComboBox->currentText(), "Keys");
    // A device shown as "(None)" is stored as -1.
    Choose(form->MidiControllersDeviceComboBox, "(None)");
    form->ApplyButton->click();
    EXPECT_EQ(engine->ControllersInput().DeviceIndex(), -1);
    // Apply is enabled again only by a later change.
    EXPECT_FALSE(form->ApplyButton->isEnabled());
}

// DeviceCellText is static, so the annotation rules are checked without a window.
TEST_F(SettingsFormTest, AnnotatesSlotsThatShareADevice)
{
    // Name 0 is "(None)", so a zero in a slot array means no device.
    const std::vector<std::string> names = {"(None)", "Stereo", "Quad"};
    struct Case {
        std::vector<int> bySlot;  // device per slot, the rest none
        int channels;             // of the device the slots name
        std::vector<QString> texts;
    };
    // A 2-channel device forms one pair, so sharing shows only as "(*)". A 4-channel device forms
    // pairs 1:2 and 3:4, given out in slot order. Case {2,2,2}: slot 0 gets 1:2, slot 1 gets 3:4,
    // and slot 2 wraps back to 1:2, so slots 0 and 2 both carry "*".
    const Case cases[] = {
        {{1}, 2, {" Stereo", " (None)"}},
        {{1, 1}, 2, {" Stereo  (*)", " Stereo  (*)"}},
        {{2}, 4, {" Quad   (1:2)"}},
        {{2, 2}, 4, {" Quad   (1:2)", " Quad   (3:4)"}},
        // A third slot wraps onto channels 1-2, which the first then shares.
        {{2, 2, 2}, 4, {" Quad   (1:2*)", " Quad   (3:4)", " Quad   (1:2*)"}},
        {{0, 2, 0, 2}, 4, {" (None)", " Quad   (1:2)", " (None)", " Quad   (3:4)"}},
    };
    for (const Case& c : cases) {
        // The array is zero-filled, so slots that a case does not list hold no device.
        int chosen[TSettingsForm::Slots] = {};
        for (std::size_t s = 0; s < c.bySlot.size(); ++s)
            chosen[s] = c.bySlot[s];
        // Only the slots that have an expected text are checked. The message gives the slot and
        // the case index, worked out from the pointer difference.
        for (std::size_t s = 0; s < c.texts.size(); ++s)
            EXPECT_EQ(TSettingsForm::DeviceCellText(chosen, static_cast<int>(s), names, c.channels), c.texts[s])
                << "slot " << s << " of case " << (&c - cases);
    }
}

TEST_F(SettingsFormTest, ChoosingADeviceInTheGridAnnotatesTheSharedPair)
{
    form->show();
    form->activateWindow();
    // setFocus in ChooseDevice takes effect only in an active window, so the test waits for
    // activation first.
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    ChooseDevice(true, 0, QuadOut);
    ChooseDevice(true, 1, QuadOut);
    ChooseDevice(true, 2, QuadOut);
    EXPECT_EQ(form->OutputGrid->item(0, 1)->text(), " Quad Out   (1:2*)");
    EXPECT_EQ(form->OutputGrid->item(1, 1)->text(), " Quad Out   (3:4)");
    EXPECT_EQ(form->OutputGrid->item(2, 1)->text(), " Quad Out   (1:2*)");
    // The combo box lies over the current row's device cell.
    const QRect cell = form->OutputGrid->visualRect(form->OutputGrid->model()->index(2, 1));
    const QPoint at = form->OutputGrid->viewport()->mapTo(form->OutputTabSheet, cell.topLeft());
    // The combo box sits one pixel right of and below the cell's top-left corner, in
    // OutputTabSheet coordinates, and is two pixels wider than the cell.
    EXPECT_EQ(form->OutputDeviceComboBox->geometry(), QRect(at.x() + 1, at.y() + 1, cell.width() + 2, cell.height()));
    EXPECT_TRUE(form->ApplyButton->isEnabled());
    // Focus elsewhere moves it off the page.
    form->OverdriveCheckBox->setFocus();
    // The combo box is parked at x = -500 rather than hidden.
    EXPECT_EQ(form->OutputDeviceComboBox->x(), -500);
    // Cancel leaves the engine as it was.
    form->CancelButton->click();
    // Slot 0 keeps Speakers and slot 1 stays at 0, the same as before the form was opened.
    EXPECT_EQ(engine->OutDevice(0), Speakers);
    EXPECT_EQ(engine->OutDevice(1), 0);
}

TEST_F(SettingsFormTest, ShowsTheLatencyOfBufferSizesAndCounts)
{
    struct Case {
        int bytes, count;
        const char* duration;
        const char* latency;
    };
    // The total is not the count times the shown duration: 4 × 92 would be 368, yet 371 is
    // expected. So the count multiplies the unrounded buffer time, and the milliseconds are cut
    // off only afterwards. This also explains why a 65536-byte buffer (371) matches 16384 × 4.
    const Case cases[] = {
        {2048, 2, "( 11 ms )", "( Total latency = 23 ms )"},
        {16384, 4, "( 92 ms )", "( Total latency = 371 ms )"},
        {65536, 8, "( 371 ms )", "( Total latency = 2972 ms )"},
    };
    form->show();
    // Output and input use the same arithmetic, so each case is checked on both sides.
    for (const Case& c : cases) {
        Choose(form->OutBufferSizeComboBox, QString::number(c.bytes));
        Choose(form->OutBufferCountComboBox, QString::number(c.count));
        EXPECT_EQ(form->OutBufferDurationLabel->text(), c.duration);
        EXPECT_EQ(form->OutLatencyLabel->text(), c.latency);
        Choose(form->InBufferSizeComboBox, QString::number(c.bytes));
        Choose(form->InBufferCountComboBox, QString::number(c.count));
        EXPECT_EQ(form->InBufferDurationLabel->text(), c.duration);
        EXPECT_EQ(form->InLatencyLabel->text(), c.latency);
    }
}

TEST_F(SettingsFormTest, AnInputBufferBelowTheOutputBufferIsResetWithItsMessage)
{
    form->show();
    Choose(form->InBufferSizeComboBox, "4096");
    Choose(form->OutBufferSizeComboBox, "8192");
    // The answer is set up before the click, because Apply raises the message box during the
    // click.
    const auto seen = AnswerNextMessage();
    form->ApplyButton->click();
    EXPECT_EQ(seen->caption, "Invalid Audio Input Buffer Size");
    EXPECT_EQ(seen->text,
              "You have selected an invalid Audio Input buffer size.\n"
              "The Audio Input buffer size must be greater than or equal to the Audio Output buffer "
              "size.\n"
              "The Audio Input buffer size has been reset to the Audio Output buffer size.");
    EXPECT_EQ(seen->icon, QMessageBox::Warning);
    // The input size is raised to the output size on the form and in the wave stream, and both are
    // applied.
    EXPECT_EQ(form->InBufferSizeComboBox->currentText(), "8192");
    EXPECT_EQ(engine->WaveStream().InputBufferSize(), 8192);
    EXPECT_EQ(engine->WaveStream().OutputBufferSize(), 8192);
    EXPECT_FALSE(form->ApplyButton->isEnabled());
}

TEST_F(SettingsFormTest, ApplyRestartsAudioOnTheChosenDeviceAndTheChoiceOutlivesTheProgram)
{
    ASSERT_NE(Make("SoundOut"), nullptr);
    ASSERT_TRUE(engine->StartAudio());
    // Before the change, the running audio holds output device 0, which is Speakers.
    ASSERT_NE(backend.OpenDevice(platform::WaveDirection::Output, 0), nullptr);  // Speakers

    form->show();
    ChooseDevice(true, 0, QuadOut);
    Choose(form->MidiControllersDeviceComboBox, "Clock");
    form->MidiSyncOffsetEdit->SetValue(-35);
    // The value is set and the change handler is also called by hand, so the form sees the edit as
    // the user's.
    form->MidiSyncOffsetEdit->OnChange(form->MidiSyncOffsetEdit, -35);
    form->ApplyButton->click();
    EXPECT_TRUE(engine->IsAudioEnabled());
    EXPECT_EQ(engine->OutDevice(0), QuadOut);
    // Apply restarts audio: device 0 is closed and device 1 is open.
    EXPECT_EQ(backend.OpenDevice(platform::WaveDirection::Output, 0), nullptr);
    EXPECT_NE(backend.OpenDevice(platform::WaveDirection::Output, 1), nullptr);  // Quad Out plays now
    EXPECT_EQ(engine->ControllersInput().DeviceIndex(), 1);
    EXPECT_EQ(engine->GetSyncOffset(), -35.0);
    // OK without a change applies nothing more.
    const int opens = backend.OpenCount(platform::WaveDirection::Output);
    form->OkButton->click();
    EXPECT_EQ(backend.OpenCount(platform::WaveDirection::Output), opens);

    // The program ends (the engine writes its settings) and starts again.
    PLSettingsStore store(std::filesystem::path(folder.filePath(QStringLiteral("settings.ini")).toStdString()));
    engine->RealTimeEngineDestroy(store);
    // The router and the document are let go before the engine is dropped. The new engine is
    // attached to the same document once it has read the store.
    router.reset();
    engine->AttachDocument(nullptr);
    engine.reset();
    engine = std::make_unique<TRealTimeEngine>(devices, midi, nullptr);
    engine->RealTimeEngineCreate(store);
    engine->AttachDocument(document.get());
    EXPECT_EQ(engine->OutDevice(0), QuadOut);
    EXPECT_EQ(engine->ControllersInput().DeviceIndex(), 1);
    EXPECT_EQ(engine->GetSyncOffset(), -35.0);
    TSettingsForm again(nullptr, engine.get());
    again.show();
    // With only one slot on Quad Out, nothing is shared, so no "*" appears.
    EXPECT_EQ(again.OutputGrid->item(0, 1)->text(), " Quad Out   (1:2)");
    EXPECT_EQ(again.MidiControllersDeviceComboBox->currentText(), "Clock");
}

TEST_F(SettingsFormTest, ADeviceThatFailsLeavesAudioOffButKeepsTheOtherSettings)
{
    ASSERT_NE(Make("SoundOut"), nullptr);
    ASSERT_TRUE(engine->StartAudio());
    // The soundfile directory list is global state, so it is emptied here and again at the end,
    // leaving other tests unaffected.
    SetSoundfileDirectoryList({});
    form->show();
    ChooseDevice(true, 0, BrokenOut);
    form->DirectoriesListBox->addItem(QStringLiteral("/samples/"));
    Choose(form->MidiSyncDeviceComboBox, "Keys");
    form->MidiSyncOffsetEdit->SetValue(120);
    form->MidiSyncOffsetEdit->OnChange(form->MidiSyncOffsetEdit, 120);
    // The click handler is called directly, so the EWaveOutError reaches the test instead of Qt's
    // event loop. Even so, the device, the directories, the sync input ("Keys" stored as 0) and
    // the offset are all applied.
    EXPECT_THROW(form->ApplyButtonClick(), EWaveOutError);
    EXPECT_FALSE(engine->IsAudioEnabled());
    EXPECT_EQ(engine->OutDevice(0), BrokenOut);
    EXPECT_EQ(*SoundfileDirectoryList(), std::vector<std::string>({"/samples/"}));
    EXPECT_EQ(engine->SyncInput().DeviceIndex(), 0);
    EXPECT_EQ(engine->GetSyncOffset(), 120.0);
    EXPECT_FALSE(form->ApplyButton->isEnabled());
    SetSoundfileDirectoryList({});
}

TEST_F(SettingsFormTest, DirectoriesAreAddedWithATrailingSlashAndRemoved)
{
    SetSoundfileDirectoryList({"/one/", "/two/"});
    form->show();
    ASSERT_EQ(form->DirectoriesListBox->count(), 2);
    // The handler answers the directory chooser that Add opens modally.
    WhenModal([&](QWidget* modal) {
        auto* chooser = dynamic_cast<TDirectorySelectionForm*>(modal);
        ASSERT_NE(chooser, nullptr);
        EXPECT_EQ(chooser->windowTitle(), "Select A Directory...");
        chooser->SetDirectory(folder.path());
        chooser->OkButton->click();
    });
    form->AddButton->click();
    ASSERT_EQ(form->DirectoriesListBox->count(), 3);
    // The new directory is added at the end as an absolute path with a trailing slash.
    EXPECT_EQ(form->DirectoriesListBox->item(2)->text(), QDir(folder.path()).absolutePath() + "/");
    form->DirectoriesListBox->setCurrentRow(0);
    form->RemoveButton->click();
    form->ApplyButton->click();
    // Removing row 0 keeps the order of the rest.
    EXPECT_EQ(*SoundfileDirectoryList(),
              std::vector<std::string>({"/two/", (QDir(folder.path()).absolutePath() + "/").toStdString()}));
    SetSoundfileDirectoryList({});
}

TEST_F(SettingsFormTest, HelpOpensTheSettingsPage)
{
    // Help pages are looked up in the shipped help folder, and Take returns the pages opened so
    // far.
    PLShippedHelp help(QStringLiteral(ULMATRA_TEST_DATA "/../../../app/help"));
    form->show();
    QTest::mouseClick(form->HelpButton, Qt::LeftButton);
    EXPECT_EQ(help.Take(), std::vector<std::string>({"settings.html"}));
}
