// The flanger's and the phaser's editors: the sweep's frequency range, the
// LFO rate, the feedback and the wet/dry mix (flanger) or the depth
// (phaser), each on a horizontal slider.
#pragma once

#include "controls/range_slider.h"
#include "controls/slider.h"
#include "forms/contraption_form.h"

#include <QLabel>

class PLFlanger;
class PLPhaser;

// "Flanger".
class TFlangerForm : public TContraptionForm {
    Q_OBJECT
public:
    static constexpr int ClientWidth = 212;
    static constexpr int ClientHeight = 123;

    TFlangerForm(QWidget* owner, PLContraption* contraption);

    QLabel* RangeLabel;                   // "Range:"
    KVRangeSlider* FrequencyRangeSlider;  // logarithmic
    QLabel* RateLabel;                    // "Rate:"
    KVDWSlider* RateSlider;               // logarithmic
    QLabel* FeedbackLabel;                // "Feedback:"
    KVDWSlider* FeedbackSlider;
    QLabel* WetnessLabel;  // "Wet/dry mix:"
    KVDWSlider* WetnessSlider;

private:
    PLFlanger* Processor;
};

// "Phaser".
class TPhaserForm : public TContraptionForm {
    Q_OBJECT
public:
    static constexpr int ClientWidth = 214;
    static constexpr int ClientHeight = 123;

    TPhaserForm(QWidget* owner, PLContraption* contraption);

    QLabel* RangeLabel;                   // "Range:"
    KVRangeSlider* FrequencyRangeSlider;  // logarithmic
    QLabel* RateLabel;                    // "Rate:"
    KVDWSlider* RateSlider;               // logarithmic
    QLabel* FeedbackLabel;                // "Feedback:"
    KVDWSlider* FeedbackSlider;
    QLabel* DepthLabel;  // "Depth:"
    KVDWSlider* DepthSlider;

private:
    PLPhaser* Processor;
};
