// The controls of one MIDI control source, as the parameter modulation and
// quick-map dialogs show them inside a group box: the controller type, the
// channel, the control number and the learn button.
#pragma once

#include "controls/number_edit.h"
#include "controls/toolbars/toolbar_button.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QObject>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <functional>

class PLEngineMessageRouter;
class PLMidiControlClient;
class PLPropertyController;

// The controller box's item of a source type, and back: 0 "(None)", 1 "7 bit
// Control Change" (0xB0), 2 "14 bit Control Change" (0xF0), 3 "Program
// Change" (0xC0), 4 "Channel Pressure" (0xD0), 5 "Pitch Bend" (0xE0). A type
// not listed shows as item 0; an item outside 0..5 is type 0.
int SourceTypeToItem(int type);
int ItemToSourceType(int item);
// The number a source keeps when its type becomes type: 0 unless a control
// change; for 14 bits a number above 31 loses 32, and 0 when still above.
int NumberForSourceType(int type, int number);
// The highest control number of a type: 97 for 7 bits, 31 for 14 bits.
int MaxControlNumber(int type);

// The controller's primary or secondary source; null without a controller
// or without that source.
PLMidiControlClient* SourceClient(PLPropertyController* controller, bool primary);

struct PLMidiSourceControls {
    // Builds the group box at (x, y), 259 x 105, in parent, with its
    // controls at the places both dialogs use.
    void Build(QWidget* parent, int x, int y);
    // Shows the client's source: type item, channel item and number.
    void ShowSource(const PLMidiControlClient& client);
    // Shows a source given by its parts.
    void ShowSource(int type, int channel, int number);
    // Enables the channel controls for any type but 0, the number controls
    // for the control-change types (maximum 97 or 31).
    void UpdateEnables(int type);
    // Enables or disables the controller box, its label and the group box.
    void EnableController(bool enabled);
    // Calls the handlers on the user's changes: a type or channel chosen,
    // a number edited, the learn button clicked.
    void Connect(QObject* context, std::function<void()> typeChange, std::function<void()> channelChange,
                 std::function<void()> numberChange, std::function<void()> learnClick);

    // The user's changes, written to the client (the box and edit already
    // hold them). ApplyType also shows the number the source keeps, and
    // returns the new type.
    int ApplyType(PLMidiControlClient& client);
    void ApplyChannel(PLMidiControlClient& client);
    void ApplyNumber(PLMidiControlClient& client);
    // A learned source (the key of PLMidiLearnedMessage): shown, enabled,
    // written to the client; the learn button comes up.
    void ApplyLearned(PLMidiControlClient& client, std::uint16_t key);

    QGroupBox* GroupBox = nullptr;      // "MIDI Control Source"
    QLabel* ControllerLabel = nullptr;  // "Controller:"
    QComboBox* ControllerComboBox = nullptr;
    QLabel* ChannelLabel = nullptr;        // "Channel:"
    QComboBox* ChannelComboBox = nullptr;  // "1" .. "16"
    QLabel* ControlNumberLabel = nullptr;  // "Control Number:"
    KVNumberEdit* ControlNumberEdit = nullptr;
    TDockToolbarButton* QuickMapButton = nullptr;  // learn: group 1, all up allowed
};

// A dialog's registration with the program's engine-message router for the
// MIDI sources it learns: Id() is the handle to arm learning with, registered
// again when the router has changed; the handler gets each learned key.
class PLMidiLearnRegistration {
public:
    using Handler = std::function<void(std::uint16_t key)>;

    PLMidiLearnRegistration(QObject* window, Handler handler);
    ~PLMidiLearnRegistration();
    PLMidiLearnRegistration(const PLMidiLearnRegistration&) = delete;
    PLMidiLearnRegistration& operator=(const PLMidiLearnRegistration&) = delete;

    // 0 while there is no router.
    std::uintptr_t Id();

private:
    QObject* window;  // not owned
    Handler handler;
    QPointer<PLEngineMessageRouter> router;  // where id is registered
    std::uintptr_t id = 0;
};
