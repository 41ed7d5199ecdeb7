#include "forms/application.h"

#include "forms/artwork.h"
#include "forms/server_focus.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QEvent>
#include <QFont>
#include <QLocale>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <exception>
#include <map>

namespace {

PLApplication::ExceptionDisplay& InstalledDisplay()
{
    static PLApplication::ExceptionDisplay display;
    return display;
}

bool boxOpen = false;  // the default display shows a box (GUI thread)

QString TextOf(const std::exception& e) { return QString::fromUtf8(e.what()); }

// What follows the end of a window: its text boxes' completion lists
// close with it, and when it was modal, the window that was active below it
// becomes active again.
//
// Return in a file dialog's name box accepts the dialog while the list is
// open; the list, a popup of its own, would stay on the screen and take
// every key and the next click, and the window the window manager activates
// meanwhile (the one below the dialog) would not become Qt's active window,
// so its shortcuts and menu keys would go nowhere. Without a window manager
// that activates the window below a dialog, or on a platform that activates
// none, the keys would go nowhere either.
constexpr const char* WindowEndingsProperty = "PLWindowEndings";

class WindowEndings : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        const QEvent::Type type = e->type();
        if ((type != QEvent::Show && type != QEvent::Hide) || !watched->isWidgetType())
            return QObject::eventFilter(watched, e);
        auto* window = static_cast<QWidget*>(watched);
        if (!window->isWindow() || e->spontaneous())
            return QObject::eventFilter(watched, e);
        if (type == QEvent::Show) {
            if (window->isModal() && window->windowType() != Qt::Popup)
                below[window] = QApplication::activeWindow() != window ? QApplication::activeWindow() : nullptr;
            return QObject::eventFilter(watched, e);
        }
        CloseCompletionLists(window);
        const auto found = below.find(window);
        if (found != below.end()) {
            QPointer<QWidget> target = found->second;
            below.erase(found);
            if (!target && window->parentWidget())
                target = window->parentWidget()->window();
            if (target)
                QTimer::singleShot(0, target, [target] { Reactivate(target); });
        }
        return QObject::eventFilter(watched, e);
    }

private:
    static void CloseCompletionLists(QWidget* window)
    {
        // An open list is the active popup, and shows its completer's model
        // (asking a completer for its list would make one).
        while (auto* list = qobject_cast<QAbstractItemView*>(QApplication::activePopupWidget())) {
            const auto completers = window->findChildren<QCompleter*>();
            const bool own = std::any_of(completers.begin(), completers.end(),
                                         [list](const QCompleter* c) { return list->model() == c->completionModel(); });
            if (!own)
                break;
            list->hide();
        }
    }
    // Unless another window has become active meanwhile, or a modal window
    // or a popup has opened. Nor where the X server already gives the keys
    // to one of the program's windows (the window manager's choice, or the
    // user's click since the window closed, which the application may not
    // have seen yet): a request now would come after the click and take the
    // keys from where the user put them. The application is told where the
    // keys are, should it not know.
    static void Reactivate(QWidget* target)
    {
        const QWidget* active = QApplication::activeWindow();
        if (!target->isVisible() || (active && active->isVisible()) || QApplication::activeModalWidget() ||
            QApplication::activePopupWidget())
            return;
        if (QWindow* const focused = PLServerFocusWindow()) {
            if (QGuiApplication::focusWindow() != focused)
                PLTellFocusIn(*focused);
            return;
        }
        target->activateWindow();
    }

    std::map<const QWidget*, QPointer<QWidget>> below;  // modal windows shown, and the window active below each
};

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
    QLocale::setDefault(QLocale::c());

    if (!app.property(WindowEndingsProperty).toBool()) {
        app.installEventFilter(new WindowEndings(&app));
        PLFollowServerFocus(app);
        app.setProperty(WindowEndingsProperty, true);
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
    return false;
}

void PLApplication::SetExceptionDisplay(ExceptionDisplay display) { InstalledDisplay() = std::move(display); }

void PLApplication::ShowException(const QString& text)
{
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
    PLApplication::SetExceptionDisplay([this](const QString& text) { texts.append(text); });
}

PLExceptionRecorder::~PLExceptionRecorder() { PLApplication::SetExceptionDisplay({}); }
