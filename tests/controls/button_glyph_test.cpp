/*
 * Tests TButtonGlyph, which turns a picture strip or an image-list entry into one image for each
 * toolbar button state, and checks how it lays out a button face and paints a drop-down arrow. The
 * state images are stored in TGlyphList lists, one list for each image size, which are shared
 * through a single current TGlyphCache. That cache is created by the first state-image request and
 * disappears with the last glyph that holds it. The test strips have a magenta background and a
 * black marker pixel at (k, 0) in image k, so a pixel check shows which image was chosen;
 * generated pixels are compared with system colours read from the application palette.
 */
#include "controls/canvas.h"
#include "controls/invalid_operation.h"
#include "controls/toolbars/button_glyph.h"
#include "tests/controls/controls_test_support.h"

#include <QApplication>
#include <QPainter>

#include <memory>

namespace {

// Magenta ends up as the glyph's transparent colour (see TransparentColor below), so these pixels
// come out with alpha 0.
const QRgb magenta = qRgb(255, 0, 255);  // the test strips' background

// A strip of n images of size x size on magenta, image k with a black
// pixel at (k, 0) so the images can be told apart.
QImage Strip(int n, int size, int height = -1)
{
    // When no height is given, each image is square.
    QImage img(n * size, height < 0 ? size : height, QImage::Format_RGB32);
    img.fill(magenta);
    for (int k = 0; k < n; ++k)
        img.setPixel(k * size + k, 0, qRgb(0, 0, 0));
    return img;
}

// The generated disabled images take their shadow and highlight colours from this palette.
QPalette Palette() { return QApplication::palette(); }

// Gives the palette's system colour as an rgb value, so it can be compared directly with
// QImage::pixel.
QRgb Sys(KVSysColor c) { return KVSystemColor(Palette(), c).rgb(); }

// A reference with no list gives a null QImage, so a state that has no image still compares as a
// value.
QImage ImageOf(const TButtonGlyph::StateImageRef& ref) { return ref.list ? ref.list->Image(ref.index) : QImage(); }

}  // namespace

TEST(TButtonGlyph, StripShapeGivesTheImageCount)
{
    // width, height -> NumGlyphs
    struct Case {
        int w, h, count;
    };
    const Case cases[] = {
        {64, 16, 4}, {96, 16, 1}, {20, 16, 1}, {16, 16, 1}, {80, 16, 5}, {32, 16, 2}, {48, 16, 3},
    };
    for (const Case& c : cases) {
        TButtonGlyph g;
        QImage img(c.w, c.h, QImage::Format_RGB32);
        img.fill(magenta);
        g.SetGlyph(img);
        EXPECT_EQ(g.NumGlyphs(), c.count) << c.w << "x" << c.h;
        // Each picture is the strip width divided by the count: 64 / 4 = 16.
        EXPECT_EQ(g.PictureSize(), QSize(c.w / c.count, c.h));
    }
    TButtonGlyph none;
    // An empty picture still reports one glyph, a size of 0 x 0, and no up image.
    none.SetGlyph(QImage());
    EXPECT_EQ(none.NumGlyphs(), 1);
    EXPECT_EQ(none.PictureSize(), QSize(0, 0));
    EXPECT_EQ(none.StateImage(tbsUp, Palette()).list, nullptr);

    // NumGlyphs written directly: 0 and above 5 give 1.
    TButtonGlyph g;
    // Counts written directly are held to 1 to 5 in the same way: 0 and 6 both become 1.
    for (auto [n, expected] : {std::pair{0, 1}, {3, 3}, {5, 5}, {6, 1}}) {
        g.SetNumGlyphs(n);
        EXPECT_EQ(g.NumGlyphs(), expected) << n;
    }
}

