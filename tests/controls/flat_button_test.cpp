/*
 * Tests how KVFlatButton tracks the pointer, paints its edges, handles clicks and draws its
 * caption. The FlatButton fixture builds a new shown window for each test, with a 40 x 20 button
 * whose palette gives every edge and face its own colour. The tests send synthesised mouse events
 * and then check the button's MouseState and click counters, or grab the painted button and
 * compare single pixels. The KVFlatButtonCaption tests build bare buttons and check the caption
 * rectangle, the caption's vertical placement, and the fallback symbol glyphs.
 */
#include "controls/flat_button.h"
#include "controls/marlett_glyphs.h"
#include "tests/controls/controls_test_support.h"

#include <QCursor>
#include <QImage>
#include <QPalette>

#include <vector>

namespace {

// A 40 x 20 button at (10, 10) of a shown window, with every edge colour
// told apart.
struct FlatButton : ::testing::Test {
    FlatButton()
    {
        form.resize(200, 100);
        button = new KVFlatButton(&form);
        button->setGeometry(10, 10, 40, 20);
        QPalette p = button->palette();
        p.setColor(QPalette::Button, QColor(200, 200, 200));    // face
        p.setColor(QPalette::Light, QColor(255, 255, 255));     // lit edge
        p.setColor(QPalette::Dark, QColor(100, 100, 100));      // shaded edge
        p.setColor(QPalette::Midlight, QColor(230, 220, 210));  // flat face
        p.setColor(QPalette::ButtonText, QColor(0, 0, 0));
        p.setColor(QPalette::Highlight, QColor(10, 20, 150));  // a latched face
        button->setPalette(p);
        form.show();
        button->OnClick = [this](QObject*) { ++clicks; };
        button->OnDblClick = [this](QObject*) { ++doubleClicks; };
    }
    // Grabs the whole button on every call, so each pixel read shows the painting done after the
    // latest event.
    QRgb Pixel(int x, int y) { return button->grab().toImage().pixel(x, y); }
    void PointerAt(QPoint global)
    {
        // Moves the real cursor and flushes the events it causes, so code that asks where the
        // pointer is (as SetDown(false) does below) sees this position.
        QCursor::setPos(global);
        QCoreApplication::processEvents();
    }

    QWidget form;
    KVFlatButton* button;
    int clicks = 0;
    int doubleClicks = 0;
};

// Each constant is the opaque ARGB form of a palette colour set in the fixture, for example
// QColor(200, 200, 200) gives kFace, so grabbed pixels compare directly.
constexpr QRgb kFace = 0xFFC8C8C8, kLit = 0xFFFFFFFF, kShade = 0xFF646464, kFlat = 0xFFE6DCD2, kSelected = 0xFF0A1496;

enum Step { MoveTo, LeftDown, LeftUp, RightDown, RightUp, Leave };

// One scripted input and the state the button must be in right after it; x and y are button
// coordinates.
struct Action {
    Step step;
    int x, y;
    KVFlatButton::State after;
};

}  // namespace

TEST_F(FlatButton, MouseStatesAndClicks)
{
    using S = KVFlatButton::State;
    struct Case {
        const char* name;
        std::vector<Action> actions;
        int clicks;
    };
    const Case cases[] = {
        {"press, drag out, release",
         {{MoveTo, 5, 5, S::Hot},
          {LeftDown, 5, 5, S::Pressed},
          {MoveTo, 50, 5, S::PressedOutside},
          {LeftUp, 50, 5, S::Normal}},
         0},
        {"press, drag out and back in, release",
         {{MoveTo, 5, 5, S::Hot},
          {LeftDown, 5, 5, S::Pressed},
          {MoveTo, 50, 5, S::PressedOutside},
          {MoveTo, 6, 6, S::Pressed},
          {LeftUp, 6, 6, S::Hot}},
         1},
        {"right button",
         {{MoveTo, 5, 5, S::Hot}, {RightDown, 5, 5, S::Hot}, {MoveTo, 50, 5, S::Normal}, {RightUp, 50, 5, S::Normal}},
         0},
        {"left column and top row are outside, one past the far edges inside",
         {{MoveTo, 0, 5, S::Normal},
          {MoveTo, 1, 5, S::Hot},
          {MoveTo, 40, 20, S::Hot},
          {MoveTo, 41, 5, S::Normal},
          {MoveTo, 5, 1, S::Hot},
          {MoveTo, 5, 0, S::Normal}},
         0},
        {"leaving", {{MoveTo, 5, 5, S::Hot}, {Leave, 0, 0, S::Normal}}, 0},
    };
    // Each case must start from Normal with no clicks counted. CancelMode clears whatever state
    // and capture the previous case left.
    for (const Case& c : cases) {
        clicks = 0;
        button->CancelMode();
        for (const Action& a : c.actions) {
            const QPoint p(a.x, a.y);
            switch (a.step) {
            // A move in any state ordered at or after Pressed is sent with the left button held,
            // so it counts as a drag and can give PressedOutside or Pressed again.
            case MoveTo: Move(button, p, button->MouseState() >= S::Pressed ? Qt::LeftButton : Qt::NoButton); break;
            case LeftDown: Press(button, p); break;
            case LeftUp: Release(button, p); break;
            case RightDown: Press(button, p, Qt::RightButton); break;
            case RightUp: Release(button, p, Qt::RightButton); break;
            case Leave: {
                QEvent leave(QEvent::Leave);
                QCoreApplication::sendEvent(button, &leave);
                break;
            }
            }
            // The case name and point go into the failure message, because all cases run through
            // this one loop.
            EXPECT_EQ(button->MouseState(), a.after) << c.name << " at " << a.x << "," << a.y;
        }
        EXPECT_EQ(clicks, c.clicks) << c.name;
    }
}

