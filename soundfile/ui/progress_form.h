// The progress window of long work (the WAVE export): an animation, two
// lines of text, a bar of cells that grows with the work done and a Cancel
// button that the work polls. It is application-modal while shown, so no
// other window of the program takes input until Finish.
#pragma once

#include "controls/animate.h"
#include "forms/paint_box.h"

#include <QDialog>
#include <QFrame>
#include <QLabel>
#include <QPushButton>

// GUI thread.
class TProgressForm : public QDialog {
    Q_OBJECT
public:
    static constexpr int ClientWidth = 374;
    static constexpr int ClientHeight = 136;
    static constexpr int CellPitch = 8;    // pixels from one cell to the next
    static constexpr int CellWidth = 6;    // pixels
    static constexpr int ShowWait = 2000;  // ms, the longest Start waits for the window system

    // Becomes ProgressForm when that is null.
    explicit TProgressForm(QWidget* owner = nullptr);
    ~TProgressForm() override;

    // Resets the fraction and the cancel flag, shows the window and draws it
    // at once, and starts the animation. The window is on the screen when it
    // returns (or the window system has not shown it within ShowWait ms).
    void Start();
    // The fraction done, 0 .. 1: the bar is drawn at once while the window
    // shows; at 1 the animation stops.
    void SetProgress(float value);
    // Stops the animation and hides the window.
    void Finish();

    float Fraction() const { return fraction; }
    bool Cancelled() const { return cancelled; }
    // Cells of a bar width pixels wide at a fraction: cells are filled while
    // i < (width / 8) * fraction.
    static int CellCount(int width, float fraction);

    void Button1Click();

    TAnimate* Animate1;
    QLabel* Label1;
    QLabel* Label2;
    QFrame* ProgressBarPanel;
    PLPaintBox* PaintBox1;
    QPushButton* Button1;  // "Cancel"

protected:
    // Closing asks to cancel; the window stays until Finish.
    void closeEvent(QCloseEvent* e) override;
    void reject() override;

private:
    void PaintBox1Paint(QPainter& painter);
    void WaitUntilShown();

    float fraction = 0.0f;   // 0 .. 1
    bool cancelled = false;  // the user asked to stop
};

// The program's progress window (null while none exists).
extern TProgressForm* ProgressForm;
