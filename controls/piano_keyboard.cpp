/*
 * Keeps the selection as an ascending list, selectedKeys with selectedKeysCount valid entries,
 * mirrored by one flag per key in keyFlags; SelectKey, DeselectKey, ClearSelectedKeys and
 * SetSelectedKey update both together. SetBounds derives the key sizes from the height and, with
 * AutoSize, the width from KeyRange. It then re-applies BottomKey so the scroll origin follows the
 * new white-key width. Painting and KeyAt use the same geometry and origin, so a key is hit where
 * it is drawn. The mouse handlers apply the input mode's rule, then fire OnChange and the mouse
 * events, checking after OnChange that the widget still exists.
 */
#include "controls/piano_keyboard.h"

#include "controls/canvas.h"

#include <QMouseEvent>
#include <QPointer>

#include <algorithm>

namespace {

// Pitch class of the white key of each ordinal 0..6 in an octave.
constexpr std::array<int, 7> kWhitePitchClass = {0, 2, 4, 5, 7, 9, 11};
// The black pitch classes, in the order a hit test tries them.
constexpr std::array<int, 5> kBlackPitchClass = {1, 3, 6, 8, 10};
// Ordinal of the white key at or below each pitch class 0..11.
constexpr std::array<int, 12> kWhiteOrdinal = {0, 0, 1, 1, 2, 3, 3, 4, 4, 5, 5, 6};

std::size_t Index(int i) { return static_cast<std::size_t>(i); }

// A rectangle as the drawing rules of the keys have it: (l, t) to (r, b)
// with the right column and bottom row left out, filled with the brush and
// outlined with the pen.
void Rectangle(KVCanvas& c, int l, int t, int r, int b)
{
    c.FillRect(l, t, r, b);
    c.FrameRect(l, t, r, b);
}

}  // namespace

KVPianoKeyboard::KVPianoKeyboard(QWidget* parent) : QWidget(parent)
{
    // Key 1 starts as the one selected key, matching the default count of 1, BottomKey 1 and
    // single mode.
    keyFlags[1] = 1;
    selectedKeys[0] = 1;
    setMouseTracking(true);
}

KVKeyboardGeometry KVPianoKeyboard::Geometry(int height)
{
    KVKeyboardGeometry g;
    // Example for height 102: W = trunc(100 * 0.173) = 17 and B = trunc(12.75) = 12, made odd to
    // 13, so b = 6. C# then starts at 10, D# at 29 and F# at 61 within the octave.
    const int W = static_cast<int>((height - 2) * 0.173);
    int B = static_cast<int>(W * 0.75);
    g.whiteWidth = W;
    g.blackHeight = static_cast<int>((height - 2) * 0.6);
    if (B % 2 == 0)
        ++B;
    g.blackWidth = B;
    const int b = B / 2;
    g.keyX = {0,     W - b - 1, W,     2 * W - b + 1, 2 * W, 3 * W, 4 * W - b - 1,
              4 * W, 5 * W - b, 5 * W, 6 * W - b + 1, 6 * W};
    return g;
}

bool KVPianoKeyboard::IsBlackKey(int key)
{
    // Adding 12 before the second modulo maps negative keys into 0..11 as well: key -1 gives pitch
    // class 11, a white key.
    const int pc = ((key % 12) + 12) % 12;
    return std::find(kBlackPitchClass.begin(), kBlackPitchClass.end(), pc) != kBlackPitchClass.end();
}

int KVPianoKeyboard::WhiteIndex(int key)
{
    if (key < 0)
        return 0;
    // Example: key 64 (E) gives 7 * 5 + 2 = 37; a black key shares the index of the white key
    // below it, so 61 gives 35, like 60.
    return 7 * (key / 12) + kWhiteOrdinal[Index(key % 12)];
}

int KVPianoKeyboard::AutoSizeRange(int bottom, int range)
{
    // Past 128 the top key only grows, and is then cut to 128.
    const long long t = std::clamp(static_cast<long long>(bottom) + range, 0LL, 128LL);
    // t is the top key, bottom + range, and p is the pitch class of the white key at or below it.
    // Example: bottom 1 and range 65 give t = 66 (F#), p = 5 and top = 60 + 5 + 1 = 66, so the
    // result 64 puts the top key on 65 (F). At t = 128 the top key is 127.
    const long long p = kWhitePitchClass[Index(kWhiteOrdinal[Index(static_cast<int>(t % 12))])];
    const long long top = std::min(12 * (t / 12) + p + 1, 128LL);
    return static_cast<int>(top - bottom - 1);
}

