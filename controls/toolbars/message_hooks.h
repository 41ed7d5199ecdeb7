// The process-wide registry of hook procedures through which tool windows
// and toolbar buttons watch what happens to any window of the GUI thread:
// the application turning active or inactive, windows moved or resized,
// windows about to be destroyed, and mouse moves. The procedures are called
// from application-wide event filters, at most one for each of the three
// hook types, installed while a registered procedure needs them.
#pragma once

#include <cstdint>
#include <initializer_list>

class QObject;

enum THookKind : std::uint8_t {
    hkActivateApp = 0,       // the application turned active (wParam 1) or inactive (wParam 0)
    hkWindowPosChanged = 1,  // a widget was moved, resized, shown, hidden, minimised or restored
    hkDestroyWindow = 2,     // a widget's native window is about to be destroyed
    hkMouseMove = 3,         // the mouse moved over a widget
};

// A set of hook kinds: bit k for kind k.
using THookKinds = std::uint8_t;

constexpr THookKinds HookKinds(std::initializer_list<THookKind> kinds)
{
    THookKinds set = 0;
    for (THookKind k : kinds)
        set = static_cast<THookKinds>(set | (1u << k));
    return set;
}

// The event filters ("system hooks") behind the kinds: hkActivateApp and
// hkWindowPosChanged need htCallWndProc, hkDestroyWindow htCbt and
// hkMouseMove htGetMessage.
enum THookType : std::uint8_t { htCallWndProc = 0, htCbt = 1, htGetMessage = 2 };

// A hook procedure: the kind, the widget (for hkActivateApp the
// application object) and two values: for hkMouseMove wParam holds the
// mouse buttons down and lParam the position in the widget, x in the low 16
// bits and y in the next 16, both signed; for hkActivateApp wParam is 1 when
// the application turned active and 0 when inactive; for hkWindowPosChanged
// wParam is hookShowHide when the widget was shown or hidden or its window
// state (minimised, maximised) changed, and 0 for a move or a resize;
// otherwise both are 0.
inline constexpr std::intptr_t hookShowHide = 1;

using THookProcedure = void (*)(THookKind kind, QObject* window, std::intptr_t wParam, std::intptr_t lParam);

// Lists a procedure for the kinds, or adds a reference when it is already
// listed (its kinds stay as first registered). Unless designing, each call
// also takes a reference on the filters the kinds need, installing those
// not yet installed; one that cannot be installed yet (no application) is
// tried again by the next registration.
void RegisterHookProc(THookProcedure proc, THookKinds kinds, bool designing = false);
// Drops one reference of a listed procedure (unlisting it at none) and of
// the filters its kinds need, removing a filter that has no reference left.
void UnregisterHookProc(THookProcedure proc);
// Removes every filter, whatever its references, and empties the list (at
// program end).
void RemoveAllHooks();

// The state of the registry, for tests and diagnostics.
int HookProcReferences(THookProcedure proc);  // 0 when not listed
int HookProcCount();                          // procedures listed
bool HookInstalled(THookType type);
int HookReferences(THookType type);

// Packs a widget position for hkMouseMove's lParam, and unpacks it.
constexpr std::intptr_t HookPointParam(int x, int y)
{
    return static_cast<std::intptr_t>((static_cast<std::uint32_t>(static_cast<std::uint16_t>(y)) << 16) |
                                      static_cast<std::uint16_t>(x));
}
constexpr int HookParamX(std::intptr_t lParam) { return static_cast<std::int16_t>(lParam & 0xFFFF); }
constexpr int HookParamY(std::intptr_t lParam) { return static_cast<std::int16_t>((lParam >> 16) & 0xFFFF); }
