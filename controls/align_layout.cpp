/*
 * Implements the edge-aligned layout: entries owns each child's layout item together with its
 * alignment, in insertion order. setGeometry walks the entries once per edge, in the order top,
 * bottom, left, right, then client, cutting each placed child's height or width off the remaining
 * rectangle. Realign reserves room for a menu bar and then calls setGeometry with the parent's
 * rect. It runs after every AddWidget or SetAlign, and whenever a watched child is resized outside
 * a placing pass, which the aligning flag marks.
 */
#include "controls/align_layout.h"

#include <QEvent>
#include <QWidget>

#include <algorithm>

KVAlignLayout::KVAlignLayout(QWidget* parent) : QLayout(parent)
{
    setContentsMargins(0, 0, 0, 0);
    setSpacing(0);
}

KVAlignLayout::~KVAlignLayout()
{
    // The items are deleted together with entries, but deleting a QWidgetItem leaves its widget
    // alive, so the filters are taken off first.
    for (const Entry& e : entries) {
        if (QWidget* w = e.item->widget())
            w->removeEventFilter(this);
    }
}

KVAlignLayout* KVAlignLayout::Of(const QWidget* w)
{
    return w && w->parentWidget() ? qobject_cast<KVAlignLayout*>(w->parentWidget()->layout()) : nullptr;
}

TAlign KVAlignLayout::AlignOf(const QWidget* w)
{
    const KVAlignLayout* l = Of(w);
    return l ? l->Align(w) : alNone;
}

int KVAlignLayout::IndexOf(const QWidget* w) const
{
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].item->widget() == w)
            return static_cast<int>(i);
    }
    return -1;
}

void KVAlignLayout::AddWidget(QWidget* w, TAlign edge)
{
    // Null and already added widgets are ignored, so a widget never has two entries.
    if (!w || IndexOf(w) >= 0)
        return;
    // addChildWidget reparents w to the layout's widget; the event filter lets a later resize of w
    // trigger Realign.
    addChildWidget(w);
    w->installEventFilter(this);
    entries.push_back({std::make_unique<QWidgetItem>(w), edge});
    invalidate();
    Realign();
}

void KVAlignLayout::SetAlign(QWidget* w, TAlign edge, const QWidget* after)
{
    if (!w)
        return;
    if (IndexOf(w) < 0)
        AddWidget(w, edge);
    const int i = IndexOf(w);
    if (i < 0)
        return;
    entries[static_cast<std::size_t>(i)].align = edge;
    if (after && after != w && IndexOf(after) >= 0) {
        Entry moved = std::move(entries[static_cast<std::size_t>(i)]);
        entries.erase(entries.begin() + i);
        // IndexOf(after) is looked up again after the erase, because removing w shifts the entries
        // behind it by one.
        entries.insert(entries.begin() + IndexOf(after) + 1, std::move(moved));
    }
    invalidate();
    Realign();
}

TAlign KVAlignLayout::Align(const QWidget* w) const
{
    const int i = IndexOf(w);
    return i >= 0 ? entries[static_cast<std::size_t>(i)].align : alNone;
}

void KVAlignLayout::Realign()
{
    QWidget* p = parentWidget();
    if (!p)
        return;
    // The window's menu bar keeps its place at the top, as the layout's own
    // activation leaves it; the children share the rest.
    QRect area = p->rect();
    QWidget* bar = menuBar();
    if (bar && !bar->isHidden() && !bar->isWindow()) {
        // heightForWidth returns -1 for a bar with no width-dependent height, and the size hint is
        // used then.
        int height = bar->heightForWidth(std::max(area.width(), bar->minimumWidth()));
        if (height < 0)
            height = bar->sizeHint().height();
        height = std::clamp(height, bar->minimumHeight(), bar->maximumHeight());
        bar->setGeometry(area.left(), area.top(), area.width(), height);
        area.setTop(area.top() + height);
    }
    setGeometry(area);
}