TEST(TButtonGlyph, StatesWithoutImagesShowTheUpImage)
{
    TButtonGlyph g;
    g.SetGlyph(Strip(1, 16));
    EXPECT_EQ(g.TransparentColor().rgb(), magenta);
    const auto up = g.StateImage(tbsUp, Palette());
    ASSERT_NE(up.list, nullptr);
    // With one image, the hot, pressed and latched states reuse the up image's list and slot; no
    // extra image is stored.
    for (ToolbarButtonState s : {tbsHot, tbsPressed, tbsLatched}) {
        const auto ref = g.StateImage(s, Palette());
        EXPECT_EQ(ref.list, up.list);
        EXPECT_EQ(ref.index, up.index);
    }
    EXPECT_EQ(up.list->Width(), 16);
    const QImage upImage = ImageOf(up);
    EXPECT_EQ(qAlpha(upImage.pixel(5, 5)), 0);  // the magenta background
    EXPECT_EQ(upImage.pixel(0, 0), qRgb(0, 0, 0));

    // The disabled image is generated, one pixel larger each way.
    const auto disabled = g.StateImage(tbsDisabled, Palette());
    ASSERT_NE(disabled.list, nullptr);
    EXPECT_NE(disabled.list, up.list);
    // The disabled image is one pixel larger each way, leaving room for its highlight, which is
    // drawn one pixel down and right of each ink pixel.
    EXPECT_EQ(ImageOf(disabled).size(), QSize(17, 17));

    // A five-image strip has an image for every state.
    TButtonGlyph five;
    five.SetGlyph(Strip(5, 16));
    // State s gets the strip image whose marker lies at (s, 0), so the state's value picks the
    // image in the strip.
    for (ToolbarButtonState s : {tbsUp, tbsPressed, tbsLatched, tbsHot})
        EXPECT_EQ(ImageOf(five.StateImage(s, Palette())).pixel(s, 0), qRgb(0, 0, 0)) << s;
}

TEST(TButtonGlyph, GeneratedDisabledImageEmbossesTheInk)
{
    // Ink: black at (2, 2) and dark red at (8, 8); white at (4, 4) and light
    // grey at (6, 6) are background, as is the magenta transparent colour.
    QImage img = Strip(1, 16);
    // The marker is painted over with magenta, so only the pixels set below count as ink.
    img.setPixel(0, 0, magenta);
    img.setPixel(2, 2, qRgb(0, 0, 0));
    img.setPixel(8, 8, qRgb(128, 0, 0));
    img.setPixel(4, 4, qRgb(255, 255, 255));
    img.setPixel(6, 6, qRgb(192, 192, 192));

    for (bool old : {false, true}) {
        SCOPED_TRACE(old ? "old style" : "default style");
        TButtonGlyph g;
        g.SetGlyph(img);
        g.SetOldDisabledStyle(old);
        const QImage d = ImageOf(g.StateImage(tbsDisabled, Palette()));
        ASSERT_EQ(d.size(), QSize(17, 17));
        // Ink is drawn in the shadow colour at its own place and in the highlight colour one pixel
        // down and right, so (2, 2) gives shadow at (2, 2) and highlight at (3, 3).
        EXPECT_EQ(d.pixel(2, 2), Sys(KVSysColor::BtnShadow));
        EXPECT_EQ(d.pixel(3, 3), Sys(KVSysColor::BtnHighlight));
        // The older style embosses black pixels only.
        EXPECT_EQ(d.pixel(8, 8), old ? 0u : Sys(KVSysColor::BtnShadow));
        EXPECT_EQ(d.pixel(9, 9), old ? 0u : Sys(KVSysColor::BtnHighlight));
        // The light pixels, the transparent colour, the added last row and column, and plain
        // background all stay transparent.
        for (QPoint p : {QPoint(4, 4), QPoint(6, 6), QPoint(0, 0), QPoint(16, 16), QPoint(12, 3)})
            EXPECT_EQ(qAlpha(d.pixel(p)), 0) << p.x() << "," << p.y();
    }

    // With a mask, masked pixels are background even when black.
    TButtonGlyph masked;
    // A one-bit mask that is 0 everywhere except (2, 2); with a mask, that set bit, not the
    // colour, marks (2, 2) as background.
    QImage mask(16, 16, QImage::Format_Mono);
    mask.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    mask.fill(0u);
    mask.setPixel(2, 2, 1u);
    QImage plain(16, 16, QImage::Format_RGB32);
    plain.fill(qRgb(255, 255, 255));
    plain.setPixel(2, 2, qRgb(0, 0, 0));
    plain.setPixel(5, 5, qRgb(0, 0, 0));
    masked.SetGlyph(plain);
    masked.SetGlyphMask(mask);
    // (2, 2) is black but masked, so it is transparent; (5, 5) is black and not masked, so it is
    // embossed in the shadow colour.
    const QImage d = ImageOf(masked.StateImage(tbsDisabled, Palette()));
    EXPECT_EQ(qAlpha(d.pixel(2, 2)), 0);
    EXPECT_EQ(d.pixel(5, 5), Sys(KVSysColor::BtnShadow));
    const QImage up = ImageOf(masked.StateImage(tbsUp, Palette()));
    EXPECT_EQ(qAlpha(up.pixel(2, 2)), 0);
    EXPECT_EQ(up.pixel(5, 5), qRgb(0, 0, 0));
    EXPECT_EQ(up.pixel(0, 0), qRgb(255, 255, 255));  // white is opaque in a masked picture
}

