/*
 * Lets the user pick MIDI control sources and a value mapping for each listed property of every
 * contraption in the open document. FormShow rebuilds the tree each time the dialog is shown: one
 * unselectable node per contraption, with a "Preset Number" child (index -1) and one child per
 * listed property. TreeView1Change loads the selected node's controller, its continuous controller
 * (if any) and its property info into the fields that every other handler checks first. Source
 * edits go to the controller's primary or secondary client. Mapping edits change the limits, the
 * smoothing and a curve that is drawn on a cached bitmap and edited by dragging its points.
 */
#include "engine/ui/config_automation_form.h"

#include "controls/canvas.h"
#include "engine/model/contraption.h"
#include "engine/model/midi_control_server.h"
#include "engine/model/patch_document.h"
#include "engine/model/property_controller.h"
#include "engine/realtime/realtime_engine.h"
#include "forms/contraption_form.h"
#include "forms/form_support.h"
#include "forms/help.h"
#include "forms/resource_images.h"
#include "signal/property_table.h"
#include "signal/property_units.h"

#include <QCursor>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdlib>

// The first form constructed claims this pointer and the editors' modulation hook; a later form
// does not, and the destructor clears it only when it is the owner.
TConfigAutomationForm* ConfigAutomationForm = nullptr;

namespace {

// Passed to ShowHelpContext by the Help button.
constexpr int HelpContext = 2001;
// Timer1 polls at this interval whether the cursor has left the plot, to hide the hover labels.
constexpr int TimerInterval = 100;  // ms of Timer1
// A hit needs an offset below this on both axes, so 3 pixels away hits and 4 does not.
constexpr int HitDistance = 4;      // pixels, strictly within

// True when either client exists and has a type other than MidiNoSource; a null controller has no
// source, and a missing secondary client counts as none.
bool HasSource(PLPropertyController* c)
{
    if (!c)
        return false;
    PLMidiControlClient* primary = c->GetPrimaryClient();
    PLMidiControlClient* secondary = c->GetSecondaryClient();
    return (primary && primary->GetType() != MidiNoSource) || (secondary && secondary->GetType() != MidiNoSource);
}

// A property the dialog lists: bool, int, double or range, with a range.
bool Listed(MGPropertyTable& table, int i)
{
    // Needs info, property and a range, and one of the four kinds; any other property gets no
    // child node.
    const MGPropertyInfo* info = table.GetPropertyInfo(i);
    MGProperty* property = table.GetProperty(i);
    if (!info || !property || !info->HasRange())
        return false;
    const int kind = property->Kind();
    return kind == MGBoolKind || kind == MGIntKind || kind == MGDoubleKind || kind == MGRangeKind;
}

// Crops cell `index` from a strip of 16x16 images; index 6 takes x 96..111. Contraption nodes use
// cells 0..3 and property nodes use cells 4..7.
QIcon StateIcon(int index)
{
    return QIcon(QPixmap::fromImage(PLResourceBitmap("MODULATION_SOURCES").copy(16 * index, 0, 16, 16)));
}

// Holds the contraption pointer as a quintptr; SelectedContraption casts it back.
constexpr int ContraptionRole = Qt::UserRole;  // top-level node: the contraption
// -1 marks the preset node; TreeView1Change branches on the sign.
constexpr int IndexRole = Qt::UserRole + 1;    // child node: property index, -1 = preset
// Lets UpdateNodeIcons skip rebuilding an icon that has not changed.
constexpr int IconRole = Qt::UserRole + 2;     // the node's state image index

}  // namespace

// 0 = no source and not automated, 1 = source only, 2 = automated only, 3 = both.
int StateIconIndex(bool hasSource, bool automated)
{
    if (hasSource && automated)
        return 3;
    if (automated)
        return 2;
    return hasSource ? 1 : 0;
}

// --- construction ------------------------------------------------------------------

