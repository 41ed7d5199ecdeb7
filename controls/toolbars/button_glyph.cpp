#include "controls/toolbars/button_glyph.h"

#include "controls/canvas.h"
#include "controls/invalid_operation.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>

namespace {

const QRgb white = qRgb(255, 255, 255);
const QRgb lightGrey = qRgb(192, 192, 192);
const QRgb middleGrey = qRgb(128, 128, 128);
const QRgb black = qRgb(0, 0, 0);

QRgb Rgb(QRgb p) { return p | 0xFF000000u; }

// The colour of the table nearest to c, or c itself without a table.
QRgb Nearest(const QList<QRgb>& table, QRgb c)
{
    if (table.isEmpty())
        return Rgb(c);
    QRgb best = Rgb(table.front());
    int bestDistance = -1;
    for (QRgb t : table) {
        const int dr = qRed(t) - qRed(c), dg = qGreen(t) - qGreen(c), db = qBlue(t) - qBlue(c);
        const int d = dr * dr + dg * dg + db * db;
        if (bestDistance < 0 || d < bestDistance) {
            bestDistance = d;
            best = Rgb(t);
        }
    }
    return best;
}

QImage MonoMask(int w, int h)
{
    QImage mask(w, h, QImage::Format_Mono);
    mask.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    mask.fill(0u);
    return mask;
}

}  // namespace

// ---- TGlyphList --------------------------------------------------------------

TGlyphList::TGlyphList(int w, int h) : TImageList(w, h) {}

int TGlyphList::AllocateSlot()
{
    const auto free = std::find(used.begin(), used.end(), false);
    if (free != used.end()) {
        *free = true;
        return static_cast<int>(free - used.begin());
    }
    images.emplace_back(Width(), Height(), QImage::Format_ARGB32);
    images.back().fill(Qt::transparent);
    used.push_back(true);
    return static_cast<int>(used.size()) - 1;
}

bool TGlyphList::SlotUsed(int index) const
{
    return index >= 0 && index < static_cast<int>(used.size()) && used[static_cast<std::size_t>(index)];
}

int TGlyphList::AddWithMask(const QImage& image, const QImage& mask)
{
    const int index = AllocateSlot();
    images[static_cast<std::size_t>(index)] = Masked(image, Width(), Height(), mask);
    ++count;
    emit Change();
    return index;
}

int TGlyphList::AddTransparent(const QImage& image, const QColor& colour)
{
    const int index = AllocateSlot();
    try {
        ReplaceTransparent(index, image, colour);
    } catch (...) {
        used[static_cast<std::size_t>(index)] = false;
        throw;
    }
    ++count;
    return index;
}

void TGlyphList::FreeSlot(int index)
{
    if (!SlotUsed(index))
        return;
    --count;
    used[static_cast<std::size_t>(index)] = false;
}

void TGlyphList::ReplaceTransparent(int index, const QImage& image, const QColor& colour)
{
    if (image.width() < Width() || image.height() < Height())
        throw EInvalidOperation("Invalid image size");
    if (index < 0 || index >= TImageList::Count())
        throw EInvalidOperation("Unable to Replace Image");
    images[static_cast<std::size_t>(index)] = Transparent(image, Width(), Height(), colour);
    emit Change();
}

// ---- TGlyphCache -------------------------------------------------------------

namespace {

std::weak_ptr<TGlyphCache>& ProgramCache()
{
    static std::weak_ptr<TGlyphCache> cache;
    return cache;
}

}  // namespace

TGlyphList* TGlyphCache::ListForSize(int width, int height)
{
    for (auto it = lists.rbegin(); it != lists.rend(); ++it)
        if ((*it)->Width() == width && (*it)->Height() == height)
            return it->get();
    lists.push_back(std::make_unique<TGlyphList>(width, height));
    return lists.back().get();
}

void TGlyphCache::ReleaseList(TGlyphList* list)
{
    if (!list || list->Count() != 0)
        return;
    lists.erase(std::remove_if(lists.begin(), lists.end(), [list](const auto& l) { return l.get() == list; }),
                lists.end());
}

