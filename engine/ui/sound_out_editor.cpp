/*
 * Edits a SoundOut processor through five of its properties, looked up by name once in the
 * constructor and read or written by every handler. The processor's transport state decides which
 * buttons and boxes are enabled and which glyph each button shows. While playing or recording, a
 * one-second timer polls the state, moves the position slider and restores the idle controls once
 * the transport goes back to Idle. The buttons start and stop the transport by writing the Action
 * property under the graph lock. The record and punch boxes, the duration edit and the file panel
 * each write their property and then call ControlEdited.
 */
#include "engine/ui/sound_out_editor.h"

#include "engine/io/sound_out.h"
#include "engine/model/contraption.h"
#include "forms/note_text.h"
#include "forms/resource_images.h"
#include "soundfile/sound_file_paths.h"

#include <QMessageBox>
#include <QShowEvent>
#include <QSignalBlocker>

#include <algorithm>
#include <cmath>

namespace {

// Runs at static initialisation so that the form is built for contraptions keyed "SoundOut"; the
// bool only exists to hold the call's result.
[[maybe_unused]] const bool registered = PLRegisterEditor<TSoundOutForm>("SoundOut");

}  // namespace

TSoundOutForm::TSoundOutForm(QWidget* owner, PLContraption* contraption_)
    : TContraptionForm(owner, contraption_), Processor(static_cast<PLSoundOut*>(contraption_->GetProcessor()))
{
    // Held for the form's life; a misspelt name here would leave a handler writing through
    // whatever the lookup returns.
    outputFile = PLProcessorProperty<MGCStringProperty>(Processor, "OutputFile");
    action = PLProcessorProperty<MGIntProperty>(Processor, "Action");
    fileMode = PLProcessorProperty<MGIntProperty>(Processor, "FileMode");
    punchMode = PLProcessorProperty<MGIntProperty>(Processor, "PunchMode");
    recordDuration = PLProcessorProperty<MGIntProperty>(Processor, "RecordDuration");

    setWindowTitle(QStringLiteral("Sound Output"));
    SetClientSize(ClientWidth, ClientHeight);
    QWidget* client = ClientArea();

    PlayStopButton = PLGlyphButton(client, 8, 24);
    RecordStopButton = PLGlyphButton(client, 48, 24);
    Label2 = new QLabel(QStringLiteral("Record mode:"), client);
    Label2->setGeometry(92, 25, 70, 13);
    RecModeComboBox = new QComboBox(client);
    RecModeComboBox->setGeometry(164, 21, 88, 21);
    RecModeComboBox->addItems({QStringLiteral("Append"), QStringLiteral("Overwrite")});
    Label3 = new QLabel(QStringLiteral("Punch mode:"), client);
    Label3->setGeometry(92, 52, 70, 13);
    PunchModeComboBox = new QComboBox(client);
    PunchModeComboBox->setGeometry(164, 48, 88, 21);
    PunchModeComboBox->addItems({QStringLiteral("Manual"), QStringLiteral("SoundIn Sync"), QStringLiteral("Timed")});
    RecDurationNumberEdit = new KVNumberEdit(client);
    RecDurationNumberEdit->setGeometry(164, 75, 60, 21);
    // Whole seconds from 1 on: a shorter recording would round down to nothing.
    RecDurationNumberEdit->SetMin(1);
    RecDurationNumberEdit->SetMax(10000);
    RecDurationNumberEdit->SetIntegersOnly(true);
    RecDurationNumberEdit->SetValue(1);
    RecDurationNumberEdit->SetIncrement(1);
    RecDurationNumberEdit->SetAutoIncrement(false);
    SecsLabel = new QLabel(QStringLiteral("(sec)"), client);
    SecsLabel->setGeometry(228, 79, 26, 13);
    DurationLabel = new QLabel(client);
    DurationLabel->setGeometry(8, 79, 150, 13);
    DurationLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    TrackBar1 = new QSlider(Qt::Horizontal, client);
    TrackBar1->setGeometry(4, 98, 252, 22);
    // ShowPosition scales the playback fraction onto 0..TrackMax, so the slider's range must match
    // it.
    TrackBar1->setRange(0, TrackMax);
    TrackBar1->setTickPosition(QSlider::NoTicks);
    TrackBar1->setEnabled(false);  // display only
    Label1 = new QLabel(QStringLiteral("File:"), client);
    Label1->setGeometry(8, 129, 24, 13);
    File.Build(client, 34, 124, 218);
    Timer1 = new QTimer(this);
    // The polling period for position and state; Timer1Timer stops it again once the transport is
    // Idle.
    Timer1->setInterval(1000);
    SetPlayGlyph("PLAY");
    SetRecordGlyph("RECORD");

    saveDialog.Options = ofHideReadOnly | ofPathMustExist;
    // The dialog keeps a chosen file only when AcceptFile returns true.
    saveDialog.OnAcceptFile = [this](const SoundfileFormatInfo& info) { return AcceptFile(info); };

    connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
    RecordStopButton->OnClick = [this](QObject*) { RecordStopButtonClick(); };
    PlayStopButton->OnClick = [this](QObject*) { PlayStopButtonClick(); };
    // activated fires only on a user's choice, not on setCurrentIndex, so UpdateDisplay's own
    // index changes never write back into the properties.
    connect(RecModeComboBox, &QComboBox::activated, this, [this] { RecModeComboBoxChange(); });
    connect(PunchModeComboBox, &QComboBox::activated, this, [this] { PunchModeComboBoxChange(); });
    RecDurationNumberEdit->OnChange = [this](QObject*, double) { RecDurationNumberEditChange(); };
    File.FileOpenButton->OnClick = [this](QObject*) { FileOpenButtonClick(); };
    File.FileCloseButton->OnClick = [this](QObject*) { FileCloseButtonClick(); };
    // Brings the controls in line with the processor's current state before the form is first
    // shown.
    UpdateDisplay();
}

