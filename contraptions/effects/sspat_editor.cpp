/*
 * Builds the spatialiser's editor window and keeps a drawing copy of the processor's path in step
 * with it. The spline editor's points become the "PathSegments" text under the graph lock. Drags
 * in the trajectory box write the path's origin, rotation or scale straight into the processor's
 * properties. Every change redraws the trajectory bitmap that PaintBox1 shows, and UpdateDisplay
 * goes the other way, pulling the properties into the spline editor and the placement fields.
 */
#include "contraptions/effects/sspat_editor.h"

#include "contraptions/effects/sspat.h"
#include "controls/canvas.h"
#include "engine/model/contraption.h"
#include "forms/form_support.h"

#include <QMouseEvent>

#include <algorithm>
#include <cmath>

namespace {

// Runs at static initialisation and ties the form to the type name "SSpat"; the flag itself is
// never read.
[[maybe_unused]] const bool registered = PLRegisterEditor<TSSpatForm>("SSpat");

constexpr double FullTurn = 6.2831852;  // radians the rotation is kept within, either way

// Every slider sits at x 407 and is 140 pixels wide; its frequency starts at 1, and callers may
// change it, as RateSlider does with 3.
KVDWSlider* HorizontalSlider(QWidget* parent, int y, int h)
{
    auto* slider = new KVDWSlider(parent);
    slider->setGeometry(407, y, 140, h);
    slider->SetOrientation(soHorizontal);
    slider->SetFrequency(1);
    return slider;
}

// A panel of 153 x 153 with a lowered one-pixel bevel.
QFrame* LoweredPanel(QWidget* parent, int x, int y)
{
    auto* panel = new QFrame(parent);
    panel->setGeometry(x, y, 153, 153);
    panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    panel->setLineWidth(1);
    return panel;
}

// A pixel coordinate from a position that may be far off or not finite.
int ToPixel(double v)
{
    if (!std::isfinite(v))
        return 0;
    return static_cast<int>(std::clamp(std::trunc(v), -1e6, 1e6));
}

// Writes text into the path property under the graph lock: a text is no
// single word that the audio thread could read while it changes.
void SetPathText(PLSSpat* processor, const char* text)
{
    // The guard ends with the function, so the lock is held only for the write.
    PLGraphLockGuard guard(processor);
    processor->PathSegments.Set(text);
}

}  // namespace