TEST(TButtonGlyph, StripDisabledImageIsRecoloured)
{
    // In a two-image strip the second image is used for the disabled state, so it is recoloured
    // instead of embossed: white becomes the highlight colour, mid grey becomes the shadow colour,
    // and other colours are kept as they are.
    QImage img = Strip(2, 16);
    img.setPixel(16 + 3, 3, qRgb(255, 255, 255));
    img.setPixel(16 + 4, 4, qRgb(128, 128, 128));
    img.setPixel(16 + 5, 5, qRgb(10, 200, 30));
    TButtonGlyph g;
    g.SetGlyph(img);
    ASSERT_EQ(g.NumGlyphs(), 2);
    const QImage d = ImageOf(g.StateImage(tbsDisabled, Palette()));
    ASSERT_EQ(d.size(), QSize(17, 17));
    EXPECT_EQ(d.pixel(3, 3), Sys(KVSysColor::BtnHighlight));
    EXPECT_EQ(d.pixel(4, 4), Sys(KVSysColor::BtnShadow));
    EXPECT_EQ(d.pixel(5, 5), qRgb(10, 200, 30));
    EXPECT_EQ(d.pixel(1, 0), qRgb(0, 0, 0));  // the second image's own mark
    EXPECT_EQ(qAlpha(d.pixel(8, 8)), 0);
    // The added column 16 and row 16 stay transparent along their whole length.
    for (int i = 0; i < 17; ++i) {
        EXPECT_EQ(qAlpha(d.pixel(16, i)), 0);
        EXPECT_EQ(qAlpha(d.pixel(i, 16)), 0);
    }
}