TConfigAutomationForm::TConfigAutomationForm(QWidget* owner, TRealTimeEngine* engine_)
    : QDialog(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      engine(engine_)
{
    // The hook reads the global when it is called, so after the owner is destroyed and the global
    // cleared, the hook does nothing even if it is still installed.
    if (!ConfigAutomationForm) {
        ConfigAutomationForm = this;
        // The editors' "Setup Modulation..." opens the program's dialog.
        TContraptionForm::SetModulationDialog([](PLContraption* contraption, int index, const MGPropertyInfo*) {
            if (ConfigAutomationForm)
                ConfigAutomationForm->Execute(contraption, index);
        });
    }
    setObjectName(QStringLiteral("ConfigAutomationForm"));
    setWindowTitle(QStringLiteral("Parameter Modulation"));
    setFont(PLFormFont());
    setFixedSize(ClientWidth, ClientHeight);

    Label1 = PLMakeLabel(this, 11, 6, QStringLiteral("Parameters:"));
    TreeView1 = new QTreeWidget(this);
    TreeView1->setGeometry(10, 22, 217, 344);
    TreeView1->setHeaderHidden(true);
    TreeView1->setIndentation(19);
    TreeView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    TreeView1->setIconSize(QSize(16, 16));
    Label2 = PLMakeLabel(this, 244, 25, QStringLiteral("Parameter:"));
    ParameterNameLabel = PLMakeLabel(this, 330, 25);
    Label3 = PLMakeLabel(this, 244, 47, QStringLiteral("Total Range:"));
    TotalRangeLabel = PLMakeLabel(this, 330, 47);

    PageControl1 = new QTabWidget(this);
    PageControl1->setGeometry(239, 74, 286, 291);
    PLSetTabSize(*PageControl1, 80, 18);
    SourcesTabSheet = new QWidget;
    RangeTabSheet = new QWidget;
    PageControl1->addTab(SourcesTabSheet, QStringLiteral("Sources"));
    PageControl1->addTab(RangeTabSheet, QStringLiteral("Mapping"));

    // The primary source panel sits at y 32 and the secondary one at y 149 on the Sources tab.
    Primary.Build(SourcesTabSheet, 9, 32);
    Secondary.Build(SourcesTabSheet, 9, 149);

    UpperLimitLabel = PLMakeLabel(RangeTabSheet, 8, 11, QStringLiteral("Upper Limit:"));
    UpperLimitEdit = new KVNumberEdit(RangeTabSheet);
    UpperLimitEdit->setGeometry(95, 8, 128, 21);
    UpperUnitsLabel = PLMakeLabel(RangeTabSheet, 227, 11);
    LowerLimitLabel = PLMakeLabel(RangeTabSheet, 8, 38, QStringLiteral("Lower Limit:"));
    LowerLimitEdit = new KVNumberEdit(RangeTabSheet);
    LowerLimitEdit->setGeometry(95, 35, 128, 21);
    LowerUnitsLabel = PLMakeLabel(RangeTabSheet, 227, 38);
    SmoothingLabel = PLMakeLabel(RangeTabSheet, 8, 65, QStringLiteral("Smoothing:"));
    SmoothingEdit = new KVNumberEdit(RangeTabSheet);
    SmoothingEdit->setGeometry(95, 62, 92, 21);
    // Smoothing is edited in seconds, 0 to 60.
    SmoothingEdit->SetMin(0);
    SmoothingEdit->SetMax(60);
    SecondsLabel = PLMakeLabel(RangeTabSheet, 191, 65, QStringLiteral("(seconds)"));
    MappingCurveLabel = PLMakeLabel(RangeTabSheet, 8, 100, QStringLiteral("Mapping Curve:"));
    Panel1 = new QFrame(RangeTabSheet);
    Panel1->setGeometry(95, 100, 146, 146);
    Panel1->setFrameStyle(QFrame::WinPanel | QFrame::Sunken);
    Panel1->setAutoFillBackground(true);
    Panel1->setBackgroundRole(QPalette::Base);
    // 142x142 inside a 146x146 sunken frame, leaving 2 pixels of border on each side.
    MappingCurvePaintBox = new PLPaintBox(Panel1);
    MappingCurvePaintBox->setGeometry(2, 2, 142, 142);
    InputLabel = PLMakeLabel(RangeTabSheet, 20, 119, QStringLiteral("Input:"));
    MapInputLabel = new QLabel(RangeTabSheet);
    MapInputLabel->setGeometry(65, 119, 26, 13);
    MapInputLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    OutputLabel = PLMakeLabel(RangeTabSheet, 20, 249, QStringLiteral("Output:"));
    MapOutputLabel = new QLabel(RangeTabSheet);
    MapOutputLabel->setGeometry(95, 249, 79, 13);
    MapOutputLabel->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);

    HelpButton = new QPushButton(QStringLiteral("&Help"), this);
    HelpButton->setGeometry(358, 372, 81, 23);
    OKButton = new QPushButton(QStringLiteral("Close"), this);
    OKButton->setGeometry(444, 372, 81, 23);
    OKButton->setDefault(true);
    Timer1 = new QTimer(this);
    Timer1->setInterval(TimerInterval);

    // The grid colour: a fifth of the way from the window colour to the text.
    const QColor w = palette().color(QPalette::Base);
    const QColor t = palette().color(QPalette::Text);
    // Integer steps truncate toward zero: a white base and black text give 255 + (-255) / 5 = 204
    // per channel.
    gridColor = QColor(w.red() + (t.red() - w.red()) / 5, w.green() + (t.green() - w.green()) / 5,
                       w.blue() + (t.blue() - w.blue()) / 5);

    // Top-level nodes are unselectable, but the current item can still move onto them, for example
    // by keyboard.
    connect(TreeView1, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* now, QTreeWidgetItem* before) {
        // Only a node with a parent may become selected: a contraption
        // node leaves the selection where it was.
        if (now && !now->parent()) {
            // Blocking signals keeps the reset from calling this handler again.
            const QSignalBlocker blocker(TreeView1);
            TreeView1->setCurrentItem(before);
            return;
        }
        TreeView1Change();
    });
    // The callbacks are given in this order: controller type, channel, control number, quick map.
    Primary.Connect(
        this, [this] { PrimaryControllerComboBoxChange(); }, [this] { PrimaryChannelComboBoxChange(); },
        [this] { PrimaryControlNumberEditChange(); }, [this] { PrimaryQuickMapButtonClick(); });
    Secondary.Connect(
        this, [this] { SecondaryControllerComboBoxChange(); }, [this] { SecondaryChannelComboBoxChange(); },
        [this] { SecondaryControlNumberEditChange(); }, [this] { SecondaryQuickMapButtonClick(); });
    UpperLimitEdit->OnChange = [this](QObject*, double) { UpperLimitEditChange(); };
    LowerLimitEdit->OnChange = [this](QObject*, double) { LowerLimitEditChange(); };
    SmoothingEdit->OnChange = [this](QObject*, double) { SmoothingEditChange(); };
    MappingCurvePaintBox->OnPaint = [this](QPainter& p) { MappingCurvePaintBoxPaint(p); };
    MappingCurvePaintBox->OnMouseDown = [this](QMouseEvent* e) { MappingCurvePaintBoxMouseDown(e); };
    MappingCurvePaintBox->OnMouseMove = [this](QMouseEvent* e) { MappingCurvePaintBoxMouseMove(e); };
    MappingCurvePaintBox->OnMouseUp = [this](QMouseEvent* e) { MappingCurvePaintBoxMouseUp(e); };
    // TreeView1Change updates the paint box only while the Mapping tab is current, so switching
    // tabs forces a full redraw.
    connect(PageControl1, &QTabWidget::currentChanged, this, [this] { Repaint(); });
    connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
    connect(OKButton, &QPushButton::clicked, this, [this] { OKButtonClick(); });
    connect(HelpButton, &QPushButton::clicked, this, [this] { HelpButtonClick(); });
    PLCentreOnScreen(*this);
}

