// The bassline synthesiser's editor: the voice's knobs, saw or square, mute,
// the one-bar step grid (gate, accent and tie bits, and the note of each
// step, picked on a piano keyboard), a randomiser, the pattern's rotation
// and its transposition.
#pragma once

#include "controls/draw_grid.h"
#include "controls/flat_button.h"
#include "controls/knob.h"
#include "forms/contraption_form.h"

#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QPoint>

#include <array>
#include <cstdint>
#include <vector>

class MGIntProperty;
class PLBassline;
class PLPaintBox;
class QToolButton;

// "Bassline". GUI thread.
class TBasslineForm : public TContraptionForm {
    Q_OBJECT
public:
    static constexpr int ClientWidth = 542;
    static constexpr int ClientHeight = 133;
    static constexpr int Steps = 16;
    static constexpr int ColumnWidth = 22;                        // pixels of a step's column
    static constexpr int NoteRow = 3;                             // the grid's row of notes
    static constexpr std::array<int, 4> RowHeights{8, 8, 8, 17};  // "On/Off", "Accent", "Ties", "Notes"
    static constexpr int PickerBottomKey = 12;                    // the note picker's lowest key (c1)
    static constexpr int PickerKeyRange = 65;                     // and its number of keys

    TBasslineForm(QWidget* owner, PLContraption* contraption);

    // The text of a step's note in the grid: "off" for 0, else its name
    // (a stored note outside 0..127 by the note it plays).
    static QString NoteText(int note);

    // Sets the saw button down for Waveform 0, the square button otherwise.
    void ShowWaveform(int propertyIndex);
    // Waveform := 0 (saw) or 1 (square), as an edit of a control.
    void WaveformButtonClick(int waveform);
    // A right press on either waveform button: the parameter menu of
    // "Waveform" at the pointer, without "Set Value...".
    void WaveformButtonMouseDown(KVFlatButton* button, Qt::MouseButton mouseButton, QPoint at);

    void SequenceDrawGridDrawCell(int col, int row, const QRect& rect, QPainter& painter);
    // Any button on rows 0..2: the step's gate, accent or tie bit toggled.
    void SequenceDrawGridMouseDown(int x, int y);
    // Space: the current cell's bit toggled (rows 0..2).
    void SequenceDrawGridKeyDown(int key);
    // Any button released on the notes row: the note picker at the pointer;
    // a picked key becomes the step's note.
    void SequenceDrawGridMouseUp(int x, int y);
    // Notes 20..43, gates, ties and accents drawn at random for every step.
    void RandomizeNotesButtonClick();
    // The pattern one step earlier (left) or later (right), masks and notes.
    void ReframeLeftButtonClick();
    void ReframeRightButtonClick();
    // Pops the transposition menu up at the button's top-left corner.
    void TransposeButtonMouseDown();
    // Adds k to every note that stays within 0..127 by it.
    void Transpose(int k);

    // Masks and notes changed elsewhere (presets, documents, controllers):
    // the grid is repainted.
    void UpdateDisplay() override;

    std::array<QLabel*, 9> KnobCaptions;  // "Volume" .. "LFO Depth"
    KVDWKnob* VolumeKnob;
    KVDWKnob* CutoffKnob;
    KVDWKnob* ResonanceKnob;
    KVDWKnob* EnvModKnob;
    KVDWKnob* AccentKnob;
    KVDWKnob* DecayKnob;
    KVDWKnob* OverdriveKnob;
    KVDWKnob* LFORateKnob;
    KVDWKnob* LFODepthKnob;
    KVFlatButton* SawSpeedButton;     // "Saw"
    KVFlatButton* SquareSpeedButton;  // "Square"
    QCheckBox* MuteCheckBox;          // "Mute"
    std::vector<QLabel*> BeatMarks;   // "| 1" .. "| 4"
    PLPaintBox* GridTagLines;         // the rows' names beside the grid
    TDrawGrid* SequenceDrawGrid;
    KVFlatButton* RandomizeNotesButton;  // "Rand"
    KVFlatButton* TransposeButton;       // "+/-"
    QLabel* ReframeLabel;                // "Reframe:"
    KVFlatButton* ReframeLeftButton;     // "3" in Marlett: an arrow to the left
    KVFlatButton* ReframeRightButton;    // "4": to the right
    QMenu* TransposePopup;               // "-1" .. "-12", then "+12" .. "+1"
    std::vector<QToolButton*> TransposeItems;

private:
    // The mask of a grid row 0..2: Gates, Accents, Ties.
    MGIntProperty& RowMask(int row) const;
    int Note(int step) const;
    void SetNote(int step, int note);
    // A stored step changed through the editor: an edit of a control (no
    // current preset, so a recall restores the steps; document modified).
    void StepsEdited();
    void ToggleBit(int col, int row);

    QImage tagLines;  // what GridTagLines shows
    PLBassline* Processor;
};