TEST(TButtonGlyph, ImageListSource)
{
    // The list is held through a unique_ptr, so the test can destroy it partway through and check
    // how the glyph reacts.
    auto owned = std::make_unique<TImageList>(16, 16);
    TImageList& list = *owned;
    QImage a(16, 16, QImage::Format_ARGB32);
    a.fill(Qt::transparent);
    a.setPixel(7, 7, qRgb(0, 0, 255));
    list.Add(a);
    TButtonGlyph g;
    g.SetGlyph(Strip(3, 20));  // the list takes precedence
    g.SetImages(&list);
    g.SetImageIndex(0);
    // While a list is the source, NumGlyphs stays 1 whatever is written to it, and the picture
    // size is the list's 16 x 16.
    g.SetNumGlyphs(3);
    EXPECT_EQ(g.NumGlyphs(), 1);
    EXPECT_EQ(g.PictureSize(), QSize(16, 16));
    const QImage up = ImageOf(g.StateImage(tbsUp, Palette()));
    EXPECT_EQ(up.pixel(7, 7), qRgb(0, 0, 255));
    EXPECT_EQ(qAlpha(up.pixel(0, 0)), 0);
    const QImage d = ImageOf(g.StateImage(tbsDisabled, Palette()));
    // The disabled image is embossed from the list image's opaque pixel: shadow at (7, 7) and
    // highlight at (8, 8).
    EXPECT_EQ(d.pixel(7, 7), Sys(KVSysColor::BtnShadow));
    EXPECT_EQ(d.pixel(8, 8), Sys(KVSysColor::BtnHighlight));

    // An index outside the list gives no image.
    g.ClearStateImages();
    // The built images are cleared so the next request is built again, this time for index 1,
    // which lies past the list's one image.
    g.SetImageIndex(1);
    EXPECT_EQ(g.StateImage(tbsUp, Palette()).list, nullptr);

    // A change of the list rebuilds; its destruction leaves the glyph.
    int changes = 0;
    g.OnChange = [&changes] { ++changes; };
    g.SetImageIndex(0);
    // Adding to the list the glyph uses fires OnChange once; the glyph can then build its up image
    // again.
    list.Add(a);
    EXPECT_EQ(changes, 1);
    EXPECT_NE(g.StateImage(tbsUp, Palette()).list, nullptr);
    // Destroying the list fires OnChange a second time and empties Images, so the glyph falls back
    // to its 3 x 20 strip and reports a picture size of 20 x 20.
    owned.reset();
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(g.Images(), nullptr);
    EXPECT_EQ(g.PictureSize(), QSize(20, 20));  // the glyph again
}

TEST(TGlyphCache, ListsAreSharedAndLiveWhileUsed)
{
    // The cache is shared by the whole process, so this check only holds if no earlier test left a
    // glyph with built images alive.
    ASSERT_EQ(TGlyphCache::Current(), nullptr);
    auto a = std::make_unique<TButtonGlyph>();
    auto b = std::make_unique<TButtonGlyph>();
    a->SetGlyph(Strip(1, 16));
    b->SetGlyph(Strip(1, 16));
    // No cache until a state image is needed.
    EXPECT_EQ(TGlyphCache::Current(), nullptr);
    const auto ra = a->StateImage(tbsUp, Palette());
    const auto rb = b->StateImage(tbsUp, Palette());
    ASSERT_NE(TGlyphCache::Current(), nullptr);
    // Two glyphs of the same 16 x 16 size share one list but use different slots in it.
    EXPECT_EQ(ra.list, rb.list);
    EXPECT_NE(ra.index, rb.index);
    EXPECT_EQ(TGlyphCache::Current()->ListCount(), 1);
    EXPECT_EQ(ra.list->Count(), 2);

    // A freed slot is reused without growing the list.
    a->ClearStateImages();
    // Count gives the slots in use; the freed slot stays in the underlying TImageList, which still
    // holds 2 images, as checked further down.
    EXPECT_EQ(rb.list->Count(), 1);
    TButtonGlyph c;
    c.SetGlyph(Strip(1, 16));
    const auto rc = c.StateImage(tbsUp, Palette());
    EXPECT_EQ(rc.list, rb.list);
    // The new glyph gets the slot that a freed, without appending a new image.
    EXPECT_EQ(rc.index, ra.index);
    EXPECT_EQ(rc.list->TImageList::Count(), 2);

    // Freeing every image of a size removes its list from the cache.
    b->ClearStateImages();
    c.ClearStateImages();
    EXPECT_TRUE(TGlyphCache::Current()->IsEmpty());
}