// Only the owning form clears the global and removes the editors' hook, by passing an empty
// function.
TConfigAutomationForm::~TConfigAutomationForm()
{
    if (ConfigAutomationForm == this) {
        ConfigAutomationForm = nullptr;
        TContraptionForm::SetModulationDialog({});
    }
}

// With no engine given at construction, the program-wide RealTimeEngine is used.
TRealTimeEngine* TConfigAutomationForm::Engine() const { return engine ? engine : RealTimeEngine; }

bool TConfigAutomationForm::MidiControllersEnabled() const
{
    const TRealTimeEngine* e = Engine();
    return e && e->IsMidiControllersEnabled();
}

// The preselection is read by FormShow when exec shows the dialog, so it must be set first.
int TConfigAutomationForm::Execute(PLContraption* contraption, int propertyIndex)
{
    SetPreselection(contraption, propertyIndex);
    return exec();
}

void TConfigAutomationForm::SetPreselection(PLContraption* contraption, int propertyIndex)
{
    preselected = contraption;
    preselectedIndex = propertyIndex;
}

// Spontaneous show events come from the window system (for example a restore), so the tree is
// rebuilt only when the program itself shows the dialog.
void TConfigAutomationForm::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    if (!e->spontaneous())
        FormShow();
}

// As with showing: only a hide done by the program disarms learning and stops the timer.
void TConfigAutomationForm::hideEvent(QHideEvent* e)
{
    QDialog::hideEvent(e);
    if (!e->spontaneous())
        FormHide();
}

// --- the tree --------------------------------------------------------------------------

int TConfigAutomationForm::ControllerIcon(PLPropertyController* c)
{
    // Property nodes use cells 4..7; a null controller gets cell 4, the same as a controller with
    // no source that is not automated.
    return c ? 4 + StateIconIndex(HasSource(c), c->automated) : 4;
}

// ORs the state of the preset controller and of every slot: one slot with a source and another
// that is automated give 3.
int TConfigAutomationForm::ContraptionIcon(PLContraption* contraption) const
{
    PLPropControllerTable* table = contraption->GetControllerTable();
    bool source = false;
    bool automated = false;
    auto add = [&](PLPropertyController* c) {
        if (!c)
            return;
        source = source || HasSource(c);
        automated = automated || c->automated;
    };
    add(table->GetPresetController());
    for (int i = 0; i < table->GetSlotCount(); ++i)
        add(table->PeekController(i));
    return StateIconIndex(source, automated);
}

void TConfigAutomationForm::SetNodeIcon(QTreeWidgetItem* item, int index)
{
    item->setData(0, IconRole, index);
    item->setIcon(0, StateIcon(index));
}

