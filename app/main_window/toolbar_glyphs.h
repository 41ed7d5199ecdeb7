// The pictures of the main window's toolbar buttons and its tempo icon,
// drawn at run time in the manner of 16-colour toolbar bitmaps.
#pragma once

#include <QImage>

enum class PLToolbarGlyph {
    New,
    Open,
    Save,
    Cut,
    Copy,
    Paste,
    Undo,
    Redo,
    PlayFromStart,
    Play,
    Stop,
    Record,
    GoToStart,
    GoToEnd,
    Loop,
    EnableAudio,
    EnableMidi,
    Tempo,
};

// The colour of a toolbar picture's background, which the buttons leave
// out (the picture's bottom left pixel has it).
inline constexpr unsigned PLGlyphBackground = 0xFF00FF;

// A 16 x 16 picture on the background colour.
QImage PLToolbarGlyphImage(PLToolbarGlyph glyph);
