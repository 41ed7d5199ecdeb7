#include "controls/piano_keyboard.h"
#include "tests/controls/controls_test_support.h"

#include <QImage>

#include <vector>

namespace {

// The arpeggiator's keyboard: 53 pixels high (W = 8), keys 12..36.
void Arpeggiator(KVPianoKeyboard& k)
{
    k.SetInputMode(kbMultiple);
    k.SetBottomKey(12);
    k.SetKeyRange(24);
    k.SetAutoSize(true);
    k.SetBounds(0, 0, 300, 53);
}

std::vector<int> Selection(const KVPianoKeyboard& k)
{
    std::vector<int> keys;
    for (int i = 0; i < k.SelectedKeysCount(); ++i)
        keys.push_back(k.SelectedKeys(i));
    return keys;
}

}  // namespace

TEST(KVPianoKeyboard, KeySizesFollowTheHeight)
{
    struct Case {
        int height, W, B, Hb;
    };
    for (const Case& c : {Case{53, 8, 7, 30}, Case{65, 10, 7, 37}, Case{8, 1, 1, 3}, Case{2, 0, 1, 0}}) {
        const KVKeyboardGeometry g = KVPianoKeyboard::Geometry(c.height);
        EXPECT_EQ(g.whiteWidth, c.W) << c.height;
        EXPECT_EQ(g.blackWidth, c.B) << c.height;
        EXPECT_EQ(g.blackHeight, c.Hb) << c.height;
    }
    // White keys at multiples of W, black ones straddling the boundaries.
    EXPECT_EQ(KVPianoKeyboard::Geometry(53).keyX, (std::array<int, 12>{0, 4, 8, 14, 16, 24, 28, 32, 37, 40, 46, 48}));
    EXPECT_EQ(KVPianoKeyboard::Geometry(65).keyX, (std::array<int, 12>{0, 6, 10, 18, 20, 30, 36, 40, 47, 50, 58, 60}));
}

TEST(KVPianoKeyboard, AutoSizeSnapsTheTopKeyToAWhiteKey)
{
    struct Case {
        int bottom, range, height, wantRange, wantWidth;
    };
    const Case cases[] = {
        {12, 24, 53, 24, 115},   // top key 36, a C
        {12, 25, 53, 24, 115},   // top key 37, black: down to 36
        {12, 11, 53, 11, 59},    // top key 23, a B: seven white keys
        {12, 65, 65, 65, 383},   // the note picker
        {100, 64, 53, 27, 131},  // never above 127
    };
    for (const Case& c : cases) {
        KVPianoKeyboard k;
        k.SetBottomKey(c.bottom);
        k.SetKeyRange(c.range);
        k.SetBounds(5, 6, 200, c.height);
        EXPECT_EQ(k.width(), 200);
        k.SetAutoSize(true);
        EXPECT_EQ(k.KeyRange(), c.wantRange) << c.bottom << "+" << c.range;
        EXPECT_EQ(k.width(), c.wantWidth) << c.bottom << "+" << c.range;
        EXPECT_EQ(k.geometry().topLeft(), QPoint(5, 6));
    }

    // The width follows a new range, and a resize by a layout.
    QWidget form;
    form.resize(400, 100);
    form.show();
    auto* k = new KVPianoKeyboard(&form);
    Arpeggiator(*k);
    k->show();
    EXPECT_EQ(k->width(), 115);
    k->SetKeyRange(36);
    EXPECT_EQ(k->width(), 21 * 8 + 3);
    k->setGeometry(0, 0, 50, 65);
    EXPECT_EQ(k->KeyGeometry().whiteWidth, 10);
    EXPECT_EQ(k->width(), 21 * 10 + 3);
}

TEST(KVPianoKeyboard, ScrollOriginIsTheWhiteKeyAtOrBelowTheBottomKey)
{
    KVPianoKeyboard k;
    k.SetBounds(0, 0, 200, 53);  // W = 8
    const std::pair<int, int> cases[] = {{1, 0}, {12, 56}, {13, 56}, {11, 48}, {60, 280}, {127, 592}};
    for (const auto& [bottom, origin] : cases) {
        k.SetBottomKey(bottom);
        EXPECT_EQ(k.ScrollOrigin(), origin) << bottom;
    }
    k.SetBottomKey(0);
    k.SetBottomKey(128);
    EXPECT_EQ(k.BottomKey(), 127);
}