int KVPianoKeyboard::AutoSizeWidth(int range, int whiteWidth)
{
    // (range + 1) * 7 / 12 truncated: the same as the real product truncated.
    const long long w = (static_cast<long long>(range) + 1) * 7 / 12 * whiteWidth + 3;
    // Example: range 64 with W 17 gives 65 * 7 / 12 = 37 white keys and 37 * 17 + 3 = 632 pixels;
    // the long long product and the clamp keep huge ranges within a widget width.
    return static_cast<int>(std::clamp(w, 0LL, static_cast<long long>(QWIDGETSIZE_MAX)));
}

int KVPianoKeyboard::KeyAt(int x, int y, int width, int origin, const KVKeyboardGeometry& g)
{
    const int W = g.whiteWidth;
    // Points on the two-pixel frame at the left, points right of width - 4, and any point while
    // there is no key width yet find no key.
    if (W < 1 || x < 2 || x > width - 4)
        return 0;
    const long long ax = static_cast<long long>(x) + origin;
    // ax is x in unscrolled keyboard pixels, and i is the white key under it counted from the C of
    // octave 0; index 0 is that C, key 0, which the last check turns into 0.
    const long long i = ax / W;
    if (i < 0 || i >= 127)
        return 0;
    const long long octave = i / 7;
    long long key = 12 * octave + kWhitePitchClass[Index(static_cast<int>(i % 7))];
    // In the upper part a black key wins over the white key, and its span left..left + B is tested
    // inclusively. Example with W 17, B 13 and origin 0: x = 20 lies in white index 1 (D) but
    // within C# at 10..23, so above blackHeight it hits key 1.
    if (y < g.blackHeight) {
        const long long xo = ax - 7LL * W * octave;
        for (int p : kBlackPitchClass) {
            const int left = g.keyX[Index(p)];
            if (left <= xo && xo <= left + g.blackWidth) {
                key = 12 * octave + p;
                break;
            }
        }
    }
    return key >= kLowestKey && key <= kHighestKey ? static_cast<int>(key) : 0;
}

int KVPianoKeyboard::KeyLeft(int key) const
{
    // keyX gives the edge inside the octave, 7 * W per octave adds the octave, and origin scrolls;
    // for a white bottom key this comes to 0.
    return keySizes.keyX[Index(key % 12)] + 7 * keySizes.whiteWidth * (key / 12) - origin;
}

long long KVPianoKeyboard::TopKey() const { return static_cast<long long>(bottomKey) + keyRange; }

void KVPianoKeyboard::SetBounds(int left, int top, int w, int h)
{
    // settingBounds makes the resizeEvent caused by setGeometry below skip calling back into
    // SetBounds.
    settingBounds = true;
    keySizes = Geometry(h);
    if (autoSize) {
        keyRange = AutoSizeRange(bottomKey, keyRange);
        w = AutoSizeWidth(keyRange, keySizes.whiteWidth);
    }
    setGeometry(left, top, w, h);
    // Remembering the size lets a later resize event to this same size be skipped.
    sizedFor = size();
    settingBounds = false;
    // Re-applying the bottom key recomputes origin with the new white-key width, and it may change
    // the selection as SetBottomKey does.
    SetBottomKey(bottomKey);
}

void KVPianoKeyboard::resizeEvent(QResizeEvent*)
{
    // Only resizes from outside, to a size other than the one SetBounds last set, recompute the
    // keys; the position is kept.
    if (!settingBounds && size() != sizedFor)
        SetBounds(x(), y(), width(), height());
}

void KVPianoKeyboard::SelectKey(int key)
{
    if (key < kLowestKey || key > kHighestKey || keyFlags[Index(key)])
        return;
    // Larger entries move up one slot so the list stays ascending. Example: {5, 40} plus 20 gives
    // {5, 20, 40}. The flag check above keeps a key from being listed twice, so 127 slots suffice.
    int i = selectedKeysCount;
    while (i > 0 && selectedKeys[Index(i - 1)] > key) {
        selectedKeys[Index(i)] = selectedKeys[Index(i - 1)];
        --i;
    }
    selectedKeys[Index(i)] = key;
    ++selectedKeysCount;
    keyFlags[Index(key)] = 1;
    update();
}

