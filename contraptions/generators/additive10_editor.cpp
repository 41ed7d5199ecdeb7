/*
 * Builds the additive oscillator's editor: a frequency edit and slider, a gain slider, ten
 * amplitude sliders in a group, and a waveform preview. The sliders are bound to properties in
 * three change groups. The frequency edit writes the processor directly and keeps its slider in
 * step, and updating marks text the form writes itself. DrawWaveform draws the preview into the
 * form's bitmap, and the nested paint box only copies that bitmap to the screen.
 */
#include "contraptions/generators/additive10_editor.h"

#include "contraptions/generators/additive10.h"
#include "controls/canvas.h"
#include "engine/model/contraption.h"
#include "forms/form_support.h"
#include "signal/number_text.h"

#include <QPainter>

#include <cmath>
#include <string>

namespace {

[[maybe_unused]] const bool registered = PLRegisterEditor<TAdditive10Form>("10Harmonics");

QLabel* CentredLabel(const QString& caption, QWidget* parent, int x, int y, int w, int h)
{
    auto* label = new QLabel(caption, parent);
    label->setGeometry(x, y, w, h);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    return label;
}

KVDWSlider* VerticalSlider(QWidget* parent, int x, int y, int w, int h)
{
    auto* slider = new KVDWSlider(parent);
    slider->setGeometry(x, y, w, h);
    slider->SetFrequency(1);
    return slider;
}

}  // namespace

TAdditive10PaintBox::TAdditive10PaintBox(QWidget* parent, const QImage* bitmap_) : QWidget(parent), bitmap(bitmap_)
{
    // The bitmap covers the whole box, so WA_OpaquePaintEvent lets Qt skip clearing the background
    // before each paint.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TAdditive10PaintBox::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // The image belongs to the form; the box only draws it at its top-left corner.
    p.drawImage(0, 0, *bitmap);
}

TAdditive10Form::TAdditive10Form(QWidget* owner, PLContraption* contraption_)
    : TContraptionForm(owner, contraption_), Processor(static_cast<PLAdditive10*>(contraption_->GetProcessor()))
{
    SetClientSize(ClientWidth, ClientHeight);
    QWidget* client = ClientArea();

    // x -9 and width 73 centre the caption over the 40-pixel edit at x 7; both centres are near x
    // 27.
    Label1 = CentredLabel(QStringLiteral("Frequency"), client, -9, 24, 73, 13);
    FrequencyEdit = new QLineEdit(client);
    FrequencyEdit->setGeometry(7, 39, 40, 21);
    FrequencySlider = VerticalSlider(client, 7, 62, 40, 106);
    Label13 = CentredLabel(QStringLiteral("Gain"), client, 53, 45, 22, 13);
    GainSlider = VerticalSlider(client, 54, 62, 20, 106);
    GroupBox1 = new QGroupBox(QStringLiteral("Harmonic Amplitudes"), client);
    GroupBox1->setGeometry(83, 24, 242, 145);
    for (int i = 0; i < Harmonics; ++i) {
        const auto k = static_cast<std::size_t>(i);
        HarmonicLabels[k] = CentredLabel(QStringLiteral("f%1").arg(i + 1), GroupBox1, 11 + 22 * i, 16, 20, 13);
        AmpSliders[k] = VerticalSlider(GroupBox1, 11 + 22 * i, 32, 20, 105);
        AmpSliders[k]->setProperty("Tag", i);
    }
    Label12 = CentredLabel(QStringLiteral("Waveform"), client, 334, 23, 49, 13);
    WaveformPanel = new QFrame(client);
    WaveformPanel->setGeometry(334, 39, 121, 129);
    WaveformPanel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    WaveformPanel->setLineWidth(2);
    WaveformPanel->setAutoFillBackground(true);
    QPalette black = WaveformPanel->palette();
    black.setColor(QPalette::Window, Qt::black);
    WaveformPanel->setPalette(black);
    WaveformPaintBox = new TAdditive10PaintBox(WaveformPanel, &bitmap);
    WaveformPaintBox->setGeometry(2, 2, 117, 125);
    setTabOrder(GroupBox1, WaveformPanel);
    setTabOrder(WaveformPanel, FrequencyEdit);

    // The preview's bitmap and column buffer.
    buffer.assign(static_cast<std::size_t>(WaveformPaintBox->width()), 0.0f);
    // The bitmap matches the paint box (117 by 125) and starts black; buffer holds one float per
    // pixel column.
    bitmap = QImage(WaveformPaintBox->size(), QImage::Format_RGB32);
    bitmap.fill(Qt::black);
    connect(FrequencyEdit, &QLineEdit::textChanged, this, [this] { FrequencyEditChange(); });
    connect(FrequencyEdit, &QLineEdit::editingFinished, this, [this] { FrequencyEditDone(); });

    BindSlider(GainSlider, "Gain", 0);
    // Frequency is group 1, whose handler rewrites the edit. The ten amplitudes share group 2,
    // whose handler redraws the preview, so changes to Gain or Frequency do not redraw it.
    BindSlider(FrequencySlider, "Frequency", 1);
    AddChangeHandler([this](QObject* sender) { ShowFrequencyText(sender); }, 1);
    for (int i = 0; i < Harmonics; ++i)
        BindSlider(AmpSliders[static_cast<std::size_t>(i)], ("Amp_" + std::to_string(i)).c_str(), 2);
    AddChangeHandler([this](QObject* sender) { DrawWaveform(sender); }, 2);
}