std::shared_ptr<TGlyphCache> TGlyphCache::Acquire()
{
    std::shared_ptr<TGlyphCache> cache = ProgramCache().lock();
    if (!cache) {
        cache = std::make_shared<TGlyphCache>();
        ProgramCache() = cache;
    }
    return cache;
}

std::shared_ptr<TGlyphCache> TGlyphCache::Current() { return ProgramCache().lock(); }

// ---- TButtonGlyph ------------------------------------------------------------

KVTextMeasure KVFontTextMeasure(const QFont& font)
{
    return [fm = QFontMetrics(font)](const QString& caption, int width, bool wordWrap) {
        if (!wordWrap)
            return fm.size(Qt::TextSingleLine | Qt::TextShowMnemonic, caption);
        return fm.boundingRect(QRect(0, 0, std::max(width, 1), 0), Qt::TextWordWrap | Qt::TextShowMnemonic, caption)
            .size();
    };
}

TButtonGlyph::TButtonGlyph()
{
    for (auto& list : stateIndexes)
        list.fill(-1);
}

TButtonGlyph::~TButtonGlyph()
{
    QObject::disconnect(imagesChanged);
    QObject::disconnect(imagesDestroyed);
    ClearStateImages();
}

void TButtonGlyph::SetGlyph(const QImage& picture)
{
    ClearStateImages();
    glyph = picture;
    PictureChanged(psGlyph);
    DetectGlyphCount();
}

void TButtonGlyph::SetGlyphMask(const QImage& picture)
{
    ClearStateImages();
    glyphMask = picture;
    PictureChanged(psMask);
}

void TButtonGlyph::SetNumGlyphs(int n)
{
    ClearStateImages();
    numGlyphs = images || n == 0 || n > 5 ? 1 : std::max(n, 1);
    PictureChanged(psOther);
}

void TButtonGlyph::SetImages(TImageList* list)
{
    QObject::disconnect(imagesChanged);
    QObject::disconnect(imagesDestroyed);
    images = list;
    if (images) {
        imagesChanged = QObject::connect(images, &TImageList::Change, [this] { PictureChanged(psImages); });
        // A destroyed list leaves the glyph as the source, as if set to none.
        imagesDestroyed = QObject::connect(images, &QObject::destroyed, [this] {
            QObject::disconnect(imagesChanged);
            images = nullptr;
            DetectGlyphCount();
        });
    }
}

QSize TButtonGlyph::PictureSize() const
{
    if (images)
        return QSize(images->Width(), images->Height());
    if (glyph.isNull())
        return QSize(0, 0);
    return QSize(glyph.width() / numGlyphs, glyph.height());
}

void TButtonGlyph::DetectGlyphCount()
{
    const int w = glyph.width(), h = glyph.height();
    if (!glyph.isNull() && h > 0 && w % h == 0 && w / h < 6)
        SetNumGlyphs(w / h);
    else
        SetNumGlyphs(1);
}

void TButtonGlyph::PictureChanged(PictureSource sender)
{
    if (sender == psGlyph && !glyph.isNull()) {
        // A fully transparent corner of a picture with alpha leaves only
        // the alpha to mark transparency.
        const QRgb corner = glyph.pixel(0, glyph.height() - 1);
        transparentColor = qAlpha(corner) == 0 ? QColor() : QColor::fromRgb(Rgb(corner));
    }
    ClearStateImages();
    if (OnChange)
        OnChange();
}

void TButtonGlyph::ClearStateImages()
{
    for (std::size_t l = 0; l < stateLists.size(); ++l) {
        TGlyphList* list = stateLists[l];
        for (int& index : stateIndexes[l]) {
            if (index >= 0 && list)
                list->FreeSlot(index);
            index = -1;
        }
        if (list && cache)
            cache->ReleaseList(list);
        stateLists[l] = nullptr;
    }
}

ToolbarButtonState TButtonGlyph::ImageState(ToolbarButtonState state) const
{
    if (state != tbsDisabled && state >= numGlyphs)
        return tbsUp;
    return state;
}