// A fresh fixture starts with no pointer over the button, so it paints flat: both corners take the
// Midlight colour.
TEST_F(FlatButton, EdgesByState)
{
    // Flat, raised while hot, sunken while pressed.
    EXPECT_EQ(Pixel(0, 0), kFlat);
    EXPECT_EQ(Pixel(39, 19), kFlat);
    Move(button, QPoint(5, 5), Qt::NoButton);
    EXPECT_EQ(Pixel(0, 0), kLit);
    // Raised edges: the lit colour runs along the top and left, but corner (39, 0) is shaded, so
    // the right edge owns it.
    EXPECT_EQ(Pixel(39, 0), kShade);  // the top right corner belongs to the right edge
    EXPECT_EQ(Pixel(0, 19), kShade);
    EXPECT_EQ(Pixel(39, 19), kShade);
    EXPECT_EQ(Pixel(1, 1), kFace);
    Press(button, QPoint(5, 5));
    EXPECT_EQ(Pixel(0, 0), kShade);
    EXPECT_EQ(Pixel(39, 19), kLit);
    // Dragging out while pressed paints raised again, and releasing outside goes back to flat.
    Move(button, QPoint(60, 5));
    EXPECT_EQ(Pixel(0, 0), kLit);  // pressed outside: raised
    Release(button, QPoint(60, 5));
    EXPECT_EQ(Pixel(0, 0), kFlat);
}

TEST_F(FlatButton, LatchedButtonPaintsSunkenAndRederivesItsStateOnRelease)
{
    // Placing the real cursor over the button lets SetDown(false) find it there and return to Hot.
    PointerAt(button->mapToGlobal(QPoint(5, 5)));
    Move(button, QPoint(5, 5), Qt::NoButton);
    ASSERT_EQ(button->MouseState(), KVFlatButton::Hot);
    ASSERT_TRUE(button->MouseCaptured());

    // Latching gives up the mouse capture that hovering had taken.
    button->SetDown(true);
    EXPECT_TRUE(button->Latched());
    EXPECT_FALSE(button->MouseCaptured());
    EXPECT_EQ(Pixel(0, 0), kShade);
    // The face inside the edge in the colour of selected items, unlike a
    // pressed button's face.
    EXPECT_EQ(Pixel(1, 1), kSelected);
    EXPECT_EQ(Pixel(38, 18), kSelected);
    Move(button, QPoint(60, 5), Qt::NoButton);  // while latched: still sunken
    EXPECT_EQ(Pixel(0, 0), kShade);

    button->SetDown(false);  // the pointer is still over the button
    EXPECT_EQ(button->MouseState(), KVFlatButton::Hot);
    EXPECT_TRUE(button->MouseCaptured());
    EXPECT_EQ(Pixel(0, 0), kLit);

    // With the cursor now outside the form, the same latch and release ends in Normal instead of
    // Hot.
    PointerAt(form.mapToGlobal(QPoint(150, 80)));
    button->SetDown(true);
    button->SetDown(false);
    EXPECT_EQ(button->MouseState(), KVFlatButton::Normal);
    EXPECT_EQ(Pixel(0, 0), kFlat);
}