TSSpatForm::TSSpatForm(QWidget* owner, PLContraption* contraption_)
    : TContraptionForm(owner, contraption_), Processor(static_cast<PLSSpat*>(contraption_->GetProcessor()))
{
    SetClientSize(ClientWidth, ClientHeight);
    QWidget* client = ClientArea();

    Label1 = PLMakeLabel(client, 5, 21, QStringLiteral("Path:"));
    Panel1 = LoweredPanel(client, 5, 35);
    KVTrigSplineEdit1 = new KVTrigSplineEdit(Panel1);
    KVTrigSplineEdit1->setGeometry(1, 1, 151, 151);
    // Starts from the same default text as a new processor's "PathSegments", so the first drawing
    // matches before UpdateDisplay runs.
    KVTrigSplineEdit1->SetCommaText(QString::fromLatin1(PLSSpat::DefaultPath));
    Label2 = PLMakeLabel(client, 164, 21, QStringLiteral("Trajectory:"));
    Panel2 = LoweredPanel(client, 164, 35);
    Panel2->setAutoFillBackground(true);
    QPalette black = Panel2->palette();
    black.setColor(QPalette::Window, Qt::black);
    Panel2->setPalette(black);
    PaintBox1 = PLImagePaintBox(Panel2, &trajectory);
    PaintBox1->setGeometry(1, 1, 151, 151);
    QFont fixed(QStringLiteral("Fixedsys"));
    fixed.setPixelSize(11);
    PaintBox1->setFont(fixed);
    setTabOrder(Panel1, Panel2);

    Label9 = PLMakeLabel(client, 324, 37, QStringLiteral("Velocity:"));
    RateSlider = HorizontalSlider(client, 30, 30);
    RateSlider->SetFrequency(3);
    RateSlider->SetTickStyle(tsAuto);
    RateSlider->SetEndTicks(false);
    Label3 = PLMakeLabel(client, 324, 63, QStringLiteral("Scale:"));
    ScaleSlider = HorizontalSlider(client, 61, 20);
    Label5 = PLMakeLabel(client, 324, 89, QStringLiteral("Doppler Amount:"));
    DopplerSlider = HorizontalSlider(client, 87, 20);
    Label6 = PLMakeLabel(client, 324, 115, QStringLiteral("Amp Amount:"));
    AmpSlider = HorizontalSlider(client, 113, 20);
    Label7 = PLMakeLabel(client, 324, 141, QStringLiteral("Separation:"));
    SeparationSlider = HorizontalSlider(client, 139, 20);
    Label8 = PLMakeLabel(client, 324, 167, QStringLiteral("Reverb Scaling:"));
    ReverbSlider = HorizontalSlider(client, 165, 20);
    // The captions end 4 pixels before the sliders, whatever the font.
    for (QLabel* caption : {Label9, Label3, Label5, Label6, Label7, Label8}) {
        // Each caption gets the room between its own x and the sliders' x (407), less 4: at x 324
        // that is 79 pixels.
        PLFitCaption(caption, RateSlider->x() - caption->x() - 4);
        caption->adjustSize();
    }

    // Sized only after PaintBox1 has its 151 x 151 geometry; DrawTrajectory paints into this
    // image, so it must exist before the first draw.
    trajectory = QImage(PaintBox1->size(), QImage::Format_RGB32);
    TakeEditorPoints();
    DrawTrajectory();

    KVTrigSplineEdit1->OnChange = [this](QObject*) { KVTrigSplineEdit1Change(); };
    PaintBox1->OnMouseDown = [this](QMouseEvent* e) { PaintBox1MouseDown(e->modifiers(), e->position().toPoint()); };
    PaintBox1->OnMouseMove = [this](QMouseEvent* e) { PaintBox1MouseMove(e->modifiers(), e->position().toPoint()); };
    PaintBox1->OnMouseUp = [this](QMouseEvent*) { PaintBox1MouseUp(); };

    BindSlider(RateSlider, "Velocity", 0);
    BindSlider(ScaleSlider, "Scale", 0);
    BindSlider(DopplerSlider, "DopplerAmount", 0);
    BindSlider(AmpSlider, "AmplitudeAmount", 0);
    BindSlider(SeparationSlider, "Separation", 0);
    BindSlider(ReverbSlider, "ReverbScaling", 0);
}

void TSSpatForm::TakeEditorPoints()
{
    // Points the path refuses (more than it takes) leave it as it was, as
    // the processor keeps its path then.
    const QByteArray text = KVTrigSplineEdit1->CommaText().toLatin1();
    if (drawingPath.Accepts(text.constData()))
        drawingPath.SetPoints(text.constData());
}

void TSSpatForm::PlacePath()
{
    // Values without a range that are not finite count as none, as the
    // processor counts them.
    offsetX = std::isfinite(offsetX) ? offsetX : 0.0f;
    offsetY = std::isfinite(offsetY) ? offsetY : 0.0f;
    rotation = std::isfinite(rotation) ? rotation : 0.0;
    scale = std::isfinite(scale) ? scale : 1.0;
    // The cleaned values stay in the fields, so the next drag starts from them.
    drawingPath.SetOffset(offsetX, offsetY);
    drawingPath.SetRotation(rotation);
    drawingPath.SetScale(scale);
}

