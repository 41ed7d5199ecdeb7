// The "Settings" dialog: the sixteen input and output slots mapped onto wave
// devices, buffer sizes and counts, Overdrive, the MIDI controllers and MIDI
// sync devices with the sync offset, and the sound-file directories. It works
// on copies and changes the engine only when the user applies.
#pragma once

#include "controls/number_edit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>

class PLStaticMemo;
class TRealTimeEngine;

// GUI thread.
class TSettingsForm : public QDialog {
    Q_OBJECT
public:
    static constexpr int ClientWidth = 378;
    static constexpr int ClientHeight = 423;
    static constexpr int Slots = 8;
    static constexpr int HelpContext = 2003;

    // engine null: the program's RealTimeEngine at each use. Becomes
    // SettingsForm when that is null.
    explicit TSettingsForm(QWidget* owner = nullptr, TRealTimeEngine* engine = nullptr);
    ~TSettingsForm() override;

    // Shows the dialog modally: QDialog::Accepted after "OK" (which applies
    // first when Apply is enabled), Rejected after "Cancel" or the close box.
    int Execute();

    // The text of row `slot` of a device grid's column 1: a blank, the
    // device's name and, for a device shared by several slots, the channel
    // pair annotation ("   (3:4)", "   (1:2*)" or "  (*)").
    static QString DeviceCellText(const int devices[Slots], int slot, const std::vector<std::string>& names,
                                  int channels);
    // The duration and total latency labels of a buffer size (bytes) and count.
    static QString DurationText(int bufferBytes);
    static QString LatencyText(int bufferBytes, int count);

    // Handlers.
    void FormShow();
    void ApplyButtonClick();
    void OkButtonClick();
    void OutUpdateDurations();
    void InUpdateDurations();
    void AddButtonClick();
    void RemoveButtonClick();
    void HelpButtonClick();
    void EnableApplyButton();

    // The device copies, one list index per slot (0 = none).
    int InputDeviceCopy(int slot) const { return inDevices[slot]; }
    int OutputDeviceCopy(int slot) const { return outDevices[slot]; }

    QTabWidget* PageControl1;
    QWidget* OutputTabSheet;  // "Audio Output"
    QWidget* InputTabSheet;   // "Audio Input"
    QWidget* MidiTabSheet;    // "MIDI && Sync"
    QWidget* DirectoriesTabSheet;
    QGroupBox* OutputGroupBox;  // "Output Device"
    QLabel* SpeakerImage;
    QLabel* OutputDevicesLabel;
    QTableWidget* OutputGrid;
    QComboBox* OutputDeviceComboBox;
    QLabel* OutBufferSizeLabel;
    QComboBox* OutBufferSizeComboBox;
    QLabel* OutBufferDurationLabel;
    QLabel* OutBufferCountLabel;
    QComboBox* OutBufferCountComboBox;
    QLabel* OutLatencyLabel;
    QCheckBox* OverdriveCheckBox;
    QGroupBox* InputGroupBox;  // "Input Devices"
    QLabel* Image1;
    QLabel* InputDevicesLabel;
    QTableWidget* InputGrid;
    QComboBox* InputDeviceComboBox;
    QLabel* InBufferSizeLabel;
    QComboBox* InBufferSizeComboBox;
    QLabel* InBufferDurationLabel;
    QLabel* InBufferCountLabel;
    QComboBox* InBufferCountComboBox;
    QLabel* InLatencyLabel;
    QGroupBox* MidiGroupBox;  // "MIDI Devices"
    QLabel* MidiControllersLabel;
    QComboBox* MidiControllersDeviceComboBox;
    QLabel* MidiSyncLabel;
    QComboBox* MidiSyncDeviceComboBox;
    QLabel* MidiSyncOffsetLabel;
    KVNumberEdit* MidiSyncOffsetEdit;
    QLabel* MidiSyncOffsetUnitsLabel;
    QGroupBox* DirectoriesGroupBox;  // "Soundfile Directories"
    QListWidget* DirectoriesListBox;
    QPushButton* AddButton;
    QPushButton* RemoveButton;
    PLStaticMemo* Memo1;
    QPushButton* HelpButton;
    QPushButton* OkButton;
    QPushButton* CancelButton;
    QPushButton* ApplyButton;

protected:
    void showEvent(QShowEvent* e) override;

private:
    TRealTimeEngine& Engine() const;
    void BuildDevicePage(QWidget* page, bool output);
    void FillGrid(bool output);
    // Lays the grid's combo box over column 1 of its current row.
    void PlaceCombo(bool output);
    void HideCombos();
    void FocusChanged(QWidget* now);
    void DeviceComboChange(bool output);
    void SelectNumber(QComboBox* box, int value);
    static int SelectedNumber(QComboBox* box);

    TRealTimeEngine* engine;         // null: the program's; not owned
    int inDevices[Slots] = {};       // copy of the engine's InDevice per slot
    int outDevices[Slots] = {};      // copy of the engine's OutDevice per slot
    int midiControllersDevice = -1;  // copy; -1 = none
    int midiSyncDevice = -1;         // copy; -1 = none
};

// The program's settings dialog (null while none exists).
extern TSettingsForm* SettingsForm;
