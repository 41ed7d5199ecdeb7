/*
 * Adapts the application's clipboard to the core's PLTextClipboard. PLInstallSystemClipboard
 * registers one function-local static instance, so the pointer handed to the core lives for the
 * whole run.
 */
#include "app/system_clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

bool PLSystemClipboard::GetText(std::string& text)
{
    // QClipboard::Clipboard is the regular clipboard, not the X11 selection.
    const QMimeData* data = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
    if (!data || !data->hasText())
        return false;
    // toStdString converts to UTF-8.
    text = data->text().toStdString();
    return true;
}

void PLSystemClipboard::SetText(const std::string& text)
{
    QGuiApplication::clipboard()->setText(QString::fromStdString(text), QClipboard::Clipboard);
}

void PLInstallSystemClipboard()
{
    static PLSystemClipboard clipboard;
    PLSetTextClipboard(&clipboard);
}
