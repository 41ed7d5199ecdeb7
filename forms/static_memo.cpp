/*
 * Makes a plain-text editor act as a static label: read-only, no text interaction, no scroll bars,
 * no context menu and no margin. Lines are joined with LF when set and split on LF when read. A
 * click, or the focus arriving, is forwarded to the focus target if that widget still exists.
 */
#include "forms/static_memo.h"

#include <QMouseEvent>
#include <QPalette>

PLStaticMemo::PLStaticMemo(const QStringList& lines, QWidget* parent) : QPlainTextEdit(parent)
{
    SetLines(lines);
    setReadOnly(true);
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::ClickFocus);
    setTextInteractionFlags(Qt::NoTextInteraction);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setContextMenuPolicy(Qt::NoContextMenu);
    document()->setDocumentMargin(0);
    QPalette p = palette();
    p.setColor(QPalette::Base, p.color(QPalette::Button));
    setPalette(p);
    viewport()->setCursor(Qt::ArrowCursor);
}

// Splitting an empty text gives a list with one empty line, not an empty list.
QStringList PLStaticMemo::Lines() const { return toPlainText().split(QLatin1Char('\n')); }

void PLStaticMemo::SetLines(const QStringList& lines) { setPlainText(lines.join(QLatin1Char('\n'))); }

void PLStaticMemo::PassFocus()
{
    if (focusTarget)
        focusTarget->setFocus(Qt::OtherFocusReason);
}

void PLStaticMemo::focusInEvent(QFocusEvent* event)
{
    QPlainTextEdit::focusInEvent(event);
    // The base handler runs first, then the focus moves on at once.
    PassFocus();
}

void PLStaticMemo::mousePressEvent(QMouseEvent* event)
{
    // Accepted without calling the base, so no cursor is placed and no selection starts.
    event->accept();
    PassFocus();
}

void PLStaticMemo::mouseDoubleClickEvent(QMouseEvent* event) { event->accept(); }

void PLStaticMemo::mouseMoveEvent(QMouseEvent* event) { event->accept(); }
