// The editor of the sound input contraption "SoundIn": switches between the
// input device and a WAVE file, chooses and plays the file, and shows its
// position and duration.
#pragma once

#include "app/contraption_form.h"
#include "controls/number_edit.h"
#include "controls/toolbars/toolbar_button.h"
#include "soundfile/ui/soundfile_dialog.h"

#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QSlider>
#include <QTimer>

#include <functional>

class MGBoolProperty;
class MGCStringProperty;
class MGDoubleProperty;
class PLSoundIn;

// The main window's refresh of its transport buttons, menu checks and
// timers (TMainForm::UpdateTransportControls), which the sound input editor
// calls after switching between device and file. Empty: nothing is called.
void PLSetTransportControlsUpdater(std::function<void()> update);
void PLUpdateTransportControls();

// A file panel of the sound input and output editors: a lowered panel with
// the file's icon, its name and the open and close buttons.
struct PLFilePanel {
    void Build(QWidget* parent, int x, int y, int width);
    // The name fitted into the label, and the icon "ZBLANK" for an empty
    // name, else "SMALLWAVEFILE" when good, else "SMALLEXCLAMATION".
    void Show(const char* path, bool good);
    void SetEnabled(bool enabled);

    QFrame* FilePanel = nullptr;
    QLabel* FileIconImage = nullptr;
    QLabel* FileNameLabel = nullptr;
    TDockToolbarButton* FileOpenButton = nullptr;   // "Open File"
    TDockToolbarButton* FileCloseButton = nullptr;  // "Close File"
    QString iconName;                               // the icon shown
};

// GUI thread.
class TSoundInForm : public TContraptionForm {
    Q_OBJECT
public:
    static constexpr int ClientWidth = 260;
    static constexpr int ClientHeight = 160;
    static constexpr int TrackMax = 10000;  // the track bar's range

    TSoundInForm(QWidget* owner, PLContraption* contraption);
    ~TSoundInForm() override;

    void UpdateDisplay() override;

    // Handlers.
    void UseInputFileCheckBoxClick();
    void RewindCheckBoxClick();
    void LoopCheckBoxClick();
    void PlayStopButtonClick();
    void Timer1Timer();
    // A move of the track bar by the user: seeks.
    void TrackBar1Change(int position);
    void DelayNumberEditChange();
    void FileOpenButtonClick();
    void FileCloseButtonClick();

    // The glyph the play button shows: "PLAY" or "PAUSE".
    QString PlayGlyph() const { return playGlyph; }
    PLOpenSoundfileDialog& OpenDialog() { return openDialog; }

    QCheckBox* UseInputFileCheckBox;  // "Use Input File"
    QLabel* Label1;                   // "File:"
    PLFilePanel File;
    QSlider* TrackBar1;
    QLabel* DurationLabel;
    QCheckBox* RewindCheckBox;  // "Auto Rewind"
    QCheckBox* LoopCheckBox;    // "Loop"
    QLabel* Label4;             // "Delay:"
    KVNumberEdit* DelayNumberEdit;
    QLabel* DelayLabel;  // "(seconds)"
    TDockToolbarButton* PlayStopButton;
    QTimer* Timer1;

private:
    void SetPlayGlyph(const char* name);
    void EnableFileControls(bool enabled);
    void SetTrackPosition(int position);
    int TrackPosition() const;
    void SetInputFile(const char* path);

    PLOpenSoundfileDialog openDialog;
    PLSoundIn* Processor;  // the contraption's (the pool's); not owned
    MGBoolProperty* useADC;
    MGCStringProperty* inputFile;
    MGBoolProperty* fileIsGood;
    MGBoolProperty* active;
    MGBoolProperty* loop;
    MGDoubleProperty* loopDelay;
    MGBoolProperty* autoRewind;
    MGDoubleProperty* location;
    MGDoubleProperty* duration;
    QString playGlyph;
};