void TAdditive10Form::ShowFrequencyText(QObject*)
{
    // updating keeps the textChanged from setText out of FrequencyEditChange, which would
    // otherwise write the value back and report an edit.
    updating = true;
    FrequencyEdit->setText(QString::fromStdString(MGFormatGeneral(Processor->Frequency.Get(), 15)));
    updating = false;
}

void TAdditive10Form::FrequencyEditChange()
{
    const QString text = FrequencyEdit->text();
    if (updating || text.isEmpty())
        return;
    const double value = PLTextToFloat(text);
    QPalette p = FrequencyEdit->palette();
    // Out of the slider's range, the text is only greyed and nothing is written.
    if (value < FrequencySlider->Min() || value > FrequencySlider->Max()) {
        p.setColor(QPalette::Text, KVSystemColor(p, KVSysColor::GrayText));
        FrequencyEdit->setPalette(p);
        return;
    }
    p.setColor(QPalette::Text, KVSystemColor(p, KVSysColor::WindowText));
    FrequencyEdit->setPalette(p);
    FrequencySlider->SetValue(value);
    Processor->Frequency.Set(value);
    ControlEdited();
}

void TAdditive10Form::FrequencyEditDone()
{
    if (!FrequencyEdit->isModified())
        return;  // nothing typed since the frequency was shown
    FrequencyEdit->setModified(false);
    const PLTypedNumber typed =
        PLFinishTypedNumber(FrequencyEdit->text(), FrequencySlider->Min(), FrequencySlider->Max());
    // An unchanged value is not written again, so confirming the shown text is not an edit.
    if (typed.number && typed.value != Processor->Frequency.Get()) {
        FrequencySlider->SetValue(typed.value);
        Processor->Frequency.Set(typed.value);
        ControlEdited();
    }
    // When the text was no number, or was kept to the range, the ink is reset and the stored
    // frequency is shown again.
    if (!typed.number || typed.kept) {
        QPalette p = FrequencyEdit->palette();
        p.setColor(QPalette::Text, KVSystemColor(p, KVSysColor::WindowText));
        FrequencyEdit->setPalette(p);
        ShowFrequencyText(this);
    }
}

void TAdditive10Form::DrawWaveform(QObject*)
{
    const int w = WaveformPaintBox->width();
    const int h = WaveformPaintBox->height();
    buffer.assign(static_cast<std::size_t>(w), 0.0f);
    constexpr double Pi = 3.141592653589793;
    // Column j adds amp_k x sin(2 pi k j / w) for harmonics 1..10, so the width holds one period
    // of the fundamental. The amplitudes are used as stored.
    for (int k = 1; k <= Harmonics; ++k) {
        const double amp = Processor->Amp[static_cast<std::size_t>(k - 1)].Get();
        for (int j = 0; j < w; ++j)
            buffer[static_cast<std::size_t>(j)] +=
                static_cast<float>(std::sin(static_cast<double>(j) / w * 2 * Pi * k) * amp);
    }
    // peak is the largest positive sample only. When no sample is above 0, as with every amplitude
    // at 0, the divisor 10000 keeps the trace near the centre line.
    peak = 0.0f;
    for (float v : buffer)
        if (v > peak)
            peak = v;

    KVCanvas c(&bitmap, palette(), font());
    c.FillRect(-1, -1, w + 1, h + 1, Qt::black);
    c.SetPenColor(KVColorFromBGR(PreviewPen));
    // The peak is drawn 2 pixels below the top: with h = 125, s = 60.5 / peak and y = trunc(62.5 -
    // peak x s) = 2.
    const float s = static_cast<float>((h * 0.5 - 2) / (peak != 0.0f ? peak : 10000.0));
    c.MoveTo(0, h / 2);
    for (int j = 0; j < w; ++j) {
        const double y = std::trunc(h * 0.5 - buffer[static_cast<std::size_t>(j)] * s);
        // A non-finite y is drawn at the centre; finite values are clamped so the int conversion
        // stays within range.
        c.LineTo(j, std::isfinite(y) ? static_cast<int>(std::clamp(y, -1e6, 1e6)) : h / 2);
    }
    // update() schedules a repaint so the paint box shows the new bitmap.
    WaveformPaintBox->update();
}
