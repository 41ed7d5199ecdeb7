// The additive oscillator's editor: the fundamental typed or slid, the
// gain, ten harmonic amplitudes and a drawing of one period of the sum.
#pragma once

#include "controls/slider.h"
#include "forms/contraption_form.h"

#include <QFrame>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>

#include <array>
#include <vector>

class PLAdditive10;

// The paint box of the waveform preview: draws the form's bitmap.
class TAdditive10PaintBox : public QWidget {
public:
    TAdditive10PaintBox(QWidget* parent, const QImage* bitmap);

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    const QImage* bitmap;  // the form's preview; not owned
};

class TAdditive10Form : public TContraptionForm {
    Q_OBJECT
public:
    static constexpr int ClientWidth = 462;
    static constexpr int ClientHeight = 173;
    static constexpr int Harmonics = 10;
    static constexpr unsigned PreviewPen = 0x808000;  // teal, as 0xBBGGRR

    TAdditive10Form(QWidget* owner, PLContraption* contraption);

    // Change group 1: the frequency as text in the edit.
    void ShowFrequencyText(QObject* sender);
    // Change group 2: one period of the harmonics' sum, scaled to the box.
    void DrawWaveform(QObject* sender);
    // The typed frequency: written when it lies within the slider's range
    // (the text then in the window-text colour), otherwise greyed and
    // ignored. Text that is no number raises "'...' is not a valid floating
    // point value".
    void FrequencyEditChange();
    // The typing is done (Return, Enter, or the focus leaving the edit after
    // a change): a number beyond the slider's range is kept to it, written
    // and shown; text that is empty or no number gives way to the
    // frequency's.
    void FrequencyEditDone();

    const QImage& Preview() const { return bitmap; }

    QLabel* Label1;
    QLineEdit* FrequencyEdit;
    KVDWSlider* FrequencySlider;
    QLabel* Label13;
    KVDWSlider* GainSlider;
    QGroupBox* GroupBox1;
    std::array<QLabel*, Harmonics> HarmonicLabels;  // "f1" .. "f10" (Label2 .. Label11)
    std::array<KVDWSlider*, Harmonics> AmpSliders;  // Amp0Slider .. Amp9Slider
    QLabel* Label12;
    QFrame* WaveformPanel;
    TAdditive10PaintBox* WaveformPaintBox;

private:
    QImage bitmap;              // the preview, one pixel per paint-box pixel
    std::vector<float> buffer;  // one sum per paint-box column
    float peak = 0.0f;          // the largest sum of the last drawing
    bool updating = false;      // ShowFrequencyText is writing the edit
    PLAdditive10* Processor;
};
