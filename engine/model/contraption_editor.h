// What the core knows of a contraption's editor window, and the registry
// through which the GUI supplies editors by type name.
#pragma once

#include <memory>
#include <string_view>

class MGProperty;
class PLContraption;
class TContraptionFormState;

// An open editor window of one contraption. The GUI's editor base class
// implements it; the core never sees a window type. Every operation runs on
// the GUI thread.
//
// The contraption's editor state owns the editor (a std::unique_ptr). The
// window may also go by itself (the user closes it, or the Qt parent it was
// shown in is destroyed); its destruction then tells the state first
// (TContraptionFormState::FormDestroyed), which lets go of it.
class PLContraptionEditor {
public:
    // Deleting the editor closes its window. The window's destruction calls
    // TContraptionFormState::FormDestroyed on its state first.
    virtual ~PLContraptionEditor() = default;

    // A new editor: takes the contraption's name as caption, remembers the
    // state, is placed in the main window's properties pane and shown.
    virtual void ShowInPane(TContraptionFormState& state) = 0;
    // Brings the window to the front and scrolls the pane to show it.
    virtual void BringIntoView() = 0;
    // Stores the window's current content position into its state
    // (TContraptionFormState::SetFormPosition).
    virtual void SavePosition() = 0;
    // Refreshes the control bound to property now, or marks it for the
    // next refresh pass.
    virtual void PropertyChanged(MGProperty* property, bool now) = 0;
    // Marks every binding for refresh; now refreshes them at once.
    virtual void RefreshBindings(bool now) = 0;
};

// Makes the editor window of a contraption, owned by the caller; null when
// it makes none (GUI thread).
using PLEditorCreator = std::unique_ptr<PLContraptionEditor> (*)(PLContraption* contraption);

// Registers the editor of a type (the GUI does this for each editor, before
// any editor is asked for). A second registration of a type replaces the
// first.
void PLRegisterEditorCreator(std::string_view typeName, PLEditorCreator creator);
// The editor creator of a type, or null when the type has no editor in this
// build.
PLEditorCreator PLFindEditorCreator(std::string_view typeName);
