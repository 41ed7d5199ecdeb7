// The editors of the ring modulator, the bit and rate reducer, the
// waveshaper, the spatialiser, the Risset filters and the Risset tones:
// their sizes, their own handlers, and edits made with the mouse heard in
// a render of the patch and kept in the saved document.
#include "tests/contraptions/editors/editors_test_support.h"

#include "contraptions/effects/digi_grunge.h"
#include "contraptions/effects/digi_grunge_editor.h"
#include "contraptions/effects/ring_am.h"
#include "contraptions/effects/ring_am_editor.h"
#include "contraptions/effects/risset_filters.h"
#include "contraptions/effects/risset_filters_editor.h"
#include "contraptions/effects/shaper.h"
#include "contraptions/effects/shaper_editor.h"
#include "contraptions/effects/sspat.h"
#include "contraptions/effects/sspat_editor.h"
#include "contraptions/generators/risset_tones.h"
#include "contraptions/generators/risset_tones_editor.h"
#include "contraptions/generators/test_signal_generator.h"
#include "engine/io/export_render.h"

#include <QFile>
#include <QTest>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

using EffectsEditorsTest = EditorTest;

// A drag from one point to another in one move, with keys held throughout.
void Drag(QWidget* w, QPoint from, QPoint to, Qt::KeyboardModifiers keys)
{
    SendMouse(w, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton, keys);
    SendMouse(w, QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton, keys);
    SendMouse(w, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton, keys);
}

// The value list of a contraption's record in a document text: the text
// between the braces that follow its instance name.
std::string ValueList(const std::string& document, const std::string& name)
{
    const std::size_t at = document.find("\t" + name + "\t");
    if (at == std::string::npos)
        return {};
    const std::size_t open = document.find('{', at);
    const std::size_t close = document.find('}', open);
    return document.substr(open, close - open + 1);
}

std::string FileText(const std::string& path)
{
    QFile f(QString::fromStdString(path));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll().toStdString();
}

}  // namespace

TEST_F(EffectsEditorsTest, EachEditorOpensAtItsSize)
{
    const struct {
        const char* type;
        QSize size;  // the client area plus the frame, on the grid
    } cases[] = {
        {"RingAM", {140, 80}}, {"DigiGrunge", {220, 110}},    {"Shaper", {290, 240}},
        {"SSpat", {560, 200}}, {"RissetFilters", {210, 160}}, {"RissetTones", {210, 130}},
    };
    for (const auto& c : cases) {
        PLContraption* made = Make(c.type);
        EXPECT_TRUE(made->HasForm()) << c.type;
        TContraptionForm* form = Open(made);
        ASSERT_NE(form, nullptr) << c.type;
        EXPECT_EQ(form->size(), c.size) << c.type;
        document->DeleteContraption(made);
    }
}

TEST_F(EffectsEditorsTest, TheModulatorsRadioButtonsChooseTheModeAndMarkTheDocument)
{
    PLContraption* ring = Make("RingAM");
    auto* processor = static_cast<PLRingAM*>(ring->GetProcessor());
    auto* r = Open<TRingAMForm>(ring);
    EXPECT_TRUE(r->RingRadioButton->isChecked());
    EXPECT_EQ(r->FrequencyKnob->Min(), 20.0);
    EXPECT_EQ(r->FrequencyKnob->Max(), 1500.0);
    ring->StorePreset(3);
    r->RefreshBindings(true);
    Saved();

    // A new mode, an edit of a control: the document must ask to be saved,
    // and there is no current preset.
    QTest::mouseClick(r->AMRadioButton, Qt::LeftButton, {}, QPoint(5, 8));
    EXPECT_TRUE(processor->AM.Get());
    EXPECT_TRUE(document->IsModified());
    EXPECT_EQ(ring->GetCurrentPreset(), -1);
    EXPECT_EQ(r->_PLPresetButton->Caption(), QStringLiteral("--"));
    Saved();
    QTest::mouseClick(r->RingRadioButton, Qt::LeftButton, {}, QPoint(5, 8));
    EXPECT_FALSE(processor->AM.Get());
    EXPECT_TRUE(document->IsModified());

    // A mode set elsewhere is shown without being written back.
    Saved();
    processor->AM.Set(true);
    processor->AM.TestAndClearChanged();
    r->PropertyChanged(&processor->AM, true);
    EXPECT_TRUE(r->AMRadioButton->isChecked());
    EXPECT_FALSE(r->RingRadioButton->isChecked());
    EXPECT_FALSE(processor->AM.TestAndClearChanged());
    EXPECT_FALSE(document->IsModified());

    // A right press: the parameter menu of "AM", without Set Value.
    std::vector<int> asked;
    TContraptionForm::SetQuickMapDialog(
        [&](PLContraption*, int index, const MGPropertyInfo*) { asked.push_back(index); });
    Press(r->FrequencyKnob, QPoint(5, 5), Qt::RightButton);
    Release(r->FrequencyKnob, QPoint(5, 5), Qt::RightButton);
    ASSERT_TRUE(r->_PLPropPopupSetValue->isEnabled());
    Press(r->RingRadioButton, QPoint(5, 8), Qt::RightButton);
    EXPECT_TRUE(r->_PLParameterPopupMenu->isVisible());
    EXPECT_FALSE(r->_PLPropPopupSetValue->isEnabled());
    r->_PLParameterPopupMenu->hide();
    r->_PLPropPopupQuickmapMIDI->trigger();
    TContraptionForm::SetQuickMapDialog({});
    EXPECT_EQ(asked, std::vector<int>{1});
    EXPECT_TRUE(processor->AM.Get());  // a right press is no click
}