void KVPianoKeyboard::DeselectKey(int key)
{
    if (key < kLowestKey || key > kHighestKey || !keyFlags[Index(key)])
        return;
    // The flag guarantees that key is in the list, so find does not return end; the entries after
    // it move down one slot.
    const auto first = selectedKeys.begin();
    const auto end = first + selectedKeysCount;
    const auto at = std::find(first, end, key);
    std::copy(at + 1, end, at);
    --selectedKeysCount;
    keyFlags[Index(key)] = 0;
    update();
}

void KVPianoKeyboard::ClearSelectedKeys()
{
    // Only the flags of listed keys are reset; all other flags are already 0.
    for (int i = 0; i < selectedKeysCount; ++i)
        keyFlags[Index(selectedKeys[Index(i)])] = 0;
    selectedKeysCount = 0;
    update();
}

bool KVPianoKeyboard::IsKeySelected(int key) const
{
    return key >= kLowestKey && key <= kHighestKey && keyFlags[Index(key)];
}

int KVPianoKeyboard::SelectedKeys(int index) const
{
    return index >= 0 && index < selectedKeysCount ? selectedKeys[Index(index)] : 0;
}

int KVPianoKeyboard::SelectedKey() const { return selectedKeysCount == 1 ? selectedKeys[0] : 0; }

void KVPianoKeyboard::SetSelectedKey(int key)
{
    // With one key selected, its flag is cleared before it is replaced; key may be that same key.
    if (selectedKeysCount >= 2 || key < kLowestKey || key > kHighestKey)
        return;
    if (selectedKeysCount == 1)
        keyFlags[Index(selectedKeys[0])] = 0;
    selectedKeys[0] = key;
    selectedKeysCount = 1;
    keyFlags[Index(key)] = 1;
    update();
}

void KVPianoKeyboard::SetBottomKey(int key)
{
    if (key < kLowestKey || key > kHighestKey)
        return;
    bottomKey = key;
    // Example: bottom key 61 (C#) with W 17 gives origin 17 * 35 = 595, so the C below it sits at
    // the left edge.
    origin = keySizes.whiteWidth * WhiteIndex(key);
    // Walking from the end means DeselectKey's shifting only moves entries already visited.
    for (int i = selectedKeysCount - 1; i >= 0; --i) {
        if (selectedKeys[Index(i)] < key)
            DeselectKey(selectedKeys[Index(i)]);
    }
    // Single mode needs one selected key, so an emptied selection falls back to the bottom key.
    if (inputMode == kbSingle && selectedKeysCount == 0)
        SelectKey(bottomKey);
    update();
}

void KVPianoKeyboard::SetKeyRange(int range)
{
    if (range == keyRange)
        return;
    keyRange = range;
    // Without AutoSize the width stays the same and only the drawn range changes.
    if (autoSize)
        SetBounds(x(), y(), width(), height());
    update();
}

void KVPianoKeyboard::SetAutoSize(bool on)
{
    if (on == autoSize)
        return;
    autoSize = on;
    // Turning AutoSize off keeps the current bounds.
    if (autoSize)
        SetBounds(x(), y(), width(), height());
}

void KVPianoKeyboard::SetInputMode(KVDWKeyboardMode mode)
{
    if (mode == inputMode)
        return;
    inputMode = mode;
    if (mode == kbMomentary) {
        ClearSelectedKeys();
    } else if (mode == kbSingle) {
        // Single mode keeps the lowest selected key, or the bottom key when none is selected;
        // multiple mode keeps the selection as it is.
        const int key = selectedKeysCount > 0 ? selectedKeys[0] : bottomKey;
        ClearSelectedKeys();
        SelectKey(key);
    }
    update();
}

