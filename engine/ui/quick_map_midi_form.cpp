/*
 * A modal dialog that assigns MIDI sources to one property's controller, either by hand or by
 * learning. Prepare loads the controller's primary client, and the secondary client of a range
 * property, into two PLMidiSourceControls sets. Showing the dialog arms learning on the primary
 * set when MIDI control is on. Each learned key arrives through the learn registration at
 * WMLearnSource, which writes it to the client. While autoAdvance holds, it then starts the delay
 * timer before learning the secondary source, or closes the dialog. Any hand edit or learn-button
 * click clears autoAdvance, so from then on the dialog stays open until OK or Cancel.
 */
#include "engine/ui/quick_map_midi_form.h"

#include "engine/model/contraption.h"
#include "engine/model/midi_control_server.h"
#include "engine/model/property_controller.h"
#include "engine/realtime/realtime_engine.h"
#include "forms/contraption_form.h"
#include "forms/form_support.h"
#include "signal/property_table.h"

#include <QShowEvent>

TQuickMapMIDIForm* QuickMapMIDIForm = nullptr;

TQuickMapMIDIForm::TQuickMapMIDIForm(QWidget* owner, TRealTimeEngine* engine_)
    : QDialog(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint), engine(engine_)
{
    // Only the first dialog constructed becomes the global one and installs the editors' callback;
    // later dialogs are reached only through their own Execute.
    if (!QuickMapMIDIForm) {
        QuickMapMIDIForm = this;
        // The editors' "Quick-map MIDI Controller..." opens the program's dialog.
        TContraptionForm::SetQuickMapDialog([](PLContraption* contraption, int index, const MGPropertyInfo* info) {
            // The callback checks the global again each time it is called, so it does nothing once
            // no dialog is registered.
            if (QuickMapMIDIForm)
                QuickMapMIDIForm->Execute(contraption, index, info);
        });
    }
    setObjectName(QStringLiteral("QuickMapMIDIForm"));
    setWindowTitle(QStringLiteral("Quick-Map MIDI Controller"));
    setFont(PLFormFont());
    setFixedSize(ClientWidth, ClientHeight);

    Label2 = PLMakeLabel(this, 8, 9, QStringLiteral("Parameter:"));
    ParameterNameLabel = new QLabel(this);
    ParameterNameLabel->move(111, 9);
    Primary.Build(this, 7, 32);
    Secondary.Build(this, 7, 149);
    Button1 = new QPushButton(QStringLiteral("OK"), this);
    Button1->setGeometry(304, 6, 75, 25);
    Button1->setDefault(true);
    Button2 = new QPushButton(QStringLiteral("Cancel"), this);
    Button2->setGeometry(304, 35, 75, 25);
    QuickMapDelay = new QTimer(this);
    QuickMapDelay->setInterval(QuickMapDelayInterval);

    Primary.Connect(
        this, [this] { PrimaryControllerComboBoxChange(); }, [this] { PrimaryChannelComboBoxChange(); },
        [this] { PrimaryControlNumberEditChange(); }, [this] { PrimaryQuickMapButtonClick(); });
    Secondary.Connect(
        this, [this] { SecondaryControllerComboBoxChange(); }, [this] { SecondaryChannelComboBoxChange(); },
        [this] { SecondaryControlNumberEditChange(); }, [this] { SecondaryQuickMapButtonClick(); });
    connect(QuickMapDelay, &QTimer::timeout, this, [this] { QuickMapDelayTimer(); });
    connect(Button1, &QPushButton::clicked, this, [this] { accept(); });
    connect(Button2, &QPushButton::clicked, this, [this] { reject(); });
    PLCentreOnScreen(*this);
}

TQuickMapMIDIForm::~TQuickMapMIDIForm()
{
    if (QuickMapMIDIForm == this) {
        QuickMapMIDIForm = nullptr;
        // The callback is cleared together with the global, so the editors keep no callback into a
        // destroyed dialog.
        TContraptionForm::SetQuickMapDialog({});
    }
}

