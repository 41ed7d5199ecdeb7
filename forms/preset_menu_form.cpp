/*
 * Shows a 5 by 4 grid of numbered cells as a pop-up, and Popup blocks on a local event loop until
 * the grid hides or is destroyed; hideEvent and the destructor both quit that loop. The cell under
 * the pointer is kept as the hot cell, and only it and the cell it leaves are repainted when it
 * moves; the chosen action applies to that cell. action starts each pop-up as NoAction and is set
 * only by a click on a stored cell or by a menu item through Choose.
 */
#include "forms/preset_menu_form.h"

#include "controls/canvas.h"
#include "forms/form_support.h"

#include <QCursor>
#include <QEventLoop>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QScreen>

TPresetMenuForm* PresetMenuForm = nullptr;

TPresetMenuForm::TPresetMenuForm(QWidget* owner)
    : QWidget(owner, Qt::Popup | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    // Only a grid made while none is registered becomes the global one, and the destructor clears
    // it only if it is this one.
    if (!PresetMenuForm)
        PresetMenuForm = this;
    setObjectName(QStringLiteral("PresetMenuForm"));
    setFont(PLFormFont());
    setMouseTracking(true);
    setAttribute(Qt::WA_ShowWithoutActivating);

    const QFontMetrics fm(font());
    cellWidth = fm.horizontalAdvance(QStringLiteral("99  "));
    // Example: an advance of 24 and a text height of 14 give cells of 24 by 21 and a window of 126
    // by 90.
    cellHeight = static_cast<int>(fm.height() * 1.5);
    setFixedSize(Columns * cellWidth + 2 * Inset, Rows * cellHeight + 2 * Inset);

    PopupMenu = new QMenu(this);
    RecalItem = PopupMenu->addAction(QStringLiteral("Recall"));
    PopupMenu->setDefaultAction(RecalItem);
    N1 = PopupMenu->addSeparator();
    StoreItem = PopupMenu->addAction(QStringLiteral("Store"));
    ClearItem = PopupMenu->addAction(QStringLiteral("Clear"));
    N2 = PopupMenu->addSeparator();
    CutItem = PopupMenu->addAction(QStringLiteral("Cut"));
    CopyItem = PopupMenu->addAction(QStringLiteral("Copy"));
    PasteItem = PopupMenu->addAction(QStringLiteral("Paste"));
    connect(RecalItem, &QAction::triggered, this, [this] { Choose(RecallAction); });
    connect(StoreItem, &QAction::triggered, this, [this] { Choose(StoreAction); });
    connect(ClearItem, &QAction::triggered, this, [this] { Choose(ClearAction); });
    connect(CutItem, &QAction::triggered, this, [this] { Choose(CutAction); });
    connect(CopyItem, &QAction::triggered, this, [this] { Choose(CopyAction); });
    connect(PasteItem, &QAction::triggered, this, [this] { Choose(PasteAction); });
}

TPresetMenuForm::~TPresetMenuForm()
{
    // A grid destroyed during Popup ends its wait; Popup then finds self null and returns false.
    if (loop)
        loop->quit();
    if (PresetMenuForm == this)
        PresetMenuForm = nullptr;
}

QPoint TPresetMenuForm::PopupPosition(int x, int y, QSize size, const QRect& screen)
{
    return PLKeepOnScreen(x, y, size, screen);
}

void TPresetMenuForm::SetUsed(int n, bool stored)
{
    if (n >= 1 && n <= CellCount)
        used[static_cast<std::size_t>(n)] = stored;
}

int TPresetMenuForm::SlotAtPoint(int x, int y) const
{
    if (x > Inset && x < width() - Inset && y > Inset && y < height() - Inset)
        return ((y - Inset) / cellHeight) * Columns + (x - Inset) / cellWidth + 1;
    return -1;
}

QRect TPresetMenuForm::CellRect(int n) const
{
    return QRect(((n - 1) % Columns) * cellWidth + Inset, ((n - 1) / Columns) * cellHeight + Inset, cellWidth,
                 cellHeight);
}

bool TPresetMenuForm::Popup(int x, int y)
{
    QScreen* screen = QGuiApplication::screenAt(QPoint(x, y));
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->geometry() : QRect(0, 0, 1024, 768);
    move(PopupPosition(x, y, size(), area));
    // Reset here, so that a result or a press left over from the previous pop-up does not carry
    // over.
    action = NoAction;
    pressedInside = false;
    show();
    raise();
    // The grid may not stand where it was asked for (kept on the screen):
    // the hot cell is the one under the pointer now.
    const QPoint pointer = mapFromGlobal(QCursor::pos());
    SetHot(SlotAtPoint(pointer.x(), pointer.y()));

    // The loop may end because this widget was destroyed; self is null then, and nothing of the
    // widget is touched afterwards.
    QPointer<TPresetMenuForm> self(this);
    QEventLoop wait;
    loop = &wait;
    // If show() left the window hidden, the loop is skipped, because no hide would come to quit
    // it.
    if (isVisible())
        wait.exec();
    if (!self)
        return false;
    loop = nullptr;
    hide();
    return action != NoAction;
}

