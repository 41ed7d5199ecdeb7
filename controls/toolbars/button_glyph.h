// The pictures of the toolbar buttons: one source picture (a strip of up to
// five images side by side, or one image of an image list) turned into the
// images a button shows in its five states, made on first use and kept in
// lists shared by every button whose pictures have the same size; and the
// layout and drawing of a button face (picture, caption, dropdown arrow).
#pragma once

#include "controls/image_list.h"

#include <QColor>
#include <QImage>
#include <QMetaObject>
#include <QPalette>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

#include <array>
#include <functional>
#include <memory>
#include <vector>

class QFont;
class QPainter;

// The states of a toolbar button, also the index of their images.
enum ToolbarButtonState {
    tbsUp = 0,
    tbsDisabled = 1,
    tbsPressed = 2,  // held down by the mouse
    tbsLatched = 3,  // latched down in a group
    tbsHot = 4,      // the pointer is over the button
};

// Where the picture stands against the caption.
enum TButtonLayout { blGlyphLeft, blGlyphRight, blGlyphTop, blGlyphBottom };

// The caption's alignment.
enum TAlignment { taLeftJustify, taRightJustify, taCenter };

// An image list of one image size whose slots are handed out and taken back:
// a new image goes into the first free slot, and only when every slot is in
// use does the list grow by one. The list never shrinks.
class TGlyphList : public TImageList {
public:
    TGlyphList(int width, int height);

    // The first free slot, marked used; the list grows when none is free.
    int AllocateSlot();
    // A slot holding image with its monochrome mask (white = transparent).
    int AddWithMask(const QImage& image, const QImage& mask);
    // A slot holding image with the pixels of colour transparent.
    int AddTransparent(const QImage& image, const QColor& colour);
    // Takes a used slot back.
    void FreeSlot(int index);
    // Puts image into slot index with the pixels of colour transparent.
    // Raises "Invalid image size" for an image smaller than the list's
    // images and "Unable to Replace Image" for a slot outside the list.
    void ReplaceTransparent(int index, const QImage& image, const QColor& colour);

    // Slots in use (the images in the list, used or not: TImageList::Count).
    int Count() const { return count; }
    bool SlotUsed(int index) const;

private:
    std::vector<bool> used;  // one per slot of the list
    int count = 0;           // slots in use
};

// The lists of glyph images, one per image size. One cache serves the
// program: it is made when the first button glyph needs a list and lives
// while any button glyph holds it.
class TGlyphCache {
public:
    // The list of that size, searched from the most recently added; a new
    // one is made and added when none matches.
    TGlyphList* ListForSize(int width, int height);
    // Removes and destroys a list with no slot in use.
    void ReleaseList(TGlyphList* list);
    bool IsEmpty() const { return lists.empty(); }
    int ListCount() const { return static_cast<int>(lists.size()); }

    // The program's cache, made when there is none; held as long as the
    // answer is kept.
    static std::shared_ptr<TGlyphCache> Acquire();
    // The program's cache while anyone holds it, else none.
    static std::shared_ptr<TGlyphCache> Current();

private:
    std::vector<std::unique_ptr<TGlyphList>> lists;
};

// Where ComputeLayout puts the parts of a face.
struct TButtonFaceLayout {
    QPoint glyphPos;  // top left of the picture
    QRect textRect;   // the caption's rectangle
    QPoint arrowPos;  // the dropdown arrow's reference point (see PaintArrow)
};

// The size a caption takes: on one line, or word-broken within width.
using KVTextMeasure = std::function<QSize(const QString& caption, int width, bool wordWrap)>;
// The measure of a font (an "&" marks the next character as the accelerator).
KVTextMeasure KVFontTextMeasure(const QFont& font);

class TButtonGlyph {
public:
    TButtonGlyph();
    ~TButtonGlyph();
    TButtonGlyph(const TButtonGlyph&) = delete;
    TButtonGlyph& operator=(const TButtonGlyph&) = delete;

    // The source strip: NumGlyphs images of equal width side by side, for
    // up, disabled, pressed, latched and hot. Setting it also detects the
    // image count from its shape.
    const QImage& Glyph() const { return glyph; }
    void SetGlyph(const QImage& picture);
    // An optional monochrome mask of the strip (white = transparent).
    const QImage& GlyphMask() const { return glyphMask; }
    void SetGlyphMask(const QImage& picture);
    // 1..5; 1 whenever an image list is the source.
    int NumGlyphs() const { return numGlyphs; }
    void SetNumGlyphs(int n);
    // The image-list source, which takes precedence over Glyph (not owned;
    // dropped when the list is destroyed). Setting them leaves the state
    // images to the caller's PictureChanged.
    int ImageIndex() const { return imageIndex; }
    void SetImageIndex(int index) { imageIndex = index; }
    TImageList* Images() const { return images; }
    void SetImages(TImageList* list);
    bool OldDisabledStyle() const { return oldDisabledStyle; }
    void SetOldDisabledStyle(bool b) { oldDisabledStyle = b; }
    QColor TransparentColor() const { return transparentColor; }

