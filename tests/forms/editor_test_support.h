// Shared set-up of the tests of the editor base and of the editors: the
// program's application object on Qt's offscreen platform, the built-in
// contraption types, a probe type whose editor binds one control of every
// kind, and a document with a properties pane. A test program makes its
// EditorTestEnvironment (forms_test_support.h, editors_test_support.h).
#pragma once

#include "tests/forms/application_test_environment.h"
#include "tests/widget_test_support.h"

#include "contraptions/catalogue.h"
#include "controls/knob.h"
#include "controls/number_edit.h"
#include "controls/patterned_scroll_box.h"
#include "controls/range_slider.h"
#include "controls/slider.h"
#include "engine/model/contraption_form_state.h"
#include "engine/model/contraption_maker.h"
#include "engine/model/patch_document.h"
#include "forms/contraption_form.h"
#include "forms/property_bindings.h"
#include "signal/property_table.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QMouseEvent>
#include <QRadioButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>

// One property of every kind a control binds.
class ProbeProcessor final : public MGSignalProcessor {
public:
    ProbeProcessor() : MGSignalProcessor(1, 1) {}

    MGPropertyTable* GetPropertyTable() override
    {
        static MGStaticPropertyTable::ClassInfo info;
        if (!info.registered) {
            info.AddProperty(&table, &level, "Level", &mgGainUnits, 0.0, 1.0, true);
            info.AddProperty(&table, &tone, "Tone", &mgFrequencyUnits, 20.0, 2000.0, true);
            info.AddProperty(&table, &band, "Band", &mgFrequencyUnits, 20.0, 2000.0, true);
            info.AddProperty(&table, &steps, "Steps", &mgAbstractUnits, -10.0, 10.0, true);
            info.AddProperty(&table, &depth, "Depth", &mgAbstractUnits, 0.0, 100.0, true);
            info.AddProperty(&table, &bypass, "Bypass", &mgAbstractUnits, 0.0, 1.0, true);
            info.AddProperty(&table, &mode, "Mode", &mgAbstractUnits, 0.0, 3.0, true);
            info.AddProperty(&table, &shade, "Shade", &mgAbstractUnits, 0.0, 1.0, true);
            info.AddProperty(&table, &loose, "Loose", &mgAbstractUnits, 0.0, 1.0, true);
            info.AddProperty(&table, &pan, "Pan", &mgPanningUnits, 0.0, 1.0, true);
            info.AddProperty(&table, &shape, "Shape", &mgAbstractUnits, 0.0, 2.0, true);
            info.AddProperty(&table, &hold, "Hold", &mgAbstractUnits, 0.0, 1.0, true);
            info.registered = true;
        }
        table.SetClassInfo(&info);
        return &table;
    }
    void Process() override { OutletSignal(0).SetScaled(static_cast<float>(level.Get()), InletSignal(0)); }

    MGDoubleProperty level{0.5};            // knob
    MGDoubleProperty tone{440.0};           // slider, group 1
    MGRangeProperty band{100.0f, 1000.0f};  // range slider, group 1
    MGIntProperty steps{0};                 // number edit (int)
    MGDoubleProperty depth{10.0};           // number edit (double)
    MGBoolProperty bypass{false};           // check box, checked = false
    MGIntProperty mode{0};                  // notify
    MGDoubleProperty shade{0.0};            // null binding, group 3
    MGDoubleProperty loose{0.0};            // no binding
    MGDoubleProperty pan{0.5};              // knob, a second time bound
    MGIntProperty shape{1};                 // radio buttons 0, 1, 2 (an edit), group 1
    MGBoolProperty hold{false};             // radio buttons off, on

private:
    MGStaticPropertyTable table;
};

// The probe's editor: one control per binding kind, and counters of the
// handlers it is called through.
class TProbeForm final : public TContraptionForm {
public:
    TProbeForm(QWidget* owner, PLContraption* c) : TContraptionForm(owner, c)
    {
        SetClientSize(300, 150);
        QWidget* client = ClientArea();
        Knob = new KVDWKnob(client);
        Knob->setGeometry(10, 25, 35, 35);
        Knob->SetMax(1234.0);  // the binding takes the property's range instead
        Slider = new KVDWSlider(client);
        Slider->setGeometry(50, 25, 20, 100);
        Range = new KVRangeSlider(client);
        Range->setGeometry(80, 25, 20, 100);
        StepsEdit = new KVNumberEdit(client);
        StepsEdit->setGeometry(110, 25, 60, 21);
        DepthEdit = new KVNumberEdit(client);
        DepthEdit->setGeometry(110, 50, 60, 21);
        BypassBox = new QCheckBox(QStringLiteral("On"), client);
        BypassBox->setGeometry(110, 80, 60, 20);
        PanKnob = new KVDWKnob(client);
        PanKnob->setGeometry(180, 25, 35, 35);
        PanKnob2 = new KVDWKnob(client);
        PanKnob2->setGeometry(220, 25, 35, 35);
        // Each group of radio buttons in a parent of its own.
        auto* shapes = new QWidget(client);
        shapes->setGeometry(180, 65, 60, 75);
        for (int i = 0; i < 3; ++i) {
            ShapeButtons[i] = new QRadioButton(QString::number(i), shapes);
            ShapeButtons[i]->setGeometry(0, 25 * i, 60, 20);
        }
        auto* holds = new QWidget(client);
        holds->setGeometry(240, 65, 60, 50);
        HoldOff = new QRadioButton(QStringLiteral("Off"), holds);
        HoldOff->setGeometry(0, 0, 60, 20);
        HoldOn = new QRadioButton(QStringLiteral("On"), holds);
        HoldOn->setGeometry(0, 25, 60, 20);

        BindKnob(Knob, "Level", 0);
        BindSlider(Slider, "Tone", 1);
        BindRangeSlider(Range, "Band", 1);
        BindNumberEdit(StepsEdit, "Steps", 0);
        BindNumberEdit(DepthEdit, "Depth", 2);
        BindCheckBox(BypassBox, "Bypass", false, 0);
        BindNotifyEvent([this](int index) { notified.push_back(index); }, "Mode", 0);
        BindNull("Shade", 3);
        BindKnob(PanKnob, "Pan", 0);
        BindKnob(PanKnob2, "Pan", 0);
        BindChoice({{ShapeButtons[0], 0}, {ShapeButtons[1], 1}, {ShapeButtons[2], 2}}, "Shape", 1);
        BindChoice({{HoldOff, 0}, {HoldOn, 1}}, "Hold", 0);
        AddChangeHandler([this](QObject*) { ++groupCalls[1]; }, 1);
        AddChangeHandler([this](QObject*) { ++groupCalls[3]; }, 3);
        AddChangeHandler(
            [this](QObject*) {
                ++groupCalls[4];
                if (duringGroup4)
                    duringGroup4();
            },
            4);  // no binding names group 4
        // Group 2 has no handler.
    }
    void UpdateDisplay() override { ++displayUpdates; }

