/*
 * Makes and reads animation strips, which are frames of equal size laid side by side in one image.
 * The built-in strip is painted once, frame by frame at each frame's offset, and kept in a
 * function-local static. A strip can also come from a PNG whose text keys give the frame count and
 * interval, and Frame cuts out one frame by its index.
 */
#include "controls/frame_strip.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

const int fileGenerationFrames = 27;
const int fileGenerationWidth = 256;
const int fileGenerationHeight = 32;
const int fileGenerationInterval = 60;  // ms per frame: a pass of about 1.6 s

// A sine burst of one and a half periods across w pixels, centred on y.
QPainterPath Wave(double x, double y, double w, double amplitude)
{
    QPainterPath path;
    // There are 25 points from t = 0 to 1. y is subtracted because screen y grows downward, so a
    // positive amplitude rises first.
    for (int i = 0; i <= 24; ++i) {
        const double t = i / 24.0;
        const QPointF p(x + t * w, y - amplitude * std::sin(t * 3 * M_PI));
        if (i == 0)
            path.moveTo(p);
        else
            path.lineTo(p);
    }
    return path;
}

// The export's animation: sound leaves the patch on the left and is
// written, wave by wave, into the file on the right.
void DrawFileGenerationFrame(QPainter& p, int k)
{
    p.setRenderHint(QPainter::Antialiasing, true);

    // The patch: a dark panel with a trace.
    p.setPen(QPen(QColor(32, 32, 32), 1));
    p.setBrush(QColor(64, 64, 64));
    p.drawRoundedRect(QRectF(4.5, 4.5, 30, 23), 3, 3);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(80, 220, 80), 1.5));
    // The amplitude follows a cosine whose period is the frame count. It goes from 6.5 at frame 0
    // to about -5.5 mid-pass, where the trace is flipped, and back again, so the loop joins up.
    p.drawPath(Wave(8, 16, 23, 6 * std::cos(k * 2 * M_PI / fileGenerationFrames) + 0.5));

    // The file: a page with a folded corner, its lines filling up.
    QPainterPath page;
    page.moveTo(222.5, 2.5);
    page.lineTo(242.5, 2.5);
    page.lineTo(249.5, 9.5);
    page.lineTo(249.5, 29.5);
    page.lineTo(222.5, 29.5);
    page.closeSubpath();
    p.setPen(QPen(QColor(0, 0, 0), 1));
    p.setBrush(QColor(255, 255, 255));
    p.drawPath(page);
    p.setBrush(QColor(192, 192, 192));
    p.drawPolygon(QPolygonF({QPointF(242.5, 2.5), QPointF(242.5, 9.5), QPointF(249.5, 9.5)}));
    p.setPen(QPen(QColor(0, 0, 160), 1));
    // Integer division gives frames 0 to 6 one line, 7 to 13 two, 14 to 20 three and 21 to 26
    // four. The last line is shorter, like one still being written.
    const int lines = 1 + k * 4 / fileGenerationFrames;
    for (int i = 0; i < lines; ++i)
        p.drawLine(QPointF(226, 12.5 + 4 * i), QPointF(i == lines - 1 ? 238 : 245, 12.5 + 4 * i));

    // The wave on its way between them.
    const double span = 216 - 40 - 22;
    // The wave's left end moves from 40 at frame 0 to 194 at frame 26, so its 22-pixel width ends
    // at 216, short of the page.
    const double x = 40 + span * k / (fileGenerationFrames - 1);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(0, 0, 160), 2));
    p.drawPath(Wave(x, 16, 22, 7));
    p.setPen(QPen(QColor(128, 128, 128), 1, Qt::DotLine));
    p.drawLine(QPointF(38, 16.5), QPointF(x - 3, 16.5));
}

KVFrameStrip MakeFileGenerationStrip()
{
    KVFrameStrip s;
    s.frameCount = fileGenerationFrames;
    s.frameWidth = fileGenerationWidth;
    s.frameHeight = fileGenerationHeight;
    s.frameInterval = fileGenerationInterval;
    s.frames =
        QImage(fileGenerationWidth * fileGenerationFrames, fileGenerationHeight, QImage::Format_ARGB32_Premultiplied);
    s.frames.fill(Qt::transparent);
    QPainter p(&s.frames);
    for (int k = 0; k < fileGenerationFrames; ++k) {
        p.save();
        p.translate(k * fileGenerationWidth, 0);
        // Clipping keeps each frame's antialiased edges out of its neighbours; restore clears the
        // translation and clip for the next frame.
        p.setClipRect(0, 0, fileGenerationWidth, fileGenerationHeight);
        DrawFileGenerationFrame(p, k);
        p.restore();
    }
    return s;
}

}  // namespace

QImage KVFrameStrip::Frame(int index) const
{
    if (index < 0 || index >= frameCount)
        return {};
    return frames.copy(index * frameWidth, 0, frameWidth, frameHeight);
}

std::optional<KVFrameStrip> KVFrameStripResource(const QString& name)
{
    if (name != QLatin1String("FileGenerationAvi"))
        return std::nullopt;
    // The strip is built on the first call only.
    static const KVFrameStrip strip = MakeFileGenerationStrip();
    return strip;
}

std::optional<KVFrameStrip> KVReadFrameStripFile(const QString& path)
{
    QImage image;
    if (!image.load(path, "PNG"))
        return std::nullopt;
    bool ok = false;
    const int count = image.text(QStringLiteral("Frames")).toInt(&ok);
    // count < 1 is tested before the modulo, so it never divides by zero. For example, a width of
    // 540 with Frames 27 gives 20-pixel frames, while Frames 25 is rejected.
    if (!ok || count < 1 || image.width() % count != 0 || image.width() == 0)
        return std::nullopt;
    KVFrameStrip s;
    s.frames = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    s.frameCount = count;
    s.frameWidth = image.width() / count;
    s.frameHeight = image.height();
    const int interval = image.text(QStringLiteral("Interval")).toInt(&ok);
    // Without a valid Interval key, the strip keeps its default interval.
    if (ok && interval >= 1)
        s.frameInterval = interval;
    return s;
}
