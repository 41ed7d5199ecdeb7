// The loop player's editor: the WAVE file (chosen through the sound-file
// dialog; its icon shows none, a file that plays, or one that does not), the
// loop's length in bars, its phase in steps, stretch and mute.
#pragma once

#include "controls/number_edit.h"
#include "controls/toolbars/toolbar_button.h"
#include "forms/contraption_form.h"
#include "soundfile/ui/soundfile_dialog.h"

#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QString>
#include <QTimer>

#include <utility>

class PLLoopPlayer;

// "LoopPlayer". GUI thread.
class TLoopPlayerForm : public TContraptionForm {
    Q_OBJECT
public:
    static constexpr int ClientWidth = 342;
    static constexpr int ClientHeight = 70;
    static constexpr int LoadPollMs = 250;  // how often the editor looks for a finished load

    TLoopPlayerForm(QWidget* owner, PLContraption* contraption);

    // The dialog, then the chosen file (read at the player's next block), an
    // edit of a control.
    void FileOpenButtonClick();
    // BarCount := the typed whole number; an edit of a control.
    void BarsNumberEditChange(double value);
    // Phase := the typed whole number, the same way.
    void PhaseNumberEditChange(double value);
    // The file's name and icon, Bars and Phase.
    void UpdateDisplay() override;
    // Refreshes the display when the load finished or the file changed since
    // the last look (the player loads inside its Process).
    void LoadPollTimer();

    // The icon shown: "ZBLANK", "SMALLWAVEFILE" or "SMALLEXCLAMATION".
    QString IconName() const { return iconName; }
    PLOpenSoundfileDialog& OpenDialog() { return openDialog; }

    QLabel* FileLabel;  // "File:"
    QFrame* FilePanel;
    QLabel* FileIconImage;  // 16 x 16
    QLabel* FileNameLabel;
    TDockToolbarButton* FileOpenButton;  // "Select File"
    QLabel* BarsLabel;                   // "Bars:"
    KVNumberEdit* BarsNumberEdit;        // 1 .. 32
    QLabel* PhaseLabel;                  // "Phase:"
    KVNumberEdit* PhaseNumberEdit;       // -512 .. 512
    QCheckBox* StretchCheckBox;          // "Stretch"
    QCheckBox* MuteCheckBox;             // "Mute"
    QTimer* LoadWatch;

private:
    std::pair<int, bool> LoadState() const;

    PLOpenSoundfileDialog openDialog;
    QString iconName;
    std::pair<int, bool> seenLoad{-1, false};
    PLLoopPlayer* Processor;
};