void KVPianoKeyboard::paintEvent(QPaintEvent*)
{
    KVCanvas c(this, palette(), font());
    const int w = width(), h = height();
    const int W = keySizes.whiteWidth;
    const QColor highlight = palette().color(QPalette::Active, QPalette::Highlight);
    c.FillRect(0, 0, w, h, c.Sys(KVSysColor::BtnFace));
    c.SetPenColor(Qt::black);

    // White keys side by side from x = 1, sharing their border lines. A
    // black bottom key shows the white key below it at the left edge, where
    // the scroll origin puts it.
    const long long top = std::min(TopKey(), static_cast<long long>(kHighestKey));
    int x = 1;
    for (int k = IsBlackKey(bottomKey) ? bottomKey - 1 : bottomKey; x < w && k <= top; ++k) {
        if (IsBlackKey(k))
            continue;
        c.SetBrushColor(IsKeySelected(k) ? highlight : QColor(Qt::white));
        // Rectangle leaves out the right column, so each key covers x..x + W and its right border
        // is the left border of the next key.
        Rectangle(c, x, 1, x + W + 1, h);
        x += W;
    }
    for (int k = bottomKey; k <= top; ++k) {
        if (!IsBlackKey(k))
            continue;
        // The + 1 matches the one-pixel frame that the white keys start after. Black keys only
        // move right as k grows, so the first one past the width ends the loop.
        const int left = KeyLeft(k) + 1;
        if (left >= w)
            break;
        c.SetBrushColor(IsKeySelected(k) ? highlight : QColor(Qt::black));
        Rectangle(c, left, 1, left + keySizes.blackWidth, keySizes.blackHeight);
    }

    // A sunken bevel: shadow along the left and top, highlight along the right and bottom, and a
    // face-coloured inner line at the right and bottom.
    c.SetPenColor(KVSysColor::BtnShadow);
    c.MoveTo(0, h - 2);
    c.LineTo(0, 0);
    c.LineTo(w - 1, 0);
    c.SetPenColor(KVSysColor::BtnHighlight);
    c.LineTo(w - 1, h - 1);
    c.LineTo(-1, h - 1);
    c.SetPenColor(KVSysColor::BtnFace);
    c.MoveTo(1, h - 2);
    c.LineTo(w - 2, h - 2);
    c.LineTo(w - 2, 0);
}

void KVPianoKeyboard::mousePressEvent(QMouseEvent* e)
{
    const QPoint p = e->position().toPoint();
    if (e->button() == Qt::LeftButton) {
        // Only the left button captures a drag and can make a click; other buttons still select
        // the key below.
        captured = true;
        clickPending = true;
    }
    const int k = KeyAt(p.x(), p.y());
    // A press on no key returns here, so neither OnChange nor OnMouseDown fires for it.
    if (k == 0)
        return;
    switch (inputMode) {
    case kbMomentary: SelectKey(k); break;
    case kbSingle: SetSelectedKey(k); break;
    case kbMultiple:
        if (IsKeySelected(k))
            DeselectKey(k);
        else
            SelectKey(k);
        break;
    }
    // OnChange may destroy the keyboard; the QPointer turns null then, and OnMouseDown is skipped.
    QPointer<KVPianoKeyboard> alive(this);
    if (OnChange)
        OnChange(this);
    if (alive && OnMouseDown)
        OnMouseDown(this, e->button(), e->modifiers(), p.x(), p.y());
}

void KVPianoKeyboard::mouseMoveEvent(QMouseEvent* e)
{
    const QPoint p = e->position().toPoint();
    QPointer<KVPianoKeyboard> alive(this);
    if (captured) {
        const int k = KeyAt(p.x(), p.y());
        if (k == 0)
            return;
        // Dragging in momentary and single mode moves the one selected key to the key under the
        // mouse; in multiple mode a drag changes nothing. Over no key, the move returned above
        // without OnMouseMove.
        if ((inputMode == kbMomentary || inputMode == kbSingle) && !IsKeySelected(k)) {
            SetSelectedKey(k);
            if (OnChange)
                OnChange(this);
        }
    }
    if (alive && OnMouseMove)
        OnMouseMove(this, e->modifiers(), p.x(), p.y());
}

void KVPianoKeyboard::mouseReleaseEvent(QMouseEvent* e)
{
    const QPoint p = e->position().toPoint();
    QPointer<KVPianoKeyboard> alive(this);
    if (e->button() == Qt::LeftButton) {
        captured = false;
        // A click needs a left press on this widget and a release inside it.
        const bool click = clickPending && rect().contains(p);
        clickPending = false;
        if (click && OnClick)
            OnClick(this);
    }
    if (!alive)
        return;
    // In momentary mode the held key is let go on any button release.
    if (inputMode == kbMomentary && selectedKeysCount >= 1) {
        DeselectKey(selectedKeys[0]);
        if (OnChange)
            OnChange(this);
    }
    if (alive && OnMouseUp)
        OnMouseUp(this, e->button(), e->modifiers(), p.x(), p.y());
}