void KVAlignLayout::addItem(QLayoutItem* item)
{
    if (!item)
        return;
    if (QWidget* w = item->widget())
        w->installEventFilter(this);
    // Added items get alNone, so setGeometry never moves them, and nothing is realigned here.
    entries.push_back({std::unique_ptr<QLayoutItem>(item), alNone});
}

QLayoutItem* KVAlignLayout::itemAt(int index) const
{
    return index >= 0 && index < count() ? entries[static_cast<std::size_t>(index)].item.get() : nullptr;
}

QLayoutItem* KVAlignLayout::takeAt(int index)
{
    if (index < 0 || index >= count())
        return nullptr;
    // release hands ownership of the item to the caller, as QLayout::takeAt requires.
    QLayoutItem* item = entries[static_cast<std::size_t>(index)].item.release();
    entries.erase(entries.begin() + index);
    if (QWidget* w = item->widget())
        w->removeEventFilter(this);
    invalidate();
    return item;
}

int KVAlignLayout::count() const { return static_cast<int>(entries.size()); }

QSize KVAlignLayout::sizeHint() const
{
    int w = 0, h = 0, clientW = 0, clientH = 0;
    for (const Entry& e : entries) {
        const QWidget* c = e.item->widget();
        if (!c || c->isHidden())
            continue;
        // Example: visible top and bottom children 20 and 30 high and a client whose hint is 100 x
        // 80 give a hint of 100 x 130 plus the margins.
        switch (e.align) {
        case alTop:
        case alBottom: h += c->height(); break;
        case alLeft:
        case alRight: w += c->width(); break;
        case alClient:
            clientW = std::max(clientW, c->sizeHint().width());
            clientH = std::max(clientH, c->sizeHint().height());
            break;
        case alNone: break;
        }
    }
    const QMargins m = contentsMargins();
    return QSize(w + clientW + m.left() + m.right(), h + clientH + m.top() + m.bottom());
}

// There is no minimum, so the window may shrink below its children; setGeometry then keeps widths
// and heights at 0 or more.
QSize KVAlignLayout::minimumSize() const { return QSize(0, 0); }

void KVAlignLayout::setGeometry(const QRect& r)
{
    QLayout::setGeometry(r);
    // The flag stays set for the whole pass, so Resize events that the placing itself delivers
    // during the pass do not start a Realign from eventFilter.
    aligning = true;
    QRect rest = r.marginsRemoved(contentsMargins());
    // Example: in a 200 x 100 area a top child 20 high takes (0, 0, 200, 20), a left child 50 wide
    // then takes (0, 20, 50, 80), and a client child gets (50, 20, 150, 80).
    for (TAlign edge : {alTop, alBottom, alLeft, alRight, alClient}) {
        for (const Entry& e : entries) {
            QWidget* c = e.item->widget();
            if (e.align != edge || !c || c->isHidden())
                continue;
            const int w = c->width(), h = c->height();
            switch (edge) {
            case alTop:
                c->setGeometry(rest.left(), rest.top(), rest.width(), h);
                rest.setTop(rest.top() + h);
                break;
            case alBottom:
                // QRect's bottom is inclusive, hence the + 1: a 20-high child in a rest ending at
                // 99 starts at 80.
                c->setGeometry(rest.left(), rest.bottom() + 1 - h, rest.width(), h);
                rest.setBottom(rest.bottom() - h);
                break;
            case alLeft:
                c->setGeometry(rest.left(), rest.top(), w, std::max(rest.height(), 0));
                rest.setLeft(rest.left() + w);
                break;
            case alRight:
                c->setGeometry(rest.right() + 1 - w, rest.top(), w, std::max(rest.height(), 0));
                rest.setRight(rest.right() - w);
                break;
            case alClient:
                c->setGeometry(rest.left(), rest.top(), std::max(rest.width(), 0), std::max(rest.height(), 0));
                break;
            case alNone: break;
            }
        }
    }
    aligning = false;
}

bool KVAlignLayout::eventFilter(QObject* watched, QEvent* e)
{
    // A child given a new size by code: the others follow.
    if (e->type() == QEvent::Resize && !aligning && watched->isWidgetType())
        Realign();
    return QLayout::eventFilter(watched, e);
}
