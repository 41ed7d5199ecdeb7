/*
 * Shared window helpers: placing and sizing windows and labels, a scoped wait cursor, and parsing
 * typed numbers with MGParseNumber on the trimmed text. PLTextToFloat throws on bad text, while
 * PLFinishTypedNumber reports it in its result, so each box can pick the behaviour it needs.
 */
#include "forms/form_support.h"

#include "signal/number_text.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QScreen>
#include <QTabBar>
#include <QTabWidget>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

void PLCentreOnScreen(QWidget& window)
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->geometry();
    // Integer halves of the leftover space; a window larger than the screen gets a negative offset
    // and starts before the area.
    window.move(area.x() + (area.width() - window.width()) / 2, area.y() + (area.height() - window.height()) / 2);
}

QFont PLFormFont()
{
    QFont f(QStringLiteral("MS Sans Serif"));
    f.setPixelSize(11);
    return f;
}

QLabel* PLMakeLabel(QWidget* parent, int x, int y, const QString& caption)
{
    auto* label = new QLabel(caption, parent);
    label->move(x, y);
    label->adjustSize();
    return label;
}

void PLSetCaption(QLabel* label, const QString& caption)
{
    label->setText(caption);
    label->adjustSize();
}

void PLFitCaption(QLabel* label, int width)
{
    QFont font = label->font();
    int pixels = QFontInfo(font).pixelSize();
    // Each pass measures at the current size and stops at PLSmallestCaptionPixels even if the text
    // still overflows: an 11-pixel caption tries 10, then 9, then stops.
    while (QFontMetrics(font).horizontalAdvance(label->text()) > width && pixels > PLSmallestCaptionPixels) {
        font.setPixelSize(--pixels);
        label->setFont(font);
    }
}

QPoint PLKeepOnScreen(int left, int top, QSize size, const QRect& screen)
{
    const int screenRight = screen.x() + screen.width();
    const int screenBottom = screen.y() + screen.height();
    // Only one edge is moved per axis, so a window larger than the area still spills past one
    // side.
    if (left < screen.x())
        left = screen.x();
    else if (left + size.width() > screenRight)
        left = screenRight - size.width();
    if (top < screen.y())
        top = screen.y();
    else if (top + size.height() > screenBottom)
        top = screenBottom - size.height();
    return QPoint(left, top);
}

// Qt stacks override cursors, so nested scopes restore in turn.
PLWaitCursor::PLWaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }

PLWaitCursor::~PLWaitCursor() { QGuiApplication::restoreOverrideCursor(); }

double PLTextToFloat(const QString& text)
{
    const std::string typed = text.trimmed().toStdString();
    double value = 0.0;
    // The message quotes the text as typed, blanks included.
    if (!MGParseNumber(typed.data(), typed.data() + typed.size(), value) || !std::isfinite(value))
        throw std::runtime_error("'" + text.toStdString() + "' is not a valid floating point value");
    return value;
}

PLTypedNumber PLFinishTypedNumber(const QString& text, double minimum, double maximum)
{
    const std::string typed = text.trimmed().toStdString();
    PLTypedNumber t;
    // A failed parse returns the defaults (number false, value 0, kept false), dropping whatever
    // the parser wrote into t.value.
    if (!MGParseNumber(typed.data(), typed.data() + typed.size(), t.value) || !std::isfinite(t.value))
        return PLTypedNumber{};
    t.number = true;
    // kept is judged on the raw value before clamping: 150 in 0..100 gives value 100, kept true.
    // std::clamp needs minimum no greater than maximum.
    t.kept = t.value < minimum || t.value > maximum;
    t.value = std::clamp(t.value, minimum, maximum);
    return t;
}

void PLSetTabSize(QTabWidget& pages, int width, int height)
{
    // The bar's style sheet covers every tab, including tabs added later, and replaces any style
    // sheet set on the bar before.
    pages.tabBar()->setStyleSheet(
        QStringLiteral("QTabBar::tab { width: %1px; height: %2px; padding: 0px; }").arg(width).arg(height));
}