bool TQuickMapMIDIForm::MidiControllersEnabled() const
{
    // A null engine falls back to the program's RealTimeEngine; with neither, MIDI counts as off
    // and the learn buttons end up disabled.
    const TRealTimeEngine* e = engine ? engine : RealTimeEngine;
    return e && e->IsMidiControllersEnabled();
}

bool TQuickMapMIDIForm::Prepare(PLContraption* contraption, int propertyIndex, const MGPropertyInfo* info)
{
    // Shows "contraption.property"; without info, the part after the dot is empty.
    PLSetCaption(ParameterNameLabel,
                 QString::fromStdString(contraption->GetName()) + QLatin1Char('.') +
                     QString::fromUtf8(info ? info->Name() : ""));
    controller = contraption->GetControllerTable()->GetController(propertyIndex);
    if (!controller)
        return false;
    const bool midi = MidiControllersEnabled();
    // The primary client is dereferenced without a check, so this code requires every controller
    // found to have one.
    PLMidiControlClient* primary = controller->GetPrimaryClient();
    Primary.EnableController(true);
    Primary.ShowSource(*primary);
    Primary.QuickMapButton->setEnabled(midi);
    // Both learn buttons start up; FormShow presses the primary one when the dialog opens.
    Primary.QuickMapButton->SetDown(false);
    Secondary.QuickMapButton->SetDown(false);
    Primary.UpdateEnables(primary->GetType());
    if (PLMidiControlClient* secondary = controller->GetSecondaryClient()) {
        Primary.GroupBox->setTitle(QStringLiteral("MIDI Control Source ( Center Value )"));
        Secondary.GroupBox->setTitle(QStringLiteral("MIDI Control Source ( Width )"));
        Secondary.EnableController(true);
        Secondary.ShowSource(*secondary);
        Secondary.QuickMapButton->setEnabled(midi);
        Secondary.UpdateEnables(secondary->GetType());
        setFixedSize(ClientWidth, ClientHeight);
    } else {
        Primary.GroupBox->setTitle(QStringLiteral("MIDI Control Source"));
        Secondary.QuickMapButton->setEnabled(false);
        // Without a width source the height shrinks to 145, which is less than y 149 where the
        // second group box starts, so that box lies outside the dialog.
        setFixedSize(ClientWidth, ShortClientHeight);
    }
    return true;
}

int TQuickMapMIDIForm::Execute(PLContraption* contraption, int propertyIndex, const MGPropertyInfo* info)
{
    if (!Prepare(contraption, propertyIndex, info))
        return QDialog::Rejected;
    PLCentreOnScreen(*this);
    return exec();
}

void TQuickMapMIDIForm::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // Only shows caused by the program run FormShow, so a restore by the window system does not
    // re-arm learning.
    if (!e->spontaneous())
        FormShow();
}

void TQuickMapMIDIForm::hideEvent(QHideEvent* e)
{
    QDialog::hideEvent(e);
    if (!e->spontaneous())
        FormHide();
}

void TQuickMapMIDIForm::FormShow()
{
    // Prepare enables the primary learn button only when MIDI control is on, so this test decides
    // whether the dialog opens in learning mode.
    if (Primary.QuickMapButton->isEnabled()) {
        MidiControlServer().ArmLearn(learn.Id());
        Primary.QuickMapButton->SetDown(true);
        autoAdvance = true;
    } else {
        autoAdvance = false;
    }
}

void TQuickMapMIDIForm::FormHide()
{
    // Stopping the timer keeps a pending QuickMapDelayTimer from arming learning again after the
    // dialog has closed.
    QuickMapDelay->stop();
    MidiControlServer().DisarmLearn();
}

void TQuickMapMIDIForm::Learned(PLMidiSourceControls& controls, bool primary, std::uint16_t key)
{
    // Without a client (no controller, or no secondary source) the key is dropped.
    PLMidiControlClient* client = SourceClient(controller, primary);
    if (!client)
        return;
    controls.ApplyLearned(*client, key);
    MarkDocumentModified();
}