// Signals stay blocked while the tree is rebuilt, so TreeView1Change runs exactly once,
// explicitly, after the selection is set.
void TConfigAutomationForm::FormShow()
{
    const QSignalBlocker blocker(TreeView1);
    TreeView1->clear();
    PageControl1->setCurrentIndex(0);
    QTreeWidgetItem* selected = nullptr;
    if (PLDocument* document = PLDocument::Instance()) {
        for (int n = 0; n < document->GetContraptionCount(); ++n) {
            PLContraption* contraption = document->GetContraption(n);
            MGPropertyTable* table = contraption->GetProcessor()->GetPropertyTable();
            // A contraption with no property table, or an empty one, gets no node at all.
            if (!table || table->GetPropertyCount() < 1)
                continue;
            auto* node = new QTreeWidgetItem(TreeView1, {QString::fromStdString(contraption->GetName())});
            node->setData(0, ContraptionRole, QVariant::fromValue(reinterpret_cast<quintptr>(contraption)));
            // The contraption node itself cannot be selected, only its children.
            node->setFlags(node->flags() & ~Qt::ItemIsSelectable);
            PLPropControllerTable* controllers = contraption->GetControllerTable();
            // Every contraption shown gets a preset node, whether or not any of its properties are
            // listed.
            auto* preset = new QTreeWidgetItem(node, {QStringLiteral("Preset Number")});
            preset->setData(0, IndexRole, -1);
            SetNodeIcon(preset, ControllerIcon(controllers->GetPresetController()));
            for (int i = 0; i < table->GetPropertyCount(); ++i) {
                if (!Listed(*table, i))
                    continue;
                auto* child = new QTreeWidgetItem(node, {QString::fromUtf8(table->GetPropertyInfo(i)->Name())});
                child->setData(0, IndexRole, i);
                SetNodeIcon(child, ControllerIcon(controllers->GetController(i)));
                if (contraption == preselected && i == preselectedIndex)
                    selected = child;
            }
            SetNodeIcon(node, ContraptionIcon(contraption));
            if (contraption == preselected)
                node->setExpanded(true);
        }
    }
    // When the preselected property is not listed, or nothing was preselected, selected is null:
    // the selection is cleared and TreeView1Change disables the controls.
    TreeView1->setCurrentItem(selected);
    TreeView1Change();
    TreeView1->setFocus(Qt::OtherFocusReason);
    // Drag state left over from an earlier showing must not survive into a new one.
    dragging = false;
    deletePending = false;
    HideMapLabels();
}

void TConfigAutomationForm::FormHide()
{
    // Disarms learning so that a learned MIDI source cannot reach a hidden dialog, and stops the
    // hover timer.
    MidiControlServer().DisarmLearn();
    Timer1->stop();
}

// Only child nodes yield a contraption: no selection, or a top-level node, gives null.
PLContraption* TConfigAutomationForm::SelectedContraption() const
{
    QTreeWidgetItem* item = TreeView1->currentItem();
    if (!item || !item->parent())
        return nullptr;
    return reinterpret_cast<PLContraption*>(item->parent()->data(0, ContraptionRole).value<quintptr>());
}

void TConfigAutomationForm::EnableMapping(bool enabled)
{
    for (QWidget* w :
         {static_cast<QWidget*>(UpperLimitLabel), static_cast<QWidget*>(UpperLimitEdit),
          static_cast<QWidget*>(UpperUnitsLabel), static_cast<QWidget*>(LowerLimitLabel),
          static_cast<QWidget*>(LowerLimitEdit), static_cast<QWidget*>(LowerUnitsLabel),
          static_cast<QWidget*>(SmoothingLabel), static_cast<QWidget*>(SmoothingEdit),
          static_cast<QWidget*>(SecondsLabel), static_cast<QWidget*>(MappingCurveLabel), static_cast<QWidget*>(Panel1),
          static_cast<QWidget*>(InputLabel), static_cast<QWidget*>(OutputLabel)})
        w->setEnabled(enabled);
}