TEST(KVPianoKeyboard, HitTestAtTheEdgesAndOnBlackKeys)
{
    KVPianoKeyboard k;
    Arpeggiator(k);  // width 115, origin 56, Hb 30
    struct Case {
        int x, y, key;
    };
    const Case cases[] = {
        {1, 40, 0},                    // left edge
        {2, 40, 12},                   // first white key
        {111, 40, 35},                 // width - 4: the last B
        {112, 40, 0},                  // width - 3
        {6, 29, 13},                   // upper part of C#
        {6, 30, 12},                   // below Hb: the white key under it
        {11, 10, 13},                  // C#'s right edge (x table 4 + B 7)
        {12, 10, 14},                  // just right of it: D
        {10, 40, 14},  {107, 10, 34},  // A# of the top octave
    };
    for (const Case& c : cases)
        EXPECT_EQ(k.KeyAt(c.x, c.y), c.key) << c.x << "," << c.y;

    // Keys above 127 are no keys.
    k.SetAutoSize(false);
    k.SetBottomKey(120);
    k.SetBounds(0, 0, 200, 53);
    EXPECT_EQ(k.KeyAt(2, 40), 120);
    EXPECT_EQ(k.KeyAt(2 + 4 * 8, 40), 127);  // G
    EXPECT_EQ(k.KeyAt(2 + 5 * 8, 40), 0);    // would be 129
}

TEST(KVPianoKeyboard, NarrowOrUnsizedKeyboardsHitNothing)
{
    // Never sized: every key width is 0.
    KVPianoKeyboard unsized;
    int changes = 0;
    unsized.OnChange = [&](QObject*) { ++changes; };
    Press(&unsized, QPoint(10, 5));
    Release(&unsized, QPoint(10, 5));
    EXPECT_EQ(KVPianoKeyboard::KeyAt(10, 5, 100, 0, unsized.KeyGeometry()), 0);

    KVPianoKeyboard low;
    low.SetBounds(0, 0, 100, 7);  // (7 - 2) * 0.173 < 1
    EXPECT_EQ(low.KeyGeometry().whiteWidth, 0);
    low.OnChange = [&](QObject*) { ++changes; };
    for (int x : {2, 10, 50, 96}) {
        EXPECT_EQ(low.KeyAt(x, 1), 0);
        Press(&low, QPoint(x, 1));
        Release(&low, QPoint(x, 1));
    }
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(low.SelectedKey(), 1);
    low.grab();  // paints without keys to speak of
}

TEST(KVPianoKeyboard, SelectionStaysAscending)
{
    KVPianoKeyboard k;
    k.SetInputMode(kbMultiple);
    for (int key : {60, 20, 127, 40, 0, 128, 60})
        k.SelectKey(key);
    EXPECT_EQ(Selection(k), (std::vector<int>{1, 20, 40, 60, 127}));
    EXPECT_EQ(k.SelectedKey(), 0);
    k.SetSelectedKey(70);  // ignored: several selected
    EXPECT_FALSE(k.IsKeySelected(70));
    k.DeselectKey(40);
    k.DeselectKey(41);
    EXPECT_EQ(Selection(k), (std::vector<int>{1, 20, 60, 127}));
    EXPECT_EQ(k.SelectedKeys(-1), 0);
    EXPECT_EQ(k.SelectedKeys(4), 0);
    EXPECT_FALSE(k.IsKeySelected(0));
    EXPECT_FALSE(k.IsKeySelected(128));
    k.ClearSelectedKeys();
    EXPECT_EQ(k.SelectedKeysCount(), 0);
    k.SetSelectedKey(64);
    EXPECT_EQ(k.SelectedKey(), 64);
    k.SetSelectedKey(65);
    EXPECT_EQ(Selection(k), (std::vector<int>{65}));
    k.SetSelectedKey(0);
    EXPECT_EQ(k.SelectedKey(), 65);
}

TEST(KVPianoKeyboard, BottomKeyAndModeChangesKeepTheSelectionValid)
{
    KVPianoKeyboard k;
    k.SetBounds(0, 0, 300, 53);
    EXPECT_EQ(k.SelectedKey(), 1);
    // Single: a bottom key above the selected key selects the bottom key.
    k.SetSelectedKey(20);
    k.SetBottomKey(24);
    EXPECT_EQ(Selection(k), (std::vector<int>{24}));

    k.SetInputMode(kbMultiple);
    for (int key : {30, 36, 40})
        k.SelectKey(key);
    k.SetBottomKey(36);  // deselects 24 and 30
    EXPECT_EQ(Selection(k), (std::vector<int>{36, 40}));
    k.SetInputMode(kbSingle);  // keeps the lowest
    EXPECT_EQ(Selection(k), (std::vector<int>{36}));
    k.SetInputMode(kbMomentary);
    EXPECT_EQ(k.SelectedKeysCount(), 0);
    k.SetInputMode(kbSingle);  // nothing selected: the bottom key
    EXPECT_EQ(Selection(k), (std::vector<int>{36}));
}

