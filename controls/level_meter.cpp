/*
 * Paints a peak meter by copying rectangles from two prepared images, one with every segment lit
 * and one with none, both carrying the caption. paintEvent rebuilds them through BuildImages when
 * the size, orientation or counts differ from the keys of the last build. It also rebuilds them
 * when a caption, font or palette change has reset keyWidth. SetValues turns a level into a lit
 * count with LitCount and repaints only the segments that changed.
 */
#include "controls/level_meter.h"

#include "controls/canvas.h"

#include <QFontMetrics>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>

// Example: 10 segments give 511, which is nine one bits; 1 segment gives 0.
int KVMeter::FullScaleCode(int segments) { return (1 << (segments - 1)) - 1; }

int KVMeter::LitCount(float v, int segments, int fullScale)
{
    if (v >= 1.0f)
        return segments;
    if (!(v > 0.0f))
        return 0;
    // With 10 segments (fullScale 511): 0.5 gives 255 and 8 lit, 0.25 gives 127 and 7 lit, and
    // 0.999 gives 510 and 9 lit. Each halving drops one segment, and the tenth needs 1.0.
    const float product = v * static_cast<float>(fullScale);
    unsigned code = static_cast<unsigned>(product);
    int bits = 0;
    while (code != 0) {
        ++bits;
        code >>= 1;
    }
    return bits;
}

std::array<QColor, 18> KVMeter::SegmentColours(int segments)
{
    const QColor green(0, 128, 0), lime(0, 255, 0), yellow(255, 255, 0), red(255, 0, 0);
    const float n = static_cast<float>(segments - 1);
    const int g = static_cast<int>(n * 4.0f / 9.0f + 0.5f);
    const int l = static_cast<int>(n * 1.0f / 3.0f + 0.5f);
    // With 10 segments n = 9, so g = 4, l = 3 and y = 3: entries 0–3 are green, 4–6 lime, 7–9
    // yellow and 10–17 red.
    const int y = static_cast<int>(n * 5.0f / 18.0f + 1.0f);
    std::array<QColor, 18> table;
    int k = 0;
    for (int i = 0; i < g && k < 18; ++i)
        table[k++] = green;
    for (int i = 0; i < l && k < 18; ++i)
        table[k++] = lime;
    for (int i = 0; i < y && k < 18; ++i)
        table[k++] = yellow;
    while (k < 18)
        table[k++] = red;
    // The first entry is then forced green and entry segments − 1 red, so with 10 segments entry 9
    // turns from yellow to red.
    table[0] = green;
    table[static_cast<std::size_t>(std::clamp(segments - 1, 0, 17))] = red;
    return table;
}

KVMeterGeometry KVMeter::Geometry(int CW, int CH, int orientation, int S, int C, int h)
{
    KVMeterGeometry g{};
    if (orientation == trHorizontal) {
        // Subtracting 4 leaves room for the border, and the remainder of the integer division
        // stays unused.
        g.w = (CW - 4) / S;
        g.c = (CH - 4) / C;
        g.channelStep = QPoint(0, g.c);
        g.segmentStep = QPoint(g.w, 0);
        g.segment = QRect(3, 2, g.w, g.c);
        g.sourceOffset = QPoint(-3, -2);
        g.imageSize = QSize(g.w * S, g.c * C);
        g.captionPos = QPoint(2, (CH - 4 - h) / 2);
    } else {
        g.c = (CW - 4) / C;
        g.w = (CH - 4) / S;
        g.channelStep = QPoint(g.c, 0);
        g.segmentStep = QPoint(0, -g.w);
        g.segment = QRect(2, CH - 3 - g.w, g.c, g.w);
        // Segment 0 ends up at the bottom of the turned image, S * w high.
        g.sourceOffset = QPoint(-2, S * g.w + 3 - CH);
        g.imageSize = QSize(g.c * C, g.w * S);
        // Centred in CW − 4 because the flat image's height runs across the control's width once
        // turned.
        g.captionPos = QPoint(2, (CW - 4 - h) / 2);
    }
    return g;
}

QRect KVMeter::SegmentsRect(const KVMeterGeometry& g, int channel, int first, int last)
{
    if (last <= first)
        return QRect();
    const QPoint base = g.channelStep * channel;
    const QRect a = g.segment.translated(base + g.segmentStep * first);
    const QRect b = g.segment.translated(base + g.segmentStep * (last - 1));
    return a.united(b);
}

KVMeter::KVMeter(QWidget* parent) : QWidget(parent) {}

float KVMeter::Values(int channel) const
{
    if (channel < 0 || channel >= channelCount)
        return 0.0f;
    return levels[static_cast<std::size_t>(channel)];
}

int KVMeter::LitSegments(int channel) const
{
    if (channel < 0 || channel >= channelCount)
        return 0;
    return lit[static_cast<std::size_t>(channel)];
}

void KVMeter::SetValues(int channel, float level)
{
    if (channel < 0 || channel >= channelCount)
        return;
    const auto i = static_cast<std::size_t>(channel);
    // Counted with the fullScale of the last build; the level is kept so that BuildImages can
    // recount it after a rebuild.
    const int now = LitCount(level, segmentCount, fullScale);
    const int before = lit[i];
    // Only the segments that change are repainted, from the prepared images.
    if (now != before && !litImage.isNull()) {
        // A rise repaints from one below the old top to the new top, and a fall from the new top
        // to the old; with no images yet, nothing is requested.
        const QRect r = now > before ? SegmentsRect(geometry, channel, std::max(before - 1, 0), now)
                                     : SegmentsRect(geometry, channel, std::max(now, 0), before);
        if (enabledFlag && !r.isEmpty())
            update(r);
    }
    levels[i] = level;
    lit[i] = now;
}

