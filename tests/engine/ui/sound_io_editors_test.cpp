// The SoundIn and SoundOut editors: device and file modes, the file dialog,
// the track bar, play and record.

#include "tests/forms/engine_window_test_support.h"
#include "tests/forms/help_test_support.h"

#include "engine/io/sound_in.h"
#include "engine/io/sound_out.h"
#include "engine/ui/sound_in_editor.h"
#include "engine/ui/sound_out_editor.h"
#include "forms/note_text.h"
#include "soundfile/sound_file_paths.h"
#include "soundfile/wave_out_file.h"

#include <QFile>
#include <QLineEdit>
#include <QTest>

#include <vector>

namespace {

// Looks up the named property of the contraption's processor as type P. The result of the cast is
// dereferenced without a check, so the name and type must match.
template <class P>
P& Prop(PLContraption* c, const char* name)
{
    return *dynamic_cast<P*>(c->GetProcessor()->GetPropertyTable()->FindProperty(name));
}

// Fixture with a SoundIn and a SoundOut contraption. Port 0 of the input is wired to port 0 of the
// output, which lets SoundOut follow the sound input.
class SoundIoEditorsTest : public EngineUiTest {
protected:
    void SetUp() override
    {
        EngineUiTest::SetUp();
        in = Make("SoundIn");
        out = Make("SoundOut");
        ASSERT_NE(in, nullptr);
        ASSERT_NE(out, nullptr);
        document->Connect(in, 0, out, 0);
    }
    // A WAVE file of frames frames in the test folder.
    QString Wave(const char* name, int rate, int channels, std::uint32_t frames)
    {
        const QString path = folder.filePath(QString::fromLatin1(name));
        PLWaveOutFile file(path.toLocal8Bit().constData(), rate, static_cast<std::uint16_t>(channels), true);
        std::vector<short> samples(static_cast<std::size_t>(frames) * static_cast<std::size_t>(channels), 1000);
        file.Write(samples.data(), frames);
        // A failed close is recorded, but the path is still returned.
        EXPECT_TRUE(file.Close());
        return path;
    }
    static void Type(KVNumberEdit* edit, const QString& text)
    {
        // Selecting everything first makes the typed text replace the old value instead of adding
        // to it.
        edit->Edit()->selectAll();
        QTest::keyClicks(edit->Edit(), text);
    }

    PLContraption* in = nullptr;
    PLContraption* out = nullptr;
};

}  // namespace

TEST_F(SoundIoEditorsTest, UseInputFileSwitchesAudioToTheFileAndMarksTheDocument)
{
    engine->SetInDevice(0, LineIn);
    ASSERT_TRUE(engine->StartAudio());
    ASSERT_EQ(engine->InputStreamSlot(0), 0);
    TSoundInForm form(nullptr, in);
    EXPECT_FALSE(form.UseInputFileCheckBox->isChecked());
    EXPECT_FALSE(form.File.FileOpenButton->isEnabled());
    // A stored preset and a saved document make the click's effects visible: the document becomes
    // modified and the preset is lost.
    in->StorePreset(2);
    Saved();
    form.UseInputFileCheckBox->click();
    EXPECT_FALSE(Prop<MGBoolProperty>(in, "UseADC").Get());
    // An edit of a control: the document marked, no current preset.
    EXPECT_TRUE(document->IsModified());
    EXPECT_EQ(in->GetCurrentPreset(), -1);
    EXPECT_EQ(form.PresetCaption(), "--");
    EXPECT_TRUE(form.File.FileOpenButton->isEnabled());
    EXPECT_TRUE(form.TrackBar1->isEnabled());
    EXPECT_FALSE(form.PlayStopButton->isEnabled());  // no file yet
    // Audio is restarted without the input device, so slot 0 no longer maps to a stream.
    EXPECT_EQ(engine->InputStreamSlot(0), -1);       // restarted without the device
    form.UseInputFileCheckBox->click();
    EXPECT_EQ(engine->InputStreamSlot(0), 0);
    // Back in device mode, the file controls are disabled again.
    EXPECT_FALSE(form.DelayNumberEdit->isEnabled());
}

