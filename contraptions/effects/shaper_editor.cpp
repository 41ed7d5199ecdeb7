/*
 * A Qt editor form for the waveshaper, with sliders bound to the two gains, a box of 28 bars that
 * shows and edits the weights, and a plot of the curve they make. A mouse press or drag goes
 * through GetEditMode and HitTest to ApplyEdit, which writes weights under the graph lock and then
 * redraws both bitmaps. A 50 ms timer polls the keys and the pointer so the highlighted columns
 * follow Shift and Ctrl while the mouse rests; it stops once the pointer is off the box and no
 * drag is under way. Weight changes made elsewhere reach RedrawAll through change group 1.
 */
#include "contraptions/effects/shaper_editor.h"

#include "contraptions/effects/shaper.h"
#include "controls/canvas.h"
#include "engine/model/contraption.h"
#include "forms/form_support.h"

#include <QCursor>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QMouseEvent>

#include <algorithm>
#include <cmath>
#include <string>

namespace {

// Registration runs during static initialisation; the stored value itself is never read.
[[maybe_unused]] const bool registered = PLRegisterEditor<TShaperForm>("Shaper");

// Weights and HitTest use bar indices directly as weight indices, so the two counts must agree.
static_assert(TShaperForm::Bars == PLShaper::WeightCount);

KVDWSlider* GainSlider(QWidget* parent, int y)
{
    auto* slider = new KVDWSlider(parent);
    slider->setGeometry(70, y, 202, 20);
    slider->SetFrequency(1);
    slider->SetOrientation(soHorizontal);
    return slider;
}

// A panel with a lowered one-pixel bevel, filled with colour.
QFrame* LoweredPanel(QWidget* parent, int x, int y, const QColor& colour)
{
    auto* panel = new QFrame(parent);
    panel->setGeometry(x, y, 129, 129);
    panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    panel->setLineWidth(1);
    panel->setAutoFillBackground(true);
    QPalette p = panel->palette();
    p.setColor(QPalette::Window, colour);
    panel->setPalette(p);
    return panel;
}

// A pixel coordinate from a position that may be far off or not finite.
int ToPixel(double v)
{
    // The value is clamped before the cast because converting an out-of-range double to int is
    // undefined.
    if (!std::isfinite(v))
        return 0;
    return static_cast<int>(std::clamp(std::trunc(v), -1e6, 1e6));
}

}  // namespace

TShaperForm::TShaperForm(QWidget* owner, PLContraption* contraption_)
    : TContraptionForm(owner, contraption_), Processor(static_cast<PLShaper*>(contraption_->GetProcessor()))
{
    SetClientSize(ClientWidth, ClientHeight);
    QWidget* client = ClientArea();

    Label4 = PLMakeLabel(client, 5, 25, QStringLiteral("Input Gain:"));
    InGainSlider = GainSlider(client, 23);
    Label5 = PLMakeLabel(client, 5, 51, QStringLiteral("Output Gain:"));
    OutGainSlider = GainSlider(client, 49);
    Label2 = PLMakeLabel(client, 6, 78, QStringLiteral("Harmonic weightings"));
    Label3 = PLMakeLabel(client, 144, 78, QStringLiteral("Shaping function"));
    Panel1 = LoweredPanel(client, 5, 94, KVSystemColor(palette(), KVSysColor::Window));
    HarmonicsPaintBox = PLImagePaintBox(Panel1, &harmonicsBitmap);
    HarmonicsPaintBox->setGeometry(1, 1, 127, 127);
    HarmonicsPaintBox->setMouseTracking(true);  // moves without a button follow the pointer
    Panel2 = LoweredPanel(client, 143, 94, Qt::black);
    FunctionPaintBox = PLImagePaintBox(Panel2, &functionBitmap);
    FunctionPaintBox->setGeometry(1, 1, 127, 127);
    setTabOrder(Panel1, Panel2);
    EditModeTimer = new QTimer(this);
    // The 50 ms interval is how often the timer polls while the mouse rests.
    EditModeTimer->setInterval(50);
    connect(EditModeTimer, &QTimer::timeout, this, [this] { EditModeTimerTimer(); });

    HarmonicsPaintBox->OnMouseDown = [this](QMouseEvent* e) {
        HarmonicsPaintBoxMouseDown(e->button(), e->modifiers(), e->position().toPoint());
    };
    HarmonicsPaintBox->OnMouseMove = [this](QMouseEvent* e) {
        HarmonicsPaintBoxMouseMove(e->modifiers(), e->position().toPoint());
    };
    HarmonicsPaintBox->OnMouseUp = [this](QMouseEvent* e) {
        HarmonicsPaintBoxMouseUp(e->button(), e->position().toPoint());
    };
    // These are std::function members that the timer calls, so a caller can replace them with
    // other sources of keys and pointer.
    QueryKeys = [] { return QGuiApplication::queryKeyboardModifiers(); };
    QueryPointer = [this] { return HarmonicsPaintBox->mapFromGlobal(QCursor::pos()); };

    // The bars' geometry: 28 bars centred in the box.
    barWidth = HarmonicsPaintBox->width() / 30;
    halfBarWidth = barWidth / 2;
    margin = (HarmonicsPaintBox->width() - Bars * barWidth) / 2;

    // The gains go to group 0 and every weight to group 1, so only weight changes trigger the
    // group 1 handler that redraws both pictures.
    BindSlider(InGainSlider, "InputGain", 0);
    BindSlider(OutGainSlider, "OutputGain", 0);
    for (int i = 0; i < Bars; ++i)
        BindNull(("Weight_" + std::to_string(i)).c_str(), 1);
    AddChangeHandler([this](QObject* sender) { RedrawAll(sender); }, 1);
    // FormCreate runs last because baseline needs the paint box's final height and font.
    FormCreate();
}