QImage TButtonGlyph::SourceImage(int sub) const
{
    const QSize size = PictureSize();
    return glyph.copy(sub * size.width(), 0, size.width(), size.height()).convertToFormat(QImage::Format_ARGB32);
}

QImage TButtonGlyph::SourceMask(int sub) const
{
    const QSize size = PictureSize();
    return glyphMask.copy(sub * size.width(), 0, size.width(), size.height());
}

// The generated disabled image: the picture's ink embossed, button
// highlight one pixel down and right, button shadow in place, on a face
// that AddTransparent then makes transparent.
void TButtonGlyph::BuildDisabledFromUp(QImage& t, const QPalette& palette) const
{
    const int w = t.width() - 1, h = t.height() - 1;
    QImage src;
    QImage mask;  // white = transparent
    if (images) {
        src = images->Image(imageIndex);
        mask = images->Mask(imageIndex);
    } else {
        src = SourceImage(0);
        if (!glyphMask.isNull())
            mask = SourceMask(0);
    }
    std::vector<char> ink(static_cast<std::size_t>(w * h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const QRgb p = src.pixel(x, y);
            const bool masked = !mask.isNull() && qGray(mask.pixel(x, y)) >= 128;
            const bool keyed =
                !images && mask.isNull() && transparentColor.isValid() && Rgb(p) == transparentColor.rgb();
            const bool clear = masked || keyed || qAlpha(p) == 0;
            bool isInk;
            if (oldDisabledStyle)
                isInk = !(masked || qAlpha(p) == 0) && Rgb(p) == black;  // transparent pixels turned white
            else
                isInk = !(clear || Rgb(p) == white || Rgb(p) == lightGrey);
            ink[static_cast<std::size_t>(y * w + x)] = isInk;
        }
    t.fill(KVSystemColor(palette, KVSysColor::BtnFace));
    const QRgb highlight = KVSystemColor(palette, KVSysColor::BtnHighlight).rgb();
    const QRgb shadow = KVSystemColor(palette, KVSysColor::BtnShadow).rgb();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (ink[static_cast<std::size_t>(y * w + x)])
                t.setPixel(x + 1, y + 1, highlight);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (ink[static_cast<std::size_t>(y * w + x)])
                t.setPixel(x, y, shadow);
}

// The strip's own disabled image (its second): white turns button
// highlight and middle grey button shadow; the mask grows by a transparent
// row and column.
void TButtonGlyph::BuildDisabledFromStrip(QImage& t, QImage& mask, const QPalette& palette) const
{
    const QSize size = PictureSize();
    const int w = size.width(), h = size.height();
    const QImage src = SourceImage(1);
    const QImage srcMask = glyphMask.isNull() ? QImage() : SourceMask(1);
    const QRgb nearWhite = Nearest(glyph.colorTable(), white);
    const QRgb nearGrey = Nearest(glyph.colorTable(), middleGrey);
    const QRgb highlight = KVSystemColor(palette, KVSysColor::BtnHighlight).rgb();
    const QRgb shadow = KVSystemColor(palette, KVSysColor::BtnShadow).rgb();
    mask = MonoMask(w + 1, h + 1);
    mask.fill(1u);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const QRgb p = src.pixel(x, y);
            const bool clear = qAlpha(p) == 0 ||
                (srcMask.isNull() ? transparentColor.isValid() && Rgb(p) == transparentColor.rgb()
                                  : qGray(srcMask.pixel(x, y)) >= 128);
            mask.setPixel(x, y, clear ? 1u : 0u);
            const QRgb c = Rgb(p);
            t.setPixel(x, y, c == nearWhite ? highlight : c == nearGrey ? shadow : c);
        }
}

