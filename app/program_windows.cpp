/*
 * Fills the main window's hook table with lambdas that reach the program-wide dialog pointers and
 * the contraption editors, and empties the table again. It also makes all the program's other
 * windows, holds them in order and destroys them. The hooks look up the global pointers each time
 * they run, so they can be installed before the dialogs exist.
 */
#include "app/program_windows.h"

#include "app/main_window/main_form.h"
#include "app/main_window/main_form_hooks.h"
#include "app/windows/about_form.h"
#include "app/windows/config_level_meters_form.h"
#include "app/windows/initial_help_form.h"
#include "app/windows/unknown_contraptions_form.h"
#include "engine/model/patch_document.h"
#include "engine/ui/config_automation_form.h"
#include "engine/ui/quick_map_midi_form.h"
#include "engine/ui/settings_form.h"
#include "engine/ui/sound_in_editor.h"
#include "forms/contraption_form.h"
#include "forms/preset_menu_form.h"
#include "forms/set_value_form.h"
#include "soundfile/ui/directory_selection_form.h"
#include "soundfile/ui/export_as_wave_form.h"
#include "soundfile/ui/progress_form.h"

void PLInstallProgramHooks()
{
    PLMainFormHooks& hooks = MainFormHooks();
    // Each dialog hook checks its global pointer at call time and does nothing while it is null.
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
    // The updater is cleared first. Then a default-constructed hook table replaces the old one,
    // emptying every hook.
    PLSetTransportControlsUpdater(nullptr);
    MainFormHooks() = PLMainFormHooks{};
}

PLProgramDialogs::PLProgramDialogs(QWidget* mainWindow, TRealTimeEngine& engine)
{
    about = std::make_unique<TAboutForm>();
    progress = std::make_unique<TProgressForm>(mainWindow);
    directorySelection = std::make_unique<TDirectorySelectionForm>(mainWindow);
    presetMenu = std::make_unique<TPresetMenuForm>(mainWindow);
    welcome = std::make_unique<TInitialHelpForm>();
    exportAsWave = std::make_unique<TExportAsWaveForm>(mainWindow);
    // These three keep a pointer to the engine, so the engine must outlive them.
    configAutomation = std::make_unique<TConfigAutomationForm>(mainWindow, &engine);
    setValue = std::make_unique<TSetValueForm>(mainWindow);
    quickMap = std::make_unique<TQuickMapMIDIForm>(mainWindow, &engine);
    settings = std::make_unique<TSettingsForm>(mainWindow, &engine);
    unknownContraptions = std::make_unique<TUnknownContraptionsForm>();
    levelMeters = std::make_unique<TConfigLevelMetersForm>();
}

// Destroys the windows one at a time in the reverse of the constructor's order. The explicit
// resets keep this order even if the members are declared in another order.
PLProgramDialogs::~PLProgramDialogs()
{
    levelMeters.reset();
    unknownContraptions.reset();
    settings.reset();
    quickMap.reset();
    setValue.reset();
    configAutomation.reset();
    exportAsWave.reset();
    welcome.reset();
    presetMenu.reset();
    directorySelection.reset();
    progress.reset();
    about.reset();
}