TSoundOutForm::~TSoundOutForm() = default;

void TSoundOutForm::SetPlayGlyph(const char* name)
{
    playGlyph = QString::fromLatin1(name);
    PlayStopButton->SetGlyph(PLResourceBitmap(name));
}

void TSoundOutForm::SetRecordGlyph(const char* name)
{
    recordGlyph = QString::fromLatin1(name);
    RecordStopButton->SetGlyph(PLResourceBitmap(name));
}

void TSoundOutForm::ShowPosition()
{
    int position = 0;
    // With no file, the label is emptied and the slider rests at 0.
    if (Processor->TransportState() == PLSoundOut::NoFile) {
        DurationLabel->clear();
    } else {
        const double d = Processor->Duration();
        DurationLabel->setText(QStringLiteral("duration: ") + QString::fromStdString(FormatSeconds(d * 0.001)));
        // Duration is scaled by 0.001 for seconds; the position is its fraction times TrackMax,
        // e.g. location 15000 of 60000 gives 2500. A zero duration is caught to avoid dividing by
        // it.
        position = d == 0.0 ? 0 : static_cast<int>(std::trunc(Processor->Location() / d * TrackMax));
    }
    // Keeps the programmatic move from emitting valueChanged.
    const QSignalBlocker blocker(TrackBar1);
    TrackBar1->setValue(position);
}

void TSoundOutForm::EnableRecDuration()
{
    // Index 2 is "Timed"; the duration is editable only then, and only while the punch box itself
    // is enabled.
    const bool timed = punchMode->Get() == 2 && PunchModeComboBox->isEnabled();
    RecDurationNumberEdit->setEnabled(timed);
    SecsLabel->setEnabled(timed);
}

void TSoundOutForm::UpdateDisplay()
{
    const int transport = Processor->TransportState();
    File.Show(outputFile->Get(), transport != PLSoundOut::NoFile);
    ShowPosition();
    // Both glyphs are reset first, so only the state's case below has to switch one to STOP.
    SetPlayGlyph("PLAY");
    SetRecordGlyph("RECORD");
    bool play = false, record = false, recMode = false, punch = false;
    switch (transport) {
    // NoFile and any unlisted state fall to default, leaving every control disabled.
    case PLSoundOut::Idle: play = record = recMode = punch = true; break;
    case PLSoundOut::Recording:
    case PLSoundOut::WaitingForSoundIn:
        SetRecordGlyph("STOP");
        record = punch = true;
        Timer1->start();
        break;
    case PLSoundOut::Playing:
        SetPlayGlyph("STOP");
        play = punch = true;
        Timer1->start();
        break;
    default: break;
    }
    PlayStopButton->setEnabled(play);
    RecordStopButton->setEnabled(record);
    RecModeComboBox->setEnabled(recMode);
    PunchModeComboBox->setEnabled(punch);
    RecDurationNumberEdit->SetValue(recordDuration->Get());
    RecDurationNumberEdit->UpdateText();
    EnableRecDuration();
    // The blockers keep these index changes from reaching any currentIndexChanged listeners.
    const QSignalBlocker b1(RecModeComboBox);
    const QSignalBlocker b2(PunchModeComboBox);
    RecModeComboBox->setCurrentIndex(fileMode->Get());
    PunchModeComboBox->setCurrentIndex(punchMode->Get());
}

void TSoundOutForm::showEvent(QShowEvent* e)
{
    TContraptionForm::showEvent(e);
    // Only shows the program asks for resync the boxes; a spontaneous show from the window system
    // does not.
    if (!e->spontaneous())
        FormShow();
}