TButtonGlyph::StateImageRef TButtonGlyph::StateImage(ToolbarButtonState state, const QPalette& palette)
{
    const int s = ImageState(state);
    const std::size_t result = s == tbsDisabled ? 0 : 1;
    for (std::size_t l : {std::size_t{1}, std::size_t{0}})
        if (stateLists[l] && stateIndexes[l][static_cast<std::size_t>(s)] >= 0)
            return {stateLists[l], stateIndexes[l][static_cast<std::size_t>(s)]};

    if (images ? imageIndex < 0 || imageIndex >= images->Count() : glyph.isNull() || glyph.width() == 0)
        return {};
    const bool hasMask = !images && !glyphMask.isNull();
    const QSize size = PictureSize();
    const int e = s == tbsDisabled ? 1 : 0;
    if (size.width() <= 0 || size.height() <= 0)
        return {};
    if (!stateLists[result]) {
        if (!cache)
            cache = TGlyphCache::Acquire();
        stateLists[result] = cache->ListForSize(size.width() + e, size.height() + e);
    }
    TGlyphList* list = stateLists[result];

    int slot;
    if (s == tbsDisabled) {
        // A face-coloured picture one pixel larger each way.
        const QColor face = KVSystemColor(palette, KVSysColor::BtnFace);
        QImage t(size.width() + 1, size.height() + 1, QImage::Format_ARGB32);
        t.fill(face);
        if (numGlyphs <= 1) {
            BuildDisabledFromUp(t, palette);
            slot = list->AddTransparent(t, face);
        } else {
            QImage mask;
            BuildDisabledFromStrip(t, mask, palette);
            slot = list->AddWithMask(t, mask);
        }
    } else if (images) {
        slot = list->AddWithMask(images->Image(imageIndex), images->Mask(imageIndex));
    } else {
        const int sub = s < numGlyphs ? s : 0;
        if (hasMask)
            slot = list->AddWithMask(SourceImage(sub), SourceMask(sub));
        else
            slot = list->AddTransparent(SourceImage(sub), transparentColor);
    }
    stateIndexes[result][static_cast<std::size_t>(s)] = slot;
    return {list, slot};
}

void TButtonGlyph::PaintGlyph(QPainter& painter, const QPalette& palette, int x, int y, ToolbarButtonState state)
{
    const StateImageRef ref = StateImage(state, palette);
    if (ref.list)
        ref.list->Draw(painter, x, y, ref.index);
}

void TButtonGlyph::PaintCaption(QPainter& painter, const QPalette& palette, const QColor& fontColour,
                                const QString& caption, ToolbarButtonState state, TAlignment alignment, bool wordWrap,
                                const QRect& rect)
{
    int flags = Qt::TextShowMnemonic | Qt::AlignVCenter;
    flags |= alignment == taLeftJustify ? Qt::AlignLeft
        : alignment == taRightJustify   ? Qt::AlignRight
                                        : Qt::AlignHCenter;
    flags |= wordWrap ? Qt::TextWordWrap : Qt::TextSingleLine;
    painter.save();
    painter.setBrush(Qt::NoBrush);
    if (state == tbsDisabled) {
        painter.setPen(KVSystemColor(palette, KVSysColor::BtnHighlight));
        painter.drawText(rect.translated(1, 1), flags, caption);
        painter.setPen(KVSystemColor(palette, KVSysColor::BtnShadow));
    } else {
        painter.setPen(fontColour);
    }
    painter.drawText(rect, flags, caption);
    painter.restore();
}

void TButtonGlyph::PaintArrow(QPainter& painter, const QPalette& palette, const QColor& fontColour, int x, int y,
                              ToolbarButtonState state)
{
    // The filled triangle with its outline: rows of 5, 3 and 1 pixels.
    auto triangle = [&painter](int left, int top, const QColor& c) {
        for (int r = 0; r < 3; ++r)
            painter.fillRect(QRect(left + 4 + r, top + r, 5 - 2 * r, 1), c);
    };
    if (state == tbsDisabled) {
        triangle(x + 1, y + 1, KVSystemColor(palette, KVSysColor::BtnHighlight));
        triangle(x, y, KVSystemColor(palette, KVSysColor::BtnShadow));
    } else {
        triangle(x, y, fontColour);
    }
}