// The three fields are cleared first, so the preset node and an empty selection leave continuous
// null, and every mapping handler then returns at once.
void TConfigAutomationForm::TreeView1Change()
{
    QTreeWidgetItem* item = TreeView1->currentItem();
    PLContraption* contraption = SelectedContraption();
    controller = nullptr;
    continuous = nullptr;
    info = nullptr;
    if (!contraption) {
        PLSetCaption(ParameterNameLabel, QString());
        PLSetCaption(TotalRangeLabel, QString());
    } else {
        PLSetCaption(ParameterNameLabel, item->parent()->text(0) + QLatin1Char('.') + item->text(0));
        PLPropControllerTable* table = contraption->GetControllerTable();
        const int index = item->data(0, IndexRole).toInt();
        if (index < 0) {
            // The preset controller gets a fixed range text and no mapping, since continuous stays
            // null here.
            PLSetCaption(TotalRangeLabel, QStringLiteral("1 to 20"));
            controller = table->GetPresetController();
        } else {
            MGPropertyTable* properties = contraption->GetProcessor()->GetPropertyTable();
            info = properties->GetPropertyInfo(index);
            const int kind = properties->GetProperty(index)->Kind();
            const MGPropertyUnits& units = *info->units;
            QString range;
            // For an int with abstract units the limits are truncated: a minimum of 0.0 and a
            // maximum of 127.0 show as "0 to 127".
            if (kind == MGBoolKind)
                range = QStringLiteral("true or false");
            else if (kind == MGIntKind && info->units == &mgAbstractUnits)
                range = QStringLiteral("%1 to %2")
                            .arg(static_cast<int>(std::trunc(info->minimum)))
                            .arg(static_cast<int>(std::trunc(info->maximum)));
            else if (info->units == &mgPanningUnits)
                range = QStringLiteral("-100% (left) to 100% (right)");
            else
                range = QString::fromStdString(units.FormatValue(info->minimum)) + QStringLiteral(" to ") +
                    QString::fromStdString(units.FormatValue(info->maximum));
            PLSetCaption(TotalRangeLabel, range);
            controller = table->GetController(index);
            // A controller that is not continuous leaves continuous null, so the Mapping tab is
            // disabled for it.
            continuous = dynamic_cast<PLContinuousPropController*>(controller);
        }
    }

    if (continuous) {
        EnableMapping(true);
        const MGPropertyUnits& units = *info->units;
        // Integer properties restrict both limit edits to whole numbers.
        const bool integers =
            contraption->GetProcessor()->GetPropertyTable()->GetProperty(item->data(0, IndexRole).toInt())->Kind() ==
            MGIntKind;
        for (KVNumberEdit* edit : {UpperLimitEdit, LowerLimitEdit}) {
            edit->SetIntegersOnly(integers);
            edit->SetMin(units.ToDisplay(info->minimum));
            edit->SetMax(units.ToDisplay(info->maximum));
        }
        // The stored limits are kept in property units; the edits show display units, and the
        // change handlers convert back with FromDisplay.
        UpperLimitEdit->SetValue(units.ToDisplay(continuous->upper.load()));
        LowerLimitEdit->SetValue(units.ToDisplay(continuous->lower.load()));
        PLSetCaption(UpperUnitsLabel, QString::fromUtf8(units.UnitName()));
        PLSetCaption(LowerUnitsLabel, QString::fromUtf8(units.UnitName()));
        SmoothingEdit->SetValue(continuous->GetSmoothing());
    } else {
        EnableMapping(false);
        PLSetCaption(UpperUnitsLabel, QString());
        PLSetCaption(LowerUnitsLabel, QString());
    }
    // The text is refreshed even for disabled edits, so a previous selection's values do not
    // linger.
    for (KVNumberEdit* edit : {UpperLimitEdit, LowerLimitEdit, SmoothingEdit})
        edit->UpdateText();

    // Both Quick Map buttons are shown released for the new selection.
    Primary.QuickMapButton->SetDown(false);
    Secondary.QuickMapButton->SetDown(false);
    if (controller) {
        Primary.EnableController(true);
        PLMidiControlClient* primary = controller->GetPrimaryClient();
        // The primary client is dereferenced without a check, unlike the secondary one.
        Primary.ShowSource(*primary);
        Primary.QuickMapButton->setEnabled(MidiControllersEnabled());
        UpdatePrimaryEnables(primary->GetType());
        // With a secondary client the two panels become the centre value and the width, and the
        // second panel is shown.
        if (PLMidiControlClient* secondary = controller->GetSecondaryClient()) {
            Primary.GroupBox->setTitle(QStringLiteral("MIDI Control Source ( Center Value ) "));
            Secondary.GroupBox->setTitle(QStringLiteral("MIDI Control Source ( Width ) "));
            Secondary.EnableController(true);
            Secondary.ShowSource(*secondary);
            Secondary.QuickMapButton->setEnabled(MidiControllersEnabled());
            UpdateSecondaryEnables(secondary->GetType());
            Secondary.GroupBox->setVisible(true);
        } else {
            Primary.GroupBox->setTitle(QStringLiteral("MIDI Control Source"));
            Secondary.GroupBox->setVisible(false);
        }
    } else {
        // No controller: a single, disabled panel.
        Primary.GroupBox->setTitle(QStringLiteral("MIDI Control Source"));
        Secondary.GroupBox->setVisible(false);
        Primary.QuickMapButton->setEnabled(false);
        Primary.ControlNumberEdit->setEnabled(false);
        Primary.ControlNumberLabel->setEnabled(false);
        Primary.ChannelComboBox->setEnabled(false);
        Primary.ChannelLabel->setEnabled(false);
        Primary.EnableController(false);
    }
    // Marks the cached curve stale; the repaint is requested now only when the Mapping tab is
    // visible.
    dirty = true;
    if (PageControl1->currentWidget() == RangeTabSheet)
        MappingCurvePaintBox->update();
}

// Changing a source type can change the has-source state, so the node icons are refreshed too.
void TConfigAutomationForm::UpdatePrimaryEnables(int type)
{
    Primary.UpdateEnables(type);
    UpdateNodeIcons();
}

void TConfigAutomationForm::UpdateSecondaryEnables(int type)
{
    Secondary.UpdateEnables(type);
    UpdateNodeIcons();
}

// Recomputes the icons of the current node and of its contraption node, and sets each only when
// the index stored under IconRole differs.
void TConfigAutomationForm::UpdateNodeIcons()
{
    QTreeWidgetItem* item = TreeView1->currentItem();
    if (!item || !item->parent())
        return;
    const int parentIcon = ContraptionIcon(SelectedContraption());
    if (item->parent()->data(0, IconRole).toInt() != parentIcon)
        SetNodeIcon(item->parent(), parentIcon);
    const int icon = ControllerIcon(controller);
    if (item->data(0, IconRole).toInt() != icon)
        SetNodeIcon(item, icon);
}

// --- sources -----------------------------------------------------------------------------

void TConfigAutomationForm::SourceTypeChange(PLMidiSourceControls& controls, bool primary)
{
    // With no client for that side, the change is dropped.
    PLMidiControlClient* client = SourceClient(controller, primary);
    if (!client)
        return;
    // ApplyType answers the new type, which then drives the panel's enables and the node icons.
    const int type = controls.ApplyType(*client);
    if (primary)
        UpdatePrimaryEnables(type);
    else
        UpdateSecondaryEnables(type);
    MarkDocumentModified();
}

void TConfigAutomationForm::SourceChannelChange(PLMidiSourceControls& controls, bool primary)
{
    if (PLMidiControlClient* client = SourceClient(controller, primary)) {
        controls.ApplyChannel(*client);
        MarkDocumentModified();
    }
}