TEST_F(FlatButton, DoubleClickAndCancelMode)
{
    Press(button, QPoint(5, 5));
    Release(button, QPoint(5, 5));
    // The double-click event counts as a press, so the button goes back to Pressed. The release
    // that follows raises no second OnClick.
    SendMouse(button, QEvent::MouseButtonDblClick, QPoint(5, 5), Qt::LeftButton, Qt::LeftButton);
    EXPECT_EQ(button->MouseState(), KVFlatButton::Pressed);
    Release(button, QPoint(5, 5));  // the second release is no click
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(doubleClicks, 1);

    // A menu opened from the press takes the mouse: the button lets go;
    // so it does when it is disabled or hidden while pressed.
    Press(button, QPoint(5, 5));
    button->CancelMode();
    EXPECT_EQ(button->MouseState(), KVFlatButton::Normal);
    EXPECT_FALSE(button->MouseCaptured());
    EXPECT_EQ(Pixel(0, 0), kFlat);
    Press(button, QPoint(5, 5));
    // Disabling and hiding both drop a pressed button back to Normal, just as CancelMode does.
    button->setEnabled(false);
    EXPECT_EQ(button->MouseState(), KVFlatButton::Normal);
    button->setEnabled(true);
    Press(button, QPoint(5, 5));
    button->hide();
    EXPECT_EQ(button->MouseState(), KVFlatButton::Normal);
}

TEST(KVFlatButtonCaption, TextRectangle)
{
    struct Case {
        const char* caption;
        bool sunk;
        QRect rect;
    };
    // In a 15 x 13 button, a caption that starts with "r" has its rectangle one pixel lower and
    // one pixel shorter ((2,3,11,8) against (2,2,11,9)). Sinking moves the rectangle one pixel
    // right and one down. An empty caption is placed like "s".
    for (const Case& c : {Case{"s", false, QRect(2, 2, 11, 9)}, Case{"r", false, QRect(2, 3, 11, 8)},
                          Case{"r", true, QRect(3, 4, 11, 8)}, Case{"", false, QRect(2, 2, 11, 9)},
                          Case{"--", true, QRect(3, 3, 11, 9)}})
        EXPECT_EQ(KVFlatButton::TextRect(15, 13, QString::fromLatin1(c.caption), c.sunk), c.rect) << c.caption;
}

TEST(KVFlatButtonCaption, CaptionStartingWithRIsOnePixelLower)
{
    // Returns the first row, from the top, that has any pixel differing from the top-left pixel,
    // which is taken as the face colour. Returns -1 if no ink is found.
    auto topInk = [](const QString& caption) {
        KVFlatButton b;
        b.resize(30, 24);
        b.SetCaption(caption);
        const QImage image = b.grab().toImage();
        const QRgb face = image.pixel(0, 0);
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                if (image.pixel(x, y) != face)
                    return y;
            }
        }
        return -1;
    };
    const int r = topInk(QStringLiteral("r"));
    ASSERT_GE(r, 0);
    // A leading space means the caption no longer starts with "r", so its ink should sit exactly
    // one row higher.
    EXPECT_EQ(r, topInk(QStringLiteral(" r")) + 1);
}

TEST(KVFlatButtonCaption, SymbolGlyphsWithoutTheSymbolFont)
{
    QFont marlett(QStringLiteral("Marlett"));
    marlett.setPixelSize(9);
    // This test only runs when KVNeedsMarlettGlyphs reports that the font needs the substitute
    // glyphs.
    if (!KVNeedsMarlettGlyphs(marlett))
        GTEST_SKIP() << "the symbol font is installed";
    for (const char* caption : {"r", "s", "3", "4"}) {
        KVFlatButton b;
        b.resize(15, 13);
        b.setFont(marlett);
        b.SetCaption(QString::fromLatin1(caption));
        const QImage image = b.grab().toImage();
        int inked = 0;
        for (int y = 0; y < 13; ++y) {
            for (int x = 0; x < 15; ++x)
                inked += image.pixel(x, y) != image.pixel(0, 0);
        }
        // Each symbol caption must ink at least 6 pixels that differ from the top-left pixel, so a
        // blank button fails.
        EXPECT_GE(inked, 6) << caption;
    }
    EXPECT_FALSE(KVNeedsMarlettGlyphs(QFont(QStringLiteral("Sans Serif"))));
}
