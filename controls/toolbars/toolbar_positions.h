// Saving and restoring the place of every tool window of a form: whether
// it shows, its dock (or floating), row, position, floating position and
// its class's extras (a toolbar's wrap width), through four callbacks, and
// bound to the settings store for the main window's start and exit.
//
// Per tool window, in a section named after the window (its objectName):
// "Rev" 2, "Visible" 1 or 0, "DockedTo" (the dock's name; "+" floating;
// empty in a dock that does not allow dragging), "DockRow", "DockPos",
// "FloatLeft", "FloatTop", then the extras ("FloatRightX").
#pragma once

#include "controls/toolbars/tool_window.h"
#include "platform/settings/settings_store.h"

#include <QWidget>

#include <string_view>

// Restores the tool windows among the form's children. Each dock holds its
// arrangements until every window is placed, so it arranges at most once.
// A window whose "Rev" is not 2 keeps its place (a first start); one whose
// dock is unknown or does not allow dragging keeps its place but takes its
// visibility. A stored row is held to the rows the form's tool windows can
// fill and a stored position to the dock's length; a floating window that
// meets no work area is pulled onto the nearest one. A window without a
// name raises std::runtime_error "Cannot save tool window's position
// because Name property is not set".
void LoadToolbarPositions(QWidget* form, TPositionReadIntProc readInt, TPositionReadStringProc readString,
                          void* extraData);
// Writes every tool window of the form, in the order they were made. A
// window without a name raises the error above; one docked in a dock
// without a name raises std::runtime_error "Cannot save tool window's
// position because DockedTo's Name property not set". A failure stops the
// pass; windows already written stay written.
void SaveToolbarPositions(QWidget* form, TPositionWriteIntProc writeInt, TPositionWriteStringProc writeString,
                          void* extraData);

// The same under keyPath of the settings store (created when missing), one
// sub-key per tool window, every value a string: integers as decimal text,
// read back as decimal or "0x" hexadecimal text. A value that is missing,
// not a string or not a number reads as the value's default.
void LoadToolbarPositionsFromRegistry(QWidget* form, PLSettingsStore& store, std::string_view keyPath);
void SaveToolbarPositionsToRegistry(QWidget* form, PLSettingsStore& store, std::string_view keyPath);