void TConfigAutomationForm::SourceNumberChange(PLMidiSourceControls& controls, bool primary)
{
    if (PLMidiControlClient* client = SourceClient(controller, primary)) {
        controls.ApplyNumber(*client);
        MarkDocumentModified();
    }
}

void TConfigAutomationForm::PrimaryControllerComboBoxChange() { SourceTypeChange(Primary, true); }
void TConfigAutomationForm::PrimaryChannelComboBoxChange() { SourceChannelChange(Primary, true); }
void TConfigAutomationForm::PrimaryControlNumberEditChange() { SourceNumberChange(Primary, true); }
void TConfigAutomationForm::SecondaryControllerComboBoxChange() { SourceTypeChange(Secondary, false); }
void TConfigAutomationForm::SecondaryChannelComboBoxChange() { SourceChannelChange(Secondary, false); }
void TConfigAutomationForm::SecondaryControlNumberEditChange() { SourceNumberChange(Secondary, false); }

// Down arms learning under this form's learn id; the learned key then arrives through
// WMLearnSource.
void TConfigAutomationForm::PrimaryQuickMapButtonClick()
{
    if (Primary.QuickMapButton->Down())
        MidiControlServer().ArmLearn(learn.Id());
    else
        MidiControlServer().DisarmLearn();
    MarkDocumentModified();
}

void TConfigAutomationForm::SecondaryQuickMapButtonClick()
{
    if (Secondary.QuickMapButton->Down())
        MidiControlServer().ArmLearn(learn.Id());
    else
        MidiControlServer().DisarmLearn();
}

void TConfigAutomationForm::WMLearnSource(std::uint16_t key)
{
    // When both buttons are down, the primary side takes the learned source.
    const bool primary = Primary.QuickMapButton->Down();
    if (!primary && !Secondary.QuickMapButton->Down())
        return;
    PLMidiSourceControls& controls = primary ? Primary : Secondary;
    PLMidiControlClient* client = SourceClient(controller, primary);
    if (!client)
        return;
    // Writes the learned source into the client, then updates the icons, since a source may now
    // exist.
    controls.ApplyLearned(*client, key);
    UpdateNodeIcons();
    MarkDocumentModified();
}

// --- mapping --------------------------------------------------------------------------------

void TConfigAutomationForm::UpperLimitEditChange()
{
    if (!continuous)
        return;
    // The edit holds display units; the stored limit is in property units and is written through
    // the server's WithLock.
    const double upper = info->units->FromDisplay(UpperLimitEdit->Value());
    MidiControlServer().WithLock([&] { continuous->upper.store(upper); });
    MarkDocumentModified();
}

void TConfigAutomationForm::LowerLimitEditChange()
{
    if (!continuous)
        return;
    const double lower = info->units->FromDisplay(LowerLimitEdit->Value());
    MidiControlServer().WithLock([&] { continuous->lower.store(lower); });
    MarkDocumentModified();
}

void TConfigAutomationForm::SmoothingEditChange()
{
    if (!continuous)
        return;
    // Smoothing is kept in seconds as a float.
    const auto seconds = static_cast<float>(SmoothingEdit->Value());
    MidiControlServer().WithLock([&] { continuous->SetSmoothing(seconds); });
    MarkDocumentModified();
}

QPoint TConfigAutomationForm::PlotOrigin() const
{
    // Centres the PlotSize square in the paint box; all coordinate conversions are relative to
    // this point.
    return QPoint((MappingCurvePaintBox->width() - PlotSize) / 2, (MappingCurvePaintBox->height() - PlotSize) / 2);
}

// Inputs are 14-bit, 128 per pixel upward from the bottom edge: input 8192 is 64 pixels above the
// bottom.
int TConfigAutomationForm::RowOfInput(int input) const { return PlotOrigin().y() + PlotSize - (input >> 7); }

int TConfigAutomationForm::ColumnOfOutput(double output) const
{
    return PlotOrigin().x() + static_cast<int>(std::trunc(output * PlotSize));
}

// Inverse of RowOfInput in steps of 128: 64 pixels above the bottom gives 8192. Rows outside the
// square give values below 0 or above the top.
int TConfigAutomationForm::InputOfRow(int y) const { return (PlotOrigin().y() + PlotSize - y) * 128; }

double TConfigAutomationForm::OutputOfColumn(int x) const
{
    // 0 at the left edge and 1 at the right; columns outside the square give values outside 0..1.
    return static_cast<double>(x - PlotOrigin().x()) / PlotSize;
}

QString TConfigAutomationForm::OutputText(double output) const
{
    const double lower = LowerLimitEdit->Value();
    const double upper = UpperLimitEdit->Value();
    // Interpolates between the limits as currently edited: lower 0, upper 100 and output 0.25 give
    // 25 display units, converted to property units before formatting.
    const double value = info->units->FromDisplay(lower + (upper - lower) * output);
    return QString::fromStdString(info->units->FormatValue(value));
}

void TConfigAutomationForm::ShowInputLabel(int y, int input)
{
    MapInputLabel->setText(QString::number(input));
    // Centres the label vertically on row y in Mapping-tab coordinates; only its x stays fixed.
    const QPoint inPage = MappingCurvePaintBox->mapTo(RangeTabSheet, QPoint(0, y));
    MapInputLabel->move(MapInputLabel->x(), inPage.y() - MapInputLabel->height() / 2);
    MapInputLabel->show();
}