void TShaperForm::FormCreate()
{
    // The baseline leaves one text line plus 2 pixels below it for the index label that
    // DrawHarmonics writes at baseline + 1.
    baseline = HarmonicsPaintBox->height() - QFontMetrics(HarmonicsPaintBox->font()).height() - 2;
    harmonicsBitmap = QImage(HarmonicsPaintBox->size(), QImage::Format_RGB32);
    DrawHarmonics();
    functionBitmap = QImage(FunctionPaintBox->size(), QImage::Format_RGB32);
    DrawFunction();
}

void TShaperForm::RedrawAll(QObject*)
{
    DrawHarmonics();
    DrawFunction();
    HarmonicsPaintBox->update();
    FunctionPaintBox->update();
}

void TShaperForm::Weights(double (&weights)[Bars]) const
{
    for (int i = 0; i < Bars; ++i)
        weights[i] = Processor->Weight[i].Get();
}

// A weight of 0 maps to the baseline and 1 to the row margin. For example, with margin 7 and
// baseline 110, v = 0.5 gives 110 − 103 · 0.5 = 58.5, which truncates to 58.
int TShaperForm::ValueY(double v) const { return ToPixel(baseline - (baseline - margin) * v); }

int TShaperForm::GetEditMode(QPoint p, Qt::KeyboardModifiers keys) const
{
    // While dragging, a mode is still returned outside the box, so a line can be drawn past its
    // edges.
    if (!dragging && !HarmonicsPaintBox->rect().contains(p))
        return emNone;
    const bool ctrl = keys.testFlag(Qt::ControlModifier);
    const bool shift = keys.testFlag(Qt::ShiftModifier);
    // Ctrl and Shift together are tested first, so they select every bar rather than the odd or
    // even ones.
    if (ctrl && shift)
        return emAll;
    if (ctrl)
        return emOdd;
    if (shift)
        return emEven;
    return emOne;
}

void TShaperForm::HitTest(int x, int y, int& index, double& value) const
{
    // Integer division truncates toward zero, so x from 4 to 10 with margin 7 all give bar 0. The
    // clamp then keeps odd mode within 1..27 and even mode within 0..26.
    index = (x - margin) / barWidth;
    if (editMode == emOdd)
        index = std::clamp(index, 1, Bars - 1);
    else if (editMode == emEven)
        index = std::clamp(index, 0, Bars - 2);
    else
        index = std::clamp(index, 0, Bars - 1);
    // This is the inverse of ValueY, clamped so a pointer above or below the bars gives 1 or 0.
    value = std::clamp(static_cast<double>(baseline - y) / (baseline - margin), 0.0, 1.0);
}

void TShaperForm::HarmonicsPaintBoxMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers keys, QPoint p)
{
    if (button != Qt::LeftButton)
        return;
    pointer = p;
    editMode = GetEditMode(p, keys);
    dragging = true;
    double value;
    // The press fixes the anchor, and ApplyEdit then sets that bar, since p equals anchor at this
    // point.
    HitTest(p.x(), p.y(), anchor, value);
    ApplyEdit(p.x(), p.y());
}

void TShaperForm::HarmonicsPaintBoxMouseMove(Qt::KeyboardModifiers keys, QPoint p)
{
    pointer = p;
    editMode = GetEditMode(p, keys);
    // Any move starts the timer, so key changes show even when the mouse stops moving.
    if (!EditModeTimer->isActive())
        EditModeTimer->start();
    if (dragging) {
        ApplyEdit(p.x(), p.y());
    } else {
        DrawHarmonics();
        HarmonicsPaintBox->update();
    }
}

void TShaperForm::HarmonicsPaintBoxMouseUp(Qt::MouseButton button, QPoint)
{
    // Only the left button ends a drag; the timer keeps running until the pointer leaves.
    if (button == Qt::LeftButton)
        dragging = false;
}

void TShaperForm::EditModeTimerTimer()
{
    pointer = QueryPointer();
    const int mode = GetEditMode(pointer, QueryKeys());
    if (mode != editMode) {
        editMode = mode;
        DrawHarmonics();
        HarmonicsPaintBox->update();
    }
    // The timer stops only when the pointer is off the box and no drag is under way.
    if (mode == emNone)
        EditModeTimer->stop();
}

void TShaperForm::ApplyEdit(int x, int y)
{
    int p;
    double v;
    HitTest(x, y, p, v);
    {
        // A block sees the weights of one step whole, never half a line.
        PLGraphLockGuard guard(Processor);
        MGDoubleProperty* w = Processor->Weight;
        if (editMode == emOne) {
            // In single mode the bar pressed keeps being set even when the pointer moves over
            // other bars, because anchor, not p, is used.
            w[anchor].Set(v);
        } else if ((editMode == emOdd && p % 2 == 1) || (editMode == emEven && p % 2 == 0) || editMode == emAll) {
            const int s = editMode == emAll ? 1 : 2;
            const int d = p - anchor;
            // The line runs from the pointer's bar back toward the anchor, and the anchor's own
            // weight is left unchanged. For example, in odd mode with anchor 3 at 0.2, p = 7 and v
            // = 1, step = (0.2 − 1) · 2 / 4 = −0.4, so bar 7 gets 1.0 and bar 5 gets 0.6.
            if (d > 1) {
                // From v at the pointer's bar towards the anchor's weight.
                double q = v;
                const double step = (w[anchor].Get() - v) * s / d;
                for (int i = p; i > anchor; i -= s) {
                    w[i].Set(q);
                    q += step;
                }
            } else if (d < -1) {
                double q = v;
                const double step = (w[anchor].Get() - v) * s / -d;
                for (int i = p; i < anchor; i += s) {
                    w[i].Set(q);
                    q += step;
                }
            } else {
                w[p].Set(v);
            }
            // Moving the anchor makes the next drag step draw its line from here.
            anchor = p;
        }
    }
    // The form is notified after the lock is released.
    ControlEdited();
    DrawHarmonics();
    DrawFunction();
    HarmonicsPaintBox->update();
    FunctionPaintBox->update();
}

