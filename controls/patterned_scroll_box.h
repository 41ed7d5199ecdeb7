// A scroll box that paints a tiled bitmap behind its children. The tiling
// scrolls with the content, and each row of tiles is shifted sideways by a
// percentage of the tile width, so the pattern reads as a brick bond.
#pragma once

#include <QImage>
#include <QPixmap>
#include <QPoint>
#include <QScrollArea>

#include <vector>

class QPainter;

// The tile behind the editor windows of the main window: 380 x 95 pixels,
// one brick of a wall meant to be laid with a 50 % shift.
QImage KVPaneTile();

// The box's children go into Content(), whose size follows them: it covers
// the client area and every visible child, so the scroll bars reach them all.
class TPatternedScrollBox : public QScrollArea {
    Q_OBJECT
public:
    explicit TPatternedScrollBox(QWidget* parent = nullptr);
    ~TPatternedScrollBox() override;

    // Where PaintTiles draws a tw x th tile for content scrolled to origin
    // (client coordinates of the content's top left) in a client area of
    // clientW x clientH: rows from top to bottom, each left to right. A
    // shift beyond a whole tile (either way) draws as its remainder; rows
    // scrolled out above keep their shifts, so the bond moves with the content.
    static std::vector<QPoint> TilePositions(QPoint origin, int tw, int th, float shiftPercent, int clientW,
                                             int clientH);

    // The widget that holds the box's children and scrolls.
    QWidget* Content() const { return content; }
    // Where the content's top left lies in the client area (0 or less).
    QPoint ScrollOrigin() const;

    // A copy of the tile; null for none.
    const QPixmap& Tile() const { return tile; }
    void SetTile(const QImage& picture);
    // The sideways shift of each row against the row above, in percent of
    // the tile width; any value is taken.
    float TileShiftPercent() const { return tileShiftPercent; }
    void SetTileShiftPercent(float percent);

protected:
    // Draws the tiles over the client area; nothing without a tile.
    virtual void PaintTiles(QPainter& painter);

    void paintEvent(QPaintEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void UpdateRange();

    QWidget* content;                // owned through the scroll area
    QPixmap tile;                    // painted tile by tile; null = plain background
    float tileShiftPercent = 23.0f;  // percent of the tile width per row
    bool updatingRange = false;      // inside UpdateRange
};