TEST(TGlyphCache, KeptWhileAnyGlyphHoldsIt)
{
    // A glyph that built nothing going away does not take the cache from
    // the others.
    auto idle = std::make_unique<TButtonGlyph>();
    auto busy = std::make_unique<TButtonGlyph>();
    busy->SetGlyph(Strip(1, 16));
    busy->StateImage(tbsUp, Palette());
    idle.reset();
    ASSERT_NE(TGlyphCache::Current(), nullptr);

    // Nor does one that emptied the cache while another glyph holds it.
    auto other = std::make_unique<TButtonGlyph>();
    // A 24-pixel strip adds a second list, for that size.
    other->SetGlyph(Strip(1, 24));
    other->StateImage(tbsUp, Palette());
    busy->ClearStateImages();
    other->ClearStateImages();
    // Once every slot is freed, each list is removed, but the cache object stays as long as a
    // glyph still holds it.
    EXPECT_TRUE(TGlyphCache::Current()->IsEmpty());
    busy.reset();
    ASSERT_NE(TGlyphCache::Current(), nullptr);
    // The emptied 16-pixel list was removed, so this request creates the cache's only list again.
    other->SetGlyph(Strip(1, 16));
    EXPECT_NE(other->StateImage(tbsDisabled, Palette()).list, nullptr);
    EXPECT_EQ(TGlyphCache::Current()->ListCount(), 1);

    // The last holder takes it with it.
    other.reset();
    EXPECT_EQ(TGlyphCache::Current(), nullptr);
}