void TSoundOutForm::FormShow()
{
    const QSignalBlocker b1(RecModeComboBox);
    const QSignalBlocker b2(PunchModeComboBox);
    RecModeComboBox->setCurrentIndex(fileMode->Get());
    PunchModeComboBox->setCurrentIndex(punchMode->Get());
}

void TSoundOutForm::Timer1Timer()
{
    ShowPosition();
    const int transport = Processor->TransportState();
    // Set when recording starts in SoundIn Sync mode; the REC_PAUSED glyph changes to STOP once,
    // on the first tick that reports Recording.
    if (transport == PLSoundOut::Recording && waitingGlyph) {
        waitingGlyph = false;
        SetRecordGlyph("STOP");
    }
    // Play ending or recording stopping shows up here, not in the click handlers, which only set
    // Action.
    if (transport == PLSoundOut::Idle) {
        SetPlayGlyph("PLAY");
        SetRecordGlyph("RECORD");
        RecordStopButton->setEnabled(true);
        PlayStopButton->setEnabled(true);
        RecModeComboBox->setEnabled(true);
        Timer1->stop();
    }
}

void TSoundOutForm::RecordStopButtonClick()
{
    // The lock keeps the state read and the Action write together, so the transport cannot change
    // between them.
    PLGraphLockGuard guard(Processor);
    const int transport = Processor->TransportState();
    if (transport == PLSoundOut::Recording || transport == PLSoundOut::WaitingForSoundIn) {
        // Action 0 stops; the glyphs and buttons are restored by Timer1Timer when the state turns
        // Idle.
        action->Set(0);
    } else if (transport != PLSoundOut::NoFile) {
        action->Set(2);
        // Punch mode 1 is "SoundIn Sync": recording waits for the sound input, so the button shows
        // REC_PAUSED meanwhile.
        waitingGlyph = punchMode->Get() == 1;
        SetRecordGlyph(waitingGlyph ? "REC_PAUSED" : "STOP");
        PlayStopButton->setEnabled(false);
        RecModeComboBox->setEnabled(false);
        Timer1->start();
    }
}

void TSoundOutForm::PlayStopButtonClick()
{
    PLGraphLockGuard guard(Processor);
    const int transport = Processor->TransportState();
    if (transport == PLSoundOut::Playing) {
        action->Set(0);
        SetPlayGlyph("PLAY");
        RecordStopButton->setEnabled(true);
    } else if (transport != PLSoundOut::NoFile) {
        // Action 1 plays; the record button stays disabled until playback stops.
        action->Set(1);
        SetPlayGlyph("STOP");
        RecordStopButton->setEnabled(false);
        Timer1->start();
    }
}

void TSoundOutForm::RecModeComboBoxChange()
{
    // The box's index is the stored value: 0 Append, 1 Overwrite.
    fileMode->Set(RecModeComboBox->currentIndex());
    ControlEdited();
}

void TSoundOutForm::PunchModeComboBoxChange()
{
    // 0 Manual, 1 SoundIn Sync, 2 Timed; the duration edit follows the new mode at once.
    punchMode->Set(PunchModeComboBox->currentIndex());
    EnableRecDuration();
    ControlEdited();
}

void TSoundOutForm::RecDurationNumberEditChange()
{
    // Whole seconds, at least one.
    recordDuration->Set(std::max(1, static_cast<int>(std::trunc(RecDurationNumberEdit->Value()))));
    ControlEdited();
}

bool TSoundOutForm::AcceptFile(const SoundfileFormatInfo& info)
{
    // Every one of the three must match exactly, so a 48000 Hz or mono file gets the warning;
    // returning false keeps the dialog open for another choice.
    if (info.sampleRate == 44100.0 && info.format == PLSampleFormat16 && info.channels == 2)
        return true;
    QMessageBox box(QMessageBox::Warning, QString::fromLatin1(FormatCaption), QString::fromLatin1(FormatMessage),
                    QMessageBox::Ok, saveDialog.Dialog());
    box.exec();
    return false;
}

void TSoundOutForm::SetOutputFile(const char* path)
{
    // An empty path clears the file; UpdateDisplay then shows whether the processor now has one.
    PLSetFileProperty(Processor, outputFile, path);
    UpdateDisplay();
    ControlEdited();
}

void TSoundOutForm::FileOpenButtonClick()
{
    // Starts from the current file's name, or "Untitled.wav" in the remembered directory.
    saveDialog.FileName =
        PLFileDialogName(outputFile->Get(), GetOutputFileDialogDirectory(), QStringLiteral("Untitled.wav"));
    if (!saveDialog.Execute())
        return;
    // The byte array outlives both calls below, which take its UTF-8 data.
    const QByteArray path = saveDialog.FileName.toUtf8();
    SetOutputFileDialogDirectory(path.constData());
    SetOutputFile(path.constData());
}

// The empty path clears the output file.
void TSoundOutForm::FileCloseButtonClick() { SetOutputFile(""); }
