// The mixers' editors: a master knob and one gain knob per input (mono),
// per stereo pair, or one pan and one gain knob per input (pan-pot); the
// columns after the first are built for the mixer's number of inputs,
// 45 pixels apart.
#pragma once

#include "controls/knob.h"
#include "forms/contraption_form.h"

#include <QLabel>

#include <vector>

class MGSignalProcessor;

// A column step of the run-time knobs and labels, pixels.
inline constexpr int PLMixerColumnStep = 45;

// "M2Mixer" .. "M12Mixer".
class TMonoMixerForm : public TContraptionForm {
    Q_OBJECT
public:
    static constexpr int ClientWidth = 104;
    static constexpr int ClientHeight = 63;

    TMonoMixerForm(QWidget* owner, PLContraption* contraption);

    QLabel* Label1;
    KVDWKnob* Knob1;
    KVDWKnob* MasterKnob;
    QLabel* Label2;

    std::vector<KVDWKnob*> Knobs;  // one per input; [0] is Knob1

private:
    MGSignalProcessor* Processor;
};

// "S2Mixer" .. "S12Mixer": one knob per pair of inputs.
class TStereoMixerForm : public TContraptionForm {
    Q_OBJECT
public:
    static constexpr int ClientWidth = 131;
    static constexpr int ClientHeight = 73;

    TStereoMixerForm(QWidget* owner, PLContraption* contraption);

    QLabel* Label2;
    KVDWKnob* MasterKnob;
    KVDWKnob* Knob1;
    QLabel* Label1;

    std::vector<KVDWKnob*> Knobs;  // one per pair; [0] is Knob1

private:
    MGSignalProcessor* Processor;
};

// "P2Mixer" .. "P12Mixer": pan knobs on top, gain knobs below.
class TPanPotMixerForm : public TContraptionForm {
    Q_OBJECT
public:
    static constexpr int ClientWidth = 140;
    static constexpr int ClientHeight = 103;

    TPanPotMixerForm(QWidget* owner, PLContraption* contraption);

    KVDWKnob* MasterKnob;
    QLabel* Label2;
    KVDWKnob* Knob2;
    QLabel* Label3;
    QLabel* Label4;
    KVDWKnob* Knob1;
    QLabel* Label1;

    std::vector<KVDWKnob*> GainKnobs;  // one per input; [0] is Knob2
    std::vector<KVDWKnob*> PanKnobs;   // one per input; [0] is Knob1

private:
    MGSignalProcessor* Processor;
};