void TPresetMenuForm::SetHot(int cell)
{
    if (cell == hot)
        return;
    // Only the old and new hot cells are scheduled for repaint; -1 repaints nothing.
    if (hot >= 1)
        update(CellRect(hot));
    hot = cell;
    if (hot >= 1)
        update(CellRect(hot));
}

void TPresetMenuForm::Choose(Action chosen)
{
    action = chosen;
    // The hide quits Popup's loop through hideEvent.
    hide();
}

void TPresetMenuForm::paintEvent(QPaintEvent*)
{
    // Three-pixel frame: a highlight line on the left and top, then a shadow line and a dark
    // shadow line on the right and bottom. Inside it each cell is filled and numbered, with its
    // text centred.
    KVCanvas c(this, palette(), font());
    const int w = width();
    const int h = height();
    c.FillRect(0, 0, w, h, c.Sys(KVSysColor::BtnFace));
    c.SetPenColor(KVSysColor::BtnHighlight);
    c.MoveTo(1, h);
    c.LineTo(1, 1);
    c.LineTo(w, 1);
    c.SetPenColor(KVSysColor::BtnShadow);
    c.MoveTo(w - 2, 1);
    c.LineTo(w - 2, h - 2);
    c.LineTo(0, h - 2);
    c.SetPenColor(KVSysColor::DkShadow3D);
    c.MoveTo(w - 1, 0);
    c.LineTo(w - 1, h - 1);
    c.LineTo(-1, h - 1);

    for (int n = 1; n <= CellCount; ++n) {
        const QRect cell = CellRect(n);
        const QString text = QString::number(n);
        const QSize extent = c.TextExtent(text);
        const int x = cell.x() + (cell.width() - extent.width()) / 2;
        const int y = cell.y() + (cell.height() - extent.height()) / 2;
        const bool stored = IsUsed(n);
        // The hot cell takes the highlight colour, with its number in highlighted text when the
        // slot is stored and in the shadow colour when it is empty.
        if (n == hot) {
            c.FillRect(cell.x(), cell.y(), cell.x() + cell.width(), cell.y() + cell.height(),
                       palette().color(QPalette::Active, QPalette::Highlight));
            c.TextOut(x, y, text,
                      stored ? palette().color(QPalette::Active, QPalette::HighlightedText)
                             : c.Sys(KVSysColor::BtnShadow));
        } else {
            c.FillRect(cell.x(), cell.y(), cell.x() + cell.width(), cell.y() + cell.height(),
                       c.Sys(KVSysColor::BtnFace));
            if (stored) {
                c.TextOut(x, y, text, c.Sys(KVSysColor::BtnText));
            } else {
                // Embossed: lit one pixel right and down, shaded on top.
                c.TextOut(x + 1, y + 1, text, c.Sys(KVSysColor::BtnHighlight));
                c.TextOut(x, y, text, c.Sys(KVSysColor::BtnShadow));
            }
        }
    }
}

void TPresetMenuForm::mouseMoveEvent(QMouseEvent* e)
{
    const QPoint p = e->position().toPoint();
    SetHot(SlotAtPoint(p.x(), p.y()));
}

void TPresetMenuForm::mousePressEvent(QMouseEvent* e)
{
    const QPoint p = e->position().toPoint();
    // The grid holds the mouse: a press anywhere else on the screen arrives
    // here with a point outside the client area.
    if (p.x() <= 0 || p.x() >= width() || p.y() <= 0 || p.y() >= height()) {
        hide();
        return;
    }
    SetHot(SlotAtPoint(p.x(), p.y()));
    // A left press only marks the press; the choice is made on release.
    if (e->button() == Qt::LeftButton) {
        pressedInside = true;
    } else if (e->button() == Qt::RightButton && hot >= 1) {
        // Items that act on a stored preset are enabled only for a stored slot, Store always, and
        // Paste as SetPaste last set it. The menu opens without blocking, and its item reaches
        // Choose later.
        const bool stored = IsUsed(hot);
        RecalItem->setEnabled(stored);
        ClearItem->setEnabled(stored);
        CutItem->setEnabled(stored);
        CopyItem->setEnabled(stored);
        StoreItem->setEnabled(true);
        PasteItem->setEnabled(paste);
        PopupMenu->popup(e->globalPosition().toPoint());
    }
}

void TPresetMenuForm::mouseReleaseEvent(QMouseEvent* e)
{
    // A release with no left press on the grid during this pop-up is ignored.
    if (e->button() != Qt::LeftButton || !pressedInside)
        return;
    pressedInside = false;
    const QPoint p = e->position().toPoint();
    // A release dragged off the grid neither chooses nor closes.
    if (!rect().contains(p))
        return;
    // A click: a stored cell is recalled; any click closes the grid.
    SetHot(SlotAtPoint(p.x(), p.y()));
    if (hot >= 1 && hot <= CellCount && IsUsed(hot))
        action = RecallAction;
    hide();
}

void TPresetMenuForm::hideEvent(QHideEvent* e)
{
    if (loop)
        loop->quit();
    QWidget::hideEvent(e);
}
