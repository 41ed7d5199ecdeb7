/*
 * Carries out the file commands of KVDocument using the subclass's Clear, Read and Write and the
 * dialogs it was given. New, Open, OpenFile and CanClose first go through SaveQuestion, and a
 * Cancel there stops the command before anything changes. The file name and modified flag change
 * only after a read or write succeeds, or when Read reports that it already cleared the old
 * content, in which case the document becomes untitled. The title is cached from the file name and
 * dropped whenever SetFileName changes it.
 */
#include "engine/model/document_base.h"

#include "platform/files/file.h"

const char* KVDocument::GetTitle()
{
    if (!fileName)
        return nullptr;
    // Cached until the name changes. For example, "/p/Song.v2.kvd" gives "Song.v2", and ".hidden"
    // stays whole because a dot at position 0 is kept.
    if (!title) {
        const std::string& path = *fileName;
        const auto slash = path.find_last_of("/\\");
        std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
        const auto dot = name.rfind('.');
        if (dot != std::string::npos && dot > 0)
            name.erase(dot);
        title = std::move(name);
    }
    return title->c_str();
}

void KVDocument::GetCommandStates(bool& saveEnabled, bool& revertEnabled) const
{
    saveEnabled = IsModified() || !fileName;
    revertEnabled = IsModified() && fileName;
}

void KVDocument::SetFileName(std::optional<std::string> name)
{
    fileName = std::move(name);
    title.reset();
}

bool KVDocument::SaveQuestion()
{
    if (!IsModified())
        return true;
    bool cancelled = false;
    const bool yes = dialogs->AskSaveChanges(cancelled);
    if (cancelled)
        return false;
    // A Yes whose save fails or is cancelled returns false, so the command that asked stops.
    return yes ? Save() : true;
}

bool KVDocument::New()
{
    if (!SaveQuestion())
        return false;
    Clear();
    SetFileName(std::nullopt);
    ClearModified();
    OnNew();
    return true;
}

bool KVDocument::OpenPath(const std::string& path)
{
    // Opened through a link, the document is the file the link leads to.
    const std::string file = platform::LinkedFile(path);
    bool cleared = false;
    if (Read(file.c_str(), cleared)) {
        SetFileName(file);
    } else if (cleared) {
        SetFileName(std::nullopt);
    } else {
        return false;
    }
    title.reset();
    ClearModified();
    return true;
}

KVOpenResult KVDocument::Open()
{
    if (!SaveQuestion())
        return KVOpenResult::Cancelled;
    const std::optional<std::string> path = dialogs->AskOpenFileName();
    if (!path)
        return KVOpenResult::Cancelled;
    return OpenPath(*path) ? KVOpenResult::Opened : KVOpenResult::Failed;
}

bool KVDocument::OpenFile(const char* path)
{
    if (!SaveQuestion())
        return false;
    // A null path only answers the save question and returns true without touching the content.
    if (!path)
        return true;
    return OpenPath(path);
}

bool KVDocument::Save()
{
    if (!fileName)
        return SaveAs();
    if (!Write(fileName->c_str()))
        return false;
    ClearModified();
    return true;
}

bool KVDocument::SaveAs()
{
    const std::optional<std::string> path = dialogs->AskSaveFileName();
    if (!path)
        return false;
    // Saved onto a link, the document is the file the link leads to, which
    // the save replaces, keeping the link.
    const std::string file = platform::LinkedFile(*path);
    if (!Write(file.c_str()))
        return false;
    SetFileName(file);
    ClearModified();
    return true;
}

bool KVDocument::Revert()
{
    if (!fileName)
        return false;
    if (!dialogs->ConfirmRevert())
        return false;
    const std::string path = *fileName;
    bool cleared = false;
    if (Read(path.c_str(), cleared)) {
        ClearModified();
        return true;
    }
    if (!cleared)
        return false;
    SetFileName(std::nullopt);
    ClearModified();
    return true;
}

bool KVDocument::CanClose() { return SaveQuestion(); }
