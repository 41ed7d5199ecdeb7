// The program's modal windows that live outside the main window's unit (the
// audio settings, parameter modulation and quick-map dialogs, the export
// with its progress and folder windows, the editors' preset menu and value
// dialog) and the hooks through which the main window reaches them and the
// contraption editors.
#pragma once

#include <memory>

class QWidget;
class TRealTimeEngine;
class TSettingsForm;
class TConfigAutomationForm;
class TQuickMapMIDIForm;
class TExportAsWaveForm;
class TProgressForm;
class TDirectorySelectionForm;
class TPresetMenuForm;
class TSetValueForm;
class TAboutForm;
class TInitialHelpForm;
class TUnknownContraptionsForm;
class TConfigLevelMetersForm;

// Sets the main window's hooks (MainFormHooks): settings, export and
// modulation reach the windows made by PLProgramDialogs, the properties
// pane and the 50 ms refresh reach the contraption editors. Call before
// the main window is made; PLRemoveProgramHooks empties them again.
void PLInstallProgramHooks();
void PLRemoveProgramHooks();

// The program's other windows, made once the main window exists and the
// engine runs, in the order the program has always made them; each becomes
// its program-wide pointer. The modal dialogs of the engine, the editors
// and the export are owned by the main window's window; about, welcome,
// unavailable contraptions and level meters stand alone. Destroyed before
// the main window, in the reverse order of making.
class PLProgramDialogs {
public:
    PLProgramDialogs(QWidget* mainWindow, TRealTimeEngine& engine);
    ~PLProgramDialogs();
    PLProgramDialogs(const PLProgramDialogs&) = delete;
    PLProgramDialogs& operator=(const PLProgramDialogs&) = delete;

private:
    std::unique_ptr<TAboutForm> about;
    std::unique_ptr<TProgressForm> progress;
    std::unique_ptr<TDirectorySelectionForm> directorySelection;
    std::unique_ptr<TPresetMenuForm> presetMenu;
    std::unique_ptr<TInitialHelpForm> welcome;
    std::unique_ptr<TExportAsWaveForm> exportAsWave;
    std::unique_ptr<TConfigAutomationForm> configAutomation;
    std::unique_ptr<TSetValueForm> setValue;
    std::unique_ptr<TQuickMapMIDIForm> quickMap;
    std::unique_ptr<TSettingsForm> settings;
    std::unique_ptr<TUnknownContraptionsForm> unknownContraptions;
    std::unique_ptr<TConfigLevelMetersForm> levelMeters;
};
