#include "forms/keyboard_focus.h"

#include "forms/server_focus.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <map>

namespace {

constexpr const char* PartProperty = "PLKeysPart";

// What is kept of a window: the widget that had the keys last, and the
// resting place.
struct WindowKeys {
    QPointer<QWidget> window;  // a record whose window is gone is dropped
    QPointer<QWidget> last;
    QPointer<QWidget> resting;
};

std::map<const QWidget*, WindowKeys>& Records()
{
    static std::map<const QWidget*, WindowKeys> records;
    return records;
}

WindowKeys& RecordOf(QWidget* window)
{
    auto& records = Records();
    std::erase_if(records, [](const auto& r) { return !r.second.window; });
    WindowKeys& record = records[window];
    record.window = window;
    return record;
}

const WindowKeys* FindRecord(const QWidget& window)
{
    const auto found = Records().find(&window);
    return found != Records().end() && found->second.window == &window ? &found->second : nullptr;
}

// Whether the widget of window would take the keys given to it: shown and
// enabled in that window, and a widget that takes the focus (itself or the
// widget it hands the focus to).
bool TakesKeys(const QWidget* widget, const QWidget& window)
{
    if (!widget || widget->window() != &window || !widget->isVisible() || !widget->isEnabled())
        return false;
    const QWidget* proxy = widget;
    while (proxy->focusProxy())
        proxy = proxy->focusProxy();
    return proxy->focusPolicy() != Qt::NoFocus && proxy->isVisible() && proxy->isEnabled();
}

class KeyboardFocus : public QObject {
public:
    explicit KeyboardFocus(QApplication& app) : QObject(&app)
    {
        connect(&app, &QApplication::focusChanged, this, [](QWidget*, QWidget* now) {
            if (now)
                RecordOf(now->window()).last = now;
        });
    }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        const QEvent::Type type = e->type();
        if (!watched->isWidgetType() ||
            (type != QEvent::Show && type != QEvent::Hide && type != QEvent::WindowActivate &&
             type != QEvent::EnabledChange))
            return QObject::eventFilter(watched, e);
        auto* widget = static_cast<QWidget*>(watched);
        if (!widget->isWindow()) {
            if (type == QEvent::Hide && !e->spontaneous() && widget->property(PartProperty).toBool())
                PartHidden(*widget);
            return QObject::eventFilter(watched, e);
        }
        switch (type) {
        case QEvent::WindowActivate: GiveBack(*widget); break;
        case QEvent::EnabledChange:
            // Enabled while active: no activation follows to give the keys back.
            if (widget->isEnabled() && QApplication::activeWindow() == widget && !QApplication::focusWidget())
                GiveBack(*widget);
            break;
        case QEvent::Show:
            if (!e->spontaneous() && widget->isModal() && widget->windowType() != Qt::Popup)
                below[widget] = QApplication::activeWindow() != widget ? QApplication::activeWindow() : nullptr;
            break;
        case QEvent::Hide:
            if (!e->spontaneous())
                WindowHidden(*widget);
            break;
        default: break;
        }
        return QObject::eventFilter(watched, e);
    }

private:
    // The window has become active, or enabled while active: where it has
    // no widget that takes the keys, the keys go back.
    static void GiveBack(QWidget& window)
    {
        if (QApplication::activePopupWidget() || TakesKeys(window.focusWidget(), window))
            return;
        if (QWidget* to = PLKeysReturnTo(window))
            to->setFocus(Qt::ActiveWindowFocusReason);
    }

    // A part is hidden (closed, or hidden with its pane) before Qt moves the
    // keys it holds to the next widget of the tab chain.
    static void PartHidden(QWidget& part)
    {
        QWidget& window = *part.window();
        QWidget* focus = QApplication::focusWidget();
        if (!window.isVisible() || !focus || (focus != &part && !part.isAncestorOf(focus)))
            return;
        const WindowKeys* record = FindRecord(window);
        QWidget* place = record ? record->resting.data() : nullptr;
        if (place && place != &part && !part.isAncestorOf(place) && TakesKeys(place, window))
            place->setFocus(Qt::OtherFocusReason);
        else
            focus->clearFocus();
    }

    // A window's end: its text boxes' completion lists close with it, and
    // when it was modal, the window that was active below it becomes active
    // again.
    //
    // Return in a file dialog's name box accepts the dialog while the list
    // is open; the list, a popup of its own, would stay on the screen and
    // take every key and the next click, and the window the window manager
    // activates meanwhile (the one below the dialog) would not become Qt's
    // active window, so its shortcuts and menu keys would go nowhere.
    // Without a window manager that activates the window below a dialog, or
    // on a platform that activates none, the keys would go nowhere either.
    void WindowHidden(QWidget& window)
    {
        CloseCompletionLists(window);
        const auto found = below.find(&window);
        if (found == below.end())
            return;
        QPointer<QWidget> target = found->second;
        below.erase(found);
        if (!target && window.parentWidget())
            target = window.parentWidget()->window();
        if (target)
            QTimer::singleShot(0, target, [target] { Reactivate(target); });
    }

    static void CloseCompletionLists(QWidget& window)
    {
        // An open list is the active popup, and shows its completer's model
        // (asking a completer for its list would make one).
        while (auto* list = qobject_cast<QAbstractItemView*>(QApplication::activePopupWidget())) {
            const auto completers = window.findChildren<QCompleter*>();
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

void PLInstallKeyboardFocus(QApplication& app)
{
    app.installEventFilter(new KeyboardFocus(app));
    PLFollowServerFocus(app);
}

void PLSetKeysRestingPlace(QWidget& window, QWidget* place) { RecordOf(&window).resting = place; }

void PLMarkKeysPart(QWidget& widget) { widget.setProperty(PartProperty, true); }

QWidget* PLKeysReturnTo(const QWidget& window)
{
    const WindowKeys* record = FindRecord(window);
    if (!record)
        return nullptr;
    if (TakesKeys(record->last, window))
        return record->last;
    if (TakesKeys(record->resting, window))
        return record->resting;
    return nullptr;
}
