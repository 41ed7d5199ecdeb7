// The "Quick-Map MIDI Controller" dialog: assigns MIDI control sources to one
// property quickly. With MIDI control on it learns as soon as it opens: the
// first control moved becomes the source; for a range property the next
// control after a pause becomes the width source; then it closes by itself.
#pragma once

#include "engine/ui/midi_source_controls.h"

#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <cstdint>

class MGPropertyInfo;
class PLContraption;
class PLPropertyController;
class TRealTimeEngine;

// GUI thread.
class TQuickMapMIDIForm : public QDialog {
    Q_OBJECT
public:
    static constexpr int ClientWidth = 387;
    static constexpr int ClientHeight = 263;           // with the width source
    static constexpr int ShortClientHeight = 145;      // without it
    static constexpr int QuickMapDelayInterval = 300;  // ms before the width source is learned

    // engine null: the program's RealTimeEngine. Becomes QuickMapMIDIForm
    // when that is null, and then the dialog of the editors' "Quick-map MIDI
    // Controller..." item (until destroyed).
    explicit TQuickMapMIDIForm(QWidget* owner = nullptr, TRealTimeEngine* engine = nullptr);
    ~TQuickMapMIDIForm() override;

    // Fills the dialog for the property and shows it modally; a property
    // that can have no controller opens nothing (QDialog::Rejected). The
    // result: Accepted after "OK" or when learning ends, else Rejected.
    int Execute(PLContraption* contraption, int propertyIndex, const MGPropertyInfo* info);
    // Execute's filling, without showing; false when the property can have
    // no controller (tests show the dialog without its modal loop).
    bool Prepare(PLContraption* contraption, int propertyIndex, const MGPropertyInfo* info);

    void FormShow();
    void FormHide();
    void PrimaryControllerComboBoxChange();
    void PrimaryChannelComboBoxChange();
    void PrimaryControlNumberEditChange();
    void PrimaryQuickMapButtonClick();
    void SecondaryControllerComboBoxChange();
    void SecondaryChannelComboBoxChange();
    void SecondaryControlNumberEditChange();
    void SecondaryQuickMapButtonClick();
    void QuickMapDelayTimer();
    void WMLearnSource(std::uint16_t key);

    PLPropertyController* Controller() const { return controller; }
    bool AutoAdvance() const { return autoAdvance; }

    QLabel* Label2;
    QLabel* ParameterNameLabel;
    PLMidiSourceControls Primary;    // GroupBox1
    PLMidiSourceControls Secondary;  // GroupBox2
    QPushButton* Button1;            // "OK"
    QPushButton* Button2;            // "Cancel"
    QTimer* QuickMapDelay;

protected:
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;

private:
    bool MidiControllersEnabled() const;
    void TypeChange(PLMidiSourceControls& controls, bool primary);
    void ChannelChange(PLMidiSourceControls& controls, bool primary);
    void NumberChange(PLMidiSourceControls& controls, bool primary);
    void LearnClick(PLMidiSourceControls& controls, PLMidiSourceControls& other);
    void Learned(PLMidiSourceControls& controls, bool primary, std::uint16_t key);

    TRealTimeEngine* engine;                     // null: the program's; not owned
    PLPropertyController* controller = nullptr;  // being edited; not owned
    bool autoAdvance = false;                    // opened learning; no hand-made change since
    PLMidiLearnRegistration learn{this, [this](std::uint16_t key) { WMLearnSource(key); }};
};

// The program's quick-map dialog (null while none exists).
extern TQuickMapMIDIForm* QuickMapMIDIForm;