TEST(KVPianoKeyboard, MouseInEachMode)
{
    KVPianoKeyboard k;
    Arpeggiator(k);
    std::vector<int> changes;  // the selected key at each OnChange (0: none or several)
    std::vector<int> downs;
    k.OnChange = [&](QObject*) { changes.push_back(k.SelectedKeysCount() == 1 ? k.SelectedKey() : 0); };
    k.OnMouseDown = [&](QObject*, Qt::MouseButton, Qt::KeyboardModifiers, int x, int) { downs.push_back(x); };

    // Momentary: press D, drag over E and F, release.
    k.SetInputMode(kbMomentary);
    Press(&k, QPoint(10, 40));
    Move(&k, QPoint(12, 40));  // still D: nothing
    Move(&k, QPoint(18, 40));
    Move(&k, QPoint(26, 40));
    Move(&k, QPoint(1, 40));  // off the keys: nothing
    Release(&k, QPoint(26, 40));
    EXPECT_EQ(changes, (std::vector<int>{14, 16, 17, 0}));
    EXPECT_EQ(k.SelectedKeysCount(), 0);
    EXPECT_EQ(downs, (std::vector<int>{10}));
    Move(&k, QPoint(34, 40), Qt::NoButton);  // released: nothing follows the pointer
    EXPECT_EQ(changes.size(), 4u);

    // A press beside the keys does nothing, not even OnMouseDown.
    changes.clear();
    Press(&k, QPoint(1, 40));
    Release(&k, QPoint(1, 40));
    EXPECT_EQ(downs.size(), 1u);

    // Single: the selection follows the drag; the release keeps it.
    k.SetInputMode(kbSingle);
    changes.clear();
    Press(&k, QPoint(6, 10));
    Move(&k, QPoint(10, 40));
    Release(&k, QPoint(10, 40));
    EXPECT_EQ(changes, (std::vector<int>{13, 14}));
    EXPECT_EQ(k.SelectedKey(), 14);

    // Multiple: each press toggles, OnChange also when nothing changed.
    k.SetInputMode(kbMultiple);
    changes.clear();
    for (int x : {18, 26, 18}) {
        Press(&k, QPoint(x, 40));
        Move(&k, QPoint(34, 40));  // a drag does not select in this mode
        Release(&k, QPoint(34, 40));
    }
    EXPECT_EQ(Selection(k), (std::vector<int>{14, 17}));
    EXPECT_EQ(changes.size(), 3u);

    // A right press selects but does not capture the mouse.
    k.SetInputMode(kbSingle);
    Press(&k, QPoint(18, 40), Qt::RightButton);
    Move(&k, QPoint(26, 40), Qt::RightButton);
    Release(&k, QPoint(26, 40), Qt::RightButton);
    EXPECT_EQ(k.SelectedKey(), 16);
}

TEST(KVPianoKeyboard, KeysAreDrawnWhereTheyAreHit)
{
    const QRgb highlight = QApplication::palette().color(QPalette::Active, QPalette::Highlight).rgb();
    struct Case {
        int bottom, key;
    };
    // With a black bottom key the white key below it shows at the left edge.
    for (const Case& c : {Case{12, 12}, Case{12, 14}, Case{13, 14}, Case{13, 16}, Case{1, 2}}) {
        KVPianoKeyboard k;
        k.SetInputMode(kbMultiple);
        k.SetBounds(0, 0, 115, 53);
        k.SetBottomKey(c.bottom);
        k.ClearSelectedKeys();
        k.SelectKey(c.key);
        const QImage image = k.grab().toImage();
        // A key is drawn one pixel right of where it is hit, with its border
        // on the next key's first column.
        auto hit = [&](int x) { return k.KeyAt(x, 45) == c.key; };
        int lit = 0;
        for (int x = 2; x < 112; ++x) {
            if (hit(x) && hit(x - 2)) {
                EXPECT_EQ(image.pixel(x, 45), highlight) << c.bottom << ": key " << c.key << " at " << x;
                ++lit;
            }
            if (!hit(x) && !hit(x - 1) && image.pixel(x, 45) == highlight)
                ADD_FAILURE() << c.bottom << ": key " << c.key << " drawn at " << x;
        }
        EXPECT_GE(lit, 4);
    }

    // A selected black key, and the frame.
    KVPianoKeyboard k;
    Arpeggiator(k);
    k.ClearSelectedKeys();
    k.SelectKey(13);
    const QImage image = k.grab().toImage();
    EXPECT_EQ(image.pixel(8, 20), highlight);            // inside C#: x table 4 + 1 .. + 7
    EXPECT_EQ(image.pixel(8, 29), qRgb(0, 0, 0));        // its outline, row Hb - 1
    EXPECT_EQ(image.pixel(8, 40), qRgb(255, 255, 255));  // the C below
    EXPECT_EQ(image.pixel(0, 0), k.palette().color(QPalette::Active, QPalette::Dark).rgb());
    EXPECT_EQ(image.pixel(114, 52), k.palette().color(QPalette::Active, QPalette::Light).rgb());
}
