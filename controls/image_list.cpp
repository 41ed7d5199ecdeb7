/*
 * Keeps every image already cut to the list's Width x Height, with each pixel either fully opaque
 * or fully clear, so Image, Mask and Draw only read the stored vector. Add and Replace pass their
 * input through Masked, and AddMasked passes it through Transparent. Add, AddMasked, Replace,
 * Clear and Delete of a valid index each emit Change.
 */
#include "controls/image_list.h"

#include <QPainter>

#include <stdexcept>

TImageList::TImageList(int w, int h, QObject* parent) : QObject(parent), width(w), height(h) {}

QImage TImageList::Masked(const QImage& image, int w, int h, const QImage& mask)
{
    QImage out(w, h, QImage::Format_ARGB32);
    // Filled clear first, so pixels that the source does not cover stay transparent.
    out.fill(Qt::transparent);
    const QImage src = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < h && y < src.height(); ++y)
        for (int x = 0; x < w && x < src.width(); ++x) {
            const QRgb p = src.pixel(x, y);
            // A mask smaller than the image clears nothing past its edges, and grey 128 or lighter
            // counts as white.
            const bool clear = qAlpha(p) == 0 ||
                (!mask.isNull() && x < mask.width() && y < mask.height() && qGray(mask.pixel(x, y)) >= 128);
            // Kept pixels get alpha 255, so a partly transparent source pixel turns opaque.
            out.setPixel(x, y, clear ? 0u : p | 0xFF000000u);
        }
    return out;
}

QImage TImageList::Transparent(const QImage& image, int w, int h, const QColor& transparent)
{
    QImage out(w, h, QImage::Format_ARGB32);
    out.fill(Qt::transparent);
    const QImage src = image.convertToFormat(QImage::Format_ARGB32);
    // An invalid colour turns the key off; otherwise the key and each pixel are compared with
    // alpha forced to 255, so only RGB matters.
    const bool keyed = transparent.isValid();
    const QRgb key = transparent.rgb() | 0xFF000000u;
    for (int y = 0; y < h && y < src.height(); ++y)
        for (int x = 0; x < w && x < src.width(); ++x) {
            const QRgb p = src.pixel(x, y);
            const bool clear = qAlpha(p) == 0 || (keyed && (p | 0xFF000000u) == key);
            out.setPixel(x, y, clear ? 0u : p | 0xFF000000u);
        }
    return out;
}

int TImageList::Add(const QImage& image, const QImage& mask)
{
    images.push_back(Masked(image, width, height, mask));
    emit Change();
    return Count() - 1;
}

int TImageList::AddMasked(const QImage& image, const QColor& transparent)
{
    images.push_back(Transparent(image, width, height, transparent));
    emit Change();
    return Count() - 1;
}

void TImageList::Replace(int index, const QImage& image, const QImage& mask)
{
    // Unlike Delete, which ignores a bad index, this throws.
    if (index < 0 || index >= Count())
        throw std::out_of_range("image index out of range");
    images[static_cast<std::size_t>(index)] = Masked(image, width, height, mask);
    emit Change();
}

void TImageList::Delete(int index)
{
    if (index < 0 || index >= Count())
        return;
    images.erase(images.begin() + index);
    emit Change();
}

void TImageList::Clear()
{
    images.clear();
    emit Change();
}

QImage TImageList::Image(int index) const
{
    if (index < 0 || index >= Count())
        return {};
    return images[static_cast<std::size_t>(index)];
}

QImage TImageList::Mask(int index) const
{
    const QImage img = Image(index);
    if (img.isNull())
        return {};
    QImage mask(img.size(), QImage::Format_Mono);
    // Index 1 is white, so a 1 marks a transparent pixel.
    mask.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            mask.setPixel(x, y, qAlpha(img.pixel(x, y)) == 0 ? 1u : 0u);
    return mask;
}

void TImageList::Draw(QPainter& painter, int x, int y, int index) const
{
    if (index < 0 || index >= Count())
        return;
    // Stored pixels have alpha 0 or 255, so drawing leaves the transparent ones untouched.
    painter.drawImage(QPoint(x, y), images[static_cast<std::size_t>(index)]);
}
