#include "engine/ui/quick_map_midi_form.h"

#include "app/contraption_form.h"
#include "app/engine_message_router.h"
#include "app/form_support.h"
#include "engine/model/contraption.h"
#include "engine/model/property_controller.h"
#include "engine/realtime/midi_control_server.h"
#include "engine/realtime/realtime_engine.h"
#include "signal/property_table.h"

#include <QShowEvent>

#include <cmath>

TQuickMapMIDIForm* QuickMapMIDIForm = nullptr;

TQuickMapMIDIForm::TQuickMapMIDIForm(QWidget* owner, TRealTimeEngine* engine_)
    : QDialog(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint), engine(engine_)
{
    if (!QuickMapMIDIForm) {
        QuickMapMIDIForm = this;
        // The editors' "Quick-map MIDI Controller..." opens the program's dialog.
        TContraptionForm::SetQuickMapDialog([](PLContraption* contraption, int index, const MGPropertyInfo* info) {
            if (QuickMapMIDIForm)
                QuickMapMIDIForm->Execute(contraption, index, info);
        });
    }
    setObjectName(QStringLiteral("QuickMapMIDIForm"));
    setWindowTitle(QStringLiteral("Quick-Map MIDI Controller"));
    QFont f(QStringLiteral("MS Sans Serif"));
    f.setPixelSize(11);
    setFont(f);
    setFixedSize(ClientWidth, ClientHeight);

    Label2 = new QLabel(QStringLiteral("Parameter:"), this);
    Label2->move(8, 9);
    Label2->adjustSize();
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

    connect(Primary.ControllerComboBox, &QComboBox::activated, this, [this] { PrimaryControllerComboBoxChange(); });
    connect(Primary.ChannelComboBox, &QComboBox::activated, this, [this] { PrimaryChannelComboBoxChange(); });
    Primary.ControlNumberEdit->OnChange = [this](QObject*, double) { PrimaryControlNumberEditChange(); };
    Primary.QuickMapButton->OnClick = [this](QObject*) { PrimaryQuickMapButtonClick(); };
    connect(Secondary.ControllerComboBox, &QComboBox::activated, this, [this] { SecondaryControllerComboBoxChange(); });
    connect(Secondary.ChannelComboBox, &QComboBox::activated, this, [this] { SecondaryChannelComboBoxChange(); });
    Secondary.ControlNumberEdit->OnChange = [this](QObject*, double) { SecondaryControlNumberEditChange(); };
    Secondary.QuickMapButton->OnClick = [this](QObject*) { SecondaryQuickMapButtonClick(); };
    connect(QuickMapDelay, &QTimer::timeout, this, [this] { QuickMapDelayTimer(); });
    connect(Button1, &QPushButton::clicked, this, [this] { accept(); });
    connect(Button2, &QPushButton::clicked, this, [this] { reject(); });
    PLCentreOnScreen(*this);
}

TQuickMapMIDIForm::~TQuickMapMIDIForm()
{
    if (router && learnId)
        router->Unregister(learnId);
    if (QuickMapMIDIForm == this) {
        QuickMapMIDIForm = nullptr;
        TContraptionForm::SetQuickMapDialog({});
    }
}

bool TQuickMapMIDIForm::MidiControllersEnabled() const
{
    const TRealTimeEngine* e = engine ? engine : RealTimeEngine;
    return e && e->IsMidiControllersEnabled();
}

std::uintptr_t TQuickMapMIDIForm::LearnId()
{
    PLEngineMessageRouter* now = PLEngineMessageRouter::Instance();
    if (now != router.data()) {
        router = now;
        learnId = 0;
        if (now)
            learnId = now->Register(this, [this](const PLEngineMessage& message) {
                if (message.message == PLMidiLearnedMessage)
                    WMLearnSource(message.key);
            });
    }
    return learnId;
}

bool TQuickMapMIDIForm::Prepare(PLContraption* contraption, int propertyIndex, const MGPropertyInfo* info)
{
    ParameterNameLabel->setText(QString::fromStdString(contraption->GetName()) + QLatin1Char('.') +
                                QString::fromUtf8(info ? info->Name() : ""));
    ParameterNameLabel->adjustSize();
    controller = contraption->GetControllerTable()->GetController(propertyIndex);
    if (!controller)
        return false;
    const bool midi = MidiControllersEnabled();
    PLMidiControlClient* primary = controller->GetPrimaryClient();
    Primary.EnableController(true);
    Primary.ShowSource(*primary);
    Primary.QuickMapButton->setEnabled(midi);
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
    if (Primary.QuickMapButton->isEnabled()) {
        MidiControlServer().ArmLearn(LearnId());
        Primary.QuickMapButton->SetDown(true);
        autoAdvance = true;
    } else {
        autoAdvance = false;
    }
}