TEST_F(EffectsEditorsTest, TheBitAndRateReducersSlidersDriveTheirProperties)
{
    PLContraption* grunge = Make("DigiGrunge");
    auto* g = Open<TDigiGrunge>(grunge);
    const struct {
        KVDWSlider* slider;
        const char* property;
        double min, max;
        int scale;
    } cases[] = {
        {g->InputGainSlider, "InputGain", 0.0, 2.0, scLinear},
        {g->BitDepthSlider, "BitDepth", 1.0, 24.0, scLinear},
        {g->DecimationSlider, "Decimation", 1.0, 100.0, scLogarithmic},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.slider->Min(), c.min) << c.property;
        EXPECT_EQ(c.slider->Max(), c.max) << c.property;
        EXPECT_EQ(c.slider->Scale(), c.scale) << c.property;
        SetValue(grunge, c.property, c.min);
        g->RefreshBindings(true);
        DragSlider(c.slider);
        EXPECT_GT(ValueOf(grunge, c.property), c.min) << c.property;
        EXPECT_EQ(ValueOf(grunge, c.property), c.slider->GetValue()) << c.property;
    }
}

namespace {

// Where the pointer stands over bar i at a rise of some pixels above the
// baseline, and the weight that rise stands for.
QPoint AtBar(const TShaperForm* s, int bar, int rise) { return QPoint(s->BarX(bar), s->Baseline() - rise); }
double RiseValue(const TShaperForm* s, int rise) { return static_cast<double>(rise) / (s->Baseline() - s->Margin()); }

std::vector<double> WeightsOf(const PLShaper* p)
{
    std::vector<double> w;
    for (const MGDoubleProperty& weight : p->Weight)
        w.push_back(weight.Get());
    return w;
}

}  // namespace

TEST_F(EffectsEditorsTest, AShaperBarIsDrawnWithTheMouse)
{
    PLContraption* c = Make("Shaper");
    auto* processor = static_cast<PLShaper*>(c->GetProcessor());
    auto* s = Open<TShaperForm>(c);
    // 28 bars of 4 pixels in the 127-pixel box, 7 pixels from its edges.
    EXPECT_EQ(s->BarWidth(), 4);
    EXPECT_EQ(s->Margin(), 7);
    EXPECT_EQ(s->BarX(0), 9);
    EXPECT_EQ(s->BarX(27), 117);
    c->StorePreset(0);
    Saved();
    QWidget* box = s->HarmonicsPaintBox;

    // Without a key only the pressed bar follows the pointer, across other
    // columns too, up to the top and no further.
    Press(box, AtBar(s, 5, 30));
    EXPECT_EQ(s->Mode(), TShaperForm::emOne);
    EXPECT_DOUBLE_EQ(processor->Weight[5].Get(), RiseValue(s, 30));
    Move(box, AtBar(s, 9, 60));
    Move(box, AtBar(s, 12, 1000));
    Release(box, AtBar(s, 12, 1000));
    std::vector<double> expected(28, 0.0);
    expected[0] = 1.0;
    expected[5] = 1.0;
    EXPECT_EQ(WeightsOf(processor), expected);
    // A drawn bar is an edit of a control.
    EXPECT_TRUE(document->IsModified());
    EXPECT_EQ(c->GetCurrentPreset(), -1);
    EXPECT_EQ(s->_PLPresetButton->Caption(), QStringLiteral("--"));

    // Ctrl draws only the odd-numbered bars: a press on an even one changes
    // nothing and the line starts from it; Shift the same for the odd ones.
    SendMouse(box, QEvent::MouseButtonPress, AtBar(s, 6, 40), Qt::LeftButton, Qt::LeftButton, Qt::ControlModifier);
    EXPECT_EQ(s->Mode(), TShaperForm::emOdd);
    EXPECT_EQ(s->Anchor(), 6);
    SendMouse(box, QEvent::MouseButtonRelease, AtBar(s, 6, 40), Qt::LeftButton, Qt::NoButton, Qt::ControlModifier);
    SendMouse(box, QEvent::MouseButtonPress, AtBar(s, 7, 40), Qt::LeftButton, Qt::LeftButton, Qt::ShiftModifier);
    EXPECT_EQ(s->Anchor(), 7);
    SendMouse(box, QEvent::MouseButtonRelease, AtBar(s, 7, 40), Qt::LeftButton, Qt::NoButton, Qt::ShiftModifier);
    EXPECT_EQ(WeightsOf(processor), expected);

    // Past either end the bar is the nearest one the mode draws: the first
    // odd one with Ctrl, the last even one with Shift.
    SendMouse(box, QEvent::MouseButtonPress, QPoint(1, s->Baseline() - 20), Qt::LeftButton, Qt::LeftButton,
              Qt::ControlModifier);
    EXPECT_EQ(s->Anchor(), 1);
    SendMouse(box, QEvent::MouseButtonRelease, QPoint(1, s->Baseline() - 20), Qt::LeftButton, Qt::NoButton);
    SendMouse(box, QEvent::MouseButtonPress, QPoint(126, s->Baseline() + 5), Qt::LeftButton, Qt::LeftButton,
              Qt::ShiftModifier);
    EXPECT_EQ(s->Anchor(), 26);
    SendMouse(box, QEvent::MouseButtonRelease, QPoint(126, s->Baseline() + 5), Qt::LeftButton, Qt::NoButton);
    expected[1] = RiseValue(s, 20);
    expected[26] = 0.0;  // below the baseline is 0
    EXPECT_EQ(WeightsOf(processor), expected);

    // Other buttons draw nothing.
    Press(box, AtBar(s, 3, 50), Qt::RightButton);
    Release(box, AtBar(s, 3, 50), Qt::RightButton);
    EXPECT_FALSE(s->Dragging());
    EXPECT_EQ(WeightsOf(processor), expected);
}

