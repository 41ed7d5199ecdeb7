#include "contraptions/mixing/gate_matrices_editor.h"

#include "engine/model/contraption.h"
#include "signal/property.h"

#include <algorithm>
#include <cstdio>

namespace {

[[maybe_unused]] const bool registered =
    PLRegisterEditor<TF4x4MatrixForm>("4x4Matrix") && PLRegisterEditor<TF8x8MatrixForm>("8x8Matrix");

// A caption with its top left at (x, y), w pixels wide (or as wide as its
// text needs, when that is more).
QLabel* Caption(const QString& text, QWidget* parent, int x, int y, int w)
{
    auto* label = new QLabel(text, parent);
    label->setGeometry(x, y, std::max(w, label->sizeHint().width()), 13);
    return label;
}

}  // namespace

// --- both sizes --------------------------------------------------------------------

TGateMatrixForm::TGateMatrixForm(QWidget* owner, PLContraption* contraption_, int size_, MGBoolProperty* gates_,
                                 const Layout& layout)
    : TContraptionForm(owner, contraption_), size(size_), gates(gates_)
{
    SetClientSize(layout.clientWidth, layout.clientHeight);
    QWidget* client = ClientArea();

    Label1 = Caption(QStringLiteral("In:"), client, 5, 21, 12);
    for (int i = 0; i < size; ++i)
        InputLabels.push_back(
            Caption(QString::number(i + 1), client, 9, layout.inputTops[static_cast<std::size_t>(i)], 6));
    GatesDrawGrid = new TDrawGrid(client);
    GatesDrawGrid->setGeometry(layout.grid);
    GatesDrawGrid->SetColCount(size);
    GatesDrawGrid->SetRowCount(size);
    GatesDrawGrid->SetDefaultColWidth(CellSize);
    GatesDrawGrid->SetDefaultRowHeight(CellSize);
    Label2 =
        Caption(QString::fromLatin1(layout.outCaption), client, layout.outCaptionAt.x(), layout.outCaptionAt.y(), 20);
    for (int j = 0; j < size; ++j)
        OutputLabels.push_back(Caption(QString::number(j + 1), client, layout.outputLefts[static_cast<std::size_t>(j)],
                                       layout.outputTop, 6));
    Label11 =
        Caption(QStringLiteral("Fade time (ms):"), client, layout.fadeCaptionAt.x(), layout.fadeCaptionAt.y(), 71);
    FadeTimeEdit = new KVNumberEdit(client);
    FadeTimeEdit->setGeometry(layout.fadeEditAt.x(), layout.fadeEditAt.y(), 75, 21);
    FadeTimeEdit->SetEditTabStop(true);
    FadeTimeEdit->SetValue(50);
    FadeTimeEdit->SetIncrement(1);
    setTabOrder(GatesDrawGrid, FadeTimeEdit);

    GatesDrawGrid->OnDrawCell = [this](QObject* sender, int col, int row, const QRect& rect, int drawState,
                                       QPainter& painter) {
        GatesDrawGridDrawCell(sender, col, row, rect, drawState, painter);
    };
    GatesDrawGrid->OnMouseDown = [this](QObject* sender, Qt::MouseButton button, Qt::KeyboardModifiers shift, int x,
                                        int y) { GatesDrawGridMouseDown(sender, button, shift, x, y); };
    GatesDrawGrid->OnKeyDown = [this](QObject* sender, int key, Qt::KeyboardModifiers shift) {
        GatesDrawGridKeyDown(sender, key, shift);
    };

    // The binding gives the edit the property's minimum, 0.
    BindNumberEdit(FadeTimeEdit, "FadeTime", 0);
}

std::string TGateMatrixForm::GateName(int row, int col)
{
    char name[32];
    std::snprintf(name, sizeof name, "Gate%d_%d", row + 1, col + 1);
    return name;
}

bool TGateMatrixForm::GateOn(int row, int col) const { return gates[row * size + col].Get(); }

void TGateMatrixForm::GatesDrawGridDrawCell(QObject*, int col, int row, const QRect& rect, int, QPainter& painter)
{
    painter.fillRect(rect.adjusted(1, 1, -1, -1), GateOn(row, col) ? Qt::black : Qt::white);
}

void TGateMatrixForm::GatesDrawGridMouseDown(QObject*, Qt::MouseButton button, Qt::KeyboardModifiers, int x, int y)
{
    int col = -1;
    int row = -1;
    GatesDrawGrid->MouseToCell(x, y, col, row);
    if (col < 0 || row < 0)
        return;
    if (button == Qt::LeftButton) {
        MGBoolProperty& gate = gates[row * size + col];
        gate.Set(!gate.Get());
        ControlEdited();
        GatesDrawGrid->RedrawCell(col, row);
    } else if (button == Qt::RightButton) {
        _PLPropPopupSetValue->setEnabled(false);
        const QPoint screen = GatesDrawGrid->ClientToScreen(QPoint(x, y));
        ShowParameterMenu(screen.x(), screen.y(), GateName(row, col).c_str());
    }
}

void TGateMatrixForm::GatesDrawGridKeyDown(QObject* sender, int key, Qt::KeyboardModifiers)
{
    if (key != Qt::Key_Space)
        return;
    const QPoint at = SpacePoint();
    GatesDrawGridMouseDown(sender, Qt::LeftButton, Qt::NoModifier, at.x(), at.y());
}

void TGateMatrixForm::UpdateDisplay() { GatesDrawGrid->update(); }

// --- the two sizes -----------------------------------------------------------------

TF4x4MatrixForm::TF4x4MatrixForm(QWidget* owner, PLContraption* contraption_)
    : TGateMatrixForm(owner, contraption_, 4, static_cast<PL4x4Matrix*>(contraption_->GetProcessor())->Gate,
                      Layout{ClientWidth,
                             ClientHeight,
                             QRect(22, 34, 71, 72),
                             {36, 53, 71, 89},
                             {29, 46, 63, 81},
                             110,
                             "Out:",
                             QPoint(3, 110),
                             QPoint(103, 21),
                             QPoint(102, 41)}),
      Processor(static_cast<PL4x4Matrix*>(contraption_->GetProcessor()))
{
}

QPoint TF4x4MatrixForm::SpacePoint() const
{
    return QPoint(GatesDrawGrid->Col() * GatesDrawGrid->DefaultColWidth() + 4,
                  GatesDrawGrid->Row() * GatesDrawGrid->DefaultRowHeight() + 4);
}

TF8x8MatrixForm::TF8x8MatrixForm(QWidget* owner, PLContraption* contraption_)
    : TGateMatrixForm(owner, contraption_, 8, static_cast<PL8x8Matrix*>(contraption_->GetProcessor())->Gate,
                      Layout{ClientWidth,
                             ClientHeight,
                             QRect(22, 34, 140, 140),
                             {36, 53, 71, 88, 105, 122, 140, 158},
                             {29, 46, 63, 81, 97, 115, 132, 150},
                             179,
                             "out:",
                             QPoint(2, 179),
                             QPoint(4, 205),
                             QPoint(87, 200)}),
      Processor(static_cast<PL8x8Matrix*>(contraption_->GetProcessor()))
{
}

QPoint TF8x8MatrixForm::SpacePoint() const
{
    return QPoint(GatesDrawGrid->Col() * (GatesDrawGrid->DefaultColWidth() + GatesDrawGrid->GridLineWidth()) + 4,
                  GatesDrawGrid->Row() * (GatesDrawGrid->DefaultRowHeight() + GatesDrawGrid->GridLineWidth()) + 4);
}