void TQuickMapMIDIForm::FormHide()
{
    QuickMapDelay->stop();
    MidiControlServer().DisarmLearn();
}

PLMidiControlClient* TQuickMapMIDIForm::Client(bool primary) const
{
    if (!controller)
        return nullptr;
    return primary ? controller->GetPrimaryClient() : controller->GetSecondaryClient();
}

void TQuickMapMIDIForm::Learned(PLMidiSourceControls& controls, bool primary, std::uint16_t key)
{
    PLMidiControlClient* client = Client(primary);
    if (!client)
        return;
    const int type = (key >> 8) & 0xF0;
    const int channel = (key >> 8) & 0x0F;
    const int number = key & 0xFF;
    controls.ShowSource(type, channel, number);
    controls.UpdateEnables(type);
    client->SetSource(type, channel, number);
    controls.QuickMapButton->SetDown(false);
    MarkDocumentModified();
}

void TQuickMapMIDIForm::WMLearnSource(std::uint16_t key)
{
    if (Primary.QuickMapButton->Down()) {
        Learned(Primary, true, key);
        if (autoAdvance) {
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
    if (autoAdvance) {
        MidiControlServer().ArmLearn(LearnId());
        Secondary.QuickMapButton->SetDown(true);
    }
    QuickMapDelay->stop();
}

void TQuickMapMIDIForm::TypeChange(PLMidiSourceControls& controls, bool primary)
{
    autoAdvance = false;
    PLMidiControlClient* client = Client(primary);
    if (!client)
        return;
    const int type = ItemToSourceType(controls.ControllerComboBox->currentIndex());
    const int number = NumberForSourceType(type, client->GetNumber());
    client->SetSource(type, client->GetChannel(), number);
    controls.ControlNumberEdit->SetValue(number);
    controls.ControlNumberEdit->UpdateText();
    controls.UpdateEnables(type);
    MarkDocumentModified();
}

void TQuickMapMIDIForm::ChannelChange(PLMidiSourceControls& controls, bool primary)
{
    autoAdvance = false;
    if (PLMidiControlClient* client = Client(primary)) {
        client->SetSource(client->GetType(), controls.ChannelComboBox->currentIndex(), client->GetNumber());
        MarkDocumentModified();
    }
}

void TQuickMapMIDIForm::NumberChange(PLMidiSourceControls& controls, bool primary)
{
    autoAdvance = false;
    if (PLMidiControlClient* client = Client(primary)) {
        client->SetSource(client->GetType(), client->GetChannel(),
                          static_cast<int>(std::trunc(controls.ControlNumberEdit->Value())));
        MarkDocumentModified();
    }
}

void TQuickMapMIDIForm::LearnClick(PLMidiSourceControls& controls, PLMidiSourceControls& other)
{
    autoAdvance = false;
    if (controls.QuickMapButton->Down()) {
        MidiControlServer().ArmLearn(LearnId());
        other.QuickMapButton->SetDown(false);
    } else {
        MidiControlServer().DisarmLearn();
    }
    MarkDocumentModified();
}

void TQuickMapMIDIForm::PrimaryControllerComboBoxChange() { TypeChange(Primary, true); }
void TQuickMapMIDIForm::PrimaryChannelComboBoxChange() { ChannelChange(Primary, true); }
void TQuickMapMIDIForm::PrimaryControlNumberEditChange() { NumberChange(Primary, true); }
void TQuickMapMIDIForm::PrimaryQuickMapButtonClick() { LearnClick(Primary, Secondary); }
void TQuickMapMIDIForm::SecondaryControllerComboBoxChange() { TypeChange(Secondary, false); }
void TQuickMapMIDIForm::SecondaryChannelComboBoxChange() { ChannelChange(Secondary, false); }
void TQuickMapMIDIForm::SecondaryControlNumberEditChange() { NumberChange(Secondary, false); }
void TQuickMapMIDIForm::SecondaryQuickMapButtonClick() { LearnClick(Secondary, Primary); }