void TConfigAutomationForm::ShowOutputLabel(int x, double output)
{
    MapOutputLabel->setText(OutputText(output));
    // Centres the label horizontally on column x; its y stays fixed.
    const QPoint inPage = MappingCurvePaintBox->mapTo(RangeTabSheet, QPoint(x, 0));
    MapOutputLabel->move(inPage.x() - MapOutputLabel->width() / 2, MapOutputLabel->y());
    MapOutputLabel->show();
}

void TConfigAutomationForm::HideMapLabels()
{
    MapInputLabel->hide();
    MapOutputLabel->hide();
}

void TConfigAutomationForm::Repaint()
{
    dirty = true;
    MappingCurvePaintBox->update();
}

void TConfigAutomationForm::MappingCurvePaintBoxMouseDown(QMouseEvent* e)
{
    // Only a left press on a continuous controller edits the curve.
    if (e->button() != Qt::LeftButton || !continuous)
        return;
    deletePending = false;
    const int x = e->position().toPoint().x();
    const int y = e->position().toPoint().y();
    PLMIDIMappingCurve& curve = continuous->curve;
    dragged = -1;
    // The first point within HitDistance on both axes becomes the one dragged.
    for (std::size_t i = 0; i < curve.size(); ++i)
        if (std::abs(RowOfInput(curve[i].input) - y) < HitDistance &&
            std::abs(ColumnOfOutput(curve[i].output) - x) < HitDistance) {
            dragged = static_cast<int>(i);
            break;
        }
    if (dragged < 0) {
        // A press below the plot's square asks for an input below 0 and one
        // above it for more than the top: neither lies on the curve.
        const int v = InputOfRow(y);
        if (v < 0 || v > 16383)
            return;
        // c is the curve's column at input v, measured from the plot's left edge.
        const int c = static_cast<int>(std::trunc(LookupMappingCurve(curve, v) * PlotSize));
        const auto above =
            std::find_if(curve.begin(), curve.end(), [v](const MIDIMappingPoint& p) { return p.input > v; });
        // A new point is added only when the press lies within HitDistance of the curve
        // horizontally and some point has a larger input.
        if (std::abs(x - PlotOrigin().x() - c) >= HitDistance || above == curve.end())
            return;
        const auto at = above - curve.begin();
        MidiControlServer().WithLock([&] {
            // Inserting before the first larger input keeps the curve sorted by input. The output
            // is snapped to the curve's pixel column.
            curve.insert(curve.begin() + at, MIDIMappingPoint{v, static_cast<double>(c) / PlotSize});
        });
        dragged = static_cast<int>(at);
        MarkDocumentModified();
        Repaint();
    }
    dragging = true;
    const QPoint o = PlotOrigin();
    const auto last = static_cast<int>(curve.size()) - 1;
    // The first point is held on the bottom row and the last on the top row. An inner point stays
    // between its neighbours' rows, so a drag cannot reorder inputs.
    if (dragged == 0) {
        minRow = maxRow = o.y() + PlotSize;
    } else if (dragged == last) {
        minRow = maxRow = o.y();
    } else {
        minRow = RowOfInput(curve[static_cast<std::size_t>(dragged + 1)].input);
        maxRow = RowOfInput(curve[static_cast<std::size_t>(dragged - 1)].input);
    }
    minColumn = o.x();
    maxColumn = o.x() + PlotSize;
    const MIDIMappingPoint& point = curve[static_cast<std::size_t>(dragged)];
    // The input label shows the top 7 bits, 0..127.
    ShowInputLabel(y, point.input >> 7);
    ShowOutputLabel(x, point.output);
}

void TConfigAutomationForm::MappingCurvePaintBoxMouseMove(QMouseEvent* e)
{
    if (!continuous)
        return;
    int x = e->position().toPoint().x();
    int y = e->position().toPoint().y();
    PLMIDIMappingCurve& curve = continuous->curve;
    if (dragging && dragged >= 0 && dragged < static_cast<int>(curve.size())) {
        // Only an inner point can be dragged out of the box to delete it; end points are clamped
        // back inside instead.
        const bool inner = dragged > 0 && dragged < static_cast<int>(curve.size()) - 1;
        const bool outside = x < 0 || x > MappingCurvePaintBox->width() || y < 0 || y > MappingCurvePaintBox->height();
        if (inner && outside) {
            HideMapLabels();
            // The point keeps its last position while deletion is pending; moving back into the
            // box cancels the deletion.
            deletePending = true;
        } else {
            // Clamping to the bounds set at the press keeps the point's input order and keeps its
            // output within 0..1.
            y = std::clamp(y, minRow, maxRow);
            x = std::clamp(x, minColumn, maxColumn);
            const int input = InputOfRow(y);
            const double output = OutputOfColumn(x);
            MidiControlServer().WithLock([&] {
                curve[static_cast<std::size_t>(dragged)].input = input;
                curve[static_cast<std::size_t>(dragged)].output = output;
            });
            deletePending = false;
            MarkDocumentModified();
        }
        Repaint();
        if (deletePending)
            return;
    }
    const QPoint o = PlotOrigin();
    if (x >= o.x() && x <= o.x() + PlotSize && y >= o.y() && y <= o.y() + PlotSize) {
        // The hover input label shows pixels above the bottom edge, the same 0..127 scale that
        // MouseDown shows as input >> 7.
        ShowInputLabel(y, o.y() + PlotSize - y);
        ShowOutputLabel(x, OutputOfColumn(x));
        // Starting the timer lets Timer1Timer hide the labels once the cursor leaves the plot.
        Timer1->start();
    }
}

