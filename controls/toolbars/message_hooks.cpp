/*
 * Keeps a reference-counted list of hook procedures and, for each of three hook types, an
 * application-wide Qt event filter. RegisterHookProc lists or re-references a procedure and
 * installs the filters its kinds need. UnregisterHookProc lowers those counts and removes a filter
 * once its count reaches 0. Each filter turns Qt events into hook kinds and passes them to every
 * listed procedure of that kind. Filters are created only once a QCoreApplication exists;
 * RemoveAllHooks removes every filter and the list, whatever counts remain.
 */
#include "controls/toolbars/message_hooks.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPlatformSurfaceEvent>

#include <array>
#include <memory>
#include <vector>

namespace {

struct HookProcEntry {
    THookProcedure proc;
    int references;
    THookKinds kinds;
};

// The listed procedures; exists from the first registration until it is empty.
std::unique_ptr<std::vector<HookProcEntry>> hookProcList;

// Calls every listed procedure whose kinds hold kind. The list is copied
// first, since a procedure may register or unregister procedures; one that
// raises does not keep the others from their call.
void CallHookProcs(THookKind kind, QObject* window, std::intptr_t wParam, std::intptr_t lParam)
{
    if (!hookProcList)
        return;
    const std::vector<HookProcEntry> procs = *hookProcList;
    for (const HookProcEntry& e : procs) {
        if (!(e.kinds & HookKinds({kind})))
            continue;
        try {
            e.proc(kind, window, wParam, lParam);
        } catch (...) {
        }
    }
}

// One system hook: an application-wide event filter that passes every
// event on after telling the procedures of its kinds.
class HookFilter : public QObject {
public:
    explicit HookFilter(THookType t) : type(t) {}

    bool eventFilter(QObject* watched, QEvent* e) override
    {
        switch (type) {
        case htCallWndProc:
            if (e->type() == QEvent::ApplicationStateChange) {
                const bool active =
                    static_cast<QApplicationStateChangeEvent*>(e)->applicationState() == Qt::ApplicationActive;
                // wParam carries 1 when the application became active and 0 otherwise.
                CallHookProcs(hkActivateApp, watched, active ? 1 : 0, 0);
            } else if ((e->type() == QEvent::Move || e->type() == QEvent::Resize) && watched->isWidgetType()) {
                CallHookProcs(hkWindowPosChanged, watched, 0, 0);
            } else if ((e->type() == QEvent::Show || e->type() == QEvent::Hide ||
                        e->type() == QEvent::WindowStateChange) &&
                       watched->isWidgetType()) {
                // wParam hookShowHide marks show, hide and state changes; moves and resizes pass
                // 0.
                CallHookProcs(hkWindowPosChanged, watched, hookShowHide, 0);
            }
            break;
        case htCbt:
            // Fires when a widget's native surface is about to go, not when the QObject is
            // destroyed.
            if (e->type() == QEvent::PlatformSurface && watched->isWidgetType() &&
                static_cast<QPlatformSurfaceEvent*>(e)->surfaceEventType() ==
                    QPlatformSurfaceEvent::SurfaceAboutToBeDestroyed)
                CallHookProcs(hkDestroyWindow, watched, 0, 0);
            break;
        case htGetMessage:
            // Widgets only: the same move also reaches the widget's window first.
            if (e->type() == QEvent::MouseMove && watched->isWidgetType()) {
                const auto* m = static_cast<QMouseEvent*>(e);
                const QPoint p = m->position().toPoint();
                // wParam holds the pressed-button bits; lParam holds the point in the watched
                // widget's coordinates, packed by HookPointParam.
                CallHookProcs(hkMouseMove, watched, static_cast<std::intptr_t>(m->buttons().toInt()),
                              HookPointParam(p.x(), p.y()));
            }
            break;
        }
        return false;
    }

private:
    THookType type;
};

struct SystemHook {
    std::unique_ptr<HookFilter> handle;  // installed filter, or none
    // Counts every use of this type across registrations; handle exists only while the filter is
    // installed.
    int references = 0;
};

std::array<SystemHook, 3> systemHooks;

// The types the kinds need: kinds 0 and 1 the call-window filter, kind 2
// the destroy filter, kind 3 the message filter.
std::vector<THookType> TypesFor(THookKinds kinds)
{
    std::vector<THookType> types;
    if (kinds & HookKinds({hkActivateApp, hkWindowPosChanged}))
        types.push_back(htCallWndProc);
    if (kinds & HookKinds({hkDestroyWindow}))
        types.push_back(htCbt);
    if (kinds & HookKinds({hkMouseMove}))
        types.push_back(htGetMessage);
    return types;
}

void InstallHooks(const std::vector<THookType>& types)
{
    for (THookType t : types) {
        SystemHook& h = systemHooks[t];
        ++h.references;
        // The count rises even before an application exists. The filter for this type is then
        // created only by a later InstallHooks call.
        if (!h.handle && QCoreApplication::instance()) {
            h.handle = std::make_unique<HookFilter>(t);
            QCoreApplication::instance()->installEventFilter(h.handle.get());
        }
    }
}

void ReleaseHooks(const std::vector<THookType>& types, bool force)
{
    for (THookType t : types) {
        SystemHook& h = systemHooks[t];
        // The count never drops below 0; force removes the filter whatever the count.
        if (h.references > 0)
            --h.references;
        if ((force || h.references == 0) && h.handle) {
            if (QCoreApplication::instance())
                QCoreApplication::instance()->removeEventFilter(h.handle.get());
            h.handle.reset();
        }
    }
}

}  // namespace

void RegisterHookProc(THookProcedure proc, THookKinds kinds, bool designing)
{
    if (!hookProcList)
        hookProcList = std::make_unique<std::vector<HookProcEntry>>();
    bool listed = false;
    for (HookProcEntry& e : *hookProcList)
        if (e.proc == proc) {
            ++e.references;
            listed = true;
            break;
        }
    // A procedure already listed only gains a reference; its stored kinds stay those of its first
    // registration.
    if (!listed)
        hookProcList->push_back({proc, 1, kinds});
    // While designing, the procedure is counted but no filter is installed or referenced.
    if (!designing)
        InstallHooks(TypesFor(kinds));
}

void UnregisterHookProc(THookProcedure proc)
{
    if (!hookProcList)
        return;
    for (auto it = hookProcList->begin(); it != hookProcList->end(); ++it) {
        if (it->proc != proc)
            continue;
        // Taken before the entry may be erased, so each unregister releases one reference of each
        // type the procedure's kinds need.
        const std::vector<THookType> types = TypesFor(it->kinds);
        if (--it->references == 0)
            hookProcList->erase(it);
        ReleaseHooks(types, false);
        break;
    }
    // The list is freed once empty, so HookProcCount reads 0 through the null list.
    if (hookProcList->empty())
        hookProcList.reset();
}

void RemoveAllHooks()
{
    ReleaseHooks({htCallWndProc, htCbt, htGetMessage}, true);
    hookProcList.reset();
}

int HookProcReferences(THookProcedure proc)
{
    if (hookProcList)
        for (const HookProcEntry& e : *hookProcList)
            if (e.proc == proc)
                return e.references;
    // An unlisted procedure, or no list at all, gives 0.
    return 0;
}

int HookProcCount() { return hookProcList ? static_cast<int>(hookProcList->size()) : 0; }

bool HookInstalled(THookType type) { return systemHooks[type].handle != nullptr; }

int HookReferences(THookType type) { return systemHooks[type].references; }
