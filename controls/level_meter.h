// A segmented peak meter for 1 to 16 channels; neighbouring segments are
// 6 dB apart and the last one lights only at full scale.
#pragma once

#include <QColor>
#include <QImage>
#include <QRect>
#include <QString>
#include <QWidget>

#include <array>

enum KVMeterOrientation { trHorizontal, trVertical };

// Where the segments of a meter lie, for one size, orientation and count.
struct KVMeterGeometry {
    int w;                // segment length along the meter, pixels
    int c;                // channel width across it, pixels
    QRect segment;        // segment 0 of channel 0, control coordinates
    QPoint channelStep;   // from one channel to the next
    QPoint segmentStep;   // from one segment to the next
    QPoint sourceOffset;  // image position = control position + this
    QSize imageSize;      // size of the lit and unlit images
    QPoint captionPos;    // caption's top left in the images before any turn
};

class KVMeter : public QWidget {
    Q_OBJECT
public:
    explicit KVMeter(QWidget* parent = nullptr);

    // 2^(segments - 1) - 1: the code of a full-scale level.
    static int FullScaleCode(int segments);
    // Segments lit by level v: all at 1.0 or more, else the bit length of
    // trunc(v * fullScale) taken in single precision; none for a negative
    // or not-a-number level.
    static int LitCount(float v, int segments, int fullScale);
    // Colour k of segment k: green, lime, yellow, then red; 18 entries.
    static std::array<QColor, 18> SegmentColours(int segments);
    static KVMeterGeometry Geometry(int width, int height, int orientation, int segments, int channels, int textHeight);
    // The control rectangle of segments first..last - 1 of a channel (empty
    // when last <= first).
    static QRect SegmentsRect(const KVMeterGeometry& g, int channel, int first, int last);

    float Values(int channel) const;
    void SetValues(int channel, float level);
    void ClearValues();
    int LitSegments(int channel) const;
    bool Enabled() const { return enabledFlag; }
    void SetEnabled(bool b);
    int Orientation() const { return orientation; }
    void SetOrientation(KVMeterOrientation o);
    int SegmentCount() const { return segmentCount; }
    void SetSegmentCount(int n);
    int ChannelCount() const { return channelCount; }
    void SetChannelCount(int n);
    QString Caption() const { return caption; }
    void SetCaption(const QString& c);
    // The images the segments are copied from, once painted.
    const QImage& LitImage() const { return litImage; }
    const QImage& UnlitImage() const { return unlitImage; }
    // How many times the images have been built.
    int ImageBuilds() const { return imageBuilds; }

protected:
    void paintEvent(QPaintEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    void BuildImages();
    bool ImagesMatch() const;

    std::array<float, 16> levels{};  // last level per channel, linear, 1.0 = full scale
    bool enabledFlag = true;         // segments are drawn
    int orientation = trVertical;
    int segmentCount = 10;       // 1..16
    int channelCount = 1;        // 1..16
    std::array<int, 16> lit{};   // lit segments per channel
    int fullScale = 0;           // full-scale code; 0 until the images are built
    KVMeterGeometry geometry{};  // of the images
    QImage litImage;             // every segment lit, with the caption
    QImage unlitImage;           // the face with the caption
    // The size, orientation and counts the images were built for.
    int keyWidth = -1, keyHeight = -1, keyOrientation = -1, keySegments = -1, keyChannels = -1;
    QString caption;  // drawn inside the segment area
    int imageBuilds = 0;
};
