// The editors of the delay-line granulators ("DLGranulator" and the granular
// delay "Nebuliser"): a row of sliders for the grain ranges and the levels,
// the freeze switch, the most grains at once and the clock grid that grain
// onsets are pulled to. Also what every granular editor shares: the
// quantise combo box, the vertical sliders with the transposition and skew
// set-ups, and the "Max Grains" edit.
#pragma once

#include "controls/number_edit.h"
#include "controls/range_slider.h"
#include "controls/slider.h"
#include "forms/contraption_form.h"
#include "forms/form_support.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QStyle>

#include <cstdint>
#include <functional>
#include <memory>

class MGIntProperty;

// The quantise combo box of a granular editor: a drop-down list of the
// twelve QuantizeClockChoices at (x, y), 21 pixels high and at least 49
// wide (wider when the font needs it for the widest item), that reports
// only the user's choices. choose is called with the chosen item's index.
class PLQuantizeComboBox : public QComboBox {
    Q_OBJECT
public:
    static constexpr int MinWidth = 49;
    static constexpr int TextMargin = 9;  // the edit field's insets and a few pixels to spare

    PLQuantizeComboBox(QWidget* parent, int x, int y, std::function<void(int index)> choose);
    ~PLQuantizeComboBox() override;

    // Selects the item of clocks; a value that no item has leaves the
    // selection as it is.
    void ShowClocks(std::int32_t clocks);

private:
    std::unique_ptr<QStyle> listStyle;  // the narrow drop-down button of the list
};

// The QuantizeClocks property of an editor's processor.
MGIntProperty& PLQuantizeClocksOf(TContraptionForm& form);
// Stores the clocks of the item at index into QuantizeClocks (its changed
// bit set); false for an index that is no item.
bool PLStoreQuantizeChoice(MGIntProperty& quantizeClocks, int index);
// A vertical slider and a vertical range slider at (x, y), w x h.
KVDWSlider* PLVerticalSlider(QWidget* parent, int x, int y, int w, int h);
KVRangeSlider* PLVerticalRangeSlider(QWidget* parent, int x, int y, int w, int h);
// The transposition range slider: octave scale, a manual tick at unity, no
// end ticks; and the skew range slider: a manual tick at the centre.
void PLSetUpPitchSlider(KVRangeSlider* slider);
void PLSetUpSkewSlider(KVRangeSlider* slider);
// The "Max Grains" number edit at (x, y), 40 x 21: whole numbers in steps of 1.
KVNumberEdit* PLMaxGrainsEdit(QWidget* parent, int x, int y);

// What both delay-line granulator editors show, bound in this order: the
// eight ranges, feedback, freeze, mix, quantise amount, most grains, input
// gain, then the quantise grid through the combo box. Choosing a grid is an
// edit (no current preset, the document modified).
class TGrainDelayForm : public TContraptionForm {
    Q_OBJECT
public:
    // The user chose an item of the quantise list.
    void QuantComboBoxChange();
    // Notify binding of "QuantizeClocks": the list shows its item.
    void ShowQuantizeClocks(int propertyIndex);

    QLabel* InGainLabel;  // "InGain"
    KVDWSlider* InputGainSlider;
    QLabel* AmpLabel;  // "Amp"
    KVRangeSlider* AmpSlider;
    QLabel* PanLabel;  // "Pan"
    KVRangeSlider* PanSlider;
    QLabel* DelayLabel;  // "Delay"
    KVRangeSlider* DelaySlider;
    QLabel* FeedLabel;  // "Feed"
    KVDWSlider* FeedbackSlider;
    QLabel* MixLabel;  // "Mix"
    KVDWSlider* MixSlider;
    QLabel* TransLabel;  // "Trans"
    KVRangeSlider* PitchSlider;
    QLabel* IOTLabel;  // "IOT"
    KVRangeSlider* IOTSlider;
    QLabel* QuantLabel;  // "Quant"
    KVDWSlider* QuantSlider;
    QLabel* GDurLabel;  // "GDur"
    KVRangeSlider* GDurSlider;
    QLabel* ShapeLabel;  // "Shape"
    KVRangeSlider* TrapFactSlider;
    QLabel* SkewLabel;  // "Skew"
    KVRangeSlider* SkewSlider;
    QCheckBox* FreezeCheckBox;  // "Freeze"
    QLabel* MaxGrainsLabel;     // "Max Grains:"
    KVNumberEdit* MaxGrainsNumberEdit;
    PLQuantizeComboBox* QuantComboBox;

protected:
    // The client area's size, and the grain duration slider's top.
    TGrainDelayForm(QWidget* owner, PLContraption* contraption, int clientWidth, int clientHeight, int gDurTop);

private:
    MGIntProperty& quantizeClocks;
};

// "DLGranulator".
class TDLGranulatorForm : public TGrainDelayForm {
    Q_OBJECT
public:
    static constexpr int ClientWidth = 472;
    static constexpr int ClientHeight = 173;

    TDLGranulatorForm(QWidget* owner, PLContraption* contraption);
};
