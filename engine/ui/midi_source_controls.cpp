/*
 * Maps the controller box's items to MIDI source types and back, and builds, shows and reads one
 * group of source controls that both dialogs share. A dialog calls Build once and Connect once
 * with its handlers. It then uses ShowSource and UpdateEnables to display a client, and calls the
 * Apply methods from its handlers to write the user's edits back to that client.
 * PLMidiLearnRegistration gives a dialog a router id to arm learning with; its handler receives
 * each learned key, which ApplyLearned splits into type, channel and number.
 */
#include "engine/ui/midi_source_controls.h"

#include "engine/model/midi_control_server.h"
#include "engine/model/property_controller.h"
#include "forms/engine_message_router.h"
#include "forms/form_support.h"
#include "forms/resource_images.h"

#include <QSignalBlocker>

#include <cmath>
#include <utility>

namespace {

// The order matches the items Build adds to the controller box, so an item index is also an index
// into this table.
constexpr int SourceTypes[] = {MidiNoSource,      MidiControlChange7,  MidiControlChange14,
                               MidiProgramChange, MidiChannelPressure, MidiPitchBend};

}  // namespace

int SourceTypeToItem(int type)
{
    // The search starts at 1, so MidiNoSource and any unlisted type both fall through to item 0.
    for (int i = 1; i < 6; ++i)
        if (SourceTypes[i] == type)
            return i;
    return 0;
}

int ItemToSourceType(int item) { return item >= 0 && item < 6 ? SourceTypes[item] : MidiNoSource; }

int NumberForSourceType(int type, int number)
{
    if (type != MidiControlChange7 && type != MidiControlChange14)
        return 0;
    // Example: a 14-bit source at number 40 keeps 8; at 70 it drops to 38, which is still above
    // 31, so it becomes 0. A 7-bit source keeps its number unchanged.
    if (type == MidiControlChange14 && number > 31) {
        number -= 32;
        if (number > 31)
            number = 0;
    }
    return number;
}

int MaxControlNumber(int type) { return type == MidiControlChange14 ? 31 : 97; }

PLMidiControlClient* SourceClient(PLPropertyController* controller, bool primary)
{
    if (!controller)
        return nullptr;
    return primary ? controller->GetPrimaryClient() : controller->GetSecondaryClient();
}

void PLMidiSourceControls::Build(QWidget* parent, int x, int y)
{
    GroupBox = new QGroupBox(QStringLiteral("MIDI Control Source"), parent);
    GroupBox->setGeometry(x, y, 259, 105);
    ControllerLabel = PLMakeLabel(GroupBox, 12, 24, QStringLiteral("Controller:"));
    ControllerComboBox = new QComboBox(GroupBox);
    ControllerComboBox->setGeometry(100, 20, 145, 21);
    ControllerComboBox->addItems({QStringLiteral("(None)"), QStringLiteral("7 bit Control Change"),
                                  QStringLiteral("14 bit Control Change"), QStringLiteral("Program Change"),
                                  QStringLiteral("Channel Pressure"), QStringLiteral("Pitch Bend")});
    ChannelLabel = PLMakeLabel(GroupBox, 12, 50, QStringLiteral("Channel:"));
    ChannelComboBox = new QComboBox(GroupBox);
    ChannelComboBox->setGeometry(100, 46, 60, 21);
    for (int c = 1; c <= 16; ++c)
        ChannelComboBox->addItem(QString::number(c));
    ControlNumberLabel = PLMakeLabel(GroupBox, 12, 76, QStringLiteral("Control Number:"));
    ControlNumberEdit = new KVNumberEdit(GroupBox);
    ControlNumberEdit->setGeometry(100, 72, 60, 21);
    ControlNumberEdit->SetMin(0);
    ControlNumberEdit->SetMax(97);
    ControlNumberEdit->SetIntegersOnly(true);
    ControlNumberEdit->SetIncrement(1);
    ControlNumberEdit->SetAutoIncrement(false);
    QuickMapButton = new TDockToolbarButton(GroupBox);
    QuickMapButton->setGeometry(221, 71, 23, 22);
    QuickMapButton->SetDisplayMode(dmGlyphOnly);
    QuickMapButton->SetGlyph(PLResourceBitmap("LEARN"));
    QuickMapButton->SetGroupIndex(1);
    QuickMapButton->SetAllowAllUp(true);
    QuickMapButton->setToolTip(QStringLiteral("Learn"));
}

void PLMidiSourceControls::ShowSource(const PLMidiControlClient& client)
{
    ShowSource(client.GetType(), client.GetChannel(), client.GetNumber());
}

