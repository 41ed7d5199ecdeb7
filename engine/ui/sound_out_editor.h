// The editor of the sound output contraption "SoundOut": chooses the WAVE
// file, plays it back and records into it, by hand, with the sound input or
// for a set time.
#pragma once

#include "engine/ui/sound_in_editor.h"

#include <QComboBox>

class MGCStringProperty;
class MGIntProperty;
class PLSoundOut;

// GUI thread.
class TSoundOutForm : public TContraptionForm {
    Q_OBJECT
public:
    static constexpr int ClientWidth = 260;
    static constexpr int ClientHeight = 150;
    static constexpr int TrackMax = 10000;

    static constexpr const char* FormatMessage =
        "The selected soundfile cannot be used for output because Ulmatra only support output to 44.1k 16 bit "
        "stereo files. Please select a different file or create a new file for output.";
    static constexpr const char* FormatCaption = "File Format Not Supported";

    TSoundOutForm(QWidget* owner, PLContraption* contraption);
    ~TSoundOutForm() override;

    void UpdateDisplay() override;

    // Handlers.
    void FormShow();
    void Timer1Timer();
    void RecordStopButtonClick();
    void PlayStopButtonClick();
    void RecModeComboBoxChange();
    void PunchModeComboBoxChange();
    void RecDurationNumberEditChange();
    void FileOpenButtonClick();
    void FileCloseButtonClick();
    // The save dialog's test: 44,100 Hz 16-bit stereo files only (after its
    // message otherwise).
    bool AcceptFile(const SoundfileFormatInfo& info);

    QString PlayGlyph() const { return playGlyph; }
    QString RecordGlyph() const { return recordGlyph; }
    PLSaveSoundfileDialog& SaveDialog() { return saveDialog; }

    TDockToolbarButton* PlayStopButton;
    TDockToolbarButton* RecordStopButton;
    QLabel* Label2;  // "Record mode:"
    QComboBox* RecModeComboBox;
    QLabel* Label3;  // "Punch mode:"
    QComboBox* PunchModeComboBox;
    KVNumberEdit* RecDurationNumberEdit;
    QLabel* SecsLabel;  // "(sec)"
    QLabel* DurationLabel;
    QSlider* TrackBar1;  // display only
    QLabel* Label1;      // "File:"
    PLFilePanel File;
    QTimer* Timer1;

protected:
    void showEvent(QShowEvent* e) override;

private:
    void SetPlayGlyph(const char* name);
    void SetRecordGlyph(const char* name);
    void ShowPosition();
    void EnableRecDuration();
    void SetOutputFile(const char* path);

    PLSaveSoundfileDialog saveDialog;
    bool waitingGlyph = false;  // the record button shows "REC_PAUSED"
    PLSoundOut* Processor;      // the pool's; not owned
    MGCStringProperty* outputFile;
    MGIntProperty* action;
    MGIntProperty* fileMode;
    MGIntProperty* punchMode;
    MGIntProperty* recordDuration;
    QString playGlyph;
    QString recordGlyph;
};