TEST_F(EffectsEditorsTest, ShiftCtrlAndBothDrawLinesAcrossTheirBars)
{
    PLContraption* c = Make("Shaper");
    auto* processor = static_cast<PLShaper*>(c->GetProcessor());
    auto* s = Open<TShaperForm>(c);
    const struct {
        Qt::KeyboardModifiers keys;
        int mode;
        int stride;
        int from, to;          // bars
        int fromRise, toRise;  // pixels above the baseline
    } cases[] = {
        {Qt::ShiftModifier, TShaperForm::emEven, 2, 2, 12, 80, 20},
        {Qt::ShiftModifier, TShaperForm::emEven, 2, 20, 6, 10, 90},
        {Qt::ControlModifier, TShaperForm::emOdd, 2, 3, 13, 90, 30},
        {Qt::ControlModifier, TShaperForm::emOdd, 2, 25, 5, 50, 5},
        {Qt::ShiftModifier | Qt::ControlModifier, TShaperForm::emAll, 1, 20, 4, 60, 100},
        {Qt::ShiftModifier | Qt::ControlModifier, TShaperForm::emAll, 1, 0, 27, 100, 0},
    };
    for (const auto& k : cases) {
        for (int i = 0; i < PLShaper::WeightCount; ++i)
            processor->Weight[i].Set(0.5);
        const std::vector<double> before = WeightsOf(processor);
        Drag(s->HarmonicsPaintBox, AtBar(s, k.from, k.fromRise), AtBar(s, k.to, k.toRise), k.keys);
        EXPECT_EQ(s->Mode(), k.mode);
        EXPECT_EQ(s->Anchor(), k.to);  // the next step draws on from here

        // The press sets its bar; the move draws a straight line from the
        // pointer's bar back towards the pressed one, on every stride-th bar.
        const double vFrom = RiseValue(s, k.fromRise);
        const double vTo = RiseValue(s, k.toRise);
        const std::vector<double> after = WeightsOf(processor);
        for (int i = 0; i < PLShaper::WeightCount; ++i) {
            const bool between =
                (i - k.to) % k.stride == 0 && (k.from < k.to ? i > k.from && i <= k.to : i < k.from && i >= k.to);
            const auto n = static_cast<std::size_t>(i);
            if (i == k.from)
                EXPECT_DOUBLE_EQ(after[n], vFrom) << k.from << ">" << k.to << " bar " << i;
            else if (between)
                EXPECT_NEAR(after[n], vTo + (vFrom - vTo) * (i - k.to) / (k.from - k.to), 1e-12)
                    << k.from << ">" << k.to << " bar " << i;
            else
                EXPECT_EQ(after[n], before[n]) << k.from << ">" << k.to << " bar " << i;
        }
    }
}

