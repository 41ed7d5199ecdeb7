/*
 * Draws each named picture with QPainter the first time it is asked for and keeps it by name for
 * later calls. Make maps a name to its drawing function, and every drawing starts from Blank's
 * transparent image. PLResourceBitmap holds the cache, and PLResourcePixmap converts the cached
 * image on every call. The cache has no lock, so all calls belong on the GUI thread.
 */
#include "forms/resource_images.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygon>

#include <map>
#include <string>

namespace {

QImage Blank(int w = 16, int h = 16)
{
    // A new QImage's pixels are undefined, so the fill to transparent is what gives every picture
    // its empty background.
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

QImage WaveFile()
{
    QImage image = Blank();
    QPainter p(&image);
    // A page with a folded corner and a waveform on it.
    const QPolygon page({QPoint(2, 0), QPoint(10, 0), QPoint(13, 3), QPoint(13, 15), QPoint(2, 15)});
    p.setPen(Qt::black);
    p.setBrush(Qt::white);
    p.drawPolygon(page);
    p.drawLine(10, 0, 10, 3);
    p.drawLine(10, 3, 13, 3);
    p.setPen(QColor(0, 0, 128));
    // Nine y values give eight one-pixel-wide segments, i = 0..7 running from x = 3 + i to x = 4 +
    // i, so the trace spans x 3..11 inside the page.
    const int ys[] = {9, 7, 5, 8, 11, 12, 9, 6, 8};
    for (int i = 0; i + 1 < 9; ++i)
        p.drawLine(3 + i, ys[i], 4 + i, ys[i + 1]);
    return image;
}

QImage Exclamation()
{
    QImage image = Blank();
    QPainter p(&image);
    // Antialiasing is off so the triangle and the mark keep hard pixel edges.
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(Qt::black);
    p.setBrush(QColor(255, 255, 0));
    p.drawPolygon(QPolygon({QPoint(7, 0), QPoint(8, 0), QPoint(15, 14), QPoint(0, 14)}));
    p.fillRect(7, 4, 2, 6, Qt::black);
    p.fillRect(7, 11, 2, 2, Qt::black);
    return image;
}

QImage Transport(const std::string& name)
{
    QImage image = Blank();
    QPainter p(&image);
    if (name == "PLAY") {
        p.setPen(Qt::black);
        p.setBrush(QColor(0, 128, 0));
        p.drawPolygon(QPolygon({QPoint(4, 2), QPoint(12, 8), QPoint(4, 14)}));
    } else if (name == "PAUSE") {
        p.fillRect(4, 3, 3, 10, Qt::black);
        p.fillRect(9, 3, 3, 10, Qt::black);
    } else if (name == "STOP") {
        p.fillRect(4, 4, 8, 8, Qt::black);
    } else {
        // Only "RECORD" and "REC_PAUSED" reach this branch from Make. The 3.5 offsets place the
        // circle's outline on pixel centres.
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setPen(QColor(128, 0, 0));
        p.setBrush(QColor(224, 0, 0));
        p.drawEllipse(QRectF(3.5, 3.5, 9, 9));
        if (name == "REC_PAUSED") {
            // Antialiasing is switched off again so the two pause bars stay crisp on the red disc.
            p.setRenderHint(QPainter::Antialiasing, false);
            p.fillRect(6, 5, 2, 6, Qt::white);
            p.fillRect(9, 5, 2, 6, Qt::white);
        }
    }
    return image;
}

QImage FileOpen()
{
    QImage image = Blank();
    QPainter p(&image);
    // An open folder.
    p.setPen(Qt::black);
    p.setBrush(QColor(255, 255, 128));
    p.drawPolygon(QPolygon({QPoint(1, 4), QPoint(5, 4), QPoint(6, 5), QPoint(12, 5), QPoint(12, 13), QPoint(1, 13)}));
    p.setBrush(QColor(192, 192, 0));
    // The front flap is drawn after the back so it covers the back's lower part.
    p.drawPolygon(QPolygon({QPoint(3, 8), QPoint(15, 8), QPoint(12, 13), QPoint(1, 13)}));
    return image;
}

QImage FileClose()
{
    QImage image = Blank();
    QPainter p(&image);
    QPen pen(Qt::black);
    // A width-2 pen gives the cross's strokes their weight.
    pen.setWidth(2);
    p.setPen(pen);
    p.drawLine(4, 4, 11, 11);
    p.drawLine(11, 4, 4, 11);
    return image;
}

QImage Learn()
{
    QImage image = Blank();
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, true);
    // A five-pin MIDI socket.
    p.setPen(Qt::black);
    p.setBrush(QColor(192, 192, 192));
    p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
    p.setBrush(Qt::black);
    const QPointF pins[] = {{4.5, 8.5}, {5.5, 5.5}, {8.0, 4.5}, {10.5, 5.5}, {11.5, 8.5}};
    for (const QPointF& pin : pins)
        p.drawEllipse(pin, 1.0, 1.0);
    p.fillRect(QRectF(6.5, 11.5, 3, 2), Qt::black);
    return image;
}

// One 16 x 16 state image at x: a contraption box or a knob, with a cable
// and/or a zig-zag when asked.
void DrawState(QPainter& p, int x, bool knob, bool cable, bool zigzag)
{
    // save and restore keep the translation, pen, brush and hints from leaking into the next state
    // image drawn on the same painter.
    p.save();
    p.translate(x, 0);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(Qt::black);
    if (knob) {
        // Antialiasing is on only for the round knob and is switched off again before the cable
        // and zig-zag.
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setBrush(QColor(192, 192, 192));
        p.drawEllipse(QRectF(1.5, 3.5, 9, 9));
        p.drawLine(QPointF(6, 8), QPointF(6, 4.5));
        p.setRenderHint(QPainter::Antialiasing, false);
    } else {
        p.setBrush(QColor(0, 128, 128));
        p.drawRect(1, 3, 10, 9);
        p.fillRect(3, 5, 2, 2, Qt::white);
        p.fillRect(7, 5, 2, 2, Qt::white);
    }
    if (cable) {
        QPen pen(QColor(0, 0, 192));
        pen.setWidth(2);
        p.setPen(pen);
        p.drawLine(11, 13, 15, 13);
        p.drawLine(14, 13, 14, 10);
    }
    if (zigzag) {
        p.setPen(QColor(192, 0, 0));
        p.drawPolyline(QPolygon({QPoint(10, 4), QPoint(12, 0), QPoint(13, 5), QPoint(15, 1)}));
    }
    p.restore();
}

QImage ModulationSources()
{
    QImage image = Blank(128, 16);
    QPainter p(&image);
    for (int i = 0; i < 8; ++i)
        DrawState(p, 16 * i, i >= 4, (i & 1) != 0, (i & 2) != 0);
    return image;
}

QImage Make(const std::string& name)
{
    if (name == "ZBLANK")
        return Blank();
    if (name == "SMALLWAVEFILE")
        return WaveFile();
    if (name == "SMALLEXCLAMATION")
        return Exclamation();
    if (name == "PLAY" || name == "PAUSE" || name == "STOP" || name == "RECORD" || name == "REC_PAUSED")
        return Transport(name);
    if (name == "FILEOPEN")
        return FileOpen();
    if (name == "FILECLOSE")
        return FileClose();
    if (name == "LEARN")
        return Learn();
    if (name == "MODULATION_SOURCES")
        return ModulationSources();
    // Any other name yields a null image, which is then cached like a real one.
    return {};
}

}  // namespace

QImage PLResourceBitmap(std::string_view name)
{
    // std::less<> lets find take the string_view without building a std::string. Each name is
    // drawn once at most, unknown names included.
    static std::map<std::string, QImage, std::less<>> made;  // GUI thread
    auto found = made.find(name);
    if (found == made.end())
        found = made.emplace(std::string(name), Make(std::string(name))).first;
    return found->second;
}

// The pixmap is converted afresh on each call; only the image is cached.
QPixmap PLResourcePixmap(std::string_view name) { return QPixmap::fromImage(PLResourceBitmap(name)); }
