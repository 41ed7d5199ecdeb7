// The waveshaper's editor: the two gains on sliders, the 28 weights as bars
// drawn with the mouse (one bar, or a line across the odd, the even or all
// bars), and a plot of the transfer function they make.
#pragma once

#include "controls/slider.h"
#include "forms/contraption_form.h"
#include "forms/paint_box.h"

#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QTimer>

#include <array>
#include <functional>

class PLShaper;

class TShaperForm : public TContraptionForm {
    Q_OBJECT
public:
    static constexpr int ClientWidth = 280;
    static constexpr int ClientHeight = 231;
    static constexpr int Bars = 28;                   // one per weight
    static constexpr int CurvePoints = 127;           // samples of the plotted curve
    static constexpr unsigned EvenBar = 0xFF0000;     // blue, as 0xBBGGRR
    static constexpr unsigned OddBar = 0x0000FF;      // red
    static constexpr unsigned EvenColumn = 0xFFD7D7;  // light blue
    static constexpr unsigned OddColumn = 0xD7D7FF;   // light red
    static constexpr unsigned CurvePen = 0x808000;    // teal

    // How a press and a drag edit the bars.
    enum EditMode {
        emNone = 0,  // the pointer is away from the bars
        emOne = 1,   // no key: the bar pressed, to the height of the pointer
        emOdd = 2,   // Ctrl: a line across the odd-numbered bars (the even harmonics)
        emEven = 3,  // Shift: a line across the even-numbered bars (the odd harmonics)
        emAll = 4,   // Shift and Ctrl: a line across every bar
    };

    TShaperForm(QWidget* owner, PLContraption* contraption);

    // Change group 1 (every weight): both drawings anew.
    void RedrawAll(QObject* sender);
    // The bars, the highlighted columns and the index under the pointer.
    void DrawHarmonics();
    // The transfer function of the current weights, scaled to its peak.
    void DrawFunction();
    // The mode for the pointer at p (paint-box coordinates) and the keys:
    // none while not dragging and outside the box, else by Shift and Ctrl.
    int GetEditMode(QPoint p, Qt::KeyboardModifiers keys) const;
    // The bar at x (kept to the bars the mode edits) and the weight the
    // height y stands for (0..1).
    void HitTest(int x, int y, int& index, double& value) const;
    // One drawing step at (x, y): the weights it sets are written under the
    // graph lock, so a block never sees half of a line.
    void ApplyEdit(int x, int y);
    // Follows Shift, Ctrl and the pointer while the mouse rests.
    void EditModeTimerTimer();

    void HarmonicsPaintBoxMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers keys, QPoint p);
    void HarmonicsPaintBoxMouseMove(Qt::KeyboardModifiers keys, QPoint p);
    void HarmonicsPaintBoxMouseUp(Qt::MouseButton button, QPoint p);

    // Geometry of the bars, pixels of the harmonics paint box.
    int BarWidth() const { return barWidth; }
    int Margin() const { return margin; }
    int Baseline() const { return baseline; }
    // The centre of bar i.
    int BarX(int i) const { return i * barWidth + margin + halfBarWidth; }
    // The row a weight v is drawn up to.
    int ValueY(double v) const;
    int Mode() const { return editMode; }
    int Anchor() const { return anchor; }
    bool Dragging() const { return dragging; }
    const QImage& Harmonics() const { return harmonicsBitmap; }
    const QImage& Function() const { return functionBitmap; }
    const std::array<float, CurvePoints>& Curve() const { return curve; }

    // What the timer reads: the keys held and the pointer in the paint
    // box's coordinates (by default the keyboard's and the cursor's state).
    std::function<Qt::KeyboardModifiers()> QueryKeys;
    std::function<QPoint()> QueryPointer;

    QLabel* Label4;
    KVDWSlider* InGainSlider;
    QLabel* Label5;
    KVDWSlider* OutGainSlider;
    QLabel* Label2;
    QLabel* Label3;
    QFrame* Panel1;
    PLPaintBox* HarmonicsPaintBox;
    QFrame* Panel2;
    PLPaintBox* FunctionPaintBox;
    QTimer* EditModeTimer;

private:
    // The bitmaps of both boxes, and their first drawing.
    void FormCreate();
    void Weights(double (&weights)[Bars]) const;

    QImage harmonicsBitmap;                // the bars, one pixel per paint-box pixel
    std::array<float, CurvePoints> curve;  // the plotted curve, 0..1 from top to bottom
    QImage functionBitmap;                 // the curve
    bool dragging = false;                 // the left button went down on the bars
    int anchor = 0;                        // the bar a line is drawn from
    int barWidth = 4;                      // pixels
    int halfBarWidth = 2;                  // pixels
    int baseline = 0;                      // row of weight 0
    int margin = 0;                        // left of the first bar, and row of weight 1
    int editMode = emNone;
    QPoint pointer{-1, -1};  // the last known pointer, paint-box coordinates
    PLShaper* Processor;
};