    KVDWKnob* Knob;
    KVDWSlider* Slider;
    KVRangeSlider* Range;
    KVNumberEdit* StepsEdit;
    KVNumberEdit* DepthEdit;
    QCheckBox* BypassBox;
    KVDWKnob* PanKnob;
    KVDWKnob* PanKnob2;
    QRadioButton* ShapeButtons[3];
    QRadioButton* HoldOff;
    QRadioButton* HoldOn;
    std::vector<int> notified;      // property indices the notify binding was called with
    std::map<int, int> groupCalls;  // calls per change group
    int displayUpdates = 0;
    std::function<void()> duringGroup4;  // run inside group 4's handler
};

// Registers the probe type "EditorProbe" and its editor once.
inline void RegisterProbeType()
{
    static PLContraptionMakerTemplate<ProbeProcessor> maker("EditorProbe", "Tests", 0);
    static const bool editor = PLRegisterEditor<TProbeForm>("EditorProbe");
    (void)editor;
}

class EditorTestEnvironment : public PLApplicationTestEnvironment {
public:
    explicit EditorTestEnvironment(std::string programName) : PLApplicationTestEnvironment(std::move(programName)) {}

protected:
    void AfterApplication() override
    {
        PLRegisterBuiltinContraptionTypes();
        RegisterProbeType();
    }
};

// A document read from a file of its own (so Save clears its modified
// flag), and a 600 x 400 properties pane that scrolls by 10 pixels.
class EditorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        document = PLDocument::CreateInstance(&dialogs);
        path = QDir(folder.path()).filePath(QStringLiteral("patch.plh")).toStdString();
        ASSERT_TRUE(document->Write(path.c_str()));
        ASSERT_TRUE(document->OpenFile(path.c_str()));
        pane = std::make_unique<TPatternedScrollBox>();
        pane->horizontalScrollBar()->setSingleStep(10);
        pane->verticalScrollBar()->setSingleStep(10);
        pane->resize(600, 400);
        pane->show();
        QCoreApplication::processEvents();
        TContraptionForm::SetPropertiesPane(pane.get());
    }
    void TearDown() override
    {
        document.reset();
        TContraptionForm::SetPropertiesPane(nullptr);
        pane.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    PLContraption* Make(const char* type) { return document->CreateContraption(type, ""); }
    static TContraptionForm* FormOf(PLContraption* c)
    {
        return dynamic_cast<TContraptionForm*>(c->GetFormState()->GetForm());
    }
    // Opens the contraption's editor and gives it as F.
    template <class F = TContraptionForm>
    static F* Open(PLContraption* c)
    {
        c->ShowForm();
        return dynamic_cast<F*>(FormOf(c));
    }
    // Saves the document: no changes since.
    void Saved() { ASSERT_TRUE(document->Save()); }
    // The pane's client width and height.
    QSize Client() const { return pane->viewport()->size(); }

    PLHeadlessDocumentDialogs dialogs;
    std::unique_ptr<PLDocument> document;
    QTemporaryDir folder;
    std::string path;
    std::unique_ptr<TPatternedScrollBox> pane;
};

// A property's value as a double, and set from one.
inline double ValueOf(PLContraption* c, const char* name)
{
    MGPropertyTable* t = c->GetProcessor()->GetPropertyTable();
    return PLPropertyAsDouble(*t->GetProperty(t->IndexOfProperty(name)));
}
inline void SetValue(PLContraption* c, const char* name, double v)
{
    MGPropertyTable* t = c->GetProcessor()->GetPropertyTable();
    PLSetPropertyFromDouble(*t->GetProperty(t->IndexOfProperty(name)), v);
}
// A slider dragged by 20 pixels toward its maximum.
inline void DragSlider(KVDWSlider* slider)
{
    const QPoint from(slider->width() / 2, slider->height() / 2);
    const QPoint to = slider->Orientation() == soVertical ? from - QPoint(0, 20) : from + QPoint(20, 0);
    Press(slider, from);
    Move(slider, to);
    Release(slider, to);
}
// A knob turned by dragging it up by dy pixels (0.01 of the travel each).
inline void TurnKnob(KVDWKnob* knob, int dy)
{
    Press(knob, QPoint(17, 30));
    Move(knob, QPoint(17, 30 - dy));
    Release(knob, QPoint(17, 30 - dy));
}
