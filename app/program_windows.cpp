#include "app/program_windows.h"

#include "app/contraption_form.h"
#include "app/main_form.h"
#include "app/main_form_hooks.h"
#include "app/preset_menu_form.h"
#include "app/set_value_form.h"
#include "engine/model/patch_document.h"
#include "engine/ui/config_automation_form.h"
#include "engine/ui/quick_map_midi_form.h"
#include "engine/ui/settings_form.h"
#include "engine/ui/sound_in_editor.h"
#include "soundfile/ui/directory_selection_form.h"
#include "soundfile/ui/export_as_wave_form.h"
#include "soundfile/ui/progress_form.h"

void PLInstallProgramHooks()
{
    PLMainFormHooks& hooks = MainFormHooks();
    hooks.ShowAudioSettings = [] {
        if (SettingsForm)
            SettingsForm->Execute();
    };
    hooks.ExportAsWave = [] {
        if (ExportAsWaveForm)
            ExportAsWaveForm->Execute(PLDocument::Instance(), MainForm);
    };
    hooks.ConfigureModulation = [] {
        if (ConfigAutomationForm)
            ConfigAutomationForm->Execute(nullptr, -1);
    };
    hooks.SetPropertiesPane = [](TPatternedScrollBox* pane) { TContraptionForm::SetPropertiesPane(pane); };
    hooks.RefreshAllForms = [] { TContraptionForm::RefreshAllForms(); };
    // The sound input editor's switch between device and file changes
    // what the transport may do.
    PLSetTransportControlsUpdater([] {
        if (MainForm)
            MainForm->UpdateTransportControls();
    });
}

void PLRemoveProgramHooks()
{
    PLSetTransportControlsUpdater(nullptr);
    MainFormHooks() = PLMainFormHooks{};
}

PLProgramDialogs::PLProgramDialogs(QWidget* mainWindow, TRealTimeEngine& engine)
{
    progress = std::make_unique<TProgressForm>(mainWindow);
    directorySelection = std::make_unique<TDirectorySelectionForm>(mainWindow);
    exportAsWave = std::make_unique<TExportAsWaveForm>(mainWindow);
    configAutomation = std::make_unique<TConfigAutomationForm>(mainWindow, &engine);
    quickMap = std::make_unique<TQuickMapMIDIForm>(mainWindow, &engine);
    settings = std::make_unique<TSettingsForm>(mainWindow, &engine);
    presetMenu = std::make_unique<TPresetMenuForm>(mainWindow);
    setValue = std::make_unique<TSetValueForm>(mainWindow);
}

PLProgramDialogs::~PLProgramDialogs()
{
    setValue.reset();
    presetMenu.reset();
    settings.reset();
    quickMap.reset();
    configAutomation.reset();
    exportAsWave.reset();
    directorySelection.reset();
    progress.reset();
}
