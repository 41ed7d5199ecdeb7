// The main window's File menu: new, open, reopen, revert, save, save as
// and export. A command that replaces the patch rebuilds the patcher view,
// restarts audio when the input and output contraptions changed, and puts
// the document it left into the recent files.

#include "app/main_window/main_form.h"

#include "app/main_window/main_form_hooks.h"
#include "engine/model/patch_document.h"
#include "engine/realtime/realtime_engine.h"
#include "forms/application.h"
#include "forms/form_support.h"
#include "soundfile/sound_file_paths.h"

#include <QAction>
#include <QMenu>

namespace {

std::string FileNameOf(const PLDocument* document)
{
    const char* file = document ? document->GetFileName() : nullptr;
    return file ? std::string(file) : std::string();
}

}  // namespace

void TMainForm::FileMenuClick()
{
    if (!document)
        return;
    UpdateFileCommands();
    RecentFiles.BuildMenu(*FileReopenItem, FileNameOf(document.get()),
                          [this](const std::string& path) { ReopenItemClick(path); });
}

void TMainForm::UpdateFileCommands()
{
    if (!document)
        return;
    bool save = false;
    bool revert = false;
    document->GetCommandStates(save, revert);
    FileSaveItem->setEnabled(save);
    FileRevertItem->setEnabled(revert);
    ExportAsWaveItem->setEnabled(static_cast<bool>(MainFormHooks().ExportAsWave) && engine.HasSoundOut());
}

void TMainForm::FileNewItemClick()
{
    if (!document)
        return;
    const ControlsResync resync{this};
    const std::string previous = FileNameOf(document.get());
    const bool wentAhead = document->New();
    UpdateCaption();
    if (!wentAhead)
        return;
    RecentFiles.Add(previous);
    RebuildPatcherView();
    engine.RestartIfIOChanged();
}

void TMainForm::FileOpenItemClick()
{
    if (!document)
        return;
    const ControlsResync resync{this};
    const std::string previous = FileNameOf(document.get());
    if (document->Open() != KVOpenResult::Opened)
        return;
    RecentFiles.Add(previous);
    RebuildPatcherView();
    UpdateCaption();
    engine.RestartIfIOChanged();
}

void TMainForm::ReopenItemClick(const std::string& path)
{
    if (!document)
        return;
    const ControlsResync resync{this};
    const std::string previous = FileNameOf(document.get());
    // The entry may leave the list while the document opens: work on a copy.
    const std::string file = path;
    SetDocumentDialogDirectory(file.c_str());
    const bool opened = document->OpenFile(file.c_str());
    UpdateCaption();
    if (!opened)
        return;
    RecentFiles.Add(previous);
    RebuildPatcherView();
    engine.RestartIfIOChanged();
}

void TMainForm::FileRevertItemClick()
{
    if (!document)
        return;
    const ControlsResync resync{this};
    const bool reverted = document->Revert();
    UpdateCaption();
    if (!reverted)
        return;
    RebuildPatcherView();
    engine.RestartIfIOChanged();
}

void TMainForm::FileSaveItemClick()
{
    if (document)
        document->Save();
    UpdateCaption();
    UpdateFileCommands();
}

void TMainForm::FileSaveAsItemClick()
{
    if (document)
        document->SaveAs();
    UpdateCaption();
    UpdateFileCommands();
}

void TMainForm::ExportAsWaveItemClick()
{
    // Ctrl+E reaches here without the File menu having been opened.
    if (!MainFormHooks().ExportAsWave || !engine.HasSoundOut())
        return;
    const ControlsResync resync{this};
    const bool wasOn = engine.IsAudioEnabled();
    if (wasOn) {
        const PLWaitCursor wait;
        engine.StopAudio();
    }
    try {
        MainFormHooks().ExportAsWave();
    } catch (...) {
        if (wasOn)
            PLRunShowingExceptions([this] { engine.StartAudio(); });
        throw;
    }
    if (wasOn)
        engine.StartAudio();
}
