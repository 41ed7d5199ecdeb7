// What the main window reaches of windows that live elsewhere in the
// program: the contraption editors' base and the modal windows of the
// engine and the sound-file services. Each is set by its provider before
// the main window is made; a command whose hook is empty is disabled.
#pragma once

#include <functional>

class TPatternedScrollBox;

struct PLMainFormHooks {
    // "&Settings...": the audio settings dialog, modally.
    std::function<void()> ShowAudioSettings;
    // "&Export as Wave File...": the export window, modally (audio is
    // stopped around it).
    std::function<void()> ExportAsWave;
    // "Parameter Mo&dulation...": the modulation dialog for no contraption
    // and no property, modally.
    std::function<void()> ConfigureModulation;
    // The properties pane's content, the parent of every editor window:
    // given once the main window is built, and null before it goes.
    std::function<void(TPatternedScrollBox* pane)> SetPropertiesPane;
    // Copies what the audio thread changed into every open editor's
    // controls; the 50 ms timer calls it while MIDI controllers are on.
    std::function<void()> RefreshAllForms;
};

// The program's hooks (empty until set).
PLMainFormHooks& MainFormHooks();