void TShaperForm::DrawHarmonics()
{
    const int w = harmonicsBitmap.width();
    const int h = harmonicsBitmap.height();
    KVCanvas c(&harmonicsBitmap, palette(), HarmonicsPaintBox->font());
    c.FillRect(0, 0, w, h, c.Sys(KVSysColor::Window));
    c.SetPenWidth(barWidth);

    // The bar under the pointer, when it is over the bars.
    const int right = margin + Bars * barWidth;
    // Being over the bars counts only from the top of the box down to the baseline and across the
    // bars' span.
    const bool overBars = pointer.y() > 0 && pointer.y() <= baseline && pointer.x() >= margin && pointer.x() < right;
    const int hovered = overBars ? (pointer.x() - margin) / barWidth : -1;

    auto column = [&](int i) {
        c.SetPenColor(KVColorFromBGR(i % 2 == 1 ? OddColumn : EvenColumn));
        c.Line(BarX(i), baseline, BarX(i), margin);
    };
    if (editMode == emOne) {
        // In single mode the lit column is the anchor while dragging, and the bar under the
        // pointer otherwise.
        const int lit = dragging ? anchor : hovered;
        if (lit >= 0)
            column(lit);
    }
    for (int i = 0; i < Bars; ++i)
        if ((i % 2 == 0 && (editMode == emEven || editMode == emAll)) ||
            (i % 2 == 1 && (editMode == emOdd || editMode == emAll)))
            column(i);

    if (dragging || overBars) {
        const QString text = QString::number(dragging ? anchor : hovered);
        const int x = BarX(dragging ? anchor : hovered) - c.TextExtent(text).width() / 2;
        c.TextOut(x, baseline + 1, text, c.Sys(KVSysColor::WindowText));
    }

    c.SetPenWidth(halfBarWidth);
    for (int i = 0; i < Bars; ++i) {
        const double v = Processor->Weight[i].Get();
        // Weights of 0 or NaN draw no bar, since the line would have no length.
        const int y = std::isfinite(v) ? ValueY(v) : baseline;
        if (y == baseline)
            continue;
        c.SetPenColor(KVColorFromBGR(i % 2 == 0 ? EvenBar : OddBar));
        c.Line(BarX(i), baseline, BarX(i), y);
    }

    c.SetPenWidth(1);
    c.SetPenColor(KVSysColor::WindowText);
    c.Line(margin, baseline, right, baseline);
}

void TShaperForm::DrawFunction()
{
    double weights[Bars];
    Weights(weights);
    float peak = 0.0f;
    for (int i = 0; i < CurvePoints; ++i) {
        // i from 0 to 126 gives x from −1 to 1, with i = 63 at 0.
        const float x = static_cast<float>(i - 63) / 63.0f;
        const float f = PLShaper::Transfer(weights, x);
        curve[static_cast<std::size_t>(i)] = f;
        peak = std::max(peak, std::fabs(f));
    }
    // An all-zero curve keeps scale 1. The mapping sends −peak to 0 and +peak to 1.
    const float scale = peak > 0.0f ? 1.0f / peak : 1.0f;
    for (float& r : curve)
        r = (scale * r + 1.0f) * 0.5f;

    const int w = functionBitmap.width();
    const int h = functionBitmap.height();
    KVCanvas c(&functionBitmap, palette(), font());
    c.FillRect(0, 0, w, h, Qt::black);
    // The axes, dotted.
    const QColor teal = KVColorFromBGR(CurvePen);
    for (int x = 0; x < w; x += 2)
        c.SetPixel(x, h / 2, teal);
    for (int y = 0; y < h; y += 2)
        c.SetPixel(w / 2, y, teal);

    // A curve that is not finite anywhere is drawn through the middle there.
    auto row = [&](float r) { return ToPixel((h - 8) * static_cast<double>(std::isfinite(r) ? r : 0.5f) + 4); };
    c.SetPenColor(teal);
    c.SetPenWidth(2);
    c.MoveTo(0, row(curve[0]));
    for (int col = 4; col <= w - 5; ++col) {
        // Columns 4..w − 5 are spread over the curve points. With w = 127, column 4 reads point 0
        // and column 122 reads point 125; the min keeps other sizes within the array.
        const auto k = static_cast<std::size_t>(static_cast<double>(col - 4) / (w - 8) * CurvePoints);
        c.LineTo(col, row(curve[std::min<std::size_t>(k, CurvePoints - 1)]));
    }
    // The curve ends at the right edge on its last point.
    c.LineTo(w, row(curve[CurvePoints - 1]));
}