TEST_F(EffectsEditorsTest, TheShapersHighlightsFollowTheKeysAndThePointer)
{
    PLContraption* c = Make("Shaper");
    auto* s = Open<TShaperForm>(c);
    Qt::KeyboardModifiers keys = Qt::NoModifier;
    QPoint pointer = AtBar(s, 4, 30);
    s->QueryKeys = [&] { return keys; };
    s->QueryPointer = [&] { return pointer; };
    const QImage& bars = s->Harmonics();
    const QRgb lightBlue = qRgb(0xD7, 0xD7, 0xFF);
    const QRgb lightRed = qRgb(0xFF, 0xD7, 0xD7);
    // The colour high in the column of bar i, above any bar.
    auto columnAt = [&](int i) { return bars.pixel(s->BarX(i), s->Margin() + 2); };

    // Resting on bar 4 without a key: its column alone is lit, its number
    // written under it.
    Move(s->HarmonicsPaintBox, pointer, Qt::NoButton);
    EXPECT_EQ(s->Mode(), TShaperForm::emOne);
    EXPECT_TRUE(s->EditModeTimer->isActive());
    EXPECT_EQ(columnAt(4), lightBlue);
    EXPECT_NE(columnAt(6), lightBlue);
    bool numbered = false;
    for (int x = s->BarX(4) - 4; x <= s->BarX(4) + 4; ++x)
        for (int y = s->Baseline() + 1; y < bars.height(); ++y)
            numbered = numbered || qGray(bars.pixel(x, y)) < 128;
    EXPECT_TRUE(numbered);

    // Shift held without moving: every even column; Ctrl: every odd one;
    // both: all of them.
    const struct {
        Qt::KeyboardModifiers keys;
        int mode;
        bool even, odd;
    } cases[] = {
        {Qt::ShiftModifier, TShaperForm::emEven, true, false},
        {Qt::ControlModifier, TShaperForm::emOdd, false, true},
        {Qt::ShiftModifier | Qt::ControlModifier, TShaperForm::emAll, true, true},
    };
    for (const auto& k : cases) {
        keys = k.keys;
        s->EditModeTimerTimer();
        EXPECT_EQ(s->Mode(), k.mode);
        for (int i : {8, 20})
            EXPECT_EQ(columnAt(i) == lightBlue, k.even) << k.mode << " bar " << i;
        for (int i : {9, 21})
            EXPECT_EQ(columnAt(i) == lightRed, k.odd) << k.mode << " bar " << i;
    }

    // The pointer gone: no highlight, and the timer stops.
    pointer = QPoint(-5, 40);
    s->EditModeTimerTimer();
    EXPECT_EQ(s->Mode(), TShaperForm::emNone);
    EXPECT_FALSE(s->EditModeTimer->isActive());
    for (int i : {4, 8, 9})
        EXPECT_EQ(columnAt(i), bars.pixel(2, 2)) << i;
}

TEST_F(EffectsEditorsTest, TheShapingFunctionIsPlottedFromTheWeights)
{
    PLContraption* c = Make("Shaper");
    auto* processor = static_cast<PLShaper*>(c->GetProcessor());
    auto* s = Open<TShaperForm>(c);
    const QImage& plot = s->Function();
    ASSERT_EQ(plot.size(), QSize(127, 127));
    const QRgb teal = qRgb(0, 0x80, 0x80);
    auto inkRows = [&](int x) {
        std::vector<int> rows;
        for (int y = 0; y < plot.height(); ++y)
            if (plot.pixel(x, y) == teal && y != plot.height() / 2)  // not the dotted axis
                rows.push_back(y);
        return rows;
    };

    // The identity: a diagonal from the top left to the bottom right, the
    // positive peak 4 pixels above the bottom.
    EXPECT_FLOAT_EQ(s->Curve()[0], 0.0f);
    EXPECT_FLOAT_EQ(s->Curve()[126], 1.0f);
    EXPECT_FLOAT_EQ(s->Curve()[63], 0.5f);
    ASSERT_FALSE(inkRows(4).empty());
    EXPECT_LE(inkRows(4).front(), 5);
    ASSERT_FALSE(inkRows(122).empty());
    EXPECT_GE(inkRows(122).back(), 121);

    // The curve is scaled to its peak: half the identity plots the same.
    const std::vector<float> identity(s->Curve().begin(), s->Curve().end());
    processor->Weight[0].Set(0.5);
    c->NotifyPropertyChanged(&processor->Weight[0], true);
    EXPECT_EQ(std::vector<float>(s->Curve().begin(), s->Curve().end()), identity);

    // P3 alone (4x^3 - x), set elsewhere (a preset recall): the plot follows.
    processor->Weight[0].Set(0.0);
    processor->Weight[2].Set(1.0);
    c->RefreshForm(true);
    EXPECT_FLOAT_EQ(s->Curve()[126], 1.0f);  // f(1) = 3, the peak
    EXPECT_FLOAT_EQ(s->Curve()[0], 0.0f);
    // Its dip at x = 0.2887 (f = -0.19245), a third of that below the middle.
    EXPECT_NEAR(s->Curve()[81], (1.0 - 0.19245 / 3) * 0.5, 1e-3);

    // No weight: a flat line through the middle; a weight from a document
    // that is no number draws through the middle where the curve is none.
    for (int i = 0; i < PLShaper::WeightCount; ++i)
        processor->Weight[i].Set(0.0);
    c->RefreshForm(true);
    for (float r : s->Curve())
        EXPECT_EQ(r, 0.5f);
    processor->Weight[3].Set(std::nan(""));
    c->RefreshForm(true);
    for (int x : {10, 60, 110})
        EXPECT_EQ(plot.pixel(x, 63), teal) << x;
}