TEST_F(SoundIoEditorsTest, OpensAFileThroughTheDialogAndShowsItsDuration)
{
    const QString path = Wave("loop.wav", 44100, 2, 66150);  // 1.5 s
    TSoundInForm form(nullptr, in);
    form.UseInputFileCheckBox->click();
    // ZBLANK is the icon shown while no file is named.
    EXPECT_EQ(form.File.iconName, "ZBLANK");
    Saved();
    QString title;
    // The handler picks the file in the modal file dialog and accepts it.
    WhenModal([&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        title = dialog->windowTitle();
        dialog->selectFile(path);
        static_cast<QDialog*>(dialog)->accept();
    });
    form.File.FileOpenButton->Click();
    EXPECT_EQ(title, "Select a Soundfile...");
    EXPECT_EQ(QString::fromUtf8(Prop<MGCStringProperty>(in, "InputFile").Get()), path);
    EXPECT_TRUE(Prop<MGBoolProperty>(in, "FileIsGood").Get());
    EXPECT_EQ(form.DurationLabel->text(), "duration: 1.5 (sec)");
    EXPECT_EQ(form.File.iconName, "SMALLWAVEFILE");
    EXPECT_TRUE(form.File.FileNameLabel->text().endsWith("loop.wav"));
    EXPECT_TRUE(form.PlayStopButton->isEnabled());
    // The folder of the chosen file becomes the soundfile dialog's directory.
    EXPECT_EQ(QString::fromUtf8(GetSoundfileDialogDirectory()), QDir(folder.path()).absolutePath());
    EXPECT_TRUE(document->IsModified());

    // A file that is no WAVE: the exclamation icon and no play button.
    QFile text(folder.filePath("notes.wav"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("not a sound");
    text.close();
    {
        // The property is changed under the graph lock and announced with PropertiesChanged. The
        // form learns of it only through the UpdateDisplay call after the block.
        PLGraphLockGuard guard(in->GetProcessor());
        Prop<MGCStringProperty>(in, "InputFile").Set(text.fileName().toLocal8Bit().constData());
        in->GetProcessor()->PropertiesChanged();
    }
    form.UpdateDisplay();
    EXPECT_EQ(form.File.iconName, "SMALLEXCLAMATION");
    EXPECT_FALSE(form.PlayStopButton->isEnabled());
    // A file that cannot be read as WAVE leaves the duration label empty.
    EXPECT_TRUE(form.DurationLabel->text().isEmpty());

    form.File.FileCloseButton->Click();
    // Close sets the file name to an empty string, and the icon goes back to blank.
    EXPECT_STREQ(Prop<MGCStringProperty>(in, "InputFile").Get(), "");
    EXPECT_EQ(form.File.iconName, "ZBLANK");
}

TEST_F(SoundIoEditorsTest, OnlyTheUsersMoveOfTheTrackBarSeeks)
{
    const QString path = Wave("loop.wav", 44100, 2, 66150);
    TSoundInForm form(nullptr, in);
    form.UseInputFileCheckBox->click();
    {
        PLGraphLockGuard guard(in->GetProcessor());
        Prop<MGCStringProperty>(in, "InputFile").Set(path.toLocal8Bit().constData());
        in->GetProcessor()->PropertiesChanged();
    }
    form.UpdateDisplay();
    form.PlayStopButton->Click();
    EXPECT_TRUE(Prop<MGBoolProperty>(in, "Active").Get());
    EXPECT_EQ(form.PlayGlyph(), "PAUSE");
    EXPECT_TRUE(form.Timer1->isActive());
    // The track bar is refreshed by a one-second timer while playing.
    EXPECT_EQ(form.Timer1->interval(), 1000);

    // Playback moved on: the timer shows it without seeking.
    MGDoubleProperty& location = Prop<MGDoubleProperty>(in, "Location");
    // Location is in milliseconds. 750 of the file's 1500 ms, on a 0-10000 track bar, gives 5000.
    location.Set(750.0);
    // The changed flag is cleared so that a write from the timer would show.
    location.TestAndClearChanged();
    form.Timer1Timer();
    EXPECT_EQ(form.TrackBar1->value(), 5000);
    EXPECT_FALSE(location.IsChanged());
    EXPECT_EQ(location.Get(), 750.0);
    // A value set by code does not seek. Only the user's slider actions write Location.
    form.TrackBar1->setValue(100);  // code, not the user
    EXPECT_FALSE(location.IsChanged());

    // The user's moves seek.
    form.TrackBar1->setValue(5000);
    form.TrackBar1->triggerAction(QAbstractSlider::SliderPageStepAdd);
    EXPECT_TRUE(location.TestAndClearChanged());
    // A page step takes 5000 to 6000, so Location becomes 1500 × 6000 × 0.0001 = 900 ms.
    EXPECT_DOUBLE_EQ(location.Get(), 1500.0 * 6000 * 0.0001);
    QTest::keyClick(form.TrackBar1, Qt::Key_Home);
    EXPECT_TRUE(location.IsChanged());
    EXPECT_EQ(location.Get(), 0.0);

    form.PlayStopButton->Click();
    EXPECT_FALSE(Prop<MGBoolProperty>(in, "Active").Get());
    EXPECT_EQ(form.PlayGlyph(), "PLAY");
    // The first timer tick after the stop turns the timer off.
    form.Timer1Timer();
    EXPECT_FALSE(form.Timer1->isActive());
}

TEST_F(SoundIoEditorsTest, LoopRewindAndDelayAreEditsOfTheContraption)
{
    TSoundInForm form(nullptr, in);
    form.UseInputFileCheckBox->click();
    Saved();
    form.LoopCheckBox->click();
    form.RewindCheckBox->click();
    Type(form.DelayNumberEdit, "2.5");
    EXPECT_TRUE(Prop<MGBoolProperty>(in, "Loop").Get());
    EXPECT_TRUE(Prop<MGBoolProperty>(in, "AutoRewind").Get());
    // The delay is typed in seconds and stored in milliseconds: 2.5 becomes 2500.
    EXPECT_EQ(Prop<MGDoubleProperty>(in, "LoopDelay").Get(), 2500.0);
    EXPECT_TRUE(document->IsModified());
}

TEST_F(SoundIoEditorsTest, RecordDurationsAreWholeSecondsFromOne)
{
    TSoundOutForm form(nullptr, out);
    // The punch mode box is enabled by hand. Entry 2 is the timed mode, which enables the duration
    // edit.
    form.PunchModeComboBox->setEnabled(true);
    form.PunchModeComboBox->setCurrentIndex(2);
    emit form.PunchModeComboBox->activated(2);  // "Timed"
    ASSERT_TRUE(form.RecDurationNumberEdit->isEnabled());
    struct Case {
        const char* typed;
        int stored;
    };
    // The edit takes whole seconds from 1: a fraction cannot be typed, and 0
    // is held at 1.
    EXPECT_TRUE(form.RecDurationNumberEdit->IntegersOnly());
    EXPECT_EQ(form.RecDurationNumberEdit->Min(), 1.0);
    // 0 is raised to the minimum of 1, and 20000 is held at 10000.
    const Case cases[] = {{"12", 12}, {"0", 1}, {"10000", 10000}, {"20000", 10000}};
    for (const Case& c : cases) {
        Type(form.RecDurationNumberEdit, c.typed);
        EXPECT_EQ(Prop<MGIntProperty>(out, "RecordDuration").Get(), c.stored) << c.typed;
    }
}

TEST_F(SoundIoEditorsTest, RecordsAndPlaysTheOutputFile)
{
    const QString path = folder.filePath("take.wav");
    TSoundOutForm form(nullptr, out);
    EXPECT_FALSE(form.PlayStopButton->isEnabled());
    EXPECT_FALSE(form.RecordStopButton->isEnabled());
    {
        PLGraphLockGuard guard(out->GetProcessor());
        Prop<MGCStringProperty>(out, "OutputFile").Set(path.toLocal8Bit().constData());
        out->GetProcessor()->PropertiesChanged();
    }
    form.UpdateDisplay();
    auto* processor = static_cast<PLSoundOut*>(out->GetProcessor());
    ASSERT_EQ(processor->TransportState(), PLSoundOut::Idle);
    EXPECT_EQ(form.File.iconName, "SMALLWAVEFILE");
    EXPECT_TRUE(form.RecordStopButton->isEnabled());

    // Following the sound input, which is stopped: the waiting glyph.
    form.PunchModeComboBox->setCurrentIndex(1);
    emit form.PunchModeComboBox->activated(1);
    form.RecordStopButton->Click();
    EXPECT_EQ(form.RecordGlyph(), "REC_PAUSED");
    EXPECT_FALSE(form.PlayStopButton->isEnabled());
    document->ProcessBlock();
    EXPECT_EQ(processor->TransportState(), PLSoundOut::WaitingForSoundIn);
    form.RecordStopButton->Click();
    document->ProcessBlock();
    EXPECT_EQ(processor->TransportState(), PLSoundOut::Idle);

    // By hand: record ten blocks, stop, play them back.
    form.PunchModeComboBox->setCurrentIndex(0);
    emit form.PunchModeComboBox->activated(0);
    form.RecordStopButton->Click();
    EXPECT_EQ(form.RecordGlyph(), "STOP");
    // Each block records 256 frames, so ten blocks give 2560 frames, which is about 0.058 s at
    // 44100 Hz.
    for (int i = 0; i < 10; ++i)
        document->ProcessBlock();
    EXPECT_EQ(processor->TransportState(), PLSoundOut::Recording);
    form.RecordStopButton->Click();
    // Two blocks pass before the length is checked: the first carries the stop, and the second
    // makes the new file length known to the form.
    document->ProcessBlock();  // the stop: not recorded
    document->ProcessBlock();  // the file's new length is known
    form.Timer1Timer();
    EXPECT_EQ(form.RecordGlyph(), "RECORD");
    EXPECT_FALSE(form.Timer1->isActive());
    EXPECT_TRUE(form.PlayStopButton->isEnabled());
    SoundfileFormatInfo info;
    ReadWaveFormat(path.toLocal8Bit().constData(), info);
    EXPECT_EQ(info.frameCount, 10u * 256);
    EXPECT_EQ(form.DurationLabel->text(),
              QStringLiteral("duration: ") + QString::fromStdString(FormatSeconds(10 * 256 / 44100.0)));
    form.PlayStopButton->Click();
    EXPECT_EQ(form.PlayGlyph(), "STOP");
    // Recording stays disabled while the file plays.
    EXPECT_FALSE(form.RecordStopButton->isEnabled());
    document->ProcessBlock();
    EXPECT_EQ(processor->TransportState(), PLSoundOut::Playing);
    form.PlayStopButton->Click();
    document->ProcessBlock();
    EXPECT_EQ(processor->TransportState(), PLSoundOut::Idle);
}

TEST_F(SoundIoEditorsTest, TheSaveDialogTakesOnly441kHz16BitStereoFiles)
{
    TSoundOutForm form(nullptr, out);
    const QString good = Wave("good.wav", 44100, 2, 100);
    const QString slow = Wave("slow.wav", 22050, 2, 100);
    const QString mono = Wave("mono.wav", 44100, 1, 100);
    // Only 44100 Hz stereo files are taken: slow.wav (22050 Hz) and mono.wav are each refused with
    // a warning.
    EXPECT_TRUE(form.SaveDialog().AcceptFile(good));
    for (const QString& refused : {slow, mono}) {
        const auto seen = AnswerNextMessage();
        EXPECT_FALSE(form.SaveDialog().AcceptFile(refused));
        EXPECT_EQ(seen->caption, "File Format Not Supported");
        EXPECT_EQ(seen->text, TSoundOutForm::FormatMessage);
        EXPECT_EQ(seen->icon, QMessageBox::Warning);
    }
    // A new name is taken without tests.
    EXPECT_TRUE(form.SaveDialog().AcceptFile(folder.filePath("new.wav")));
}

TEST_F(SoundIoEditorsTest, TheHelpButtonsOpenTheSoundInputAndOutputPages)
{
    PLShippedHelp help(QStringLiteral(ULMATRA_TEST_DATA "/../../../app/help"));
    TSoundInForm inForm(nullptr, in);
    TSoundOutForm outForm(nullptr, out);
    inForm.show();
    outForm.show();
    // The click lands at (7, 6) inside each help button. The pages come back in click order.
    QTest::mouseClick(inForm._PLHelpButton, Qt::LeftButton, {}, QPoint(7, 6));
    QTest::mouseClick(outForm._PLHelpButton, Qt::LeftButton, {}, QPoint(7, 6));
    EXPECT_EQ(help.Take(), std::vector<std::string>({"sound-input.html", "sound-output.html"}));
}