void TQuickMapMIDIForm::WMLearnSource(std::uint16_t key)
{
    // The pressed learn button decides which source the key is for; with neither button pressed,
    // the key is ignored.
    if (Primary.QuickMapButton->Down()) {
        Learned(Primary, true, key);
        if (autoAdvance) {
            // ApplyLearned has raised the primary button, so until the 300 ms timer fires no
            // button is down and incoming keys are dropped; the width source is learned only after
            // that pause.
            if (Secondary.QuickMapButton->isEnabled())
                QuickMapDelay->start();
            else
                accept();
        }
    } else if (Secondary.QuickMapButton->Down()) {
        Learned(Secondary, false, key);
        if (autoAdvance)
            accept();
    }
}

void TQuickMapMIDIForm::QuickMapDelayTimer()
{
    // A hand change during the delay clears autoAdvance, and then the secondary source is not
    // armed.
    if (autoAdvance) {
        MidiControlServer().ArmLearn(learn.Id());
        Secondary.QuickMapButton->SetDown(true);
    }
    // Stopped here so that the repeating timer fires only once per start.
    QuickMapDelay->stop();
}

void TQuickMapMIDIForm::TypeChange(PLMidiSourceControls& controls, bool primary)
{
    // Any hand edit ends the automatic sequence: later learned keys are still applied, but they no
    // longer advance or close the dialog.
    autoAdvance = false;
    PLMidiControlClient* client = SourceClient(controller, primary);
    if (!client)
        return;
    controls.UpdateEnables(controls.ApplyType(*client));
    MarkDocumentModified();
}

void TQuickMapMIDIForm::ChannelChange(PLMidiSourceControls& controls, bool primary)
{
    autoAdvance = false;
    if (PLMidiControlClient* client = SourceClient(controller, primary)) {
        controls.ApplyChannel(*client);
        MarkDocumentModified();
    }
}

void TQuickMapMIDIForm::NumberChange(PLMidiSourceControls& controls, bool primary)
{
    autoAdvance = false;
    if (PLMidiControlClient* client = SourceClient(controller, primary)) {
        controls.ApplyNumber(*client);
        MarkDocumentModified();
    }
}

void TQuickMapMIDIForm::LearnClick(PLMidiSourceControls& controls, PLMidiSourceControls& other)
{
    autoAdvance = false;
    // The button has already toggled when this runs. Down means learning starts for this source
    // and the other button is raised, so a key goes to one source only; up disarms learning.
    if (controls.QuickMapButton->Down()) {
        MidiControlServer().ArmLearn(learn.Id());
        other.QuickMapButton->SetDown(false);
    } else {
        MidiControlServer().DisarmLearn();
    }
    MarkDocumentModified();
}

// The eight slots only bind the shared handlers to one control set; the Secondary ones reach their
// client through SourceClient(controller, false).
void TQuickMapMIDIForm::PrimaryControllerComboBoxChange() { TypeChange(Primary, true); }
void TQuickMapMIDIForm::PrimaryChannelComboBoxChange() { ChannelChange(Primary, true); }
void TQuickMapMIDIForm::PrimaryControlNumberEditChange() { NumberChange(Primary, true); }
void TQuickMapMIDIForm::PrimaryQuickMapButtonClick() { LearnClick(Primary, Secondary); }
void TQuickMapMIDIForm::SecondaryControllerComboBoxChange() { TypeChange(Secondary, false); }
void TQuickMapMIDIForm::SecondaryChannelComboBoxChange() { ChannelChange(Secondary, false); }
void TQuickMapMIDIForm::SecondaryControlNumberEditChange() { NumberChange(Secondary, false); }
void TQuickMapMIDIForm::SecondaryQuickMapButtonClick() { LearnClick(Secondary, Primary); }
