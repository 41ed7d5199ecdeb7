// The arpeggiator's editor: the two oscillators' waveforms, interval,
// detune, balance and feedback, volume, glide and mute; the walk (direction,
// base octave, transposition per pass, passes, cycle length, random skips
// and repeats); the pitch set on a piano keyboard; and the two-bar rows of
// triggers and ties.
#pragma once

#include "controls/draw_grid.h"
#include "controls/knob.h"
#include "controls/number_edit.h"
#include "controls/piano_keyboard.h"
#include "forms/contraption_form.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>

#include <vector>

class MGIntProperty;
class PLArpeggiator;

// "Arpeggiator". GUI thread.
class TArpeggiatorForm : public TContraptionForm {
    Q_OBJECT
public:
    static constexpr int ClientWidth = 445;
    static constexpr int ClientHeight = 244;
    static constexpr int Steps = 32;
    static constexpr int ColumnWidth = 11;  // pixels of a step's column
    static constexpr int RowHeight = 16;    // pixels of the triggers' and the ties' row
    static constexpr int KeyboardBottomKey = 12;
    static constexpr int KeyboardKeyRange = 24;
    static constexpr int PitchSetKeys = 24;  // keys 12 .. 35 are positions 0 .. 23 of the pitch set

    TArpeggiatorForm(QWidget* owner, PLContraption* contraption);

    // The keyboard's selection as the pitch set: bit key - 12 for each
    // selected key 12 .. 35; an edit of a control.
    void NotesKeyboardChange();
    // Selects key 12 + p for each position p of 0 .. 23 in the pitch set.
    void ShowNotes(int propertyIndex);
    void SequenceDrawGridDrawCell(int col, int row, const QRect& rect, QPainter& painter);
    // Any button on a cell: its trigger or tie bit toggled, an edit.
    void SequenceDrawGridMouseDown(int x, int y);
    // Space: the current cell toggled.
    void SequenceDrawGridKeyDown(int key);
    // The grid repainted.
    void UpdateDisplay() override;

    QLabel* Osc1Label;  // "Osc 1:"
    QComboBox* Osc1WaveformComboBox;
    QLabel* Osc2Label;  // "Osc 2:"
    QComboBox* Osc2WaveformComboBox;
    QLabel* Osc2TransLabel;  // "Osc 2 Trans:"
    QComboBox* Osc2Transpose;
    QCheckBox* MuteCheckBox;  // "Mute"
    QLabel* VolumeLabel;      // "Volume"
    KVDWKnob* VolumeKnob;
    QLabel* DetuneLabel;  // "Detune"
    KVDWKnob* DetuneAmountKnob;
    QLabel* BalanceLabel;  // "Balance"
    KVDWKnob* OscBalanceKnob;
    QLabel* FeedbackLabel;  // "Feedback"
    KVDWKnob* OscFeedbackKnob;
    QLabel* GlideLabel;  // "Glide"
    KVDWKnob* GlideKnob;
    QGroupBox* RandomGroupBox;  // "Random"
    QLabel* SkipLabel;          // "Skip"
    KVDWKnob* RandomSkipKnob;
    QLabel* RepeatLabel;  // "Repeat"
    KVDWKnob* RandomRepeatKnob;
    QLabel* PitchSetLabel;  // "Pitch Set:"
    KVPianoKeyboard* NotesKeyboard;
    QLabel* DirectionLabel;  // "Direction:"
    QComboBox* DirectionComboBox;
    QLabel* BaseLabel;  // "Base Octave:"
    QComboBox* BaseComboBox;
    QLabel* TransLabel;  // "Cy. Trans:"
    QComboBox* TransComboBox;
    QLabel* RangeLabel;  // "Range:"
    QComboBox* RangeComboBox;
    QLabel* CycleLengthLabel;  // "Cycle Length:"
    KVNumberEdit* CycleLengthEdit;
    std::vector<QLabel*> BeatMarks;  // "| 1" .. "| 4", twice
    QLabel* TriggersLabel;           // "Triggers:"
    QLabel* TiesLabel;               // "Ties:"
    TDrawGrid* SequenceDrawGrid;

private:
    // A drop-down list of items whose choice writes an int property as
    // index + offset (shown: the value less offset).
    QComboBox* ChoiceBox(QWidget* parent, const QStringList& items, int x, int y, int w, const char* property,
                         int offset);
    MGIntProperty& RowMask(int row) const;
    void ToggleBit(int col, int row);

    bool showingNotes = false;  // ShowNotes is changing the keyboard's selection
    PLArpeggiator* Processor;
};