namespace {

// A patch rendered through the WAVE export's render loop: the sound output
// takes a contraption drawn with the mouse on its left channel and its twin,
// whose properties the test types in, on its right.
class RenderedEditorTest : public EditorTest {
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        gen = Make("TestGen");
        SetValue(gen, "Frequency", 441.0);  // 100 samples a period
        SetValue(gen, "Amplitude", 0.5);
        out = Make("SoundOut");
        ASSERT_NE(out, nullptr);
    }
    // The drawn contraption and its twin, fed by the generator, outlet 0 of
    // each on its channel.
    void Pair(const char* type)
    {
        drawn = Make(type);
        typed = Make(type);
        document->Connect(gen, 0, drawn, 0);
        document->Connect(gen, 0, typed, 0);
        document->Connect(drawn, 0, out, 0);
        document->Connect(typed, 0, out, 1);
    }
    // Renders a settling second, then 4000 frames (40 periods of the
    // generator) whose left channel it returns; both channels agree sample
    // for sample throughout.
    std::vector<double> Listen()
    {
        std::vector<short> frames(2 * 8192);
        for (int i = 0; i < 6; ++i)
            Chunk(frames);
        Chunk(frames);
        std::vector<double> left;
        for (std::size_t k = 0; k < 4000; ++k)
            left.push_back(frames[2 * k] / 32767.0);
        return left;
    }
    void Chunk(std::vector<short>& frames)
    {
        const auto n = static_cast<std::uint32_t>(frames.size() / 2);
        ASSERT_EQ(RenderExportChunk(*document, frames.data(), n), static_cast<int>(n / MGBlockSize));
        for (std::size_t k = 0; k < n; ++k)
            ASSERT_EQ(frames[2 * k], frames[2 * k + 1]) << "frame " << k;
    }
    // The amplitude of the component at hz, whole periods of it in x.
    static double AmplitudeAt(const std::vector<double>& x, double hz)
    {
        double re = 0.0, im = 0.0;
        for (std::size_t k = 0; k < x.size(); ++k) {
            const double a = 2.0 * M_PI * hz * static_cast<double>(k) / MGSampleRate;
            re += x[k] * std::cos(a);
            im -= x[k] * std::sin(a);
        }
        return 2.0 / static_cast<double>(x.size()) * std::hypot(re, im);
    }
    static double Rms(const std::vector<double>& x)
    {
        double sum = 0.0;
        for (double v : x)
            sum += v * v;
        return std::sqrt(sum / static_cast<double>(x.size()));
    }
    // The saved document holds the drawn contraption's values as the typed
    // twin's, character for character; read back with the editor open again,
    // it writes the same text.
    void ExpectSavedByteForByte(const std::string& drawnName, const std::string& typedName)
    {
        Saved();
        const std::string saved = FileText(path);
        ASSERT_FALSE(saved.empty());
        EXPECT_NE(ValueList(saved, drawnName), "");
        EXPECT_EQ(ValueList(saved, drawnName), ValueList(saved, typedName));
        ASSERT_TRUE(document->OpenFile(path.c_str()));
        ASSERT_NE(FormOf(document->GetContraption(2)), nullptr);  // the drawn one, after the generator and output
        EXPECT_EQ(document->WriteText(), saved);
        EXPECT_FALSE(document->IsModified());
    }

    PLContraption* gen = nullptr;
    PLContraption* out = nullptr;
    PLContraption* drawn = nullptr;
    PLContraption* typed = nullptr;
};

}  // namespace

