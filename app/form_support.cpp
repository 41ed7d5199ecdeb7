/*
 * Centres a window on the primary screen, using half the spare width and height; nothing moves
 * when there is no primary screen.
 */
#include "app/form_support.h"

#include <QGuiApplication>
#include <QScreen>

void PLCentreOnScreen(QWidget& window)
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->geometry();
    // For example, a 1920 by 1080 screen at the origin and an 800 by 600 window give the position
    // (560, 240).
    window.move(area.x() + (area.width() - window.width()) / 2, area.y() + (area.height() - window.height()) / 2);
}