TEST(TGlyphList, SlotsAndErrors)
{
    TGlyphList list(16, 16);
    QImage img(16, 16, QImage::Format_RGB32);
    img.fill(magenta);
    // Each transparent add takes the next slot, starting at 0.
    EXPECT_EQ(list.AddTransparent(img, QColor(magenta)), 0);
    EXPECT_EQ(list.AddTransparent(img, QColor(magenta)), 1);
    list.FreeSlot(0);
    list.FreeSlot(0);  // twice: counted once
    EXPECT_EQ(list.Count(), 1);
    // AllocateSlot returns the freed slot 0 first, and then appends slot 2.
    EXPECT_EQ(list.AllocateSlot(), 0);
    EXPECT_EQ(list.AllocateSlot(), 2);
    EXPECT_EQ(list.TImageList::Count(), 3);

    struct Case {
        int index;
        QSize size;
        const char* message;
    };
    // An image smaller than 16 x 16 in either dimension is refused as an invalid size. An index
    // outside the stored slots 0 to 2 is refused as unable to replace, even with an image that is
    // large enough.
    const Case cases[] = {
        {0, QSize(15, 16), "Invalid image size"},
        {0, QSize(16, 8), "Invalid image size"},
        {3, QSize(16, 16), "Unable to Replace Image"},
        {-1, QSize(20, 20), "Unable to Replace Image"},
    };
    for (const Case& c : cases) {
        QImage i(c.size, QImage::Format_RGB32);
        i.fill(Qt::black);
        try {
            list.ReplaceTransparent(c.index, i, QColor(magenta));
            // Reached only if the replace did not throw.
            ADD_FAILURE() << "no error for " << c.message;
        } catch (const EInvalidOperation& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
    // A larger image gives its top left corner.
    QImage big(20, 20, QImage::Format_RGB32);
    big.fill(Qt::blue);
    // A 20 x 20 image is accepted, and only its top left 16 x 16 is stored.
    list.ReplaceTransparent(0, big, QColor(magenta));
    EXPECT_EQ(list.Image(0).size(), QSize(16, 16));
    // A failed add leaves no slot taken.
    const int used = list.Count();
    // A 4 x 4 image is refused, and the used-slot count stays the same, so the failed add holds no
    // slot.
    EXPECT_THROW(list.AddTransparent(QImage(4, 4, QImage::Format_RGB32), QColor(magenta)), EInvalidOperation);
    EXPECT_EQ(list.Count(), used);
}

TEST(TButtonGlyph, FaceLayout)
{
    // Captions measure 6 pixels a character by 13, word-broken lines at most
    // width wide.
    const KVTextMeasure measure = [](const QString& caption, int width, bool wrap) {
        const int w = 6 * static_cast<int>(caption.size());
        if (!wrap || w <= width)
            return QSize(w, 13);
        // At least one character per line, so a width under 6 does not lead to a division by zero
        // in the next line.
        const int perLine = std::max(width / 6, 1);
        // Lines are rounded up: "abcdefghij" in a width of 32 gives 5 characters per line and 2
        // lines, a size of 30 x 26.
        const int lines = (static_cast<int>(caption.size()) + perLine - 1) / perLine;
        return QSize(perLine * 6, 13 * lines);
    };
    const QSize g16(16, 16), none(0, 0);
    const QString c24 = "abcd";  // 24 wide
    struct Case {
        const char* what;
        QSize picture;
        QRect client;
        QPoint offset;
        QString caption;
        TButtonLayout layout;
        int margin, spacing;
        bool arrow, wrap;
        QPoint glyph;
        QRect text;
        QPoint arrowAt;
    };
    // Continuing the first case: the text starts at 6 + 16 + 6 = 28, and the arrow at 28 + 24 =
    // 52, right after the caption's end.
    const Case cases[] = {
        // 60 wide, 16-pixel glyph, 24-pixel caption: (60 - 40) div 3 = 6.
        {"auto margin and spacing",
         g16,
         QRect(0, 0, 60, 22),
         {},
         c24,
         blGlyphLeft,
         -1,
         -1,
         false,
         false,
         QPoint(6, 3),
         QRect(28, 5, 24, 13),
         QPoint(52, 11)},
        {"spacing given",
         g16,
         QRect(0, 0, 60, 22),
         {},
         c24,
         blGlyphLeft,
         -1,
         4,
         false,
         false,
         QPoint(8, 3),
         QRect(28, 5, 24, 13),
         QPoint(52, 11)},
        {"margin given",
         g16,
         QRect(0, 0, 60, 22),
         {},
         c24,
         blGlyphLeft,
         2,
         -1,
         false,
         false,
         QPoint(2, 3),
         QRect(27, 5, 24, 13),
         QPoint(51, 11)},
        {"glyph right, arrow",
         g16,
         QRect(0, 0, 70, 22),
         {},
         c24,
         blGlyphRight,
         3,
         2,
         true,
         false,
         QPoint(42, 3),
         QRect(16, 5, 24, 13),
         QPoint(58, 9)},
        {"glyph only, centred",
         g16,
         QRect(1, 1, 21, 20),
         {},
         "",
         blGlyphLeft,
         -1,
         4,
         false,
         false,
         QPoint(4, 3),
         QRect(20, 11, 0, 0),
         QPoint(20, 11)},
        {"pressed offset", g16, QRect(1, 1, 21, 20), QPoint(1, 1), "", blGlyphLeft, -1, 4, false, false, QPoint(5, 4),
         QRect(21, 12, 0, 0), QPoint(21, 12)},
        {"glyph and arrow",
         g16,
         QRect(1, 1, 32, 20),
         {},
         "",
         blGlyphLeft,
         -1,
         -1,
         true,
         false,
         QPoint(5, 3),
         QRect(21, 11, 0, 0),
         QPoint(21, 9)},
        {"caption and arrow",
         none,
         QRect(0, 0, 50, 22),
         {},
         c24,
         blGlyphLeft,
         -1,
         -1,
         true,
         false,
         QPoint(9, 11),
         QRect(9, 5, 24, 13),
         QPoint(33, 10)},
        {"glyph on top",
         g16,
         QRect(0, 0, 40, 50),
         {},
         c24,
         blGlyphTop,
         -1,
         -1,
         false,
         false,
         QPoint(12, 7),
         QRect(8, 30, 24, 13),
         QPoint(28, 15)},
        {"glyph at the bottom",
         g16,
         QRect(0, 0, 40, 50),
         {},
         c24,
         blGlyphBottom,
         2,
         3,
         false,
         false,
         QPoint(12, 32),
         QRect(8, 16, 24, 13),
         QPoint(28, 40)},
        {"top without picture falls back to left",
         none,
         QRect(0, 0, 40, 50),
         {},
         c24,
         blGlyphTop,
         -1,
         -1,
         false,
         false,
         QPoint(8, 25),
         QRect(8, 19, 24, 13),
         QPoint(32, 25)},
        // Word-broken within 60 - 16 - 4 - 2 * 4 = 32: two lines of 30.
        {"word wrap",
         g16,
         QRect(0, 0, 60, 40),
         {},
         "abcdefghij",
         blGlyphLeft,
         -1,
         4,
         false,
         true,
         QPoint(5, 12),
         QRect(25, 7, 30, 26),
         QPoint(55, 20)},
    };
    for (const Case& c : cases) {
        const TButtonFaceLayout l = TButtonGlyph::ComputeLayout(c.picture, measure, c.client, c.offset, c.caption, true,
                                                                true, c.layout, c.margin, c.spacing, c.arrow, c.wrap);
        // Each case is checked on all three outputs: glyph position, text rectangle and arrow
        // position.
        EXPECT_EQ(l.glyphPos, c.glyph) << c.what;
        EXPECT_EQ(l.textRect, c.text) << c.what;
        EXPECT_EQ(l.arrowPos, c.arrowAt) << c.what;
    }

    // The worked example: 60 wide, 16-pixel glyph, 20-pixel caption, no
    // arrow: margin = spacing = (60 - 36) div 3 = 8, glyph at 8, text at 32.
    const KVTextMeasure twenty = [](const QString&, int, bool) { return QSize(20, 13); };
    const TButtonFaceLayout l = TButtonGlyph::ComputeLayout(g16, twenty, QRect(0, 0, 60, 22), {}, "Caption", true, true,
                                                            blGlyphLeft, -1, -1, false, false);
    EXPECT_EQ(l.glyphPos.x(), 8);
    EXPECT_EQ(l.textRect.left(), 32);
}

TEST(TButtonGlyph, ArrowAndDisabledArrow)
{
    QImage img(12, 6, QImage::Format_RGB32);
    const QPalette pal = Palette();
    for (ToolbarButtonState s : {tbsUp, tbsDisabled}) {
        img.fill(Qt::white);
        QPainter p(&img);
        // The triangle's rows are y = 1 to 3, and row r covers x from 4 + r to 8 - r: 5, 3 and 1
        // pixels wide.
        TButtonGlyph::PaintArrow(p, pal, Qt::black, 0, 1, s);
        p.end();
        const QRgb ink = s == tbsUp ? qRgb(0, 0, 0) : Sys(KVSysColor::BtnShadow);
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 12; ++x) {
                const int r = y - 1;
                const bool inTriangle = r >= 0 && r < 3 && x >= 4 + r && x <= 8 - r;
                if (inTriangle) {
                    EXPECT_EQ(img.pixel(x, y), ink) << x << "," << y;
                } else if (s == tbsUp) {
                    EXPECT_EQ(img.pixel(x, y), qRgb(255, 255, 255)) << x << "," << y;
                }
            }
        // The disabled arrow's highlight copy is drawn one pixel down and right: the top row's end
        // at (8, 1) moves to (9, 2), and the tip at (6, 3) moves to (7, 4).
        if (s == tbsDisabled) {
            EXPECT_EQ(img.pixel(9, 2), Sys(KVSysColor::BtnHighlight));  // the highlight one pixel down right
            EXPECT_EQ(img.pixel(7, 4), Sys(KVSysColor::BtnHighlight));
        }
    }
}