TButtonFaceLayout TButtonGlyph::ComputeLayout(QSize picture, const KVTextMeasure& measure, const QRect& client,
                                              QPoint offset, const QString& caption, bool showGlyph, bool showText,
                                              TButtonLayout layout, int margin, int spacing, bool arrow, bool wordWrap)
{
    const int W = client.width(), H = client.height();
    const int gw = showGlyph ? picture.width() : 0, gh = showGlyph ? picture.height() : 0;
    const int aw = arrow ? 9 : 0, ah = arrow ? 3 : 0;
    const bool hasPicture = gw != 0 && gh != 0;

    bool horizontal = layout == blGlyphLeft || layout == blGlyphRight;
    if (!horizontal && !hasPicture) {
        layout = blGlyphLeft;
        horizontal = true;
    }

    int tw = 0, th = 0;
    if (showText && !caption.isEmpty()) {
        int width = W - (horizontal ? aw : 0);
        if (wordWrap) {
            if (horizontal && hasPicture) {
                const int s = spacing == -1 ? 4 : spacing;
                const int m = margin != -1 ? margin : spacing != -1 ? spacing : 4;
                width -= gw + s + 2 * m;
            } else {
                width -= 8;
            }
        }
        const QSize size = measure(caption, width, wordWrap);
        tw = size.width();
        th = size.height();
    }

    int glyphX = 0, glyphY = 0, textX = 0, textY = 0, arrowX = 0;
    if (horizontal) {
        glyphY = (H - gh + 1) / 2;
        textY = (H - th + 1) / 2;
    } else {
        glyphX = (W - gw - aw + 1) / 2;
        textX = (W - tw + 1) / 2;
        arrowX = hasPicture ? glyphX + gw : textX + tw;
    }

    if (tw == 0 || th == 0 || gw == 0 || gh == 0)
        spacing = 0;
    const int extent = horizontal ? W : H;
    if (margin == -1) {
        if (spacing == -1) {
            const int total = horizontal ? gw + tw + aw : gh + th;
            margin = spacing = (extent - total) / 3;
        } else {
            const int total = horizontal ? gw + spacing + tw + aw : gh + spacing + th;
            margin = (extent - total + 1) / 2;
        }
    } else if (spacing == -1) {
        spacing = horizontal ? ((W - margin - gw - aw) - tw) / 2 : ((H - margin - gh) - th) / 2;
    }

    switch (layout) {
    case blGlyphLeft:
        glyphX = margin;
        textX = margin + gw + spacing;
        arrowX = textX + tw;
        break;
    case blGlyphRight:
        arrowX = W - margin - aw;
        glyphX = arrowX - gw;
        textX = glyphX - spacing - tw;
        break;
    case blGlyphTop:
        glyphY = margin;
        textY = margin + gh + spacing;
        break;
    case blGlyphBottom:
        glyphY = H - margin - gh;
        textY = glyphY - spacing - th;
        break;
    }
    const int arrowY = hasPicture ? glyphY + (gh - ah) / 2 : textY + (th - ah) / 2;

    const QPoint origin = client.topLeft() + offset;
    TButtonFaceLayout out;
    out.glyphPos = origin + QPoint(glyphX, glyphY);
    out.arrowPos = origin + QPoint(arrowX, arrowY);
    out.textRect = QRect(origin + QPoint(textX, textY), QSize(tw, th));
    return out;
}

QRect TButtonGlyph::PaintFace(QPainter& painter, const QPalette& palette, const QFont& font, const QColor& fontColour,
                              const QRect& client, QPoint offset, const QString& caption, ToolbarButtonState state,
                              bool showGlyph, bool showText, TButtonLayout layout, int margin, int spacing, bool arrow,
                              bool wordWrap, TAlignment alignment)
{
    painter.setFont(font);
    const TButtonFaceLayout l = ComputeLayout(PictureSize(), KVFontTextMeasure(font), client, offset, caption,
                                              showGlyph, showText, layout, margin, spacing, arrow, wordWrap);
    if (showGlyph)
        PaintGlyph(painter, palette, l.glyphPos.x(), l.glyphPos.y(), state);
    if (showText)
        PaintCaption(painter, palette, fontColour, caption, state, alignment, wordWrap, l.textRect);
    if (arrow)
        PaintArrow(painter, palette, fontColour, l.arrowPos.x(), l.arrowPos.y(), state);
    return l.textRect;
}
