// Places a window's children against its edges as the class library's
// Align does: top-aligned children stacked from the top edge down, then
// bottom ones from the bottom up, then left and right ones in the height
// that is left, and client-aligned ones fill the rest. Each child keeps its
// own height (top, bottom) or width (left, right); setting it realigns.
#pragma once

#include "controls/control_align.h"

#include <QLayout>

#include <memory>
#include <vector>

class KVAlignLayout : public QLayout {
    Q_OBJECT
public:
    explicit KVAlignLayout(QWidget* parent = nullptr);
    ~KVAlignLayout() override;

    // The align layout that places w: its parent's layout when it is one.
    static KVAlignLayout* Of(const QWidget* w);
    // The alignment of w in its parent's align layout; alNone outside one.
    static TAlign AlignOf(const QWidget* w);

    // Adds w, made a child of the layout's window, behind the widgets of
    // the same alignment that are already there.
    void AddWidget(QWidget* w, TAlign edge);
    // Changes the alignment of w (added when missing); with after, w moves
    // to just behind it, so that it sits next to after on after's edge.
    void SetAlign(QWidget* w, TAlign edge, const QWidget* after = nullptr);
    TAlign Align(const QWidget* w) const;
    // Places every child again in the window's current size, below the
    // layout's menu bar when it has one.
    void Realign();

    void addItem(QLayoutItem* item) override;  // as alNone
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    int count() const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect& r) override;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    struct Entry {
        std::unique_ptr<QLayoutItem> item;
        TAlign align;
    };
    int IndexOf(const QWidget* w) const;

    std::vector<Entry> entries;  // in the order each edge is filled
    bool aligning = false;       // inside setGeometry
};