    // The picture's size: the image list's image size, else the glyph's
    // width / NumGlyphs by its height; (0, 0) without a picture.
    QSize PictureSize() const;
    // NumGlyphs from the glyph's shape: width / height when the width is a
    // multiple of the height below 6 times it, else 1.
    void DetectGlyphCount();
    // The picture changed: a new glyph picks its transparent colour (its
    // bottom left pixel); the state images go and OnChange runs.
    enum PictureSource { psOther, psGlyph, psMask, psImages };
    void PictureChanged(PictureSource sender);

    // Frees every state image and hands the lists back to the cache.
    void ClearStateImages();
    // The list and slot of a state's image, built on first use with the
    // palette's button colours; list null when there is no picture.
    struct StateImageRef {
        TGlyphList* list = nullptr;
        int index = -1;
    };
    StateImageRef StateImage(ToolbarButtonState state, const QPalette& palette);
    // Which state image a state shows: a state with no image of its own in
    // the strip shows the up image; the disabled image is always its own.
    ToolbarButtonState ImageState(ToolbarButtonState state) const;

    void PaintGlyph(QPainter& painter, const QPalette& palette, int x, int y, ToolbarButtonState state);
    // The caption in rect, aligned; disabled captions are embossed
    // (button highlight moved by (1, 1), then button shadow).
    static void PaintCaption(QPainter& painter, const QPalette& palette, const QColor& fontColour,
                             const QString& caption, ToolbarButtonState state, TAlignment alignment, bool wordWrap,
                             const QRect& rect);
    // The dropdown arrow: a triangle with corners (x + 4, y), (x + 8, y) and
    // (x + 6, y + 2), embossed when disabled.
    static void PaintArrow(QPainter& painter, const QPalette& palette, const QColor& fontColour, int x, int y,
                           ToolbarButtonState state);

    // Lays out a face in client: picture of size picture (when showGlyph),
    // caption (when showText), dropdown arrow of 9 x 3 (when arrow). margin
    // and spacing -1 mean automatic; offset is (1, 1) for a pressed face.
    static TButtonFaceLayout ComputeLayout(QSize picture, const KVTextMeasure& measure, const QRect& client,
                                           QPoint offset, const QString& caption, bool showGlyph, bool showText,
                                           TButtonLayout layout, int margin, int spacing, bool arrow, bool wordWrap);
    // Lays out and draws a face; answers the caption's rectangle.
    QRect PaintFace(QPainter& painter, const QPalette& palette, const QFont& font, const QColor& fontColour,
                    const QRect& client, QPoint offset, const QString& caption, ToolbarButtonState state,
                    bool showGlyph, bool showText, TButtonLayout layout, int margin, int spacing, bool arrow,
                    bool wordWrap, TAlignment alignment);

    std::function<void()> OnChange;  // the picture changed: the owner repaints

private:
    QImage SourceImage(int sub) const;
    QImage SourceMask(int sub) const;
    void BuildDisabledFromUp(QImage& t, const QPalette& palette) const;
    void BuildDisabledFromStrip(QImage& t, QImage& mask, const QPalette& palette) const;

    QImage glyph;      // the source strip
    QImage glyphMask;  // its mask, or null
    // The lists holding the state images: [0] the disabled image, one pixel
    // larger each way; [1] every other state.
    std::array<TGlyphList*, 2> stateLists{};
    int imageIndex = -1;                                     // image of the image-list source
    TImageList* images = nullptr;                            // the image-list source (not owned)
    QMetaObject::Connection imagesChanged, imagesDestroyed;  // links to images, while set
    // The slot of each state's image in each state list, -1 until built.
    std::array<std::array<int, 5>, 2> stateIndexes;
    QColor transparentColor;             // transparent in a strip without mask
    int numGlyphs = 1;                   // images in the strip, 1..5
    bool oldDisabledStyle = false;       // the disabled image embosses black pixels only
    std::shared_ptr<TGlyphCache> cache;  // held from the first state image on
};
