// An on-screen piano keyboard for MIDI keys 1..127 with a selection of
// keys: held while the mouse button is down, exactly one key following the
// mouse, or keys toggled by each click.
#pragma once

#include "controls/control_events.h"

#include <QWidget>

#include <array>

enum KVDWKeyboardMode { kbMomentary, kbSingle, kbMultiple };

// Key sizes for one control height, in pixels.
struct KVKeyboardGeometry {
    int whiteWidth = 0;   // W: trunc((height - 2) * 0.173)
    int blackWidth = 0;   // B: trunc(W * 0.75), made odd
    int blackHeight = 0;  // Hb: trunc((height - 2) * 0.6)
    // Left edge of each pitch class 0..11 relative to the octave's C.
    std::array<int, 12> keyX{};
};

class KVPianoKeyboard : public QWidget {
    Q_OBJECT
public:
    static constexpr int kLowestKey = 1;
    static constexpr int kHighestKey = 127;

    explicit KVPianoKeyboard(QWidget* parent = nullptr);

    static KVKeyboardGeometry Geometry(int height);
    static bool IsBlackKey(int key);
    // 7 * octave + ordinal of the white key at or below the key's pitch class.
    static int WhiteIndex(int key);
    // The range that AutoSize settles on: the top key snapped down to a
    // white key and never above 127.
    static int AutoSizeRange(int bottomKey, int keyRange);
    // The width AutoSize gives for a range: trunc((range + 1) * 7 / 12) * W + 3.
    static int AutoSizeWidth(int keyRange, int whiteWidth);
    // The key under (x, y) of a keyboard width pixels wide scrolled to
    // origin; 0 for none (the edges, keys outside 1..127, a white-key width
    // under 1).
    static int KeyAt(int x, int y, int width, int origin, const KVKeyboardGeometry& g);

    // Places and sizes the keyboard; the key sizes follow the height, and
    // with AutoSize the width follows KeyRange.
    void SetBounds(int left, int top, int width, int height);
    const KVKeyboardGeometry& KeyGeometry() const { return keySizes; }
    // Pixels the keyboard is scrolled by: W * white index of BottomKey.
    int ScrollOrigin() const { return origin; }
    // Left edge of key k in client coordinates.
    int KeyLeft(int key) const;
    int KeyAt(int x, int y) const { return KeyAt(x, y, width(), origin, keySizes); }

    void SelectKey(int key);
    void DeselectKey(int key);
    void ClearSelectedKeys();
    bool IsKeySelected(int key) const;
    int SelectedKeysCount() const { return selectedKeysCount; }
    // The index-th selected key in ascending order; 0 outside the selection.
    int SelectedKeys(int index) const;
    // The selected key when exactly one is selected, else 0.
    int SelectedKey() const;
    // Makes key the only selected key; ignored with two or more selected.
    void SetSelectedKey(int key);
    int BottomKey() const { return bottomKey; }
    void SetBottomKey(int key);
    int KeyRange() const { return keyRange; }
    void SetKeyRange(int range);
    bool AutoSize() const { return autoSize; }
    void SetAutoSize(bool on);
    KVDWKeyboardMode InputMode() const { return inputMode; }
    void SetInputMode(KVDWKeyboardMode mode);

    KVNotifyEvent OnChange;  // the user pressed, dragged over or released a key
    KVNotifyEvent OnClick;
    KVMouseEvent OnMouseDown;
    KVMouseMoveEvent OnMouseMove;
    KVMouseEvent OnMouseUp;

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    // The last key paint and hit test reach: BottomKey + KeyRange, below 128.
    long long TopKey() const;

    int selectedKeysCount = 1;                  // valid entries of selectedKeys
    int bottomKey = 1;                          // 1..127: the key at the left edge
    int keyRange = 64;                          // keys shown above bottomKey
    bool autoSize = false;                      // width follows keyRange
    int origin = 0;                             // scroll origin, pixels
    std::array<unsigned char, 128> keyFlags{};  // [key] = 1 when selected; [0] unused
    std::array<int, 127> selectedKeys{};        // ascending
    KVDWKeyboardMode inputMode = kbSingle;
    KVKeyboardGeometry keySizes;  // all 0 until the keyboard is first sized
    QSize sizedFor{-1, -1};       // the size the geometry was computed for
    bool settingBounds = false;   // inside SetBounds
    bool captured = false;        // the left button went down here and is held
    bool clickPending = false;    // a left press waits for its release
};
