// The grid of the 20 preset slots that drops down from an editor's preset
// button: a left click on a stored slot recalls it, a right click offers
// Recall, Store, Clear, Cut, Copy and Paste for the slot.
#pragma once

#include <QAction>
#include <QMenu>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QWidget>

#include <array>

class QEventLoop;

// Knows nothing of contraptions: the caller fills in which slots are used
// and whether a preset can be pasted, pops the grid up and applies the
// action to the slot of the hot cell.
class TPresetMenuForm : public QWidget {
    Q_OBJECT
public:
    // What a pop-up ended with.
    enum Action : unsigned char {
        NoAction = 0,
        RecallAction,
        StoreAction,
        ClearAction,
        CutAction,
        CopyAction,
        PasteAction
    };

    static constexpr int Columns = 5;     // cells per row
    static constexpr int Rows = 4;        // rows of cells
    static constexpr int CellCount = 20;  // cells 1..20
    static constexpr int Inset = 3;       // pixels from the window's edges to the cells

    // Becomes PresetMenuForm when that is null. Cell width: the text width
    // of "99  "; cell height: 1.5 times its text height, truncated; client
    // 5 cells + 6 by 4 cells + 6. Hot cell 17.
    explicit TPresetMenuForm(QWidget* owner = nullptr);
    ~TPresetMenuForm() override;

    // The window's top left for a request at (x, y): kept within the screen
    // by moving it right to the left edge or left to end at the right edge,
    // and likewise vertically.
    static QPoint PopupPosition(int x, int y, QSize size, const QRect& screen);

    // Shows the grid at the screen point (x, y), with the hot cell taken
    // from where the pointer is, and waits (without polling) until it
    // closes: by a left click, an item, a press outside or losing the
    // application. True when an action was chosen; then GetAction() and
    // HotCell() say what and for which cell (slot = cell - 1).
    bool Popup(int x, int y);

    // The cell under a client point, 1..20, or -1 over no cell.
    int SlotAtPoint(int x, int y) const;
    // The rectangle of cell n (1..20) in client coordinates.
    QRect CellRect(int n) const;

    int CellWidth() const { return cellWidth; }
    int CellHeight() const { return cellHeight; }
    int HotCell() const { return hot; }
    Action GetAction() const { return action; }
    bool IsUsed(int n) const { return n >= 1 && n <= CellCount && used[static_cast<std::size_t>(n)]; }
    void SetUsed(int n, bool stored);
    bool CanPaste() const { return paste; }
    void SetPaste(bool canPaste) { paste = canPaste; }

    QMenu* PopupMenu;
    QAction* RecalItem;  // "Recall", the default item
    QAction* N1;
    QAction* StoreItem;
    QAction* ClearItem;
    QAction* N2;
    QAction* CutItem;
    QAction* CopyItem;
    QAction* PasteItem;

protected:
    void paintEvent(QPaintEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void hideEvent(QHideEvent* e) override;

private:
    void SetHot(int cell);
    void Choose(Action chosen);

    int cellWidth = 0;                       // pixels
    int cellHeight = 0;                      // pixels
    int hot = 17;                            // cell under the pointer, 1..20, or -1
    std::array<bool, CellCount + 1> used{};  // [n] true when slot n - 1 holds a preset; [0] unused
    bool paste = false;                      // the clipboard holds a preset of the caller's type
    Action action = NoAction;                // the result of the last pop-up
    bool pressedInside = false;              // the left button went down on the grid
    QEventLoop* loop = nullptr;              // the running pop-up's wait, or null
};

// The program's preset menu (null while none exists).
extern TPresetMenuForm* PresetMenuForm;