void PLMidiSourceControls::ShowSource(int type, int channel, int number)
{
    // The blockers silence both boxes' signals while their indexes are set from the model, so no
    // listener of their index-change signals sees the display update as an edit.
    const QSignalBlocker b1(ControllerComboBox);
    const QSignalBlocker b2(ChannelComboBox);
    ControllerComboBox->setCurrentIndex(SourceTypeToItem(type));
    // A channel outside 0..15 shows as "1", item 0.
    ChannelComboBox->setCurrentIndex(channel >= 0 && channel < 16 ? channel : 0);
    ControlNumberEdit->SetValue(number);
    ControlNumberEdit->UpdateText();
}

void PLMidiSourceControls::UpdateEnables(int type)
{
    const bool channel = type != MidiNoSource;
    const bool number = type == MidiControlChange7 || type == MidiControlChange14;
    ChannelComboBox->setEnabled(channel);
    ChannelLabel->setEnabled(channel);
    ControlNumberEdit->setEnabled(number);
    ControlNumberLabel->setEnabled(number);
    // The maximum changes only for the control-change types; for other types the edit is disabled
    // and keeps whatever maximum it had before.
    if (number)
        ControlNumberEdit->SetMax(MaxControlNumber(type));
}

void PLMidiSourceControls::EnableController(bool enabled)
{
    ControllerComboBox->setEnabled(enabled);
    ControllerLabel->setEnabled(enabled);
    GroupBox->setEnabled(enabled);
}

void PLMidiSourceControls::Connect(QObject* context, std::function<void()> typeChange,
                                   std::function<void()> channelChange, std::function<void()> numberChange,
                                   std::function<void()> learnClick)
{
    // activated fires only on a user's choice, not on setCurrentIndex, so ShowSource never calls
    // these handlers; the context object ends the connections when it is destroyed.
    QObject::connect(ControllerComboBox, &QComboBox::activated, context, std::move(typeChange));
    QObject::connect(ChannelComboBox, &QComboBox::activated, context, std::move(channelChange));
    // Assigning OnChange and OnClick replaces any earlier handlers, whereas a second Connect would
    // add further combo box connections.
    ControlNumberEdit->OnChange = [numberChange = std::move(numberChange)](QObject*, double) { numberChange(); };
    QuickMapButton->OnClick = [learnClick = std::move(learnClick)](QObject*) { learnClick(); };
}

int PLMidiSourceControls::ApplyType(PLMidiControlClient& client)
{
    // The channel is kept from the client, and the number follows NumberForSourceType; for
    // example, choosing Program Change stores and shows number 0.
    const int type = ItemToSourceType(ControllerComboBox->currentIndex());
    const int number = NumberForSourceType(type, client.GetNumber());
    client.SetSource(type, client.GetChannel(), number);
    ControlNumberEdit->SetValue(number);
    ControlNumberEdit->UpdateText();
    return type;
}

void PLMidiSourceControls::ApplyChannel(PLMidiControlClient& client)
{
    client.SetSource(client.GetType(), ChannelComboBox->currentIndex(), client.GetNumber());
}

void PLMidiSourceControls::ApplyNumber(PLMidiControlClient& client)
{
    // The edit holds a double, and trunc drops any fraction before the number is stored.
    client.SetSource(client.GetType(), client.GetChannel(), static_cast<int>(std::trunc(ControlNumberEdit->Value())));
}

void PLMidiSourceControls::ApplyLearned(PLMidiControlClient& client, std::uint16_t key)
{
    // The key's high byte carries the type in its upper four bits and the channel in its lower
    // four, and the low byte carries the number; for example, 0xB107 gives type 0xB0, channel 1,
    // number 7.
    const int type = (key >> 8) & 0xF0;
    const int channel = (key >> 8) & 0x0F;
    const int number = key & 0xFF;
    ShowSource(type, channel, number);
    // The enables and the number maximum follow the learned type, which may differ from the type
    // the box showed before.
    UpdateEnables(type);
    client.SetSource(type, channel, number);
    QuickMapButton->SetDown(false);
}

PLMidiLearnRegistration::PLMidiLearnRegistration(QObject* window_, Handler handler_)
    : window(window_), handler(std::move(handler_))
{
}

PLMidiLearnRegistration::~PLMidiLearnRegistration()
{
    // Unregisters only while the router it registered with still exists, because the QPointer
    // reads null once that router is destroyed.
    if (router && id)
        router->Unregister(id);
}

std::uintptr_t PLMidiLearnRegistration::Id()
{
    PLEngineMessageRouter* now = PLEngineMessageRouter::Instance();
    // Registration is lazy and follows the current router instance. On first use or after the
    // instance changes, the id is reset and a new registration is made; with no router the id
    // stays 0.
    if (now != router.data()) {
        router = now;
        id = 0;
        if (now)
            id = now->Register(window, [this](const PLEngineMessage& message) {
                if (message.message == PLMidiLearnedMessage)
                    handler(message.key);
            });
    }
    return id;
}
