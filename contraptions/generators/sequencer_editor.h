// What the editors of the clock-synced sequencers and sample players share:
// their step grids (a bit of a mask per cell, black when set), the beat
// marks above a grid, and the choice of a sample file through the
// sound-file dialog.
#pragma once

#include "controls/draw_grid.h"
#include "soundfile/ui/soundfile_dialog.h"

#include <QLabel>
#include <QPainter>
#include <QRect>
#include <QWidget>

#include <cstdint>
#include <vector>

class KVFlatButton;
class MGCStringProperty;
class MGIntProperty;
class MGSignalProcessor;

// A flat button with the caption at (x, y), w x h pixels.
KVFlatButton* PLSequencerButton(QWidget* parent, const QString& caption, int x, int y, int w, int h);
// A 26 x 22 reframe arrow at (x, y): "3" (left) or "4" (right) in the
// symbol font.
KVFlatButton* PLReframeButton(QWidget* parent, const QString& glyph, int x, int y);

// A step cell: the cell less one pixel on each side, black for a set bit,
// white for a clear one.
void PLDrawStepCell(QPainter& painter, const QRect& rect, bool on);

// Whether bit `bit` (0..31) of a step mask is set.
inline bool PLStepBit(std::int32_t mask, int bit) { return (static_cast<std::uint32_t>(mask) >> bit) & 1u; }
// Toggles bit `bit` (0..31) of the mask in place; sets its changed bit.
void PLToggleStepBit(MGIntProperty& mask, int bit);

// A grid of cols x rows cells of colWidth pixels, each row rowHeight high,
// with the grid's lines and edge: its widget size.
int PLStepGridWidth(int cols, int colWidth);
int PLStepGridHeight(const std::vector<int>& rowHeights);

// The captions "| 1" .. "| 4" over the beats of a placed grid whose
// columns make `bars` bars (one set per bar), the bar of each caption at the
// left edge of its beat's first column, their tops at y.
std::vector<QLabel*> PLMakeBeatMarks(QWidget* parent, const TDrawGrid* grid, int y, int bars);

// The sample players' dialog: "Select a Soundfile...", an open dialog that
// wants an existing file.
void PLSetUpSampleDialog(PLOpenSoundfileDialog& dialog);

// Lets the user choose the file of a sample player's file property: the
// dialog opens on the file (found through the sound-file folders), or, for
// an empty name, in the remembered sound-file folder. A confirmed choice
// becomes the remembered folder, and its name (relative to the sound-file
// folders where it can be) is written to the property under the graph lock;
// the player loads it at its next block. True when a file was chosen.
// GUI thread.
bool PLChooseSampleFile(PLOpenSoundfileDialog& dialog, MGSignalProcessor* processor, MGCStringProperty& file);

// Writes a file property under the graph lock (the player reads it inside
// its Process).
void PLSetSampleFile(MGSignalProcessor* processor, MGCStringProperty& file, const char* name);
