// The editor of the sound input contraption "SoundIn": switches between the
// input device and a WAVE file, chooses and plays the file, and shows its
// position and duration.
#pragma once

#include "controls/number_edit.h"
#include "controls/toolbars/toolbar_button.h"
#include "forms/contraption_form.h"
#include "signal/property_table.h"
#include "signal/signal_processor.h"
#include "soundfile/ui/soundfile_dialog.h"

#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QSlider>
#include <QTimer>

#include <functional>
#include <stdexcept>
#include <string>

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

// The sound input and output editors' helpers.
// A property of the processor by name and type; throws when there is none.
template <class P>
P* PLProcessorProperty(MGSignalProcessor* processor, const char* name)
{
    auto* p = dynamic_cast<P*>(processor->GetPropertyTable()->FindProperty(name));
    if (!p)
        throw std::invalid_argument(std::string("The processor has no property ") + name);
    return p;
}
// A raised 36 x 36 button that shows a glyph only, at (x, y).
TDockToolbarButton* PLGlyphButton(QWidget* parent, int x, int y);
// Sets the processor's file name property under the graph lock, then lets
// the processor take the new file up.
void PLSetFileProperty(MGSignalProcessor* processor, MGCStringProperty* property, const char* path);
// The name a file dialog opens with: the current file, else the name in the
// folder.
QString PLFileDialogName(const char* current, const char* folder, const QString& name);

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
