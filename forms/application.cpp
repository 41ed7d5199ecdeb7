/*
 * Prepares the application object and sends every exception that escapes an event handler or a
 * wrapped call to one display. PLSetUpApplication sets the title, icon, font substitutions and the
 * C number format, and installs the keyboard focus handling at most once per application object.
 * notify and PLRunShowingExceptions both catch the exception, turn it into text and pass it to
 * ShowException. ShowException uses the installed display when one is set and the message box
 * otherwise. The installed display is one function-local static that all callers share.
 */
#include "forms/application.h"

#include "forms/artwork.h"
#include "forms/keyboard_focus.h"

#include <QFont>
#include <QLocale>
#include <QMessageBox>

#include <clocale>
#include <cstdio>
#include <exception>

namespace {

// Built on first use, so SetExceptionDisplay works even when it is called while another
// translation unit is still being statically initialised.
PLApplication::ExceptionDisplay& InstalledDisplay()
{
    static PLApplication::ExceptionDisplay display;
    return display;
}

// Set around exec(), whose nested event loop keeps delivering events and so can reach a catch
// block again before the box is closed.
bool boxOpen = false;  // the default display shows a box (GUI thread)

// The flag lives on the application object itself, so a second call on the same object skips the
// install, while a new application object (as tests make) gets its own.
constexpr const char* KeyboardFocusProperty = "PLKeyboardFocus";  // installed once

QString TextOf(const std::exception& e) { return QString::fromUtf8(e.what()); }

}  // namespace

void PLSetUpApplication(QApplication& app)
{
    app.setApplicationName(QString::fromLatin1(PLProductName));
    app.setDesktopFileName(QStringLiteral("ulmatra"));
    app.setWindowIcon(QIcon(PLProgramIcon(32)));

    // The class library's fonts: where they are not installed, the nearest
    // family in look and width.
    QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"),
                               {QStringLiteral("Microsoft Sans Serif"), QStringLiteral("Liberation Sans"),
                                QStringLiteral("Arimo"), QStringLiteral("Arial"), QStringLiteral("Nimbus Sans"),
                                QStringLiteral("DejaVu Sans Condensed"), QStringLiteral("DejaVu Sans")});
    QFont::insertSubstitutions(
        QStringLiteral("Fixedsys"),
        {QStringLiteral("Liberation Mono"), QStringLiteral("DejaVu Sans Mono"), QStringLiteral("Monospace")});
    app.setFont(QFont(QStringLiteral("MS Sans Serif"), 8));

    // Document, preset and settings text is written and read with "." as
    // decimal separator: the application object took LC_NUMERIC from the
    // environment, so it is set back here, after it was made.
    std::setlocale(LC_NUMERIC, "C");
    // Set separately from LC_NUMERIC because QLocale objects made without an argument use Qt's
    // default locale.
    QLocale::setDefault(QLocale::c());

    if (!app.property(KeyboardFocusProperty).toBool()) {
        PLInstallKeyboardFocus(app);
        app.setProperty(KeyboardFocusProperty, true);
    }
}

PLApplication::PLApplication(int& argc, char** argv) : QApplication(argc, argv) { PLSetUpApplication(*this); }

bool PLApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        ShowException(TextOf(e));
    } catch (...) {
        ShowException(QStringLiteral("Unknown exception"));
    }
    // Reached only after a caught exception: the event counts as not handled, and the loop goes
    // on.
    return false;
}

void PLApplication::SetExceptionDisplay(ExceptionDisplay display) { InstalledDisplay() = std::move(display); }

void PLApplication::ShowException(const QString& text)
{
    // An empty std::function tests false, which is the state SetExceptionDisplay({}) leaves
    // behind.
    if (InstalledDisplay())
        InstalledDisplay()(text);
    else
        ShowExceptionBox(text);
}

void PLApplication::ShowExceptionBox(const QString& text)
{
    if (boxOpen) {
        std::fprintf(stderr, "%s: %s\n", PLProductName, text.toLocal8Bit().constData());
        return;
    }
    boxOpen = true;
    QMessageBox box(QMessageBox::Critical, QString::fromLatin1(PLProductName), text, QMessageBox::Ok,
                    QApplication::activeWindow());
    box.exec();
    boxOpen = false;
}

bool PLRunShowingExceptions(const std::function<void()>& f)
{
    try {
        f();
        return true;
    } catch (const std::exception& e) {
        PLApplication::ShowException(TextOf(e));
    } catch (...) {
        PLApplication::ShowException(QStringLiteral("Unknown exception"));
    }
    return false;
}

PLExceptionRecorder::PLExceptionRecorder()
{
    // The lambda holds this, which is why copying is deleted. Recorders do not nest: an inner one
    // replaces the outer one's display, and its destructor leaves the display empty instead of
    // restoring the outer one.
    PLApplication::SetExceptionDisplay([this](const QString& text) { texts.append(text); });
}

PLExceptionRecorder::~PLExceptionRecorder() { PLApplication::SetExceptionDisplay({}); }