void KVMeter::ClearValues()
{
    levels.fill(0.0f);
    lit.fill(0);
    update();
}

void KVMeter::SetEnabled(bool b)
{
    if (b == enabledFlag)
        return;
    enabledFlag = b;
    update();
}

void KVMeter::SetOrientation(KVMeterOrientation o)
{
    if (o == orientation)
        return;
    orientation = o;
    update();
}

void KVMeter::SetSegmentCount(int n)
{
    // The range 1..16 matches the per-channel arrays; paintEvent rebuilds the images once the keys
    // are stale.
    n = std::clamp(n, 1, 16);
    if (n == segmentCount)
        return;
    segmentCount = n;
    update();
}

void KVMeter::SetChannelCount(int n)
{
    n = std::clamp(n, 1, 16);
    if (n == channelCount)
        return;
    channelCount = n;
    update();
}

void KVMeter::SetCaption(const QString& c)
{
    if (c == caption)
        return;
    caption = c;
    keyWidth = -1;  // the caption is part of the images
    update();
}

void KVMeter::changeEvent(QEvent* e)
{
    if (e->type() == QEvent::FontChange || e->type() == QEvent::PaletteChange) {
        // The caption text and colours live in the images, so this forces a rebuild.
        keyWidth = -1;
        update();
    }
    QWidget::changeEvent(e);
}

bool KVMeter::ImagesMatch() const
{
    return keyWidth == width() && keyHeight == height() && keyOrientation == orientation &&
        keySegments == segmentCount && keyChannels == channelCount;
}

void KVMeter::BuildImages()
{
    const int S = segmentCount, C = channelCount;
    const int h = QFontMetrics(font()).height();
    // Left null when a segment or channel would be under one pixel, and paint then draws just the
    // frame.
    litImage = QImage();
    unlitImage = QImage();
    fullScale = FullScaleCode(S);
    const std::array<QColor, 18> colours = SegmentColours(S);
    geometry = Geometry(width(), height(), orientation, S, C, h);
    const bool vertical = orientation == trVertical;
    const int w = geometry.w, c = geometry.c;
    if (w > 0 && c > 0) {
        // Drawn lying down; a vertical meter's images are then turned.
        const QSize flat(w * S, c * C);
        QImage unlit(flat, QImage::Format_RGB32), full(flat, QImage::Format_RGB32);
        const QColor face = KVSystemColor(palette(), KVSysColor::BtnFace);
        const QColor text = KVSystemColor(palette(), KVSysColor::WindowText);
        unlit.fill(face);
        full.fill(face);
        {
            KVCanvas u(&unlit, palette(), font());
            u.SetBrushColor(face);
            u.TextOut(geometry.captionPos.x(), geometry.captionPos.y(), caption, text, true);
        }
        {
            KVCanvas f(&full, palette(), font());
            for (int k = 0; k < S; ++k) {
                // Vertical segments go right to left so that, after the turn, segment 0 is at the
                // bottom.
                const int x = vertical ? (S - 1 - k) * w : k * w;
                for (int j = 0; j < C; ++j)
                    f.FillRect(x, j * c, x + w - 1, j * c + c - 1, colours[static_cast<std::size_t>(k)]);
            }
            f.TextOut(geometry.captionPos.x(), geometry.captionPos.y(), caption, text, false);
        }
        if (vertical) {
            // A quarter turn: pixel (x, y) of the turned image is (y, height - 1 - x) of the flat one.
            auto turn = [](const QImage& src) {
                QImage out(src.height(), src.width(), QImage::Format_RGB32);
                for (int y = 0; y < out.height(); ++y)
                    for (int x = 0; x < out.width(); ++x)
                        out.setPixel(x, y, src.pixel(y, src.height() - 1 - x));
                return out;
            };
            unlit = turn(unlit);
            full = turn(full);
        }
        litImage = full;
        unlitImage = unlit;
    }
    // Recorded even when the images stay null, so an undersized meter is not rebuilt on every
    // paint.
    keyWidth = width();
    keyHeight = height();
    keyOrientation = orientation;
    keySegments = S;
    keyChannels = C;
    ++imageBuilds;
    // Recounts every channel, since earlier counts may have used another segment count or a
    // fullScale of 0.
    for (int i = 0; i < C; ++i)
        lit[static_cast<std::size_t>(i)] = LitCount(levels[static_cast<std::size_t>(i)], S, fullScale);
}

void KVMeter::paintEvent(QPaintEvent*)
{
    if (!ImagesMatch())
        BuildImages();
    KVCanvas c(this, palette(), font());
    const int CW = width(), CH = height();
    c.SetPenColor(KVSysColor::BtnShadow);
    c.MoveTo(0, CH - 2);
    c.LineTo(0, 0);
    c.LineTo(CW - 1, 0);
    c.SetPenColor(KVSysColor::BtnHighlight);
    c.LineTo(CW - 1, CH - 1);
    c.LineTo(-1, CH - 1);
    if (!enabledFlag || litImage.isNull())
        return;
    QPainter& p = c.Painter();
    for (int i = 0; i < channelCount; ++i) {
        const int n = lit[static_cast<std::size_t>(i)];
        // Example: with 10 segments and 7 lit, segments 0–6 come from litImage and 7–9 from
        // unlitImage, each source being the control rectangle moved by sourceOffset.
        const QRect on = SegmentsRect(geometry, i, 0, n);
        const QRect off = SegmentsRect(geometry, i, std::max(n, 0), segmentCount);
        if (!on.isEmpty())
            p.drawImage(on, litImage, on.translated(geometry.sourceOffset));
        if (!off.isEmpty())
            p.drawImage(off, unlitImage, off.translated(geometry.sourceOffset));
    }
}
