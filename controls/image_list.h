// A list of images of one size, each with its transparent pixels, drawn by
// index: the pictures of buttons and menus.
#pragma once

#include <QColor>
#include <QImage>
#include <QObject>

#include <vector>

class QPainter;

class TImageList : public QObject {
    Q_OBJECT
public:
    TImageList(int width, int height, QObject* parent = nullptr);

    int Width() const { return width; }
    int Height() const { return height; }
    int Count() const { return static_cast<int>(images.size()); }

    // Adds the top left Width x Height pixels of image; mask, when given, is
    // a monochrome picture of the same layout whose white pixels are
    // transparent. Answers the new index.
    int Add(const QImage& image, const QImage& mask = {});
    // Adds image with every pixel of the colour transparent. In every image
    // added, pixels that have an alpha of 0 are transparent as well.
    int AddMasked(const QImage& image, const QColor& transparent);
    // Replaces the image at index (0..Count - 1) as Add would make it.
    void Replace(int index, const QImage& image, const QImage& mask = {});
    void Delete(int index);
    void Clear();

    // The image at index, transparent pixels with alpha 0; null outside the list.
    QImage Image(int index) const;
    // The mask of the image at index: white where transparent, black elsewhere.
    QImage Mask(int index) const;
    // Draws the image at index with its top left at (x, y), transparent
    // pixels left alone.
    void Draw(QPainter& painter, int x, int y, int index) const;

    // Width x Height pixels of image from its top left, white mask pixels
    // (or pixels of the transparent colour, when it is valid) made
    // transparent; pixels with alpha 0 stay transparent.
    static QImage Masked(const QImage& image, int width, int height, const QImage& mask);
    static QImage Transparent(const QImage& image, int width, int height, const QColor& transparent);

signals:
    // The images changed.
    void Change();

protected:
    std::vector<QImage> images;  // ARGB, Width x Height each

private:
    int width;   // pixels
    int height;  // pixels
};
