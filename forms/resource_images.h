// The small pictures the program's windows load by resource name, drawn at
// first use: file icons, transport glyphs, the toolbar glyphs of the file
// panels, the learn button's glyph and the modulation dialog's state images.
#pragma once

#include <QImage>
#include <QPixmap>

#include <string_view>

// 16 x 16 pictures with a transparent background:
//   "ZBLANK"            nothing (an empty file name)
//   "SMALLWAVEFILE"     a sound file
//   "SMALLEXCLAMATION"  an exclamation mark in a yellow triangle (a file
//                       that cannot be used)
//   "PLAY", "PAUSE", "STOP", "RECORD", "REC_PAUSED"  the transport glyphs
//   "FILEOPEN", "FILECLOSE"  the file panels' open and close buttons
//   "LEARN"             the learn buttons of the MIDI dialogs
// and "MODULATION_SOURCES", eight 16 x 16 images side by side (128 x 16):
// 0..3 a contraption, plain, with a cable, with a zig-zag, with both;
// 4..7 a parameter knob with the same four variants.
// A null image for any other name.
QImage PLResourceBitmap(std::string_view name);
QPixmap PLResourcePixmap(std::string_view name);