TEST_F(RenderedEditorTest, BarsDrawnOnTheWaveshaperAreHeardAndSaved)
{
    Pair("Shaper");
    for (PLContraption* c : {drawn, typed}) {
        SetValue(c, "InputGain", 1.0);
        SetValue(c, "OutputGain", 0.5);
    }
    auto* drawnShaper = static_cast<PLShaper*>(drawn->GetProcessor());
    auto* typedShaper = static_cast<PLShaper*>(typed->GetProcessor());
    auto typeIn = [&] {
        for (int i = 0; i < PLShaper::WeightCount; ++i)
            typedShaper->Weight[i].Set(drawnShaper->Weight[i].Get());
    };
    auto* s = Open<TShaperForm>(drawn);
    QWidget* box = s->HarmonicsPaintBox;

    // The identity: the sine alone.
    std::vector<double> heard = Listen();
    EXPECT_GT(AmplitudeAt(heard, 441), 0.2);
    EXPECT_LT(AmplitudeAt(heard, 882), 2e-4);
    EXPECT_LT(AmplitudeAt(heard, 1323), 2e-4);

    // An even-numbered bar drawn with Shift adds odd harmonics only: the
    // curve stays an odd function.
    Drag(box, AtBar(s, 2, 60), AtBar(s, 2, 90), Qt::ShiftModifier);
    EXPECT_DOUBLE_EQ(drawnShaper->Weight[2].Get(), RiseValue(s, 90));
    typeIn();
    heard = Listen();
    EXPECT_GT(AmplitudeAt(heard, 1323), 2e-3);
    EXPECT_LT(AmplitudeAt(heard, 882), 2e-4);

    // A bar drawn with Ctrl on an odd-numbered bar adds even ones.
    Drag(box, AtBar(s, 1, 50), AtBar(s, 1, 50), Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(drawnShaper->Weight[1].Get(), RiseValue(s, 50));
    typeIn();
    heard = Listen();
    EXPECT_GT(AmplitudeAt(heard, 882), 2e-3);

    ExpectSavedByteForByte("Shaper_1", "Shaper_2");
}

TEST_F(RenderedEditorTest, ThePathMovedRotatedAndScaledIsHeardAndSaved)
{
    Pair("SSpat");
    auto* drawnSpat = static_cast<PLSSpat*>(drawn->GetProcessor());
    auto* typedSpat = static_cast<PLSSpat*>(typed->GetProcessor());
    // Standing still at the path's start, where the placement is heard
    // as the level on the left.
    SetValue(drawn, "Velocity", 0.0);
    SetValue(typed, "Velocity", 0.0);
    auto* f = Open<TSSpatForm>(drawn);
    ASSERT_EQ(f->PaintBox1->size(), QSize(151, 151));
    const double still = Rms(Listen());
    EXPECT_GT(still, 0.01);

    // Each drag writes at once, and each is heard: the origin moved by a
    // plain drag, the rotation with Ctrl (6.283 radians per box height), the
    // scale with Shift (one per half box height).
    const QPoint centre(75, 75);
    const struct {
        Qt::KeyboardModifiers keys;
        QPoint by;
        const char* property;
        double value;
    } drags[] = {
        {Qt::NoModifier, {15, -30}, "PathOriginY", 60.0 / 151},
        {Qt::ControlModifier, {0, -15}, "PathRotation", 30.0 / 151 * 6.283},
        {Qt::ShiftModifier, {0, -35}, "PathScale", 1.0 + 70.0 / 151},
    };
    double level = still;
    for (const auto& d : drags) {
        Drag(f->PaintBox1, centre, centre + d.by, d.keys);
        EXPECT_NEAR(ValueOf(drawn, d.property), d.value, 1e-6) << d.property;
        EXPECT_EQ(f->Mode(), TSSpatForm::dmNone);
        for (const char* name : {"PathOriginX", "PathOriginY", "PathRotation", "PathScale"})
            SetValue(typed, name, ValueOf(drawn, name));
        const double heard = Rms(Listen());
        EXPECT_GT(std::fabs(heard - level), 0.2 * level) << d.property;
        level = heard;
    }
    EXPECT_NEAR(drawnSpat->PathOriginX.Get(), 30.0 / 151, 1e-7);

    // A control point dragged in the path's editor gives the path its shape.
    KVTrigSplineEdit* edit = f->KVTrigSplineEdit1;
    const QPoint point = edit->ScreenPoint(edit->Points()[0]);
    Drag(edit, point, point + QPoint(-12, 9), Qt::NoModifier);
    const std::string shape = edit->CommaText().toStdString();
    EXPECT_NE(shape, PLSSpat::DefaultPath);
    EXPECT_EQ(std::string(drawnSpat->PathSegments.Get()), shape);
    typedSpat->PathSegments.Set(drawnSpat->PathSegments.Get());
    Listen();

    ExpectSavedByteForByte("SSpat_1", "SSpat_2");
}

TEST_F(EffectsEditorsTest, PathEditsAreEditsOfControls)
{
    PLContraption* c = Make("SSpat");
    auto* processor = static_cast<PLSSpat*>(c->GetProcessor());
    auto* f = Open<TSSpatForm>(c);
    c->StorePreset(0);
    const QPoint centre(75, 75);
    const struct {
        Qt::KeyboardModifiers keys;
        QPoint by;
        int mode;
        const char* property;
    } drags[] = {
        {Qt::NoModifier, {10, -10}, TSSpatForm::dmMove, "PathOriginY"},
        {Qt::ControlModifier, {0, -20}, TSSpatForm::dmRotate, "PathRotation"},
        {Qt::ShiftModifier, {0, 20}, TSSpatForm::dmScale, "PathScale"},
    };
    for (const auto& d : drags) {
        c->StorePreset(0);
        Saved();
        const double before = ValueOf(c, d.property);
        SendMouse(f->PaintBox1, QEvent::MouseButtonPress, centre, Qt::LeftButton, Qt::LeftButton, d.keys);
        EXPECT_EQ(f->Mode(), d.mode);
        SendMouse(f->PaintBox1, QEvent::MouseMove, centre + d.by, Qt::NoButton, Qt::LeftButton, d.keys);
        EXPECT_NE(ValueOf(c, d.property), before) << d.property;
        EXPECT_TRUE(document->IsModified()) << d.property;
        SendMouse(f->PaintBox1, QEvent::MouseButtonRelease, centre + d.by, Qt::LeftButton, Qt::NoButton, d.keys);
        EXPECT_EQ(c->GetCurrentPreset(), -1) << d.property;
    }

    // A point moved in the path's editor.
    c->StorePreset(0);
    Saved();
    KVTrigSplineEdit* edit = f->KVTrigSplineEdit1;
    const QPoint point = edit->ScreenPoint(edit->Points()[1]);
    Drag(edit, point, point + QPoint(8, 8), Qt::NoModifier);
    EXPECT_EQ(QString::fromLatin1(processor->PathSegments.Get()), edit->CommaText());
    EXPECT_TRUE(document->IsModified());
    EXPECT_EQ(c->GetCurrentPreset(), -1);
    // A click that leaves the points as they are writes nothing.
    Saved();
    Drag(edit, QPoint(2, 2), QPoint(2, 2), Qt::NoModifier);
    EXPECT_FALSE(document->IsModified());
}

TEST_F(EffectsEditorsTest, DragsKeepThePathsPlacementInItsLimits)
{
    PLContraption* c = Make("SSpat");
    auto* f = Open<TSSpatForm>(c);
    QWidget* box = f->PaintBox1;
    // The origin stays in the square, the scale within 0.1 .. 5.
    Drag(box, QPoint(0, 150), QPoint(150, 0), Qt::NoModifier);
    Drag(box, QPoint(0, 150), QPoint(150, 0), Qt::NoModifier);
    EXPECT_EQ(ValueOf(c, "PathOriginX"), 1.0);
    EXPECT_EQ(ValueOf(c, "PathOriginY"), 1.0);
    for (int i = 0; i < 4; ++i)
        Drag(box, QPoint(5, 150), QPoint(5, 0), Qt::ShiftModifier);
    EXPECT_EQ(ValueOf(c, "PathScale"), static_cast<double>(5.0f));
    for (int i = 0; i < 4; ++i)
        Drag(box, QPoint(5, 0), QPoint(5, 150), Qt::ShiftModifier);
    EXPECT_EQ(ValueOf(c, "PathScale"), static_cast<double>(0.1f));
    // The rotation stays within a turn either way.
    for (int i = 0; i < 3; ++i)
        Drag(box, QPoint(5, 150), QPoint(5, 0), Qt::ControlModifier);
    EXPECT_LE(ValueOf(c, "PathRotation"), 6.2831852);
    EXPECT_NEAR(ValueOf(c, "PathRotation"), std::fmod(3 * (300.0 / 151) * 6.283, 6.2831852), 1e-5);

    // Placements from a document that are far off or no numbers are taken
    // as the processor takes them, and a drag goes on from there.
    SetValue(c, "PathRotation", 1e300);
    SetValue(c, "PathScale", std::nan(""));
    SetValue(c, "PathOriginX", -std::numeric_limits<double>::infinity());
    c->RefreshForm(true);
    EXPECT_EQ(f->OffsetX(), 0.0f);
    EXPECT_EQ(f->PathScale(), 1.0);
    Drag(box, QPoint(5, 80), QPoint(5, 75), Qt::ControlModifier);
    EXPECT_LE(std::fabs(ValueOf(c, "PathRotation")), 6.2831852);
    Drag(box, QPoint(5, 80), QPoint(5, 75), Qt::ShiftModifier);
    EXPECT_NEAR(ValueOf(c, "PathScale"), 1.0 + 10.0 / 151, 1e-6);
}

TEST_F(EffectsEditorsTest, APathThatIsNoPathOpensCleanlyAndLeavesThePoints)
{
    std::string many;
    for (int i = 0; i < 101; ++i)
        many += (i ? ", " : "") + std::to_string(i * 0.001) + ",0.5";
    const std::string texts[] = {"garbage",
                                 "",
                                 "0,0.5, -0.5",
                                 "0,0.5, -0.5,-0.2",
                                 "0,0.5,, -0.5,-0.2, 0.5,-0.2",
                                 "nan,0, 1,1, 0.5,0.5",
                                 "1e999,0, 1,1, 0.5,0.5",
                                 many};
    PLExceptionRecorder shown;
    for (const std::string& text : texts) {
        PLContraption* made = Make("SSpat");
        static_cast<PLSSpat*>(made->GetProcessor())->PathSegments.Set(text.c_str());
        made->ShowForm();
        Saved();
        const std::string saved = FileText(path);

        // Read back: the editor opens with the points it starts with, the
        // drawing follows them, and the text stays as it was stored.
        ASSERT_TRUE(document->OpenFile(path.c_str())) << text;
        PLContraption* c = document->GetContraption(0);
        auto* f = dynamic_cast<TSSpatForm*>(FormOf(c));
        ASSERT_NE(f, nullptr) << text;
        EXPECT_EQ(f->KVTrigSplineEdit1->CommaText(), QString::fromLatin1(PLSSpat::DefaultPath)) << text;
        EXPECT_EQ(f->DrawingPath().GetPointCount(), 3) << text;
        EXPECT_EQ(std::string(static_cast<PLSSpat*>(c->GetProcessor())->PathSegments.Get()), text);
        EXPECT_EQ(document->WriteText(), saved) << text;
        document->DeleteContraption(c);
    }
    EXPECT_TRUE(shown.Texts().isEmpty());
    EXPECT_TRUE(dialogs.Messages().empty());

    // An open editor given such a text (a preset, say) keeps its own points.
    PLContraption* c = Make("SSpat");
    auto* processor = static_cast<PLSSpat*>(c->GetProcessor());
    auto* f = Open<TSSpatForm>(c);
    processor->PathSegments.Set("0,0.8, -0.8,0, 0,-0.8, 0.8,0");
    c->NotifyPropertyChanged(&processor->PathSegments, true);
    EXPECT_EQ(f->KVTrigSplineEdit1->SegmentCount(), 4);
    processor->PathSegments.Set("0,0.8, oops");
    c->NotifyPropertyChanged(&processor->PathSegments, true);
    EXPECT_EQ(f->KVTrigSplineEdit1->CommaText(), QStringLiteral("0,0.8, -0.8,0, 0,-0.8, 0.8,0"));
    EXPECT_EQ(f->DrawingPath().GetPointCount(), 4);
    EXPECT_TRUE(shown.Texts().isEmpty());
}

TEST_F(EffectsEditorsTest, TheRequiredCountIsAWholeNumberForAnyStoredValues)
{
    const struct {
        float low, high;
        double spacing;
        const char* caption;
    } cases[] = {
        {80.0f, 4000.0f, 1.5, "( 10 required )"},
        {80.0f, 4000.0f, 1.0, "( 6773 required )"},  // kept to the smallest spacing, a cent
        {0.0f, 4000.0f, 1.5, "( 14 required )"},     // a low end of 20 Hz
        {0.0f, 4000.0f, 1.0, "( 9173 required )"},
        {1000.0f, 1200.0f, 1.5, "( 1 required )"},  // the ring raises the high end to one spacing
        {80.0f, 4000.0f, std::nan(""), "( 6773 required )"},
    };
    for (const char* type : {"RissetFilters", "RissetTones"}) {
        PLContraption* c = Make(type);
        TContraptionForm* form = Open(c);
        QLabel* label = nullptr;
        MGRangeProperty* range = nullptr;
        MGDoubleProperty* spacing = nullptr;
        if (auto* filters = dynamic_cast<TRissetFiltersForm*>(form)) {
            label = filters->RequiredFiltsLabel;
            auto* p = static_cast<PLRissetFilters*>(c->GetProcessor());
            range = &p->Range;
            spacing = &p->Spacing;
        } else if (auto* tones = dynamic_cast<TRissetTonesForm*>(form)) {
            label = tones->RequiredOscsLabel;
            auto* p = static_cast<PLRissetTones*>(c->GetProcessor());
            range = &p->Range;
            spacing = &p->Spacing;
        }
        ASSERT_NE(label, nullptr) << type;
        for (const auto& k : cases) {
            range->Set(k.low, k.high);
            spacing->Set(k.spacing);
            form->RefreshBindings(true);
            EXPECT_EQ(label->text(), QString::fromLatin1(k.caption)) << type << " " << k.low << " " << k.spacing;
        }
        document->DeleteContraption(c);
    }

    // Moving the spacing or the range recounts at once.
    PLContraption* c = Make("RissetTones");
    auto* t = Open<TRissetTonesForm>(c);
    EXPECT_EQ(t->RequiredOscsLabel->text(), QStringLiteral("( 10 required )"));
    DragSlider(t->SpacingSlider);
    EXPECT_NE(t->RequiredOscsLabel->text(), QStringLiteral("( 10 required )"));
    EXPECT_EQ(t->RequiredOscsLabel->text(),
              PLRissetRequiredCaption(static_cast<PLRissetTones*>(c->GetProcessor())->Range, ValueOf(c, "Spacing")));
    EXPECT_EQ(t->MaxOscsNumberEdit->Max(), 50.0);
    EXPECT_EQ(t->RateSlider->Ticks(), std::vector<double>{0.0});
}