void TSSpatForm::UpdateDisplay()
{
    // The stored text reaches the spline editor only when the drawing path accepts it.
    // TakeEditorPoints then reloads drawingPath from whatever the editor holds, so a rejected text
    // leaves both as they were.
    const char* text = Processor->PathSegments.Get();
    if (drawingPath.Accepts(text))
        KVTrigSplineEdit1->SetCommaText(QString::fromLatin1(text));
    TakeEditorPoints();
    // PlacePath replaces values that are not finite before they reach the drawing path.
    offsetX = static_cast<float>(Processor->PathOriginX.Get());
    offsetY = static_cast<float>(Processor->PathOriginY.Get());
    rotation = Processor->PathRotation.Get();
    scale = Processor->PathScale.Get();
    PlacePath();
    DrawTrajectory();
    KVTrigSplineEdit1->update();
}

void TSSpatForm::KVTrigSplineEdit1Change()
{
    TakeEditorPoints();
    DrawTrajectory();
    const QByteArray text = KVTrigSplineEdit1->CommaText().toLatin1();
    const char* stored = Processor->PathSegments.Get();
    // When the text is unchanged, nothing is written and the document is not marked edited. A null
    // stored text counts as different.
    if (stored && text == stored)
        return;
    SetPathText(Processor, text.constData());
    ControlEdited();
}

void TSSpatForm::PaintBox1MouseDown(Qt::KeyboardModifiers keys, QPoint p)
{
    // The press fixes the anchor for the first drag step. Ctrl takes precedence over Shift.
    lastX = p.x();
    lastY = p.y();
    dragMode = keys.testFlag(Qt::ControlModifier) ? dmRotate : keys.testFlag(Qt::ShiftModifier) ? dmScale : dmMove;
}

void TSSpatForm::PaintBox1MouseMove(Qt::KeyboardModifiers keys, QPoint p)
{
    // Moves without a press, or after a release, change nothing.
    if (dragMode == dmNone)
        return;
    // Read again on every step, so pressing or releasing Ctrl or Shift mid-drag changes what the
    // drag does.
    dragMode = keys.testFlag(Qt::ControlModifier) ? dmRotate : keys.testFlag(Qt::ShiftModifier) ? dmScale : dmMove;
    // Pixels become path units, with the box's full width or height as 2 units; y is negated
    // because pixel rows grow downward. With width 151, moving 15 pixels right gives dx ≈ 0.199.
    float dx = static_cast<float>((p.x() - lastX) * 2.0 / PaintBox1->width());
    float dy = static_cast<float>((p.y() - lastY) * -2.0 / PaintBox1->height());
    switch (dragMode) {
    case dmMove:
        // These limits shorten the step so the origin stays within -1..1: offsetX 0.9 with dx 0.2
        // gives dx 0.1 and offsetX 1.0.
        if (offsetX + dx > 1.0f)
            dx = 1.0f - offsetX;
        if (offsetX + dx < -1.0f)
            dx = -offsetX - 1.0f;
        if (offsetY + dy > 1.0f)
            dy = 1.0f - offsetY;
        if (offsetY + dy < -1.0f)
            dy = -offsetY - 1.0f;
        offsetX += dx;
        offsetY += dy;
        drawingPath.SetOffset(offsetX, offsetY);
        // Only the path text goes through SetPathText; these numbers are set directly.
        Processor->PathOriginX.Set(offsetX);
        Processor->PathOriginY.Set(offsetY);
        break;
    case dmRotate: {
        // Only vertical motion rotates. Half the box height (dy 1) adds 6.283 radians, and the
        // loops wrap the result to within ±FullTurn, so 7.0 becomes about 0.717.
        double r = dy * 6.283 + rotation;
        // A rotation from a document far beyond a turn comes within one first.
        if (std::fabs(r) > 100.0 * FullTurn)
            r = std::fmod(r, FullTurn);
        while (r > FullTurn)
            r -= FullTurn;
        while (r < -FullTurn)
            r += FullTurn;
        rotation = r;
        drawingPath.SetRotation(r);
        Processor->PathRotation.Set(r);
        break;
    }
    default: {
        // Vertical motion adds directly to the scale within 0.1..5: scale 1.0 dragged up half the
        // box height becomes 2.0.
        const float s = std::clamp(static_cast<float>(dy + scale), 0.1f, 5.0f);
        scale = s;
        drawingPath.SetScale(s);
        Processor->PathScale.Set(s);
        break;
    }
    }
    // After each step the anchor moves to p, so the next step is measured from here.
    ControlEdited();
    DrawTrajectory();
    lastX = p.x();
    lastY = p.y();
}