// Any button ends the drag. A point whose deletion is still pending is erased only when it is
// still an inner point.
void TConfigAutomationForm::MappingCurvePaintBoxMouseUp(QMouseEvent*)
{
    if (!continuous)
        return;
    dragging = false;
    if (deletePending) {
        PLMIDIMappingCurve& curve = continuous->curve;
        if (dragged > 0 && dragged < static_cast<int>(curve.size()) - 1) {
            MidiControlServer().WithLock([&] { curve.erase(curve.begin() + dragged); });
            MarkDocumentModified();
        }
        deletePending = false;
    }
    dragged = -1;
    Repaint();
}

// Draws a raised 7x7 handle centred on (a, b) with the face, highlight and shadow system colours,
// then restores the caller's pen.
void TConfigAutomationForm::DrawCurveHandle(KVCanvas& c, int a, int b)
{
    const QColor pen = c.PenColor();
    c.FillRect(a - 2, b - 3, a + 3, b + 2, c.Sys(KVSysColor::BtnFace));
    c.SetPenColor(KVSysColor::BtnFace);
    c.Line(a - 3, b - 3, a - 3, b + 4);
    c.SetPenColor(KVSysColor::BtnHighlight);
    c.Line(a - 2, b - 2, a - 2, b + 3);
    c.Line(a - 2, b - 2, a + 3, b - 2);
    c.SetPenColor(KVSysColor::DkShadow3D);
    c.Line(a + 3, b - 3, a + 3, b + 4);
    c.Line(a - 3, b + 3, a + 4, b + 3);
    c.SetPenColor(KVSysColor::BtnShadow);
    c.Line(a + 2, b - 2, a + 2, b + 3);
    c.Line(a - 2, b + 2, a + 3, b + 2);
    c.SetPenColor(pen);
}

void TConfigAutomationForm::MappingCurvePaintBoxPaint(QPainter& painter)
{
    const QSize size = MappingCurvePaintBox->size();
    // A size change reallocates the back buffer and forces a redraw; otherwise the cached image is
    // reused until dirty is set.
    if (backBitmap.size() != size) {
        backBitmap = QImage(size, QImage::Format_RGB32);
        dirty = true;
    }
    if (dirty) {
        KVCanvas c(&backBitmap, palette(), font());
        const QPoint o = PlotOrigin();
        c.FillRect(0, 0, size.width(), size.height(), gridColor);
        // The square's interior is window-coloured and its edges show the grid colour; the two
        // centre lines are drawn over the whole box.
        c.FillRect(o.x() + 1, o.y() + 1, o.x() + PlotSize, o.y() + PlotSize, c.Sys(KVSysColor::Window));
        c.SetPenColor(gridColor);
        c.Line(size.width() / 2, 0, size.width() / 2, size.height());
        c.Line(0, size.height() / 2, size.width(), size.height() / 2);
        if (continuous) {
            const PLMIDIMappingCurve& curve = continuous->curve;
            c.SetPenColor(KVSysColor::WindowText);
            if (!curve.empty())
                c.MoveTo(ColumnOfOutput(curve.front().output), o.y() + PlotSize);
            for (std::size_t i = 0; i < curve.size(); ++i) {
                // A point pending deletion is skipped, so the line previews the curve without it.
                if (deletePending && static_cast<int>(i) == dragged)
                    continue;
                c.LineTo(ColumnOfOutput(curve[i].output), RowOfInput(curve[i].input));
            }
            // The dragged handle is drawn after all the others so that it stays on top, and it is
            // not drawn at all while its deletion is pending.
            for (std::size_t i = 0; i < curve.size(); ++i)
                if (!(dragging && static_cast<int>(i) == dragged))
                    DrawCurveHandle(c, ColumnOfOutput(curve[i].output), RowOfInput(curve[i].input));
            if (dragging && !deletePending && dragged >= 0 && dragged < static_cast<int>(curve.size())) {
                const MIDIMappingPoint& p = curve[static_cast<std::size_t>(dragged)];
                DrawCurveHandle(c, ColumnOfOutput(p.output), RowOfInput(p.input));
            }
        }
        dirty = false;
    }
    painter.drawImage(0, 0, backBitmap);
}

void TConfigAutomationForm::Timer1Timer()
{
    // The labels have no leave handling of their own: this poll hides them and stops itself once
    // the cursor is outside the paint box.
    if (!MappingCurvePaintBox->rect().contains(MappingCurvePaintBox->mapFromGlobal(QCursor::pos()))) {
        HideMapLabels();
        Timer1->stop();
    }
}

void TConfigAutomationForm::OKButtonClick()
{
    // The document is marked modified on every close through this button, whether or not anything
    // changed.
    MarkDocumentModified();
    accept();
}

void TConfigAutomationForm::HelpButtonClick() { ShowHelpContext(HelpContext); }
