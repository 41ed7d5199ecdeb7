// The gate matrices' editors: the gates as a grid of black (on) and white
// (off) cells, inputs down the rows and outputs across the columns, toggled
// by a left click or by Space on the current cell; and the fade time.
#pragma once

#include "contraptions/mixing/gate_matrices.h"
#include "controls/draw_grid.h"
#include "controls/number_edit.h"
#include "forms/contraption_form.h"

#include <QLabel>
#include <QPoint>
#include <QRect>

#include <string>
#include <vector>

class MGBoolProperty;

// What both sizes share; each size places its controls and finds the point
// that Space presses.
class TGateMatrixForm : public TContraptionForm {
    Q_OBJECT
public:
    static constexpr int CellSize = 16;  // pixels of a grid cell, without its line

    // The name of the gate from input row + 1 to output col + 1: "Gate2_3".
    static std::string GateName(int row, int col);
    bool GateOn(int row, int col) const;

    // Black for a gate that is on, white for one that is off, inside a
    // one-pixel margin of the cell.
    void GatesDrawGridDrawCell(QObject* sender, int col, int row, const QRect& rect, int drawState, QPainter& painter);
    // Left button: toggles the gate under (x, y) (an edit of a control) and
    // redraws the cell. Right button: the parameter menu of
    // that gate, "Set Value..." disabled. A press on no cell does nothing.
    void GatesDrawGridMouseDown(QObject* sender, Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);
    // Space: a left press on the current cell.
    void GatesDrawGridKeyDown(QObject* sender, int key, Qt::KeyboardModifiers shift);
    // Gates changed elsewhere (presets, controllers, documents) are
    // repainted.
    void UpdateDisplay() override;

    QLabel* Label1;                    // "In:"
    std::vector<QLabel*> InputLabels;  // "1" .. "N" beside the rows
    TDrawGrid* GatesDrawGrid;
    QLabel* Label2;                     // "Out:" ("out:" on the 8 x 8)
    std::vector<QLabel*> OutputLabels;  // "1" .. "N" below the columns
    QLabel* Label11;                    // "Fade time (ms):"
    KVNumberEdit* FadeTimeEdit;

protected:
    // Where the controls of one size go.
    struct Layout {
        int clientWidth;
        int clientHeight;
        QRect grid;
        std::vector<int> inputTops;    // the row numbers, at left 9
        std::vector<int> outputLefts;  // the column numbers
        int outputTop;
        const char* outCaption;
        QPoint outCaptionAt;
        QPoint fadeCaptionAt;
        QPoint fadeEditAt;
    };

    TGateMatrixForm(QWidget* owner, PLContraption* contraption, int size, MGBoolProperty* gates, const Layout& layout);

    // The grid point that Space presses for the current cell, in the grid's
    // client coordinates.
    virtual QPoint SpacePoint() const = 0;

private:
    int size;               // inputs = outputs
    MGBoolProperty* gates;  // the processor's N x N gates, input-major; not owned
};

// "4x4Matrix".
class TF4x4MatrixForm : public TGateMatrixForm {
    Q_OBJECT
public:
    static constexpr int ClientWidth = 184;
    static constexpr int ClientHeight = 123;

    TF4x4MatrixForm(QWidget* owner, PLContraption* contraption);

protected:
    // Column x 16 + 4, row x 16 + 4: the lines are not counted, which still
    // lands inside the current cell of a 4 x 4 grid.
    QPoint SpacePoint() const override;

private:
    PL4x4Matrix* Processor;
};

// "8x8Matrix".
class TF8x8MatrixForm : public TGateMatrixForm {
    Q_OBJECT
public:
    static constexpr int ClientWidth = 166;
    static constexpr int ClientHeight = 225;

    TF8x8MatrixForm(QWidget* owner, PLContraption* contraption);

protected:
    // Column x (16 + line) + 4, row x (16 + line) + 4.
    QPoint SpacePoint() const override;

private:
    PL8x8Matrix* Processor;
};
