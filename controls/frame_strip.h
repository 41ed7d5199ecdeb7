// Frame strips: the silent clips the animation player plays. A strip holds
// frames of one size side by side in one image. The program's own strips
// are drawn at first use and found by resource name; a strip can also be
// read from a PNG file whose text field "Frames" gives the frame count and
// an optional "Interval" the milliseconds each frame shows.
#pragma once

#include <QImage>
#include <QString>

#include <optional>

struct KVFrameStrip {
    QImage frames;  // frameCount frames left to right
    int frameCount = 0;
    int frameWidth = 0;       // pixels
    int frameHeight = 0;      // pixels
    int frameInterval = 100;  // ms each frame shows, at least 1

    // Frame index (0..frameCount - 1); null outside the strip.
    QImage Frame(int index) const;
};

// The program's strip of that resource name: "FileGenerationAvi", the 27
// frames of 256 x 32 that the export's progress window plays. None for
// any other name.
std::optional<KVFrameStrip> KVFrameStripResource(const QString& name);

// The strip in a PNG file; none when the file cannot be read, has no valid
// "Frames" count or a width that the count does not divide.
std::optional<KVFrameStrip> KVReadFrameStripFile(const QString& path);