void TSSpatForm::PaintBox1MouseUp() { dragMode = dmNone; }

// Path coordinates -1..1 map across the box with y flipped. With a width of 151, cx is 75, so x =
// -1 gives pixel 0 and x = 1 gives 150; y = 1 gives row 0.
QPoint TSSpatForm::ScreenPoint(float x, float y) const
{
    const int cx = PaintBox1->width() / 2;
    const int cy = PaintBox1->height() / 2;
    return QPoint(ToPixel(cx + cx * static_cast<double>(x)), ToPixel(cy - static_cast<double>(y) * cy));
}

void TSSpatForm::DrawTrajectory()
{
    const int w = PaintBox1->width();
    const int h = PaintBox1->height();
    const int cx = w / 2;
    const int cy = h / 2;
    KVCanvas c(&trajectory, palette(), PaintBox1->font());
    // The box black, its top and left edges teal.
    const QColor teal = KVColorFromBGR(PathPen);
    c.FillRect(0, 0, w, h, Qt::black);
    c.SetPenColor(teal);
    // The frame spans the form's size, which is larger than the 151-pixel bitmap, so only its top
    // and left edges land inside it.
    c.FrameRect(0, 0, width(), height());

    float x, y;
    const int n = drawingPath.GetPointCount();
    // The point at parameter 0 places the start mark and closes the curve.
    drawingPath.Evaluate(0.0f, x, y);
    const QPoint start = ScreenPoint(x, y);
    // The curve is drawn only with at least kMinPoints points. The parameter runs from 0 to n in
    // 200 steps of n x 0.005: with 3 points, steps of 0.015 up to 3.0. The start mark is drawn in
    // every case.
    if (n >= MGTrigSplinePath::kMinPoints) {
        c.MoveTo(start.x(), start.y());
        for (int k = 0; k <= 200; ++k) {
            drawingPath.Evaluate(static_cast<float>(k * (n * 0.005)), x, y);
            const QPoint q = ScreenPoint(x, y);
            c.LineTo(q.x(), q.y());
        }
        c.LineTo(start.x(), start.y());
    }

    // The start of the path.
    const QColor red = KVColorFromBGR(StartMark);
    c.FillRect(start.x() - 1, start.y() - 1, start.x() + 2, start.y() + 2, red);

    // The path's origin.
    const QColor blue = KVColorFromBGR(OriginMark);
    c.SetPenColor(blue);
    // The origin's offset is scaled by half the box and y is flipped, then a 7-pixel cross is
    // drawn around that point.
    const int ox = ToPixel(cx * static_cast<double>(offsetX));
    const int oy = ToPixel(cy * static_cast<double>(offsetY));
    c.Line(cx - 3 + ox, cy - oy, cx + 4 + ox, cy - oy);
    c.Line(cx + ox, cy - 3 - oy, cx + ox, cy + 4 - oy);

    // The listener's left and right.
    c.SetBrushColor(blue);
    // The letters mark the bottom corners, the side where the listener sits at (0, -1).
    c.TextOut(4, h - 18, QStringLiteral("L"), c.Sys(KVSysColor::WindowText), true);
    c.TextOut(w - 11, h - 18, QStringLiteral("R"), c.Sys(KVSysColor::WindowText), true);
    PaintBox1->update();
}
