// The drum machine's editor: per voice its sample file (chosen through the
// sound-file dialog, its name marked " !" when it does not play), an on/off
// box and a volume knob; the master volume, the coupling of voices 1 and 2,
// mute, the two-bar step grid of the five voices and its rotation.
#pragma once

#include "controls/draw_grid.h"
#include "controls/flat_button.h"
#include "controls/knob.h"
#include "forms/contraption_form.h"
#include "soundfile/ui/soundfile_dialog.h"

#include <QCheckBox>
#include <QLabel>
#include <QTimer>

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

class PLDrums;

// "Drums". GUI thread.
class TDrumsForm : public TContraptionForm {
    Q_OBJECT
public:
    static constexpr int ClientWidth = 542;
    static constexpr int ClientHeight = 164;
    static constexpr int Voices = 5;
    static constexpr int Steps = 32;
    static constexpr int ColumnWidth = 11;  // pixels of a step's column
    static constexpr int RowHeight = 16;    // pixels of a voice's row
    static constexpr int LoadPollMs = 250;  // how often the editor looks for finished loads

    TDrumsForm(QWidget* owner, PLContraption* contraption);

    // A voice's file button: the dialog, then the chosen file for the voice
    // (read at the player's next block), an edit of a control.
    void FileButtonClick(int voice);
    void SequenceDrawGridDrawCell(int col, int row, const QRect& rect, QPainter& painter);
    // Any button on a cell: the voice's step bit toggled, an edit.
    void SequenceDrawGridMouseDown(int x, int y);
    // Space: the current cell toggled.
    void SequenceDrawGridKeyDown(int key);
    // Every voice's steps one earlier (left) or later (right).
    void ReframeLeftButtonClick();
    void ReframeRightButtonClick();
    // The file buttons' captions, and the grid repainted.
    void UpdateDisplay() override;
    // Refreshes the captions when a voice's load finished or its file
    // changed since the last look (the player loads inside its Process).
    void LoadPollTimer();

    QLabel* VolumeLabel;                            // "Volume:"
    KVDWKnob* MasterVolumeKnob;                     // "Volume"
    std::array<QLabel*, Voices> KnobLabels;         // "1" .. "5" above the voices' knobs
    std::array<KVDWKnob*, Voices> VolumeKnobs;      // Volume0Knob .. Volume4Knob
    QCheckBox* Gate12Checkbox;                      // "Gate 1 & 2"
    QCheckBox* MuteCheckBox;                        // "Mute"
    QLabel* ReframeLabel;                           // "Reframe:"
    KVFlatButton* ReframeLeftButton;                // "3" in Marlett
    KVFlatButton* ReframeRightButton;               // "4"
    std::vector<QLabel*> BeatMarks;                 // "| 1" .. "| 4", twice
    std::array<QLabel*, Voices> RowLabels;          // "1" .. "5" at the left of the rows
    std::array<QCheckBox*, Voices> MuteBoxes;       // Mute0CheckBox .. Mute4CheckBox: ticked, the voice sounds
    std::array<KVFlatButton*, Voices> FileButtons;  // FileButton0 .. FileButton4
    TDrawGrid* SequenceDrawGrid;
    QTimer* LoadWatch;

    PLOpenSoundfileDialog& OpenDialog() { return openDialog; }

private:
    void ShowFileCaption(int voice);
    // What the load poll compares: per voice its load state and whether its
    // file waits for a load.
    std::vector<std::pair<int, bool>> LoadStates() const;
    void Rotate(bool left);

    PLOpenSoundfileDialog openDialog;
    std::vector<std::pair<int, bool>> seenLoads;
    PLDrums* Processor;
};
