// The application shell's own settings under the product key: the main
// window's placement, which level meters show, and whether the welcome
// window is offered. Every function reads or writes the store at once; a key
// or value that cannot be read leaves the window as it was designed.
#pragma once

#include "platform/settings/settings_store.h"

#include <QObject>
#include <QRect>
#include <QWidget>

#include <array>
#include <string>

// Key names under the product key (PLProductSettingsKey).
inline constexpr const char* PLMainWindowKey = "Main Window";
inline constexpr const char* PLMetersKey = "Meters";
inline constexpr const char* PLToolbarsKey = "Toolbars";
inline constexpr const char* PLClosedFilesKey = "Closed Files";
inline constexpr const char* PLInitialHelpKey = "Don't Request Initial Help";

// Where a window lies in its normal (not maximized) state: the top-left
// corner of its frame, title bar and border included (QWidget::pos), and
// the size of its client area. Follows the window's moves and resizes while
// it shows normal; until then (a window that starts maximized) it keeps the
// place the window had when the keeper was made.
class PLNormalPlacement : public QObject {
    Q_OBJECT
public:
    explicit PLNormalPlacement(QWidget& window);

    QRect Placement() const { return placement; }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    QWidget& window;
    QRect placement;  // frame top-left, client size
};

// Writes "Main Window": "Maximized" (0 or 1), the window's normal placement
// (PLNormalPlacement: the frame's top-left corner and the client size) as
// "Left", "Top", "Width", "Height", and, when statusBar is given,
// "StatusBar" (0 or 1: not hidden).
void SaveMainWindowPlacement(PLSettingsStore& store, const QWidget& window, const QRect& normalPlacement,
                             const QWidget* statusBar = nullptr);

// Reads "Main Window" into the window before it is shown, the frame's
// top-left corner at "Left", "Top" (QWidget::move) and the client area
// "Width" by "Height":
// - without the key: the window keeps its designed geometry and becomes
//   maximized;
// - a width or height of zero or less (or missing) takes the designed one;
//   one larger than the primary screen by more than 10 pixels takes the
//   screen's;
// - a left edge beyond the primary screen's right edge centres the window
//   across it, a top edge below its bottom edge centres it down it;
// - a rectangle that then meets no screen at all (a monitor that has gone)
//   is centred on the primary screen;
// - "Maximized" true maximizes it; "StatusBar", when present, shows or
//   hides statusBar.
void LoadMainWindowPlacement(PLSettingsStore& store, QWidget& window, QWidget* statusBar = nullptr);

// The level meters of one direction: slot 0 (SoundIn or SoundOut), then
// slots 1..7 (AuxIn1..7 or AuxOut1..7). Null entries are left alone.
using PLMeterRow = std::array<QWidget*, 8>;

// Bit n set when meter n is not hidden.
int MeterVisibilityMask(const PLMeterRow& meters);
// Shows meter n when bit n of mask is set and hides it otherwise.
void ShowMetersByMask(const PLMeterRow& meters, int mask);

// Reads "Meters" without creating it: "InputMeters" and "OutputMeters" set
// the meters' visibility. Without the key (or one of the values) the
// meters keep their designed visibility.
void LoadMeterVisibility(PLSettingsStore& store, const PLMeterRow& inputs, const PLMeterRow& outputs);
// Writes "InputMeters" and "OutputMeters" (0..255) under "Meters".
void SaveMeterVisibility(PLSettingsStore& store, const PLMeterRow& inputs, const PLMeterRow& outputs);

// True unless the key "Don't Request Initial Help" exists.
bool InitialHelpRequested(PLSettingsStore& store);
// Creates that key (with no values): the welcome window is not offered again.
void StopRequestingInitialHelp(PLSettingsStore& store);
