// The tuned combs' editor: the input gain, and per comb its frequency (slid,
// typed, or picked as a note on a piano keyboard, with the nearest note's
// name beside it), its reverb time and its gain.
#pragma once

#include "controls/canvas.h"
#include "controls/slider.h"
#include "forms/contraption_form.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPoint>

#include <array>

class PL5Combs;

// "5Combs".
class TCombs5Form : public TContraptionForm {
    Q_OBJECT
public:
    static constexpr int ClientWidth = 532;
    static constexpr int ClientHeight = 193;
    static constexpr int Rows = 5;  // one per comb
    static constexpr int FirstRowTop = 73;
    static constexpr int RowStep = 24;          // pixels from one row to the next
    static constexpr int PickerBottomKey = 12;  // the note picker's lowest key (c1)
    static constexpr int PickerKeyRange = 84;   // and its number of keys

    TCombs5Form(QWidget* owner, PLContraption* contraption);

    // Change group row + 1 (after the row's frequency slider moved, and at
    // every refresh): the frequency in the edit with two decimals, and the
    // nearest note in the note panel, grey when the frequency is off it.
    void ShowFrequencyText(int row);
    // The row's edit changed: a number within the slider's range sets the
    // frequency (an edit of a control),
    // the slider and the note; one outside it greys the text and changes
    // nothing. Empty text does nothing; text that is no number raises
    // "'...' is not a valid floating point value".
    void FrequencyEditChange(int row);
    // The typing in the row's edit is done (Return, Enter, or the focus
    // leaving it after a change): a number beyond the slider's range is
    // kept to it, set as the frequency (an edit of a control) and shown;
    // text that is empty or no number gives way to the frequency's.
    void FrequencyEditDone(int row);
    // A mouse button released over the row's note panel at (x, y) of the
    // panel: the note picker there; a picked note sets the frequency as a
    // move of the row's slider would.
    void NotePanelMouseUp(int row, QPoint at);

    QLabel* Label1;  // "Master Gain:"
    KVDWSlider* InputGainSlider;
    QFrame* Bevel1;                                  // the line under the master gain
    QLabel* FrequencyTitle;                          // "Frequency:"
    QLabel* ReverbTitle;                             // "Reverb time:"
    QLabel* GainTitle;                               // "Gain:"
    std::array<QLabel*, Rows> RowLabels;             // "1" .. "5"
    std::array<KVDWSlider*, Rows> FrequencySliders;  // Frequency0Slider .. Frequency4Slider, logarithmic
    std::array<QLineEdit*, Rows> FrequencyEdits;     // Frequency0Edit .. Frequency4Edit
    std::array<QLabel*, Rows> NotePanels;            // Note0Panel .. Note4Panel
    std::array<KVDWSlider*, Rows> ReverbSliders;     // Reverb0Slider .. Reverb4Slider
    std::array<KVDWSlider*, Rows> GainSliders;       // Gain0Slider .. Gain4Slider

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    // The note nearest to f in the row's note panel: window text when f is
    // on it, grey text when not.
    void ShowNote(int row, double f);
    // A system colour of the form's own palette (the edits' and panels'
    // palettes are changed to show their texts' colours).
    QColor Ink(KVSysColor colour) const;

    bool updating = false;  // the form is writing an edit's text
    PL5Combs* Processor;
};
